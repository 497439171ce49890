// The whole phone screen drawn live, frame after frame: the restaurant as the snapshot draws it,
// under every UI canvas of the scene (script panels, native panels, the effects overlay, the
// loading panel, the message box) drawn from their RectTransforms, images and texts in canvas
// order. The phone's portrait screen (the World's screen size, 1080 × 1920) is scaled into the
// picture keeping its aspect, with bars beside or above and below it.
//
// The art is the World's sprite library and the font is opened once, so a ScreenRenderer draws
// any number of frames of any size into one reused Canvas.
#pragma once
#include <string>

#include "apps/sizzlewick/render.h"
#include "apps/sizzlewick/render_canvas.h"
#include "apps/sizzlewick/render_text.h"

namespace engine {
class World;
}

namespace sizzle::player {

// Where the phone's screen and the restaurant lie in a picture (pixels, row 0 at the top).
struct ScreenLayout {
    int pictureWidth = 0, pictureHeight = 0;
    int left = 0, top = 0, width = 0, height = 0;  // the phone's screen
    float scale = 1;                               // picture pixels per screen pixel
    int mapLeft = 0, mapTop = 0, mapWidth = 0, mapHeight = 0;
    MapBounds bounds;  // the restaurant's world rectangle (bounds.ok false: no restaurant)

    // A point of the World's screen (origin bottom left, y up) in the picture, and back.
    float PictureX(float screenX) const { return left + screenX * scale; }
    float PictureY(float screenY, int screenHeight) const { return top + (screenHeight - screenY) * scale; }
};

class ScreenRenderer {
public:
    ScreenRenderer();
    bool ok() const { return text_.ok(); }
    const std::string& error() const { return text_.error(); }

    // The layout of `w`'s screen in a picture of `width` × `height` pixels; the restaurant fills
    // the screen's width, centred on it.
    static ScreenLayout Fit(engine::World& w, int width, int height);

    // Draws `w`'s screen into `canvas`, which becomes `width` × `height`. It also points the
    // World's WorldCamera at the restaurant as drawn, so that a tap on a pixel reaches what the
    // pixel shows (engine/hit_test.h).
    ScreenLayout Draw(engine::World& w, Canvas& canvas, int width, int height);

    TextRenderer& text() { return text_; }

private:
    TextRenderer text_;
};

}  // namespace sizzle::player
