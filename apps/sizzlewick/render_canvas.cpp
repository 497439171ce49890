#include "apps/sizzlewick/render_canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/sprite.h"

namespace sizzle::player {

namespace {

uint8_t Mix(uint8_t a, uint8_t b, float t) {
    return static_cast<uint8_t>(std::lround(a + (b - a) * t));
}

// Coverage of a pixel centre by an edge distance (negative inside), one pixel of smoothing.
float Edge(float d) {
    // A centre exactly on the edge gets 0.5, one half a pixel inside gets 1 and one half a pixel
    // outside gets 0, so edges on whole pixel coordinates stay sharp.
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

}  // namespace

// Factors up to 1 darken towards black; above 1 the excess is the share of white mixed in, full at
// 2. With 1.5 a channel of 100 becomes 178. Alpha is kept.
Rgba Rgba::Shade(float f) const {
    if (f <= 1) {
        return {static_cast<uint8_t>(r * f), static_cast<uint8_t>(g * f), static_cast<uint8_t>(b * f), a};
    }
    const float t = std::min(f - 1, 1.0f);
    return {Mix(r, 255, t), Mix(g, 255, t), Mix(b, 255, t), a};
}

Canvas::Canvas(int width, int height, Rgba background)
    : w_(std::max(width, 1)),
      h_(std::max(height, 1)),
      cx1_(w_),
      cy1_(h_),
      px_(static_cast<size_t>(w_) * h_, background) {}

void Canvas::Reset(int width, int height, Rgba background) {
    w_ = std::max(width, 1);
    h_ = std::max(height, 1);
    px_.assign(static_cast<size_t>(w_) * h_, background);
    // The old clip belongs to the old size. Blend checks coordinates against the clip alone, so
    // limits left over from a larger picture would let it index past the end of px_.
    Unclip();
}

// The limits are half-open and kept within the picture. The far corner is clamped against the near
// one, so reversed input gives an empty clip: on a canvas 100 wide, x0 = 80 and x1 = 20 end as
// 80..80.
void Canvas::Clip(int x0, int y0, int x1, int y1) {
    cx0_ = std::clamp(x0, 0, w_);
    cy0_ = std::clamp(y0, 0, h_);
    cx1_ = std::clamp(x1, cx0_, w_);
    cy1_ = std::clamp(y1, cy0_, h_);
}

// Source-over blending with colours not premultiplied by alpha, which is why the mixed channels
// are divided by the resulting alpha. White at coverage 0.5 over opaque black gives 128 with alpha
// 255. Pixels outside the clip are dropped, so callers may pass any coordinates.
void Canvas::Blend(int x, int y, Rgba c, float coverage) {
    if (x < cx0_ || y < cy0_ || x >= cx1_ || y >= cy1_) return;
    const float a = c.a / 255.0f * std::clamp(coverage, 0.0f, 1.0f);
    if (a <= 0) return;
    Rgba& d = px_[static_cast<size_t>(y) * w_ + x];
    if (a >= 1) {  // opaque: what the blend below gives, without the arithmetic
        d = c;
        return;
    }
    const float da = d.a / 255.0f;
    const float out = a + da * (1 - a);
    auto ch = [&](uint8_t s, uint8_t dst) {
        return static_cast<uint8_t>(std::lround((s * a + dst * da * (1 - a)) / std::max(out, 1e-6f)));
    };
    d = {ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), static_cast<uint8_t>(std::lround(out * 255))};
}

void Canvas::FillRect(float x0, float y0, float x1, float y1, Rgba c) {
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    const int ix0 = std::max(cx0_, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(cy0_, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(cx1_, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(cy1_, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y) {
        const float cy = std::min(y + 1.0f, y1) - std::max(static_cast<float>(y), y0);
        Rgba* row = &px_[static_cast<size_t>(y) * w_];
        const bool opaqueRow = c.a == 255 && cy >= 1;
        for (int x = ix0; x < ix1; ++x) {
            // The covered width of this pixel: with x0 = 2.25, pixel 2 gets 3 - 2.25 = 0.75.
            // Multiplied by the covered height cy it gives the exact area, so fractional edges
            // fade properly.
            const float cx = std::min(x + 1.0f, x1) - std::max(static_cast<float>(x), x0);
            if (opaqueRow && cx >= 1)
                row[x] = c;  // inside the clip: the loop's bounds are
            else
                Blend(x, y, c, cx * cy);
        }
    }
}

void Canvas::FrameRect(float x0, float y0, float x1, float y1, float t, Rgba c) {
    FillRect(x0, y0, x1, y0 + t, c);
    FillRect(x0, y1 - t, x1, y1, c);
    // The sides start below the top strip and end above the bottom one; overlapping corners would
    // be blended twice and show darker with a translucent colour.
    FillRect(x0, y0 + t, x0 + t, y1 - t, c);
    FillRect(x1 - t, y0 + t, x1, y1 - t, c);
}

void Canvas::FillRoundRect(float x0, float y0, float x1, float y1, float radius, Rgba c) {
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    radius = std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2});
    // Whole pixels inside the straight parts are plain rectangles (fast); only the pixels of the
    // four corner squares measure their distance to the rim. The seams lie on whole pixels, so
    // no pixel is blended twice.
    const float xa = std::ceil(x0 + radius), xb = std::max(xa, std::floor(x1 - radius));
    const float ya = std::ceil(y0 + radius), yb = std::max(ya, std::floor(y1 - radius));
    FillRect(xa, y0, xb, y1, c);
    FillRect(x0, ya, xa, yb, c);
    FillRect(xb, ya, x1, yb, c);
    auto corner = [&](int fromX, int toX, int fromY, int toY) {
        fromX = std::max(fromX, cx0_);
        fromY = std::max(fromY, cy0_);
        toX = std::min(toX, cx1_);
        toY = std::min(toY, cy1_);
        for (int y = fromY; y < toY; ++y)
            for (int x = fromX; x < toX; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                // Distance to the rounded rectangle (negative inside).
                const float qx = std::fabs(px - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius);
                const float qy = std::fabs(py - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius);
                const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
                const float d = outside + std::min(std::max(qx, qy), 0.0f) - radius;
                Blend(x, y, c, Edge(d));
            }
    };
    const int left = static_cast<int>(std::floor(x0)), right = static_cast<int>(std::ceil(x1));
    const int top = static_cast<int>(std::floor(y0)), bottom = static_cast<int>(std::ceil(y1));
    const int ixa = static_cast<int>(xa), ixb = static_cast<int>(xb), iya = static_cast<int>(ya),
              iyb = static_cast<int>(yb);
    corner(left, ixa, top, iya);
    corner(ixb, right, top, iya);
    corner(left, ixa, iyb, bottom);
    corner(ixb, right, iyb, bottom);
}

void Canvas::FillEllipse(float cx, float cy, float rx, float ry, Rgba c) {
    if (rx <= 0 || ry <= 0) return;
    const int ix0 = std::max(cx0_, static_cast<int>(std::floor(cx - rx)));
    const int iy0 = std::max(cy0_, static_cast<int>(std::floor(cy - ry)));
    const int ix1 = std::min(cx1_, static_cast<int>(std::ceil(cx + rx)));
    const int iy1 = std::min(cy1_, static_cast<int>(std::ceil(cy + ry)));
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) {
            const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Approximate distance in pixels from the rim.
            const float d = (r - 1) * std::min(rx, ry);
            Blend(x, y, c, Edge(d));
        }
}

void Canvas::FillTriangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba c) {
    const int ix0 = std::max(cx0_, static_cast<int>(std::floor(std::min({ax, bx, cx}))));
    const int iy0 = std::max(cy0_, static_cast<int>(std::floor(std::min({ay, by, cy}))));
    const int ix1 = std::min(cx1_, static_cast<int>(std::ceil(std::max({ax, bx, cx}))));
    const int iy1 = std::min(cy1_, static_cast<int>(std::ceil(std::max({ay, by, cy}))));
    // Twice the signed area. Its sign tells the winding, which dist uses to keep the inside
    // negative for either vertex order.
    const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (std::fabs(area) < 1e-6f) return;
    auto dist = [&](float px, float py, float x0, float y0, float x1, float y1) {
        const float len = std::hypot(x1 - x0, y1 - y0);
        float d = ((x1 - x0) * (py - y0) - (y1 - y0) * (px - x0)) / std::max(len, 1e-6f);
        return area > 0 ? -d : d;  // negative inside
    };
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            // The largest of the three distances decides, since a point is inside only when it is
            // inside all three edges.
            const float d = std::max(
                {dist(px, py, ax, ay, bx, by), dist(px, py, bx, by, cx, cy), dist(px, py, cx, cy, ax, ay)});
            Blend(x, y, c, Edge(d));
        }
}

void Canvas::DrawSprite(const engine::Sprite& s, float x0, float y0, float x1, float y1, bool keepAspect,
                        bool flip, Rgba tint, float alpha) {
    if (!s.texture || s.rect.width <= 0 || s.rect.height <= 0) return;
    const engine::Texture2D& tex = *s.texture;
    if (keepAspect) {
        const float boxW = x1 - x0, boxH = y1 - y0;
        // The smaller scale fits both sides: a 100 by 50 sprite in a 200 by 200 box is drawn 200
        // by 100, with 50 left free above and below.
        const float scale = std::min(boxW / s.rect.width, boxH / s.rect.height);
        const float w = s.rect.width * scale, h = s.rect.height * scale;
        x0 += (boxW - w) / 2;
        y0 += (boxH - h) / 2;
        x1 = x0 + w;
        y1 = y0 + h;
    }
    const int ix0 = std::max(cx0_, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(cy0_, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(cx1_, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(cy1_, static_cast<int>(std::ceil(y1)));
    const float sw = x1 - x0, sh = y1 - y0;
    if (sw <= 0 || sh <= 0) return;
    // The texture column of each picture column and the row of each picture row (-1: outside
    // the sprite), worked out once rather than per pixel.
    std::vector<int> cols(static_cast<size_t>(std::max(0, ix1 - ix0)), -1);
    for (int x = ix0; x < ix1; ++x) {
        float u = (x + 0.5f - x0) / sw;
        // The pixel range is rounded outwards, so the centre of a border pixel can lie outside the
        // sprite; it keeps -1 and is skipped below.
        if (u < 0 || u >= 1) continue;
        if (flip) u = 1 - u;
        cols[x - ix0] = std::min(static_cast<int>(s.rect.x + u * s.rect.width), tex.width() - 1);
    }
    // Tint alpha goes in here while the texel's own alpha stays in c; Blend multiplies the two, so
    // each counts once.
    const float coverage = alpha * tint.a / 255.0f;
    for (int y = iy0; y < iy1; ++y) {
        const float v = (y + 0.5f - y0) / sh;  // 0 at the top
        if (v < 0 || v >= 1) continue;
        // Texture rows count from the bottom.
        const int ty = std::min(static_cast<int>(s.rect.y + (1 - v) * s.rect.height), tex.height() - 1);
        for (int x = ix0; x < ix1; ++x) {
            const int tx = cols[x - ix0];
            if (tx < 0) continue;
            engine::Color32 p = tex.GetPixel32(tx, ty);
            Rgba c{static_cast<uint8_t>(p.r * tint.r / 255), static_cast<uint8_t>(p.g * tint.g / 255),
                   static_cast<uint8_t>(p.b * tint.b / 255), p.a};
            Blend(x, y, c, coverage);
        }
    }
}

std::shared_ptr<engine::Texture2D> Canvas::ToTexture() const {
    auto t = engine::Texture2D::Create(w_, h_, "snapshot");
    std::vector<engine::Color32> rows(px_.size());
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            const Rgba& p = px_[static_cast<size_t>(y) * w_ + x];
            // Flips the rows for the texture's bottom-up order: in a picture 100 high, row 0 lands
            // in row 99.
            rows[static_cast<size_t>(h_ - 1 - y) * w_ + x] = engine::Color32(p.r, p.g, p.b, p.a);
        }
    t->SetPixels32(rows);
    return t;
}

}  // namespace sizzle::player
