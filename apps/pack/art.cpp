/*
 * Reads a list of sprite names grouped by atlas, draws a simple labelled picture for a name, packs
 * pictures into one texture, and makes short tones as WAV data. Looks and pitches come from a hash
 * of the name, so the same name gives the same result on each run. In the textures y grows upward:
 * labels sit in a band at the bottom and text rows are drawn downward from their top. The steps
 * share no state; the caller passes groups and pictures from one to the next.
 */
#include "apps/pack/art.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/sprite.h"

namespace pack {

namespace {

// Overflow wraps modulo 2^64, as unsigned arithmetic defines. Changing a constant or the order of
// the two steps changes the look and pitch of existing names.
uint64_t Fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Removing '\r' as well lets lists with Windows line ends parse the same way.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Six digits at most keep the value at 999999 or less, so it cannot overflow. Signs are refused,
// and out is untouched on failure.
bool ParseInt(std::string_view s, int& out) {
    if (s.empty() || s.size() > 6) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// 5×7 glyphs, one row per entry from the top, the leftmost pixel in bit 4.
struct Glyph {
    char c;
    uint8_t rows[7];
};
// A row is read as five bits: 14 is 01110, the three middle pixels, and 17 is 10001, the two outer
// ones. Letters exist in upper case only.
constexpr Glyph kFont[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {28, 18, 17, 17, 17, 18, 28}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 17, 10, 4, 4, 4}},    {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},
    {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'_', {0, 0, 0, 0, 0, 0, 31}},       {'-', {0, 0, 0, 31, 0, 0, 0}},
    {'.', {0, 0, 0, 0, 0, 12, 12}},      {'/', {1, 2, 2, 4, 8, 8, 16}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};
// A hollow frame for characters without a glyph, so they stay visible in a label.
constexpr uint8_t kBox[7] = {31, 17, 17, 17, 17, 17, 31};

// Lower case is folded to upper case before the search. A UTF-8 character of several bytes shows
// one box for each byte.
const uint8_t* GlyphRows(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (auto& g : kFont)
        if (g.c == c) return g.rows;
    return kBox;
}

// u and v are measured from the shape's centre in units of its radius, with v pointing up. Points
// outside -1 to 1 are allowed, and the border test in PlaceholderSprite uses them.
bool Inside(Shape s, float u, float v) {
    const float r = std::sqrt(u * u + v * v);
    switch (s) {
        case Shape::Circle:
            return r <= 0.95f;
        case Shape::Square:
            return std::fabs(u) <= 0.8f && std::fabs(v) <= 0.8f;
        case Shape::Diamond:
            return std::fabs(u) + std::fabs(v) <= 0.98f;
        case Shape::Triangle:
            // The half-width shrinks from about 1.05 at the base, v = -0.8, to 0 at the tip, v =
            // 0.9.
            return v >= -0.8f && v <= 0.9f && std::fabs(u) <= (0.9f - v) * 0.62f;
        case Shape::Hexagon:
            return std::fabs(v) <= 0.8f && std::fabs(u) + std::fabs(v) * 0.577f <= 0.95f;
        case Shape::Star: {
            // |cos(2.5a)| repeats every 72 degrees, which gives five points; the radius runs from
            // 0.5 between them to 0.95 at a tip, and the power narrows the points.
            const float a = std::atan2(v, u);
            return r <= 0.5f + 0.45f * std::pow(std::fabs(std::cos(2.5f * a)), 3.0f);
        }
        case Shape::Ring:
            return r <= 0.95f && r >= 0.55f;
        case Shape::Cross:
            return (std::fabs(u) <= 0.3f && std::fabs(v) <= 0.92f) ||
                   (std::fabs(v) <= 0.3f && std::fabs(u) <= 0.92f);
    }
    return false;
}

// Expects h from 0 up to but not including 360, and s and v from 0 to 1. c is the strongest
// channel before m lifts all three. For h = 120 and s = v = 1, x is 0 and the result is 0, 255, 0.
void HsvToRgb(float h, float s, float v, uint8_t& r, uint8_t& g, uint8_t& b) {
    const float c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1)), m = v - c;
    float rr = 0, gg = 0, bb = 0;
    if (h < 60)
        rr = c, gg = x;
    else if (h < 120)
        rr = x, gg = c;
    else if (h < 180)
        gg = c, bb = x;
    else if (h < 240)
        gg = x, bb = c;
    else if (h < 300)
        rr = x, bb = c;
    else
        rr = c, bb = x;
    r = static_cast<uint8_t>(std::lround((rr + m) * 255));
    g = static_cast<uint8_t>(std::lround((gg + m) * 255));
    b = static_cast<uint8_t>(std::lround((bb + m) * 255));
}

// Low byte first, whatever the machine's own byte order, as WAV requires: 0x1234 is written as 34
// 12.
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF)), s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// Adds to groups without clearing it, so several lists can be read into one set. On an error the
// entries from earlier lines remain.
bool ParseSpriteList(std::string_view text, std::vector<SpriteGroup>& groups, std::string* error) {
    auto fail = [&](size_t line, const std::string& what) {
        if (error) *error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    size_t lineNo = 0, start = 0;
    std::string current;
    // With <= the last line is handled even without a newline; end + 1 then passes the size and
    // ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3) return fail(lineNo, "an atlas header is \"[name]\"");
            current = std::string(Trim(line.substr(1, line.size() - 2)));
            if (current.empty() || !std::all_of(current.begin(), current.end(), NameChar))
                return fail(lineNo, "bad atlas name");
            // A repeated header continues the existing group, and a header with no sprites still
            // creates one.
            if (std::none_of(groups.begin(), groups.end(), [&](auto& g) { return g.atlas == current; }))
                groups.push_back({current, {}});
            continue;
        }
        if (current.empty()) return fail(lineNo, "a sprite name before the first \"[atlas]\"");
        std::vector<std::string> names;
        size_t open = line.find('{');
        if (open != std::string_view::npos) {
            size_t close = line.find('}', open);
            // "coin_{1..3}.png" gives coin_1.png, coin_2.png and coin_3.png. Leading zeros are
            // lost, since the bounds are read as numbers. The position checks come first because
            // the substr lengths below depend on them, and the span limit allows at most 10001
            // names a line.
            size_t dots = line.find("..", open);
            int a = 0, b = 0;
            if (close == std::string_view::npos || dots == std::string_view::npos || dots > close ||
                !ParseInt(line.substr(open + 1, dots - open - 1), a) ||
                !ParseInt(line.substr(dots + 2, close - dots - 2), b) || b < a || b - a > 10000)
                return fail(lineNo, "a range is \"{first..last}\"");
            for (int i = a; i <= b; ++i)
                names.push_back(std::string(line.substr(0, open)) + std::to_string(i) +
                                std::string(line.substr(close + 1)));
        } else {
            names.emplace_back(line);
        }
        for (auto& n : names) {
            // Checked after expansion, so inner spaces, a stray brace or a second range on the
            // line are refused here.
            if (!std::all_of(n.begin(), n.end(), NameChar))
                return fail(lineNo, "bad sprite name \"" + n + "\"");
            AddSprite(groups, current, n);
        }
    }
    return true;
}

// Creates the atlas if needed and ignores a name it already holds, so names stay unique within an
// atlas and keep the order of first mention.
void AddSprite(std::vector<SpriteGroup>& groups, const std::string& atlas, const std::string& name) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.atlas == atlas; });
    if (it == groups.end()) {
        groups.push_back({atlas, {}});
        it = groups.end() - 1;
    }
    if (std::find(it->names.begin(), it->names.end(), name) == it->names.end()) it->names.push_back(name);
}

Look LookOf(std::string_view name) {
    const uint64_t h = Fnv1a(name);
    // Relies on the Shape values running from 0 to 7. Renumbering them would give existing names
    // other shapes.
    Look l{static_cast<Shape>(h % 8), 0, 0, 0};
    const float hue = static_cast<float>((h >> 8) % 360);
    // Saturation lies between 0.55 and 0.84 and brightness between 0.75 and 0.94, so no picture
    // comes out grey or dark.
    const float sat = 0.55f + static_cast<float>((h >> 20) % 30) / 100.0f;
    const float val = 0.75f + static_cast<float>((h >> 28) % 20) / 100.0f;
    HsvToRgb(hue, sat, val, l.r, l.g, l.b);
    return l;
}

// Breaks after underscores where possible. With maxChars 8, "gold_coin_big" gives "gold_" and
// "coin_big". maxChars must be above 0, or the cutting loop below would not end.
std::vector<std::string> WrapLabel(std::string_view name, size_t maxChars) {
    std::vector<std::string> lines;
    std::string cur;
    size_t i = 0;
    while (i < name.size()) {
        size_t us = name.find('_', i);
        size_t end = us == std::string_view::npos ? name.size() : us + 1;  // a word keeps its "_"
        std::string_view word = name.substr(i, end - i);
        i = end;
        if (!cur.empty() && cur.size() + word.size() > maxChars) lines.push_back(std::move(cur)), cur.clear();
        // A word longer than a line is cut into full lines. Any text waiting in cur was pushed
        // just above, so the order holds.
        while (word.size() > maxChars)
            lines.emplace_back(word.substr(0, maxChars)), word.remove_prefix(maxChars);
        cur += word;
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// x is the left edge and top the y of the uppermost row. Only set pixels are written, so the
// background shows through, and each character advances 6 pixels: 5 for the glyph and 1 for the
// gap.
void DrawText(engine::Texture2D& tex, int x, int top, std::string_view text, uint8_t r, uint8_t g,
              uint8_t b) {
    const engine::Color32 ink(r, g, b, 255);
    for (char c : text) {
        const uint8_t* rows = GlyphRows(c);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (rows[row] & (1 << (4 - col))) tex.SetPixel32(x + col, top - row, ink);
        x += 6;
    }
}

std::shared_ptr<engine::Texture2D> PlaceholderSprite(const std::string& name) {
    const int n = kSpriteSize;
    auto tex = engine::Texture2D::Create(n, n, name);
    const Look look = LookOf(name);
    const auto lines = WrapLabel(name, static_cast<size_t>((n - 4) / 6));
    // Each line takes 7 glyph rows and 1 of spacing, with 3 more as margin. Two lines give 19,
    // with text in rows 17 to 11 and 9 to 3.
    const int bandH = static_cast<int>(lines.size()) * 8 + 3;
    // The shape fills the square above the label band.
    const float cx = n / 2.0f, cy = bandH + (n - bandH) / 2.0f;
    const float radius = std::min(n / 2.0f, (n - bandH) / 2.0f) - 2;
    auto inside = [&](int x, int y) {
        // Adding 0.5 tests the centre of the pixel, which keeps the shape symmetric.
        return Inside(look.shape, (x + 0.5f - cx) / radius, (y + 0.5f - cy) / radius);
    };
    const engine::Color32 fill(look.r, look.g, look.b, 255);
    const engine::Color32 edge(static_cast<uint8_t>(look.r * 0.4f), static_cast<uint8_t>(look.g * 0.4f),
                               static_cast<uint8_t>(look.b * 0.4f), 255);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (!inside(x, y)) continue;
            // A pixel counts as border when a neighbour one or two steps away lies outside, which
            // makes the outline about two pixels thick. The test is pure geometry, so coordinates
            // beyond the texture do no harm.
            const bool border = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) ||
                                !inside(x, y + 1) || !inside(x - 2, y) || !inside(x + 2, y) ||
                                !inside(x, y - 2) || !inside(x, y + 2);
            tex->SetPixel32(x, y, border ? edge : fill);
        }
    const engine::Color32 band(246, 244, 236, 235);
    for (int y = 0; y < bandH; ++y)
        for (int x = 0; x < n; ++x) tex->SetPixel32(x, y, band);
    int top = bandH - 2;
    for (auto& line : lines) {
        // The last character needs no gap after it, hence the -1 when centring.
        const int w = static_cast<int>(line.size()) * 6 - 1;
        DrawText(*tex, (n - w) / 2, top, line, 24, 24, 28);
        top -= 8;
    }
    tex->Apply();
    return tex;
}

// Places pictures from left to right in rows, in the given order, each row as high as its tallest
// picture. At maxWidth 100 and padding 2, three 40×10 pictures land at (2, 2), (44, 2) and (2,
// 14), on a page of 86×26.
AtlasPage PackAtlas(const std::string& atlasName,
                    const std::vector<std::pair<std::string, std::shared_ptr<engine::Texture2D>>>& pictures,
                    int maxWidth, int padding) {
    AtlasPage page;
    int x = padding, y = padding, rowH = 0, width = 0;
    for (auto& [name, pic] : pictures) {
        const int w = pic->width(), h = pic->height();
        // The first picture of a row is placed even if it is too wide, so the page can exceed
        // maxWidth; without the x > padding test such a picture would start a needless new row.
        if (x > padding && x + w + padding > maxWidth) {
            x = padding;
            y += rowH + padding;
            rowH = 0;
        }
        page.sprites.push_back({name, x, y, w, h});
        x += w + padding;
        rowH = std::max(rowH, h);
        width = std::max(width, x);
    }
    const int height = std::max(1, y + rowH + padding);
    page.texture = engine::Texture2D::Create(std::max(1, width), height, atlasName);
    // Copying waits for a second pass because the page size is known only after the layout;
    // sprites[i] belongs to pictures[i].
    for (size_t i = 0; i < pictures.size(); ++i) {
        auto& p = page.sprites[i];
        page.texture->SetPixels(p.x, p.y, p.w, p.h, pictures[i].second->GetPixels());
    }
    page.texture->Apply();
    return page;
}

std::string PlaceholderWav(const std::string& name, double seconds) {
    constexpr uint32_t kRate = 11025;
    // A negative length counts as 0 and gives a header of 44 bytes with no samples.
    const uint32_t frames = static_cast<uint32_t>(std::max(0.0, seconds) * kRate);
    const uint64_t h = Fnv1a(name);
    const double pitch = 300.0 + static_cast<double>(h % 600);
    // The fade lasts 220.5 frames, or half the clip if that is shorter, so fading in and out never
    // overlap.
    const double fade = std::min(0.02 * kRate, frames / 2.0);
    std::string s;
    s.reserve(44 + frames * 2);
    s += "RIFF";
    // RIFF counts the bytes after this field: the 44-byte header less 8, plus 2 for each frame.
    Put32(s, 36 + frames * 2);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);  // PCM
    Put16(s, 1);  // mono
    Put32(s, kRate);
    Put32(s, kRate * 2);
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        double env = 1.0;
        // The volume rises from 0 at the start and falls again at the end, which avoids a click at
        // either side.
        if (fade > 0 && i < fade) env = i / fade;
        if (fade > 0 && frames - i < fade) env = (frames - i) / fade;
        // Long clips (music) step between two notes every half second.
        const double f = seconds > 2 && (i / (kRate / 2)) % 2 ? pitch * 1.25 : pitch;
        const double v = std::sin(2 * M_PI * f * i / kRate) * env * 0.3;
        // The peak is about 0.3 × 32767 = 9830, well within 16 bits. Going through int16_t keeps
        // the two's complement pattern, so -1 is written as FF FF.
        Put16(s, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
    }
    return s;
}

}  // namespace pack
