// Text for the snapshot: UTF-8 lines drawn with FreeType from a CJK font (the Debian font
// WenQuanYi Micro Hei), anti-aliased, onto a Canvas.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "apps/sizzlewick/render_canvas.h"

namespace sizzle::player {

enum class Align { Left, Center, Right };

class TextRenderer {
public:
    // Opens `fontFile`; ok() is false (and error() says why) when it cannot be read.
    explicit TextRenderer(const std::string& fontFile);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    bool ok() const;
    const std::string& error() const;

    // Width in pixels of `text` at `pixels` height.
    float Measure(std::string_view text, int pixels);
    // Draws one line with its baseline at `baseline`; `x` is its left edge, centre or right edge.
    void Draw(Canvas& c, std::string_view text, float x, float baseline, int pixels, Rgba color,
              Align align = Align::Left);
    // A line centred in a box (vertically by the font's cap height).
    void DrawCentered(Canvas& c, std::string_view text, float cx, float cy, int pixels, Rgba color);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sizzle::player
