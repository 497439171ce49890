/*
 * Paints the game's whole screen into a canvas: the restaurant first, then the interface layers
 * over it. Fit works out where the phone-shaped screen lies in a picture of any size, and that
 * layout drives every later conversion from screen to picture. Draw clears the canvas, sets the
 * world camera to match the map it is about to paint, has DrawRestaurant fill the map area and
 * then gives each canvas layer to a UiPainter. Clipping is shared state on the canvas: it is set
 * to the screen's area, narrowed for objects inside scroll views and put back after each of them.
 */
#include "apps/sizzlewick/render_screen.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "apps/sizzlewick/render_placeholder.h"
#include "engine/hit_test.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace sizzle::player {

namespace {

// Fills the part of the picture that the fitted screen leaves free.
const Rgba kBars = Rgba::Hex(0x000000);
const Rgba kScreen = Rgba::Hex(0x2b2420);  // the snapshot's background

// Clamped before scaling, since a value above 1 would wrap when cut to eight bits. 0.5 becomes
// 128.
uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

// Ignores the colour's own alpha; callers pass the one that should count, usually the result of
// VisibleAlpha.
Rgba Of(const engine::Color& c, float alpha) {
    return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(alpha)};
}

// The same hash as in render_scene.cpp; with the same palette it gives a missing picture one
// colour in both places.
uint32_t Hash(std::string_view s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// Rich-text tags (<color=#fff>, </b>, <size=30>) left out: what the player reads.
std::string PlainText(const std::string& text, bool rich) {
    // Most strings hold no tag and are returned as they are.
    if (!rich || text.find('<') == std::string::npos) return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            const size_t end = text.find('>', i);
            // An unclosed '<' gives an empty tag, which matches nothing, so the sign is kept as
            // text: "a < b" stays whole, while "<color=#fff>Hi</color>" becomes "Hi".
            const std::string_view tag =
                std::string_view(text).substr(i + 1, end == std::string::npos ? 0 : end - i - 1);
            const std::string_view name = tag.substr(tag.starts_with('/') ? 1 : 0);
            // color and size are matched by their beginning because a value follows them; b and i
            // must match exactly, or unrelated words in angle brackets would vanish.
            if (end != std::string::npos &&
                (name.starts_with("color") || name.starts_with("size") || name == "b" || name == "i")) {
                // Stops on the '>' and lets the loop's own step move past it.
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Returns at least one line, and an empty one after a closing line break: "a\n" gives "a" and "".
// Blank lines thus keep their height in DrawText.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

class UiPainter {
public:
    UiPainter(engine::World& w, Canvas& c, TextRenderer& text, const ScreenLayout& l)
        : w_(w), c_(c), text_(text), l_(l) {}

    // Works in two passes: it first collects the box of each active scroll view, then paints the
    // objects in the layer's order. The first pass must be complete before the second starts,
    // because `clip` points into `ports` and a growing vector would move its entries.
    void Layer(const engine::CanvasLayer& layer) {
        // A scroll view shows its rows inside its viewport only (what a mask does on the phone).
        std::vector<std::pair<const engine::GameObject*, Box>> ports;
        for (engine::GameObject* go : layer.objects)
            if (auto* view = go->GetComponent<engine::ScrollRect>(); view && view->isActiveAndEnabled()) {
                // A scroll view without a viewport of its own clips to its own rectangle.
                const engine::RectTransform* port =
                    view->viewport.get() ? view->viewport.get() : go->rectTransform();
                if (port) ports.emplace_back(port->gameObject(), PictureBox(layer, *port));
            }
        for (engine::GameObject* go : layer.objects) {
            const engine::RectTransform* rt = go->rectTransform();
            if (!rt) continue;
            const engine::Rect s =
                engine::LayerToScreen(layer, engine::WorldRectOf(*rt), w_.screenWidth(), w_.screenHeight());
            if (s.x > w_.screenWidth() || s.y > w_.screenHeight() || s.x + s.width < 0 || s.y + s.height < 0)
                continue;  // a closed panel waits beside the screen
            // The rectangle in the picture.
            const float x0 = l_.PictureX(s.x), x1 = l_.PictureX(s.x + s.width);
            // Screen y grows upwards, so the rectangle's far edge, s.y + s.height, becomes the
            // upper row y0.
            const float y0 = l_.PictureY(s.y + s.height, w_.screenHeight()),
                        y1 = l_.PictureY(s.y, w_.screenHeight());
            const Box* clip = nullptr;
            // Climbs from the parent, so a viewport does not clip itself, and stops at the nearest
            // one. With nested scroll views only the inner one limits the object.
            for (const engine::Transform* t = go->transform()->parent(); t && !clip; t = t->parent())
                for (const auto& [port, box] : ports)
                    if (port == t->gameObject()) clip = &box;
            if (clip) {
                if (x1 <= clip->x0 || x0 >= clip->x1 || y1 <= clip->y0 || y0 >= clip->y1) continue;
                // Rounded outwards and then cut to the screen's area: 10.4 to 50.2 becomes 10 to
                // 51, which keeps the partly covered pixels at the edges without spilling onto the
                // bars.
                c_.Clip(std::max(l_.left, static_cast<int>(std::floor(clip->x0))),
                        std::max(l_.top, static_cast<int>(std::floor(clip->y0))),
                        std::min(l_.left + l_.width, static_cast<int>(std::ceil(clip->x1))),
                        std::min(l_.top + l_.height, static_cast<int>(std::ceil(clip->y1))));
            }
            // Picture pixels per unit of the object's own rectangle, used to size its text. A
            // rectangle 50 high drawn 25 pixels high gives 0.5, so font size 30 is drawn at 15. A
            // height of zero falls back to the screen's scale.
            const float k = rt->rect().height != 0 ? (y1 - y0) / rt->rect().height : l_.scale;
            // Components are drawn in the order the object holds them, so a later Text lies over
            // an earlier Image.
            for (auto& comp : go->components()) {
                if (comp->destroying() || !comp->enabled()) continue;
                if (auto* img = dynamic_cast<const engine::Image*>(comp.get()))
                    DrawImage(*img, x0, y0, x1, y1);
                else if (auto* t = dynamic_cast<const engine::Text*>(comp.get()))
                    DrawText(*t, x0, y0, x1, y1, k);
            }
            // Without this the next object, which may lie outside the scroll view, would still be
            // cut to it.
            if (clip) c_.Clip(l_.left, l_.top, l_.left + l_.width, l_.top + l_.height);
        }
    }

private:
    struct Box {
        float x0, y0, x1, y1;
    };
    Box PictureBox(const engine::CanvasLayer& layer, const engine::RectTransform& rt) const {
        const engine::Rect s =
            engine::LayerToScreen(layer, engine::WorldRectOf(rt), w_.screenWidth(), w_.screenHeight());
        return {l_.PictureX(s.x), l_.PictureY(s.y + s.height, w_.screenHeight()), l_.PictureX(s.x + s.width),
                l_.PictureY(s.y, w_.screenHeight())};
    }

    // Shrinks the box for a partly filled image, then takes the first case that fits: placeholder,
    // real picture, nameless button, nameless rectangle, and last a marker for a name without a
    // picture.
    void DrawImage(const engine::Image& img, float x0, float y0, float x1, float y1) {
        const float alpha = img.VisibleAlpha();
        if (alpha <= 0.004f || x1 - x0 < 0.5f || y1 - y0 < 0.5f) return;
        if (img.type == engine::ImageType::Filled) {
            const float f = img.ClampedFill();
            if (f <= 0) return;
            // The box keeps the side that the fill starts from. Between 100 and 200 with a fill of
            // 0.25, origin 1 leaves 175 to 200 and any other leaves 100 to 125. Fill methods other
            // than horizontal and vertical keep the whole box.
            if (img.fillMethod == engine::FillMethod::Horizontal) {
                if (img.fillOrigin == 1)
                    x0 = x1 - (x1 - x0) * f;
                else
                    x1 = x0 + (x1 - x0) * f;
            } else if (img.fillMethod == engine::FillMethod::Vertical) {
                // Rows grow downwards, so origin 1 holds the upper edge and the other case holds
                // the lower one.
                if (img.fillOrigin == 1)
                    y1 = y0 + (y1 - y0) * f;
                else
                    y0 = y1 - (y1 - y0) * f;
            }
        }
        std::shared_ptr<engine::Sprite> s = img.spritePtr();
        if (s && s->texture && IsPlaceholder(*s)) {
            const engine::GameObject* go = img.gameObject();
            const bool clickable = go->GetComponent<engine::Button>() || go->GetComponent<engine::Toggle>();
            // Sizes are divided by the scale to get screen pixels, so the role does not change
            // when the window is resized: 300 pixels at scale 0.5 count as 600.
            const ArtRole role = RoleOf(s->name, clickable, (x1 - x0) / l_.scale, (y1 - y0) / l_.scale);
            // The label is left out when the object or something up to three levels below it shows
            // a text, which would otherwise be drawn over it.
            const std::string label = role == ArtRole::Button || role == ArtRole::Icon
                                          ? (ShowsText(go, 3) ? std::string() : PlaceholderLabel(s->name))
                                          : std::string();
            DrawPlaceholder(c_, text_, s->name, role, label, x0, y0, x1, y1, l_.scale, alpha);
        } else if (s && s->texture) {
            // The tint is made opaque because the visible alpha is passed separately; giving it
            // twice would fade the picture twice.
            const Rgba tint = Of(img.color, 1);
            c_.DrawSprite(*s, x0, y0, x1, y1, img.preserveAspect, false, tint, alpha);
        } else if (img.spriteName.empty() && img.gameObject()->GetComponent<engine::Button>()) {
            // A plain button (the debug panel's): a button, labelled with its object's name when it
            // shows no text of its own.
            const engine::GameObject* go = img.gameObject();
            DrawPlaceholder(c_, text_, go->name(), ArtRole::Button,
                            ShowsText(go, 3) ? std::string() : PlaceholderLabel(go->name()), x0, y0, x1, y1,
                            l_.scale, alpha);
        } else if (img.spriteName.empty()) {
            // An image without a name or a button is a plain area of its colour, such as a
            // backdrop.
            c_.FillRect(x0, y0, x1, y1, Of(img.color, alpha));
        } else {
            // A picture the art does not hold: a marker in a colour of its name.
            static const uint32_t palette[] = {0x3f7fbf, 0x5aa05a, 0xc0504d, 0x8064a2,
                                               0x4bacc6, 0xf79646, 0x9bbb59, 0xd16ba5};
            const Rgba c = Rgba::Hex(palette[Hash(img.spriteName) % 8]);
            c_.FillRoundRect(x0, y0, x1, y1, std::min(x1 - x0, y1 - y0) / 6, c.WithAlpha(Byte(alpha)));
        }
    }

    // Whether `go` or an object up to `depth` levels below it shows a text of its own.
    static bool ShowsText(const engine::GameObject* go, int depth) {
        // An inactive object ends the search on its branch, since nothing below it is visible
        // either.
        if (!go->activeInHierarchy()) return false;
        if (const auto* t = go->GetComponent<engine::Text>(); t && t->enabled() && !t->text.empty())
            return true;
        if (depth > 0)
            for (const engine::Transform* child : go->transform()->children())
                if (ShowsText(child->gameObject(), depth - 1)) return true;
        return false;
    }

    // Strips the tags, splits the text into lines, settles one size for all of them and then
    // places the block in the box by its alignment.
    void DrawText(const engine::Text& t, float x0, float y0, float x1, float y1, float k) {
        const float alpha = t.VisibleAlpha();
        if (alpha <= 0.004f || t.text.empty()) return;
        const std::vector<std::string> lines = Lines(PlainText(t.text, t.supportRichText));
        int px = std::max(6, static_cast<int>(std::lround(t.fontSize * k)));
        if (t.resizeTextForBestFit) {
            float widest = 0;
            for (auto& line : lines) widest = std::max(widest, text_.Measure(line, px));
            // Shrinks to the box's width in one step, as width grows about evenly with size: 30
            // pixels, a widest line of 300 and a box of 200 give 20. It never enlarges, ignores
            // the height and stops at 6.
            if (widest > x1 - x0 && widest > 0) px = std::max(6, static_cast<int>(px * (x1 - x0) / widest));
        }
        // The lower limit on the spacing keeps lines moving downwards even when it is set to zero.
        const float lineH = px * 1.2f * std::max(t.lineSpacing, 0.1f);
        const float blockH = lineH * static_cast<float>(lines.size());
        const int anchor = static_cast<int>(t.alignment);
        // The nine alignments run row by row, so value 5 gives column 2 and row 1: right, middle.
        const int col = anchor % 3, row = anchor / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
        float top = row == 0 ? y0 : row == 1 ? (y0 + y1 - blockH) / 2 : y1 - blockH;
        const float x = col == 0 ? x0 : col == 1 ? (x0 + x1) / 2 : x1;
        const Align align = col == 0 ? Align::Left : col == 1 ? Align::Center : Align::Right;
        const Rgba color = Of(t.color, alpha);
        for (auto& line : lines) {
            // The baseline sits about four fifths of a line down.
            text_.Draw(c_, line, x, top + lineH * 0.5f + px * 0.36f, px, color, align);
            top += lineH;
        }
    }

    engine::World& w_;
    Canvas& c_;
    TextRenderer& text_;
    const ScreenLayout& l_;
};

}  // namespace

// The font is loaded once here and serves every later Draw.
ScreenRenderer::ScreenRenderer() : text_(FontFile()) {}

// Scales the screen evenly to fit and centres it. A 1080 by 1920 screen in a 540 by 1200 picture
// gets the smaller ratio, 0.5, so it is 540 by 960 with bars of 120 above and below.
ScreenLayout ScreenRenderer::Fit(engine::World& w, int width, int height) {
    ScreenLayout l;
    l.pictureWidth = std::max(width, 1);
    l.pictureHeight = std::max(height, 1);
    const int sw = w.screenWidth(), sh = w.screenHeight();
    l.scale = std::min(static_cast<float>(l.pictureWidth) / sw, static_cast<float>(l.pictureHeight) / sh);
    l.width = std::max(1, static_cast<int>(std::lround(sw * l.scale)));
    l.height = std::max(1, static_cast<int>(std::lround(sh * l.scale)));
    l.left = (l.pictureWidth - l.width) / 2;
    l.top = (l.pictureHeight - l.height) / 2;
    l.bounds = RestaurantBounds(w);
    // The map takes the screen's full width and is centred in its height; a map taller than the
    // screen starts above it and is clipped. Limits of 20 by 30 cells in the example above give a
    // height of 810 and a top at 195. Without a restaurant the map fields keep their defaults.
    if (l.bounds.ok && l.bounds.width() > 0) {
        l.mapLeft = l.left;
        l.mapWidth = l.width;
        l.mapHeight = static_cast<int>(std::lround(l.width * l.bounds.height() / l.bounds.width()));
        l.mapTop = l.top + static_cast<int>(std::lround((l.height - l.mapHeight) / 2.0f));
    }
    return l;
}

ScreenLayout ScreenRenderer::Draw(engine::World& w, Canvas& canvas, int width, int height) {
    engine::World::Scope scope(w);
    const ScreenLayout l = Fit(w, width, height);
    canvas.Reset(l.pictureWidth, l.pictureHeight, kBars);
    // Set before anything is painted, so neither the map nor a panel that slides in can draw on
    // the bars.
    canvas.Clip(l.left, l.top, l.left + l.width, l.top + l.height);
    canvas.FillRect(static_cast<float>(l.left), static_cast<float>(l.top),
                    static_cast<float>(l.left + l.width), static_cast<float>(l.top + l.height), kScreen);
    if (l.bounds.ok && l.mapWidth > 0) {
        // The camera that shows the world as drawn: pixels of the screen per world unit, and the
        // world point at the screen's centre.
        const float ppu = static_cast<float>(w.screenWidth()) / l.bounds.width();
        // Back to screen pixels, the camera's unit. With the map's top at 195, the screen's at 120
        // and a scale of 0.5 it is 150; at 54 pixels per cell the centre then lies (960 - 150) /
        // 54 = 15 cells below maxY, the middle of a map 30 cells high.
        const float mapTopOnScreen = (l.mapTop - l.top) / l.scale;
        engine::WorldCamera& cam = w.Get<engine::WorldCamera>();
        cam.pixelsPerUnit = ppu;
        cam.center = {l.bounds.minX + w.screenWidth() / 2.0f / ppu,
                      l.bounds.maxY - (w.screenHeight() / 2.0f - mapTopOnScreen) / ppu};
        DrawRestaurant(w, canvas, text_, static_cast<float>(l.mapLeft), static_cast<float>(l.mapTop),
                       static_cast<float>(l.mapWidth));
    }
    // Built after the map is drawn, so the interface covers the restaurant; the layers are painted
    // in the order CanvasLayers returns them.
    UiPainter ui(w, canvas, text_, l);
    for (const engine::CanvasLayer& layer : engine::CanvasLayers(w)) ui.Layer(layer);
    // Lifts the limit, so that what the caller draws on the canvas afterwards is not confined to
    // the screen's area.
    canvas.Unclip();
    return l;
}

}  // namespace sizzle::player
