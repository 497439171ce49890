// Placeholder art and sound for the pack tool: a labelled picture per sprite name (shape and
// colour chosen by a hash of the name), atlas pages that hold them, and short tone clips.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Texture2D;
}

namespace pack {

inline constexpr int kSpriteSize = 96;

// The sprite names of one atlas, in listing order.
struct SpriteGroup {
    std::string atlas;
    std::vector<std::string> names;
};

// Reads a sprite list: "[atlas]" starts a group, every other non-empty line is a sprite name;
// "#" starts a comment; "prefix{a..b}suffix" stands for the names with a, a+1, … b put in.
// False (and `error` naming the line) for a name before the first group, a bad range or a name
// with characters other than letters, digits, "_", "-" and ".".
bool ParseSpriteList(std::string_view text, std::vector<SpriteGroup>& groups, std::string* error = nullptr);
// Adds `name` to the group `atlas` (made at the end when missing) unless that group has it.
void AddSprite(std::vector<SpriteGroup>& groups, const std::string& atlas, const std::string& name);

// Shape and colour picked for a name (both from its hash).
enum class Shape { Circle, Square, Diamond, Triangle, Hexagon, Star, Ring, Cross };
struct Look {
    Shape shape;
    uint8_t r, g, b;
};
Look LookOf(std::string_view name);

// A kSpriteSize square picture: the name's shape in its colour with a dark outline, the name in
// small pixel letters on a light band across the lower part.
std::shared_ptr<engine::Texture2D> PlaceholderSprite(const std::string& name);

// Draws `text` (upper-cased, 5×7 pixel letters, 6 pixels apart) with its top-left corner at
// (x, top) in texture coordinates (y grows upwards); characters without a glyph draw as boxes.
void DrawText(engine::Texture2D& tex, int x, int top, std::string_view text, uint8_t r, uint8_t g, uint8_t b);
// The label split into lines of at most `maxChars` characters, at "_" where possible.
std::vector<std::string> WrapLabel(std::string_view name, size_t maxChars);

// An atlas page: the pictures placed in rows (left to right, bottom row first).
struct AtlasPage {
    std::shared_ptr<engine::Texture2D> texture;
    struct Placed {
        std::string name;
        int x, y, w, h;
    };
    std::vector<Placed> sprites;
};
AtlasPage PackAtlas(const std::string& atlasName,
                    const std::vector<std::pair<std::string, std::shared_ptr<engine::Texture2D>>>& pictures,
                    int maxWidth = 1024, int padding = 2);

// A mono 16-bit RIFF/WAVE tone of `seconds` at 11025 Hz, pitch from the name's hash, with a
// short fade in and out.
std::string PlaceholderWav(const std::string& name, double seconds);

}  // namespace pack
