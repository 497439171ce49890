#include "invite/share_picture.h"

#include <algorithm>
#include <cstring>

#include "invite/ui_tool.h"

namespace sizzle {

SharePicture::SharePicture(std::shared_ptr<const engine::Texture2D> background)
    : background_(std::move(background)) {}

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
    p.px.resize(static_cast<size_t>(p.w) * static_cast<size_t>(p.h));
    for (int j = 0; j < p.h; ++j)
        std::memcpy(p.px.data() + static_cast<size_t>(j) * static_cast<size_t>(p.w),
                    src.data() + static_cast<size_t>(p.y + j - y0) * static_cast<size_t>(pic.width()) +
                        static_cast<size_t>(p.x - x0),
                    static_cast<size_t>(p.w) * sizeof(engine::Color32));
    std::erase_if(patches_, [&](const Patch& old) { return p.Covers(old); });
    patches_.push_back(std::move(p));
}

engine::Color32 SharePicture::GetPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return {};
    for (auto it = patches_.rbegin(); it != patches_.rend(); ++it)
        if (x >= it->x && x < it->x + it->w && y >= it->y && y < it->y + it->h)
            return it->px[static_cast<size_t>(y - it->y) * static_cast<size_t>(it->w) +
                          static_cast<size_t>(x - it->x)];
    return background_->GetPixel32(x, y);
}

void SharePicture::Row(int y, engine::Color32* out) const {
    const int W = width();
    if (y < 0 || y >= height()) return;
    const std::vector<engine::Color32>& bg = background_->GetPixels32();
    std::memcpy(out, bg.data() + static_cast<size_t>(y) * static_cast<size_t>(W),
                static_cast<size_t>(W) * sizeof(engine::Color32));
    for (const Patch& p : patches_)
        if (y >= p.y && y < p.y + p.h)
            std::memcpy(out + p.x, p.px.data() + static_cast<size_t>(y - p.y) * static_cast<size_t>(p.w),
                        static_cast<size_t>(p.w) * sizeof(engine::Color32));
}

std::vector<uint8_t> SharePicture::EncodeToPNG(bool fast) const {
    return engine::Texture2D::EncodeRowsToPNG(
        width(), height(), [this](int y, engine::Color32* out) { Row(y, out); }, fast);
}

}  // namespace sizzle
