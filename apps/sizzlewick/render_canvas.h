// A picture to draw on: RGBA pixels, row 0 at the top, source-over blending, and the few shapes
// the snapshot needs. Text is drawn by render_text.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Sprite;
class Texture2D;
}  // namespace engine

namespace sizzle::player {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    static Rgba Hex(uint32_t rgb, uint8_t alpha = 255) {
        return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb),
                alpha};
    }
    Rgba WithAlpha(uint8_t alpha) const { return {r, g, b, alpha}; }
    // Mixed towards black (< 1) or white (> 1).
    Rgba Shade(float f) const;
};

class Canvas {
public:
    Canvas(int width, int height, Rgba background);
    int width() const { return w_; }
    int height() const { return h_; }
    // A new size and every pixel `background`, keeping the memory (a picture drawn each frame).
    void Reset(int width, int height, Rgba background);
    // Row 0 first, four bytes R, G, B, A a pixel.
    const Rgba* pixels() const { return px_.data(); }
    // Clips every drawing to the rectangle [x0, x1) × [y0, y1) (the whole picture by default).
    void Clip(int x0, int y0, int x1, int y1);
    void Unclip() { Clip(0, 0, w_, h_); }

    // Blends `c` into one pixel with an extra coverage 0..1; outside the picture nothing happens.
    void Blend(int x, int y, Rgba c, float coverage = 1);
    void FillRect(float x0, float y0, float x1, float y1, Rgba c);
    void FrameRect(float x0, float y0, float x1, float y1, float thickness, Rgba c);
    void FillRoundRect(float x0, float y0, float x1, float y1, float radius, Rgba c);
    void FillEllipse(float cx, float cy, float rx, float ry, Rgba c);
    void FillTriangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba c);
    // The sprite's pixels scaled into the box (keeping its aspect and centred when `keepAspect`),
    // mirrored when `flip`, tinted by `tint` (white = as it is) and faded by `alpha`.
    void DrawSprite(const engine::Sprite& s, float x0, float y0, float x1, float y1, bool keepAspect = true,
                    bool flip = false, Rgba tint = {255, 255, 255, 255}, float alpha = 1);

    // As a texture (row 0 at the bottom, the engine's way) and as PNG bytes.
    std::shared_ptr<engine::Texture2D> ToTexture() const;

private:
    int w_, h_;
    int cx0_ = 0, cy0_ = 0, cx1_, cy1_;  // the clip rectangle
    std::vector<Rgba> px_;
};

}  // namespace sizzle::player
