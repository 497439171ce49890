/*
 * Turns UTF-8 text into glyph bitmaps through FreeType and blends them onto a Canvas. Measuring
 * and drawing decode with the same function and take glyphs from one cache, so a measured width
 * equals the distance the pen travels. A glyph is rendered at its first use and stays cached for
 * the life of the renderer. When no font could be opened, measuring gives 0 and drawing does
 * nothing.
 */
#include "apps/sizzlewick/render_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace sizzle::player {

namespace {

// The next code point of UTF-8 text; malformed bytes read as U+FFFD one byte at a time.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // The high bits of the lead byte give the length: 0xE4 >> 4 is 0xE, so three bytes. A stray
    // continuation byte such as 0x80 matches no pattern and gets 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
        // Skipping just the lead byte lets the next byte start afresh: C3 41 gives U+FFFD and then
        // "A".
        if ((b(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    i += len;
    return cp;
}

// One rendered glyph. The coverage holds its rows top to bottom without padding; left and top lead
// from the pen on the baseline to the bitmap's upper left corner, top counted upwards.
struct Glyph {
    int width = 0, rows = 0, left = 0, top = 0;
    float advance = 0;
    std::vector<uint8_t> coverage;
};

}  // namespace

struct TextRenderer::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string error;
    // Get hands out references into this map; std::map keeps them valid when later glyphs are
    // added.
    std::map<std::pair<int, char32_t>, Glyph> cache;

    const Glyph& Get(char32_t cp, int pixels) {
        auto key = std::make_pair(pixels, cp);
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        Glyph g;
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
        // A glyph that fails to load is cached empty with advance 0, so it draws nothing and is
        // not tried again.
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            g.width = static_cast<int>(bm.width);
            g.rows = static_cast<int>(bm.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            // FreeType gives the advance in 64ths of a pixel: 832 is 13.0.
            g.advance = static_cast<float>(slot->advance.x) / 64.0f;
            g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
            // Rows are copied one by one because the pitch may exceed the width, and because the
            // next load reuses the face's slot.
            for (int y = 0; y < g.rows; ++y)
                for (int x = 0; x < g.width; ++x)
                    g.coverage[static_cast<size_t>(y) * g.width + x] = bm.buffer[y * bm.pitch + x];
        }
        return cache.emplace(key, std::move(g)).first->second;
    }
};

TextRenderer::TextRenderer(const std::string& fontFile) : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) {
        impl_->error = "FreeType does not start";
        return;
    }
    if (fontFile.empty() || FT_New_Face(impl_->library, fontFile.c_str(), 0, &impl_->face) != 0) {
        impl_->error = "cannot open the font " + (fontFile.empty() ? std::string("(none found)") : fontFile);
        impl_->face = nullptr;
    }
}

TextRenderer::~TextRenderer() {
    // The face goes first, since closing the library also frees the faces it still holds.
    if (impl_->face) FT_Done_Face(impl_->face);
    if (impl_->library) FT_Done_FreeType(impl_->library);
}

bool TextRenderer::ok() const {
    return impl_->face != nullptr;
}

const std::string& TextRenderer::error() const {
    return impl_->error;
}

float TextRenderer::Measure(std::string_view text, int pixels) {
    if (!ok()) return 0;
    float w = 0;
    // The decoder moves i on by at least one byte, which is what ends this loop.
    for (size_t i = 0; i < text.size();) w += impl_->Get(NextCodePoint(text, i), pixels).advance;
    return w;
}

void TextRenderer::Draw(Canvas& c, std::string_view text, float x, float baseline, int pixels, Rgba color,
                        Align align) {
    if (!ok() || text.empty()) return;
    if (align != Align::Left) {
        const float w = Measure(text, pixels);
        x -= align == Align::Center ? w / 2 : w;
    }
    float pen = x;
    for (size_t i = 0; i < text.size();) {
        const Glyph& g = impl_->Get(NextCodePoint(text, i), pixels);
        // The pen stays fractional and is rounded per glyph, so rounding errors do not add up
        // along the line.
        const int ox = static_cast<int>(std::lround(pen)) + g.left;
        const int oy = static_cast<int>(std::lround(baseline)) - g.top;
        for (int y = 0; y < g.rows; ++y)
            for (int gx = 0; gx < g.width; ++gx) {
                const uint8_t cov = g.coverage[static_cast<size_t>(y) * g.width + gx];
                if (cov) c.Blend(ox + gx, oy + y, color, cov / 255.0f);
            }
        pen += g.advance;
    }
}

// Rows grow downwards, so the baseline lies below the centre: at 50 pixels it is cy + 18.
void TextRenderer::DrawCentered(Canvas& c, std::string_view text, float cx, float cy, int pixels,
                                Rgba color) {
    // Roughly the height of the ink of CJK and capital letters.
    Draw(c, text, cx, cy + pixels * 0.36f, pixels, color, Align::Center);
}

}  // namespace sizzle::player
