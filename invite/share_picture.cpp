/*
 * Composes a picture from a shared background and a list of PNG patches, without ever holding the
 * full result. Draw cuts a texture to the picture and stores it as a patch; reading and saving
 * decode the patches and lay them over background rows in drawing order. Pixels are copied, not
 * blended, so a later patch fully replaces what lies under it.
 */
#include "invite/share_picture.h"

#include <algorithm>
#include <cstring>

#include "invite/ui_tool.h"

namespace sizzle {

SharePicture::SharePicture(std::shared_ptr<const engine::Texture2D> background)
    : background_(std::move(background)) {}

// Clips the drawing to the picture. With a width of 1080, a 180 wide texture at x0 = 1000 keeps 80
// columns; at x0 = -30 it keeps 150, read from source column 30 (p.x - x0). A null background
// makes the picture 0 × 0, so nothing is kept.
void SharePicture::Draw(const engine::Texture2D& pic, engine::Vector2 pos) {
    const int W = width(), H = height();
    const auto [x0, y0] = UITool::DrawOrigin(W, H, pic.width(), pic.height(), pos);
    Patch p;
    p.x = std::max(x0, 0);
    p.y = std::max(y0, 0);
    p.w = std::min(x0 + pic.width(), W) - p.x;
    p.h = std::min(y0 + pic.height(), H) - p.y;
    if (p.w <= 0 || p.h <= 0) return;
    const std::vector<engine::Color32>& src = pic.GetPixels32();
    // Rows are asked for from the top; a texture's row 0 is its bottom row.
    p.png = engine::Texture2D::EncodeRowsToPNG(
        p.w, p.h,
        [&](int j, engine::Color32* out) {
            std::memcpy(out,
                        src.data() + static_cast<size_t>(p.y + j - y0) * static_cast<size_t>(pic.width()) +
                            static_cast<size_t>(p.x - x0),
                        static_cast<size_t>(p.w) * sizeof(engine::Color32));
        },
        true);
    if (p.png.empty()) return;
    // Since patches overwrite, one lying wholly under the new one can go without changing the
    // result; a partly covered one must stay. Equal areas count as covered.
    std::erase_if(patches_, [&](const Patch& old) { return p.Covers(old); });
    patches_.push_back(std::move(p));
}

// Gives one buffer of w × h pixels for each patch, also when decoding fails, because Row pairs the
// two lists by index and copies by the patch's size.
std::vector<std::vector<engine::Color32>> SharePicture::Decoded() const {
    std::vector<std::vector<engine::Color32>> out;
    out.reserve(patches_.size());
    for (const Patch& p : patches_) {
        engine::Texture2D t(0, 0);
        // Our own encoding of a picture of that size: it decodes (else it reads clear).
        if (t.LoadImage(p.png) && t.width() == p.w && t.height() == p.h)
            out.push_back(t.GetPixels32());
        else
            out.emplace_back(static_cast<size_t>(p.w) * static_cast<size_t>(p.h));
    }
    return out;
}

// Decodes all patches and composes a whole row for one pixel, so reading many pixels this way is
// slow.
engine::Color32 SharePicture::GetPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return {};
    std::vector<engine::Color32> row(static_cast<size_t>(width()));
    Row(y, row.data());
    return row[static_cast<size_t>(x)];
}

void SharePicture::Row(int y, engine::Color32* out) const {
    Row(y, Decoded(), out);
}

// Takes the patches already decoded, so that EncodeToPNG decodes them once rather than for each
// row. A y outside the picture leaves `out` untouched.
void SharePicture::Row(int y, const std::vector<std::vector<engine::Color32>>& decoded,
                       engine::Color32* out) const {
    const int W = width();
    if (y < 0 || y >= height()) return;
    const std::vector<engine::Color32>& bg = background_->GetPixels32();
    std::memcpy(out, bg.data() + static_cast<size_t>(y) * static_cast<size_t>(W),
                static_cast<size_t>(W) * sizeof(engine::Color32));
    for (size_t k = 0; k < patches_.size(); ++k) {
        const Patch& p = patches_[k];
        if (y >= p.y && y < p.y + p.h)
            std::memcpy(out + p.x,
                        decoded[k].data() + static_cast<size_t>(y - p.y) * static_cast<size_t>(p.w),
                        static_cast<size_t>(p.w) * sizeof(engine::Color32));
    }
}

std::vector<uint8_t> SharePicture::EncodeToPNG(bool fast) const {
    const auto decoded = Decoded();  // the drawings' pixels for this while only
    return engine::Texture2D::EncodeRowsToPNG(
        width(), height(), [&](int y, engine::Color32* out) { Row(y, decoded, out); }, fast);
}

}  // namespace sizzle
