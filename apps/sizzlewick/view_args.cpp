// The command line of `sizzlewick view`: its help, its own flags and play's (cli.cpp).
#include <algorithm>
#include <cstdio>
#include <limits>

#include "apps/sizzlewick/cli.h"
#include "apps/sizzlewick/view.h"

namespace sizzle::player {

namespace {

// Reads a size such as "720x1280" into *w and *h. Both are written only when the whole text is
// accepted, so after a refusal the caller's values stand.
bool ParseSize(const std::string& text, int* w, int* h) {
    int a = 0, b = 0;
    char x = 0, extra = 0;
    // Exactly three conversions must succeed: "720x1280" gives 720, 'x' and 1280 and stops there,
    // while "720x1280p" also fills extra, returns 4 and is refused. A text with no height, such as
    // "720x", returns 2.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X'))
        return false;
    // Both limits are allowed themselves: 64 and 16384 pass, 63 and 16385 do not. Zero is refused
    // too, so the 0 that means "fit the display" in ViewOptions can only come from leaving the
    // flag out.
    if (a < 64 || b < 64 || a > 16384 || b > 16384) return false;
    *w = a;
    *h = b;
    return true;
}

}  // namespace

std::string ViewHelp() {
    return R"(Usage: sizzlewick view [options]

Opens a window with the game running live on the real clock, as the phone shows it: the
restaurant with its characters, cooking bars, piles and bubbles, under the script panels, the
native panels, the effects overlay, the loading panel and the message box. The phone's portrait
screen (1080 x 1920) is scaled into the window keeping its aspect; the window can be resized.
The boot, the servers and the flags are those of `play` (sizzlewick play --help lists them):
--settings, --embedded-server, --data-dir, --seed, --speed, --minutes and the rest. The login
button of the boot is tapped for you; after that the restaurant is yours.

Mouse and keys:
  click       a tap on the phone's screen: it goes through the game's pointer input to what is
              under it (buttons of the panels, money piles, order buttons, special guests)
  drag        on a list: scrolls it (a press that moves 10 of the phone's pixels is a drag and
              taps nothing; let go before that and it is a tap)
  wheel       scrolls the list under the mouse
  h, ?        show / hide these keys on the screen
  space       pause / go on
  + / -       double / halve the speed
  m           sound off / on (the game's sounds play through the sound device as placeholder
              tones; without a device the game runs on silently)
  F1          set off the scene's navigation walkers
  s           save a screenshot (and the snapshot renderer's picture of the same frame)
  Esc         back: close the top native panel
  q           quit (as closing the window does)

Options of view:
  --autoplay            let the autoplay player play too (with --actions: only those)
  --stats               the drawing cost (ms per frame) and frames per second in a corner
  --window WxH          the window's size in pixels (default: a portrait window 90% of the
                        display's height)
  --screenshots DIR     where screenshots go (default: out/view)
  --state FILE          a JSON file kept up to date several times a second: the frame, the game
                        time, the window, the window rectangles of the money piles, buttons and
                        lists (with their scroll position and rows), the taps, drags and wheel
                        turns, the key help, the sound and the screenshots
  --help                print this help and exit

Defaults that differ from play: --speed 1, --minutes unlimited (until the window is closed),
--data-dir out/view/data.

Exit status: 0 when the session ran and wrote its files; 1 when it failed or no window can be
opened (one line on stderr says why); 2 for a wrong command line.
)";
}

// Takes view's own flags out into *o, collects the other arguments for ParsePlayArgs and then lays
// view's defaults over play's. After a failure the fields of *o read so far keep their new values,
// but o->play is untouched, since it is assigned last.
bool ParseViewArgs(const std::vector<std::string>& args, ViewOptions* o, std::string* error) {
    std::vector<std::string> rest;
    bool speedGiven = false, minutesGiven = false, dataGiven = false, actionsGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the flag, whatever it looks like, and moves i past it so that
        // the loop does not read the value as a flag. At the end of the arguments it sets the
        // message and fails.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                *error = a + " wants a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        if (a == "--autoplay") {
            o->autoplay = true;
        } else if (a == "--stats") {
            o->stats = true;
        } else if (a == "--window") {
            std::string v;
            if (!value(&v)) return false;
            if (!ParseSize(v, &o->windowWidth, &o->windowHeight)) {
                *error = "--window wants WIDTHxHEIGHT (64 to 16384 pixels each), not \"" + v + "\"";
                return false;
            }
        } else if (a == "--screenshots") {
            if (!value(&o->screenshotDir)) return false;
        } else if (a == "--state") {
            if (!value(&o->stateFile)) return false;
        } else {
            // A flag of play and its value both land here, one after the other, and go on in the
            // same order. The four notes record which flags were typed, because the parsed values
            // alone cannot tell a default from a choice.
            speedGiven = speedGiven || a == "--speed";
            minutesGiven = minutesGiven || a == "--minutes";
            dataGiven = dataGiven || a == "--data-dir";
            actionsGiven = actionsGiven || a == "--actions";
            rest.push_back(a);
        }
    }
    PlayOptions play;
    play.speed = 1;
    play.minutes = std::numeric_limits<double>::infinity();
    play.dataDir = "out/view/data";
    if (!ParsePlayArgs(rest, &play, error)) {
        if (error->find("play --help") != std::string::npos) *error += " or sizzlewick view --help";
        return false;
    }
    // Without --speed the value becomes 1 again, whatever ParsePlayArgs left in it; the minutes
    // and the data folder are treated the same way below.
    if (!speedGiven) play.speed = 1;
    // This test has to come before the clamp, which would turn 0 into 1/16 and so accept it
    // without a word.
    if (play.speed <= 0) {
        *error = "--speed max is for play; a window runs at 1 to 64 times the real clock";
        return false;
    }
    // A speed out of range is moved to the nearest limit without an error: 0.01 becomes 0.0625 and
    // 500 becomes 64.
    play.speed = std::clamp(play.speed, kViewMinSpeed, kViewMaxSpeed);
    if (!minutesGiven) play.minutes = std::numeric_limits<double>::infinity();
    if (!dataGiven) play.dataDir = "out/view/data";
    // The autoplay player is what carries out --actions, so naming actions switches it on even
    // without --autoplay.
    if (actionsGiven) o->autoplay = true;
    o->play = play;
    return true;
}

int ViewMain(const std::vector<std::string>& args) {
    // Help is looked for among all the arguments before any parsing, so it is printed with status
    // 0 even beside a wrong flag.
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(ViewHelp().c_str(), stdout);
            return 0;
        }
    ViewOptions options;
    std::string error;
    if (!ParseViewArgs(args, &options, &error)) {
        std::fprintf(stderr, "sizzlewick view: %s\n", error.c_str());
        return 2;
    }
    return RunView(options);
}

}  // namespace sizzle::player
