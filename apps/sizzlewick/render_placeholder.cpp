#include "apps/sizzlewick/render_placeholder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "apps/pack/art.h"
#include "engine/sprite.h"

namespace sizzle::player {

namespace {

bool Has(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// The name without its atlas folder ("common/btn_close" -> "btn_close").
std::string Stem(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

Rgba LookColour(const std::string& name) {
    const pack::Look l = pack::LookOf(Stem(name));
    return {l.r, l.g, l.b, 255};
}

// Light or dark text, whichever reads on `c`.
Rgba InkOn(Rgba c) {
    const float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    return luma > 150 ? Rgba::Hex(0x202020) : Rgba::Hex(0xffffff);
}

// The largest size up to `want` at which `label` fits `width`, never below `least` pixels.
int FitPixels(TextRenderer& text, const std::string& label, float width, int want, int least) {
    int px = std::max(want, least);
    const float w = text.Measure(label, px);
    if (w > width && w > 0) px = static_cast<int>(px * width / w);
    return std::max(px, least);
}

}  // namespace

bool IsPlaceholder(const engine::Sprite& s) {
    static std::mutex mu;
    static std::map<const engine::Sprite*, std::pair<std::weak_ptr<engine::Texture2D>, bool>> seen;
    std::lock_guard lock(mu);
    auto it = seen.find(&s);
    if (it != seen.end() && !it->second.first.expired() && it->second.first.lock() == s.texture)
        return it->second.second;
    bool same = false;
    if (s.texture && static_cast<int>(s.rect.width) == pack::kSpriteSize &&
        static_cast<int>(s.rect.height) == pack::kSpriteSize) {
        const auto want = pack::PlaceholderSprite(Stem(s.name));
        same = true;
        const int x0 = static_cast<int>(s.rect.x), y0 = static_cast<int>(s.rect.y);
        for (int y = 0; y < pack::kSpriteSize && same; y += 3)
            for (int x = 0; x < pack::kSpriteSize && same; x += 3) {
                const engine::Color32 a = s.texture->GetPixel32(x0 + x, y0 + y), b = want->GetPixel32(x, y);
                same = a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
            }
    }
    seen[&s] = {s.texture, same};
    return same;
}

ArtRole RoleOf(const std::string& spriteName, bool clickable, float w, float h) {
    const std::string n = Stem(spriteName);
    if (clickable) return ArtRole::Button;
    if (Has(n, "mask")) return ArtRole::Mask;
    const float longer = std::max(w, h), shorter = std::max(1.0f, std::min(w, h));
    if (Has(n, "bg") || Has(n, "background") || Has(n, "bar") || Has(n, "card") || Has(n, "viewport") ||
        longer > 260 || longer / shorter > 2.2f)
        return ArtRole::Panel;
    return ArtRole::Icon;
}

std::string PlaceholderLabel(const std::string& spriteName) {
    const std::string n = Stem(spriteName);
    if (Has(n, "close")) return "×";
    if (Has(n, "back")) return "<";
    if (Has(n, "help")) return "?";
    if (Has(n, "chips")) return "筹";
    if (Has(n, "money") || Has(n, "hongbao")) return "¥";
    if (Has(n, "gold") || Has(n, "yuanbao")) return "元";
    // The last one or two words of the name, spaced: "main_btn_auto_server" -> "auto server".
    std::vector<std::string> words;
    std::string cur;
    for (char ch : n) {
        if (ch == '_' || ch == '-' || ch == '.') {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty()) words.push_back(cur);
    std::erase_if(words, [](const std::string& w) {
        return w == "main" || w == "btn" || w == "icon" || w == "invite" || w == "img" || w == "common";
    });
    if (words.empty()) return n;
    std::string out = words.size() >= 2 ? words[words.size() - 2] + " " + words.back() : words.back();
    return out;
}

void DrawPlaceholder(Canvas& c, TextRenderer& text, const std::string& spriteName, ArtRole role,
                     const std::string& label, float x0, float y0, float x1, float y1, float k, float alpha) {
    const uint8_t a = static_cast<uint8_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
    const Rgba base = LookColour(spriteName);
    const float w = x1 - x0, h = y1 - y0;
    const int least = 11;  // picture pixels: legible on a half-size window
    switch (role) {
        case ArtRole::Mask:
            c.FillRect(x0, y0, x1, y1, Rgba::Hex(0x000000, static_cast<uint8_t>(a * 0.55f)));
            return;
        case ArtRole::Panel: {
            const float r = std::min({w, h, 60 * k}) / 4;
            // Dark, so that the game's light texts read on it; a lighter edge in the art's colour.
            c.FillRoundRect(x0, y0, x1, y1, r, base.Shade(0.8f).WithAlpha(a));
            const float inset = std::max(1.5f, 4 * k);
            c.FillRoundRect(x0 + inset, y0 + inset, x1 - inset, y1 - inset, std::max(0.0f, r - inset),
                            base.Shade(0.3f).WithAlpha(a));
            return;
        }
        case ArtRole::Button: {
            const float r = std::min(h / 2, 28 * k);
            const float drop = std::max(1.5f, 6 * k);
            c.FillRoundRect(x0, y0 + drop, x1, y1 + drop, r,
                            Rgba::Hex(0x000000, static_cast<uint8_t>(a * 0.35f)));
            c.FillRoundRect(x0, y0, x1, y1, r, base.Shade(0.55f).WithAlpha(a));
            const float edge = std::max(1.5f, 4 * k);
            const Rgba face = base.Shade(0.9f);
            c.FillRoundRect(x0 + edge, y0 + edge, x1 - edge, y1 - edge, std::max(0.0f, r - edge),
                            face.WithAlpha(a));
            // The light from above: the upper half of the face a little lighter.
            c.FillRoundRect(x0 + edge, y0 + edge, x1 - edge, y0 + h / 2, std::max(0.0f, r - edge),
                            Rgba::Hex(0xffffff, static_cast<uint8_t>(a * 0.18f)));
            if (!label.empty()) {
                // A sign (×, <, ?) fills the button; words take half its height.
                size_t glyphs = 0;
                for (unsigned char ch : label) glyphs += (ch & 0xc0) != 0x80;
                const float want = glyphs == 1 ? h * 0.9f : h * 0.5f;
                const int px = FitPixels(text, label, w - 2 * edge - 4, static_cast<int>(want), least);
                text.DrawCentered(c, label, (x0 + x1) / 2 + 1, (y0 + y1) / 2 + 1, px,
                                  Rgba::Hex(0x000000, static_cast<uint8_t>(a * 0.5f)));
                text.DrawCentered(c, label, (x0 + x1) / 2, (y0 + y1) / 2, px, InkOn(face).WithAlpha(a));
            }
            return;
        }
        case ArtRole::Icon: {
            const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, rr = std::min(w, h) / 2;
            const float ring = std::max(1.0f, rr * 0.12f);
            c.FillEllipse(cx, cy, rr, rr, base.Shade(0.5f).WithAlpha(a));
            c.FillEllipse(cx, cy, rr - ring, rr - ring, base.WithAlpha(a));
            if (label.empty()) return;
            size_t glyphs = 0;
            for (unsigned char ch : label) glyphs += (ch & 0xc0) != 0x80;
            if (glyphs <= 2) {
                // A sign inside the disc.
                const int px =
                    FitPixels(text, label, 2 * (rr - ring) - 2, static_cast<int>(rr * 1.1f), least);
                text.DrawCentered(c, label, cx, cy, px, InkOn(base).WithAlpha(a));
            } else {
                // A word on a pill across the lower part of the icon.
                const int px = std::max(least, static_cast<int>(std::min(h * 0.22f, 26 * k)));
                const float tw = text.Measure(label, px) + px * 0.8f, bottom = y1 - h * 0.04f;
                c.FillRoundRect(cx - tw / 2, bottom - px * 1.45f, cx + tw / 2, bottom, px * 0.5f,
                                Rgba::Hex(0x1d1814, static_cast<uint8_t>(a * 0.85f)));
                text.DrawCentered(c, label, cx, bottom - px * 0.72f, px, Rgba::Hex(0xffffff, a));
            }
            return;
        }
    }
}

}  // namespace sizzle::player
