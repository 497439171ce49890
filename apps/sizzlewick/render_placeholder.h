// Placeholder art drawn so that a person can read it. The pack tool's placeholder pictures are
// small squares (a shape, the sprite's name in 5×7 pixel letters) made to be told apart, not to be
// stretched over a dialog or shrunk into a button. Where the window's screen shows one, it draws
// instead what the picture stands for: a button as a raised, rounded button with a legible label
// (its own text when it has one), a mask as a dark veil, a background as a plain card, and an icon
// as its shape in its colour with a short sign or word in the renderer's font. Real art (any
// picture that is not the placeholder of its name) is drawn as it is.
#pragma once
#include <string>

#include "apps/sizzlewick/render_canvas.h"
#include "apps/sizzlewick/render_text.h"

namespace engine {
class Sprite;
}

namespace sizzle::player {

// Whether `s` holds exactly the pack tool's placeholder picture of its name (checked once per
// sprite and remembered).
bool IsPlaceholder(const engine::Sprite& s);

enum class ArtRole { Button, Mask, Panel, Icon };
// What a placeholder on an object stands for: a button (the object is clicked), a mask, a panel
// (large on the screen or far from square) or an icon.
ArtRole RoleOf(const std::string& spriteName, bool clickable, float screenWidth, float screenHeight);

// Draws the placeholder `spriteName` in the box (picture pixels) for its role; `label` is drawn on
// buttons and icons ("" = none), `scale` is picture pixels per screen pixel.
void DrawPlaceholder(Canvas& c, TextRenderer& text, const std::string& spriteName, ArtRole role,
                     const std::string& label, float x0, float y0, float x1, float y1, float scale,
                     float alpha);

// A short label for a sprite without text of its own: a sign for the kinds a person knows
// (close, back, help, the three currencies), else the name's last words.
std::string PlaceholderLabel(const std::string& spriteName);

}  // namespace sizzle::player
