// SharePicture: the share panel's picture as it keeps it between shares: the background, shared
// read-only by every World of the process, and the pictures the shares drew over it, each kept
// as a PNG (a QR code of 180 × 180 is a few hundred bytes instead of 130 KB of pixels). The full
// picture (1080 × 1920 RGBA, 8 MB) is never held: it is composed one row at a time when it is
// read or saved, from the drawings decoded for that while.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math.h"
#include "engine/sprite.h"

namespace sizzle {

class SharePicture {
public:
    // A picture over `background` (nullptr reads as an empty picture).
    explicit SharePicture(std::shared_ptr<const engine::Texture2D> background);

    int width() const { return background_ ? background_->width() : 0; }
    int height() const { return background_ ? background_->height() : 0; }
    const engine::Texture2D* background() const { return background_.get(); }

    // Draws `pic` centred on `pos` (relative to the picture's centre), whole pixels as
    // UITool::CreateShareImage places them; parts outside the picture are cut off. What it covers
    // of earlier drawings is gone from them, so repeated shares at the same places keep two.
    void Draw(const engine::Texture2D& pic, engine::Vector2 pos);
    // The composed pixel (0, 0 at the lower left; outside the picture reads clear).
    engine::Color32 GetPixel32(int x, int y) const;
    // Row y of the composed picture into `out` (width() pixels).
    void Row(int y, engine::Color32* out) const;
    // The PNG of the composed picture: the same bytes as EncodeToPNG of a texture holding it.
    std::vector<uint8_t> EncodeToPNG(bool fast = false) const;
    // The drawings kept (for the memory it holds).
    size_t drawings() const { return patches_.size(); }

private:
    struct Patch {
        int x = 0, y = 0, w = 0, h = 0;  // the part inside the picture
        std::vector<uint8_t> png;        // its w × h pixels
        bool Covers(const Patch& o) const {
            return x <= o.x && y <= o.y && x + w >= o.x + o.w && y + h >= o.y + o.h;
        }
    };
    // The drawings' pixels (w × h each, rows from the bottom), in drawing order.
    std::vector<std::vector<engine::Color32>> Decoded() const;
    void Row(int y, const std::vector<std::vector<engine::Color32>>& decoded, engine::Color32* out) const;
    std::shared_ptr<const engine::Texture2D> background_;
    std::vector<Patch> patches_;  // in drawing order: a later one lies over an earlier
};

}  // namespace sizzle
