// `sizzlewick view`: the game in a desktop window, live. A play session (session.h, the same
// servers, data folder and seed as `play`) runs on the real clock; every frame the phone's screen
// is drawn into the window (render_screen.h) and the mouse and keys come back as the phone's
// input: a click is a tap through the World's pointer input and the engine's hit test.
#pragma once
#include <string>
#include <vector>

#include "apps/sizzlewick/options.h"

namespace sizzle::player {

// The speeds the window runs at: game seconds per real second.
constexpr double kViewMinSpeed = 1.0 / 16, kViewMaxSpeed = 64;

struct ViewOptions {
    PlayOptions play;
    // The autoplay player taps while the restaurant is open (it always taps the boot's login).
    bool autoplay = false;
    bool stats = false;   // the drawing cost in a corner
    int windowWidth = 0;  // 0: fit a portrait window to the display
    int windowHeight = 0;
    std::string screenshotDir = "out/view";
    // A JSON file kept up to date while the window is open (several times a second and at the
    // end): the frame, the game time, the window, the screen rectangles of the money piles, the
    // taps and the screenshots. "" = none.
    std::string stateFile;
};

// `view`'s flags: its own, then everything `play` takes. False with `error` for a wrong one.
bool ParseViewArgs(const std::vector<std::string>& args, ViewOptions* out, std::string* error);
std::string ViewHelp();

// Opens the window and runs the session until the window is closed (or --minutes of play have
// passed). 0 on success, 1 when the session failed or no window can be opened.
int RunView(const ViewOptions& options);

}  // namespace sizzle::player
