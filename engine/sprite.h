// Pictures: Texture2D (RGBA8 pixels, PNG in and out), Sprite (an area of a texture), SpriteAtlas
// (named sprites) and the World's SpriteLibrary, which resolves sprite names used by templates.
//
// Pixel (0, 0) is the lower-left corner, as the engine's textures count them; a PNG's first row
// is the top row of the picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    Color32() = default;
    Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color32&) const = default;
    static Color32 From(Color c);
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

enum class TextureWrapMode { Repeat, Clamp };

class Texture2D {
public:
    // Largest picture LoadImage accepts (each side, and in pixels overall).
    static constexpr int kMaxSide = 16384;
    static constexpr int64_t kMaxPixels = 8192LL * 8192LL;

    Texture2D(int width, int height, std::string name = {});
    static std::shared_ptr<Texture2D> Create(int width, int height, std::string name = {});
    // A texture of a PNG picture whose size is read now and whose pixels are decoded the first
    // time anything reads them. The decoded pixels are shared, read-only, by every texture made
    // from the same bytes in this process (each World's textures included); a write gives the
    // texture its own copy. nullptr when the bytes are not a PNG of an allowed size. Pixels of a
    // picture whose body turns out broken read clear.
    static std::shared_ptr<Texture2D> FromPng(std::string_view png, std::string name = {});
    // False while the pixels of a FromPng texture have not been decoded yet.
    bool decoded() const;

    std::string name;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;  // the engine default for new textures

    int width() const { return width_; }
    int height() const { return height_; }
    // Coordinates outside the picture wrap or clamp by wrapMode (an empty texture reads clear).
    Color GetPixel(int x, int y) const;
    Color32 GetPixel32(int x, int y) const;
    // u, v in [0, 1] across the picture, sampled between the four nearest pixel centres.
    Color GetPixelBilinear(float u, float v) const;
    // A new texture of width × height whose pixel (i, j) is GetPixelBilinear(i / width, j / height)
    // of this one, the same values the per-pixel calls give, computed straight on the pixels.
    // nullptr for a size Reinitialize refuses (or 0).
    std::shared_ptr<Texture2D> Scaled(int width, int height) const;
    // Writes outside the picture are ignored.
    void SetPixel(int x, int y, Color c);
    void SetPixel32(int x, int y, Color32 c);
    std::vector<Color> GetPixels() const;
    // A block, rows from the bottom; false (nothing read) when it leaves the picture.
    bool GetPixels(int x, int y, int w, int h, std::vector<Color>& out) const;
    // Whole picture; false when the count does not match.
    bool SetPixels(const std::vector<Color>& colors);
    // A block of w × h colours, rows from the bottom; false (nothing written) when the block leaves
    // the picture or the count does not match.
    bool SetPixels(int x, int y, int w, int h, const std::vector<Color>& colors);
    const std::vector<Color32>& GetPixels32() const { return Pixels(); }
    bool SetPixels32(const std::vector<Color32>& colors);
    // New size, pixels cleared. False for a negative or oversized request.
    bool Reinitialize(int width, int height);
    // Pictures live in memory here; Apply only counts the uploads a renderer would make.
    void Apply() { ++version_; }
    int version() const { return version_; }

    // PNG (RGBA, 8 bits per channel). Empty when the texture is empty or encoding fails. `fast`
    // trades a larger file for less compression work (the same pixels decode from either).
    std::vector<uint8_t> EncodeToPNG(bool fast = false) const;
    // The PNG of a width × height picture whose pixels are handed over one row at a time:
    // `row(y, out)` fills `out` (width pixels) with row y, rows asked for from the top
    // (y = height - 1) down to 0. The same bytes EncodeToPNG gives for a texture of those pixels,
    // without holding the picture. Empty for an empty or refused size, or when encoding fails.
    using RowSource = std::function<void(int y, Color32* out)>;
    static std::vector<uint8_t> EncodeRowsToPNG(int width, int height, const RowSource& row,
                                                bool fast = false);
    // A PNG's picture as 8-bit grey (libpng's sRGB luminance, alpha over black), rows from the
    // top, as a code scanner reads it: a fourth of the memory of its RGBA pixels. False (nothing
    // set) for data LoadImage refuses.
    static bool DecodePngGray(std::string_view png, int& width, int& height, std::vector<uint8_t>& gray);
    // Replaces size and pixels with a decoded PNG. Broken, truncated, oversized or non-PNG data
    // gives false and leaves the texture as it was.
    bool LoadImage(const uint8_t* data, size_t size);
    bool LoadImage(const std::vector<uint8_t>& data) { return LoadImage(data.data(), data.size()); }
    bool LoadImage(std::string_view data) {
        return LoadImage(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }

private:
    struct Png;                     // a PNG's bytes and, once asked for, its decoded pixels
    int Index(int x, int y) const;  // -1 outside
    const std::vector<Color32>& Pixels() const;
    std::vector<Color32>& Writable();  // the texture's own pixels (copied from a shared picture)
    int width_ = 0, height_ = 0;
    std::vector<Color32> pixels_;
    std::shared_ptr<Png> png_;  // set while the pixels are those of a shared picture
    int version_ = 0;
};

// An area of a texture with a pivot. Pictures without a texture (placeholder art, sizes only) are
// allowed.
class Sprite {
public:
    // `pivot` is normalized (0.5, 0.5 = centre) like the engine's sprite maker.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect,
                                          Vector2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100,
                                          std::string name = {});
    // A sprite of the whole texture, pivot at its centre.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, std::string name = {});

    std::string name;
    std::shared_ptr<Texture2D> texture;
    Rect rect;
    Vector2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;

    Vector2 pivotPixels() const { return {pivot.x * rect.width, pivot.y * rect.height}; }
    // Size in world units.
    Vector2 boundsSize() const;
};

class SpriteAtlas {
public:
    explicit SpriteAtlas(std::string name = {}) : name(std::move(name)) {}
    std::string name;
    void Add(std::shared_ptr<Sprite> s);
    std::shared_ptr<Sprite> GetSprite(std::string_view spriteName) const;
    const std::vector<std::shared_ptr<Sprite>>& GetSprites() const { return sprites_; }
    int spriteCount() const { return static_cast<int>(sprites_.size()); }

private:
    std::vector<std::shared_ptr<Sprite>> sprites_;
};

// The World's atlases and loose sprites by name.
class SpriteLibrary {
public:
    void AddAtlas(std::shared_ptr<SpriteAtlas> atlas);  // replaces an atlas of the same name
    std::shared_ptr<SpriteAtlas> FindAtlas(std::string_view name) const;
    void AddSprite(std::shared_ptr<Sprite> s);  // replaces a loose sprite of the same name
    // Loose sprites first, then the atlases in the order they were added; a name "atlas/sprite"
    // that no sprite carries is looked up in that atlas.
    std::shared_ptr<Sprite> FindSprite(std::string_view name) const;
    void Clear();

private:
    std::vector<std::shared_ptr<SpriteAtlas>> atlases_;
    std::vector<std::shared_ptr<Sprite>> sprites_;
};

}  // namespace engine
