// The restaurant drawn from the scene graph (render.h). World units are map cells (x right, y up);
// the picture shows the floor's bounds with a margin for the walls and the decorations around it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "apps/sizzlewick/render.h"
#include "apps/sizzlewick/render_canvas.h"
#include "apps/sizzlewick/render_placeholder.h"
#include "apps/sizzlewick/render_text.h"
#include "base/qstring.h"
#include "engine/armature.h"
#include "engine/files.h"
#include "engine/sprite.h"
#include "engine/tilemap.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "simulation/chef_controller.h"
#include "simulation/chef_process.h"
#include "simulation/customer_controller.h"
#include "simulation/guest_role.h"
#include "simulation/map_controller.h"
#include "simulation/map_manager.h"
#include "simulation/pet_controller.h"
#include "simulation/sync_manager.h"
#include "simulation/table_controller.h"
#include "simulation/table_manager.h"
#include "storage/game_data.h"

namespace sizzle::player {

namespace {

// Tried in this order by FontFile, which takes the first one that exists as a regular file. The
// header draws Chinese words, so a font added here has to hold CJK glyphs as well as Latin ones.
constexpr const char* kFonts[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
};

// Colours of the picture.
const Rgba kBackground = Rgba::Hex(0x2b2420);
const Rgba kWall = Rgba::Hex(0x8c4a32);
const Rgba kWallTop = Rgba::Hex(0xb5664a);
const Rgba kFloorA = Rgba::Hex(0xe9d3ad);
const Rgba kFloorB = Rgba::Hex(0xdfc49a);
const Rgba kFurniture = Rgba::Hex(0xa8743f);
const Rgba kTableTop = Rgba::Hex(0xc98b4c);
const Rgba kCounterTop = Rgba::Hex(0x7a5230);
const Rgba kHeader = Rgba::Hex(0x1d1814);
const Rgba kInk = Rgba::Hex(0x2a2a2a);
const Rgba kWhite = Rgba::Hex(0xffffff);
const Rgba kMuted = Rgba::Hex(0xb9aa98);
// The smallest label a picture draws, in its pixels.
constexpr int kLeastLabelPixels = 11;

// A character's status as a short label.
const char* StatusText(CharacterStatus s) {
    // The statuses named here get shorter words that fit under a figure; any other status falls
    // through to CharacterStatusName, so a status without a case still gets a label.
    switch (s) {
        case CharacterStatus::move:
            return "walk";
        case CharacterStatus::idle_queue:
            return "queue";
        case CharacterStatus::idle_stand:
            return "stand";
        case CharacterStatus::sit_ready:
            return "sit down";
        case CharacterStatus::sit_idle:
            return "seated";
        case CharacterStatus::cook:
            return "cook";
        case CharacterStatus::serving:
            return "serve";
        case CharacterStatus::eat:
            return "eat";
        default:
            return CharacterStatusName(s);
    }
}

// Doubles as the null check: Counter, Kitchen and the others pass raw pointers straight in and
// dereference them only after this returned true.
bool Shows(const engine::GameObject* go) {
    return go && go->activeInHierarchy();
}

// 32-bit FNV-1a. Overflow wraps by the rules of unsigned arithmetic, and reading the bytes as
// unsigned char keeps the upper half of UTF-8 from being sign-extended, so a name hashes alike on
// each run and platform.
uint32_t Hash(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// A pleasant colour from a name.
Rgba ColourOf(const std::string& name) {
    // Eight entries, so the low three bits of the hash pick one: "a" hashes to 0xe40c292c, whose
    // remainder is 4, and gets 0x4bacc6. render_screen.cpp repeats this table and the hash; change
    // both together or a missing picture gets one colour on the map and another in the interface.
    static const uint32_t palette[] = {0x3f7fbf, 0x5aa05a, 0xc0504d, 0x8064a2,
                                       0x4bacc6, 0xf79646, 0x9bbb59, 0xd16ba5};
    return Rgba::Hex(palette[Hash(name) % (sizeof palette / sizeof palette[0])]);
}

// Draws one picture of the restaurant and is then thrown away. There are three ways in: Paint
// measures, makes its own canvas and adds the header; PaintMap measures and draws into the
// caller's canvas; Bounds only measures. The layer methods place things through X, Y and U, so the
// limits, scale_, left_, top_ and c_ must be set before the first of them runs.
class Painter {
public:
    // The World, the map, the options and the text renderer are held by reference or pointer, so
    // all of them must outlive the painter.
    Painter(engine::World& w, GameMapManager& map, const RenderOptions& o, TextRenderer& text)
        : w_(w), map_(map), o_(o), text_(&text) {}
    // For measuring only: text_ stays null, and labels, bubbles and placeholders dereference it,
    // so only Bounds may be called on a painter built this way.
    Painter(engine::World& w, GameMapManager& map, const RenderOptions& o)
        : w_(w), map_(map), o_(o), text_(nullptr) {}

    // The snapshot: the map `o.width` pixels wide under the header, in a picture of its own.
    std::shared_ptr<engine::Texture2D> Paint();
    // The map alone into `canvas`, `width` pixels wide, its left edge at `left` and its top at `top`.
    void PaintMap(Canvas& canvas, float left, float top, float width);
    MapBounds Bounds();

private:
    // --- geometry ---
    float X(float wx) const { return (wx - minX_) * scale_ + left_; }
    // World y grows upwards and picture rows grow downwards, hence the subtraction from maxY_.
    // With maxY_ 10, top_ 120 and scale_ 40, world y 10 lands on row 120 and y 9 on row 160. A box
    // therefore takes its upper edge from the larger world y.
    float Y(float wy) const { return top_ + (maxY_ - wy) * scale_; }
    // For lengths only: it scales without the offset or the flip that X and Y apply to positions.
    float U(float units) const { return units * scale_; }
    // A text size in cells turned into whole pixels, never under 9. At scale_ 20, 0.36 cells would
    // be 7 pixels and is raised to 9.
    int Px(float units) const { return std::max(9, static_cast<int>(std::lround(units * scale_))); }
    // Dereferences its argument unchecked; call it after Shows has accepted the object.
    engine::Vector3 Pos(const engine::GameObject* go) const { return go->transform()->position(); }

    std::shared_ptr<engine::Sprite> SpriteOf(const engine::Image* img) const;
    void Sprite(const engine::Image* img, float cx, float cy, float size, bool flip = false);
    void Bubble(const std::string& text, float cx, float bottom, Rgba fill);
    void Label(const std::string& text, float cx, float cy, int pixels, Rgba fg, Rgba bg);

    void Measure();
    void Layout();
    void MapLayers();
    void Floor();
    void Decorations();
    void Counter();
    void Tables();
    void Characters();
    void Kitchen();
    void Overlays();
    void HeaderBar();

    void Figure(const BaseCharacter& c, const engine::ArmatureComponent* arm);
    void Cat(const engine::GameObject* go);

    engine::World& w_;
    GameMapManager& map_;
    // A reference, not a copy: the entry functions keep their RenderOptions in scope until
    // painting is done.
    const RenderOptions& o_;
    TextRenderer* text_;           // null when only measuring
    // Filled by Layout alone; it stays null when PaintMap draws into a canvas that belongs to the
    // caller.
    std::unique_ptr<Canvas> own_;  // the snapshot's picture
    // Not owned. Layout points it at own_ and PaintMap at the caller's canvas, and no layer may
    // run before one of them has.
    Canvas* c_ = nullptr;
    // Looked up again by each Measure. Null when there is no map controller or no tilemap under
    // it, in which case Floor draws nothing.
    engine::Tilemap* floor_ = nullptr;
    // These limits stay in force when there is no floor with tiles. They span 20 cells, so the
    // divisions by the width still have a usable divisor.
    float minX_ = -10, maxX_ = 10, minY_ = -10, maxY_ = 10;
    // Picture pixels per map cell. The value here is only a start; Layout and PaintMap replace it
    // from the width they have to fill.
    float scale_ = 40;
    float header_ = 120;
    float left_ = 0, top_ = 120;  // where the map's top left corner lies in the picture
};

// Prefers the sprite the image already holds, but only if it has a texture; otherwise it looks the
// name up in the World's library. Null means no image, no name, no library or no such sprite, and
// Sprite then draws its marker.
std::shared_ptr<engine::Sprite> Painter::SpriteOf(const engine::Image* img) const {
    if (!img) return nullptr;
    if (auto s = img->spritePtr(); s && s->texture) return s;
    if (img->spriteName.empty()) return nullptr;
    auto* lib = w_.Find<engine::SpriteLibrary>();
    return lib ? lib->FindSprite(img->spriteName) : nullptr;
}

// The centre and size are in map cells, and the box is a square of `size` cells. `img` may be
// null, which leads to the marker, so callers can hand over the result of GetComponent unchecked.
void Painter::Sprite(const engine::Image* img, float cx, float cy, float size, bool flip) {
    auto s = SpriteOf(img);
    const float h = U(size) / 2;
    // Tested before the general case, because a placeholder is a drawable sprite too and would
    // otherwise be shrunk as a picture. The scale passed on counts one map cell as 100 screen
    // pixels: at scale_ 40 it is 0.4.
    if (s && IsPlaceholder(*s)) {
        // The pack tool's placeholder: its shape and a label in the font, legible when drawn small.
        DrawPlaceholder(*c_, *text_, s->name, ArtRole::Icon, PlaceholderLabel(s->name), X(cx) - h, Y(cy) - h,
                        X(cx) + h, Y(cy) + h, U(1) / 100, img ? img->color.a : 1.0f);
    } else if (s) {
        // The white tint leaves the picture's own colours alone. Only the alpha of the image's
        // colour is used here, whereas DrawImage in render_screen.cpp also tints with its red,
        // green and blue.
        c_->DrawSprite(*s, X(cx) - h, Y(cy) - h, X(cx) + h, Y(cy) + h, true, flip, Rgba::Hex(0xffffff),
                       img ? img->color.a : 1.0f);
    } else {
        // No picture for the name: a plain marker keeps the object visible.
        c_->FillRoundRect(X(cx) - h, Y(cy) - h, X(cx) + h, Y(cy) + h, h / 3,
                          ColourOf(img ? img->spriteName : ""));
    }
}

// Takes its centre in picture pixels, unlike Sprite and Bubble, which take map cells. Callers
// convert with X and Y first; passing cells would put the label near the picture's top left
// corner.
void Painter::Label(const std::string& text, float cx, float cy, int pixels, Rgba fg, Rgba bg) {
    if (text.empty()) return;
    // Must come before the plate is sized, as both its width and height follow from the final text
    // size. A request for 9 pixels becomes 11.
    pixels = std::max(pixels, kLeastLabelPixels);  // legible in a half-size picture too
    const float w = text_->Measure(text, pixels) + pixels * 0.6f;
    const float h = pixels * 1.25f;
    // A background with zero alpha means bare text without a plate.
    if (bg.a) c_->FillRoundRect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, h / 2.5f, bg);
    text_->DrawCentered(*c_, text, cx, cy, pixels, fg);
}

void Painter::Bubble(const std::string& text, float cx, float bottom, Rgba fill) {
    if (text.empty()) return;
    const int px = Px(0.36f);
    const float w = text_->Measure(text, px) + px * 1.0f;
    const float h = px * 1.7f;
    const float x0 = X(cx) - w / 2, y1 = Y(bottom), y0 = y1 - h;
    // Shadow, tail, body, in that order: the tail starts one pixel inside the body and the body is
    // painted over that edge, which leaves no gap between the two.
    c_->FillRoundRect(x0 + 2, y0 + 3, x0 + w + 2, y1 + 3, h / 3, Rgba::Hex(0x000000, 70));
    c_->FillTriangle(X(cx) - px * 0.4f, y1 - 1, X(cx) + px * 0.4f, y1 - 1, X(cx), y1 + px * 0.6f, fill);
    c_->FillRoundRect(x0, y0, x0 + w, y1, h / 3, fill);
    text_->DrawCentered(*c_, text, X(cx), (y0 + y1) / 2, px, kInk);
}

// Finds the floor and the world rectangle the picture has to show. Bounds, Layout and PaintMap
// each call it first, so the limits follow the scene as it is at that moment.
void Painter::Measure() {
    floor_ =
        map_.ctrl_map ? map_.ctrl_map->gameObject()->GetComponentInChildren<engine::Tilemap>(true) : nullptr;
    if (floor_ && floor_->GetUsedTilesCount() > 0) {
        const engine::BoundsInt b = floor_->cellBounds();
        // position + size is the corner just past the last cell, so lo and hi span whole cells. If
        // they come out as (0, 0) and (12, 8), x runs from -1.3 to 13.3: one cell for the wall
        // ring that Floor draws and 0.3 of background beyond it.
        const engine::Vector3 lo = floor_->CellToWorld(b.position);
        const engine::Vector3 hi = floor_->CellToWorld(b.position + b.size);
        // The floor and its ring of walls, grown to every decoration that shows beyond them.
        minX_ = std::min(lo.x, hi.x) - 1.3f;
        maxX_ = std::max(lo.x, hi.x) + 1.3f;
        minY_ = std::min(lo.y, hi.y) - 1.3f;
        maxY_ = std::max(lo.y, hi.y) + 1.3f;
        // Hidden decorations are left out, so showing one outside the walls widens the limits and
        // makes the whole map smaller. The 1.0 around the centre covers the largest decoration,
        // which Decorations draws 1.5 cells wide, 0.75 to each side.
        auto grow = [&](const engine::Image* img) {
            if (!img || !Shows(img->gameObject())) return;
            const engine::Vector3 p = Pos(img->gameObject());
            minX_ = std::min(minX_, p.x - 1.0f);
            maxX_ = std::max(maxX_, p.x + 1.0f);
            minY_ = std::min(minY_, p.y - 1.0f);
            maxY_ = std::max(maxY_, p.y + 1.0f);
        };
        // The same pictures as in Decorations. One added there but not here can be cut off at the
        // picture's edge.
        for (const engine::Image* img :
             {map_.prop_sign.get(), map_.prop_foodbowl.get(), map_.prop_speaker.get(), map_.prop_drinks.get(),
              map_.prop_freezer.get(), map_.prop_fan.get(), map_.prop_billboard.get(), map_.prop_water.get()})
            grow(img);
        for (auto& img : map_.prop_lamp) grow(img.get());
        for (auto& img : map_.prop_fence) grow(img.get());
        // These bubbles only need room above. Kitchen starts them 0.2 below the object and they
        // are about 0.6 cells high, so they end near 0.4 above it, within the 0.8 kept here.
        for (auto& d : map_.arr_chef_idle_dialogs)
            if (d && Shows(d.get())) maxY_ = std::max(maxY_, Pos(d.get()).y + 0.8f);
    }
}

// Needs no canvas, scale or text renderer. It leaves `ok` for RestaurantBounds to set.
MapBounds Painter::Bounds() {
    Measure();
    return {minX_, maxX_, minY_, maxY_};
}

// Each step needs the one before it: the limits give the scale, the scale gives the header's
// height, and the header and the map together give the canvas its height. With a width of 800 and
// limits 20 cells each way, the scale is 40, the header 104 and the picture 904 pixels high.
void Painter::Layout() {
    Measure();
    scale_ = static_cast<float>(o_.width) / (maxX_ - minX_);
    header_ = SnapshotHeaderHeight({minX_, maxX_, minY_, maxY_, true}, o_.width);
    left_ = 0;
    top_ = header_;
    // Rounded up so that a fraction of a pixel row at the bottom of the map is not lost.
    const int height = static_cast<int>(std::ceil(header_ + (maxY_ - minY_) * scale_));
    own_ = std::make_unique<Canvas>(o_.width, height, kBackground);
    c_ = own_.get();
}

void Painter::Floor() {
    if (!floor_) return;
    const engine::BoundsInt b = floor_->cellBounds();
    // The walls: every cell of a one-cell ring around the floor; the holes inside the floor are
    // where the counter and the tables stand.
    for (int y = b.yMin() - 1; y <= b.yMax(); ++y)
        for (int x = b.xMin() - 1; x <= b.xMax(); ++x) {
            const engine::Vector3Int cell{x, y, 0};
            const engine::Vector3 p = floor_->CellToWorld(cell);
            // CellToWorld gives the cell's lower left corner and cells are taken as one unit wide,
            // so the upper edge in the picture comes from p.y + 1.
            const float x0 = X(p.x), x1 = X(p.x + 1), y0 = Y(p.y + 1), y1 = Y(p.y);
            // Tells the two kinds of untiled cell apart: within the bounds it is a hole for
            // furniture, outside it belongs to the wall ring.
            const bool inside = b.Contains(cell);
            if (floor_->HasTile(cell)) {
                // A chequerboard from the parity of x + y. The bit test also works for negative
                // cells: (0, 0) gives kFloorB and (-1, 0) gives kFloorA.
                c_->FillRect(x0, y0, x1, y1, ((x + y) & 1) ? kFloorA : kFloorB);
            } else if (inside) {
                c_->FillRect(x0, y0, x1, y1, kFurniture);
            } else {
                c_->FillRect(x0, y0, x1, y1, kWall);
                // A lighter strip along the top gives the wall some height, and the faint line one
                // pixel wide at the left separates neighbouring wall cells.
                c_->FillRect(x0, y0, x1, y0 + U(0.18f), kWallTop);
                c_->FillRect(x0, y0, x0 + 1, y1, Rgba::Hex(0x000000, 40));
            }
        }
}

// Each decoration is drawn around its object's own position, and missing or hidden ones are
// skipped. The order of the list is the painting order, so a later picture covers an earlier one
// where they overlap.
void Painter::Decorations() {
    auto draw = [&](const engine::Image* img, float size) {
        if (!img || !Shows(img->gameObject())) return;
        const engine::Vector3 p = Pos(img->gameObject());
        Sprite(img, p.x, p.y, size);
    };
    for (const engine::Image* img :
         {map_.prop_sign.get(), map_.prop_foodbowl.get(), map_.prop_speaker.get(), map_.prop_drinks.get(),
          map_.prop_freezer.get(), map_.prop_fan.get(), map_.prop_billboard.get(), map_.prop_water.get()})
        draw(img, 1.5f);
    for (auto& img : map_.prop_lamp) draw(img.get(), 1.2f);
    for (auto& img : map_.prop_fence) draw(img.get(), 1.4f);
}

void Painter::Counter() {
    // The lookup takes no World, so it depends on the World::Scope that RenderRestaurant and
    // DrawRestaurant open before painting.
    engine::GameObject* counter = engine::GameObject::Find("Restaurant/Counter");
    if (!Shows(counter)) return;
    const engine::Vector3 p = Pos(counter);
    // The counter's top over its cells, its picture at the middle, the order papers on it.
    c_->FillRoundRect(X(p.x - 6.2f), Y(p.y + 0.55f), X(p.x + 6.7f), Y(p.y - 0.55f), U(0.2f), kCounterTop);
    // Placed 5.6 cells right of the counter's position, which is 1.1 cells short of the right end.
    // A counter without an Image gets the marker here.
    Sprite(counter->GetComponent<engine::Image>(), p.x + 5.6f, p.y, 1.1f);
    // Drawn after the counter top, which would otherwise cover the papers.
    for (auto& paper : map_.img_order_paper)
        if (paper && Shows(paper->gameObject())) {
            const engine::Vector3 q = Pos(paper->gameObject());
            Sprite(paper.get(), q.x, q.y, 0.8f);
        }
}

// Each table is painted from the bottom up: top, frame, level picture, then the foods that are
// showing. Foods use their own positions and not the table's, so they stay where the scene graph
// puts them.
void Painter::Tables() {
    if (!map_.mgr_table) return;
    for (auto& ref : map_.mgr_table->table_controllers) {
        TableController* t = ref.get();
        if (!t || !Shows(t->gameObject())) continue;
        const engine::Vector3 p = Pos(t->gameObject());
        c_->FillRoundRect(X(p.x - 1.45f), Y(p.y + 0.6f), X(p.x + 1.45f), Y(p.y - 0.6f), U(0.25f), kTableTop);
        // The same rectangle as the top in a darker shade, to set the table off from the furniture
        // colour beneath it.
        c_->FrameRect(X(p.x - 1.45f), Y(p.y + 0.6f), X(p.x + 1.45f), Y(p.y - 0.6f), 2, kTableTop.Shade(0.7f));
        // The table's level sprite.
        Sprite(t->img_table.get(), p.x, p.y, 1.15f);
        for (auto& food : t->img_foods)
            if (food && Shows(food->gameObject())) {
                const engine::Vector3 q = Pos(food->gameObject());
                Sprite(food.get(), q.x, q.y, 0.6f);
            }
    }
}

// Builds a figure from simple shapes, measured upwards from the feet. `arm` may be null: the
// object's name then chooses the colour and the figure is not flipped.
void Painter::Figure(const BaseCharacter& c, const engine::ArmatureComponent* arm) {
    const engine::Vector3 p = Pos(c.gameObject());
    // Characters that share an armature name share a body colour, which lets a person tell the
    // kinds apart.
    const std::string look = arm ? arm->armatureName : c.gameObject()->name();
    const bool chef = dynamic_cast<const ChefController*>(&c) != nullptr;
    const bool star = dynamic_cast<const SpecialRoleController*>(&c) != nullptr;
    const bool flip = arm && arm->flipX;
    // Chef is tested first, then star; everyone else is coloured by name. The hat, crown or hair
    // further down follows the same order, so body and headwear agree.
    Rgba body = chef ? Rgba::Hex(0xf4f4f4) : star ? Rgba::Hex(0xd4a017) : ColourOf(look);
    const float cx = X(p.x), feet = Y(p.y - 0.35f);
    // bw is half the body's width, while the body is one and a half times bh high. At scale_ 40
    // that is 27.2 by 30 pixels, with the head's centre 8 pixels above the body; the head's radius
    // of 9.6 makes the two overlap, so no gap shows at the neck.
    const float bw = U(0.34f), bh = U(0.5f);
    c_->FillEllipse(cx, feet, U(0.34f), U(0.11f), Rgba::Hex(0x000000, 60));  // shadow
    c_->FillRoundRect(cx - bw, feet - bh * 1.5f, cx + bw, feet, bw * 0.8f, body);
    c_->FrameRect(cx - bw, feet - bh * 1.5f, cx + bw, feet, 1, body.Shade(0.6f));
    const float headY = feet - bh * 1.5f - U(0.2f);
    c_->FillEllipse(cx, headY, U(0.24f), U(0.24f), Rgba::Hex(0xf2c9a0));
    // The single eye shows which way the figure faces: right normally, left when the armature is
    // flipped.
    const float eye = flip ? -U(0.09f) : U(0.09f);
    c_->FillEllipse(cx + eye, headY - U(0.02f), U(0.035f), U(0.035f), kInk);
    if (chef) {
        c_->FillRoundRect(cx - U(0.22f), headY - U(0.55f), cx + U(0.22f), headY - U(0.16f), U(0.12f), kWhite);
        c_->FrameRect(cx - U(0.22f), headY - U(0.55f), cx + U(0.22f), headY - U(0.16f), 1,
                      Rgba::Hex(0xaaaaaa));
    } else if (star) {
        c_->FillTriangle(cx - U(0.24f), headY - U(0.2f), cx + U(0.24f), headY - U(0.2f), cx, headY - U(0.55f),
                         Rgba::Hex(0xffd700));
    } else {
        c_->FillEllipse(cx, headY - U(0.16f), U(0.25f), U(0.1f), body.Shade(0.7f));  // hair
    }
    // Status under the feet.
    Label(StatusText(c.LogicStatus()), cx, feet + U(0.22f), Px(0.22f), kWhite, Rgba::Hex(0x000000, 140));
}

// A fixed shape around the object's position: body, head and two ears, with no facing and no
// status label.
void Painter::Cat(const engine::GameObject* go) {
    const engine::Vector3 p = Pos(go);
    const float cx = X(p.x), cy = Y(p.y);
    const Rgba fur = Rgba::Hex(0xe08a3c);
    c_->FillEllipse(cx, cy, U(0.35f), U(0.2f), fur);
    c_->FillEllipse(cx + U(0.3f), cy - U(0.15f), U(0.16f), U(0.15f), fur);
    c_->FillTriangle(cx + U(0.2f), cy - U(0.25f), cx + U(0.28f), cy - U(0.42f), cx + U(0.33f), cy - U(0.25f),
                     fur);
    c_->FillTriangle(cx + U(0.32f), cy - U(0.25f), cx + U(0.4f), cy - U(0.42f), cx + U(0.45f), cy - U(0.22f),
                     fur);
}

void Painter::Characters() {
    if (!map_.trans_objs_parent) return;
    // The map's sorter keeps the children of Objs in draw order.
    for (engine::Transform* child : map_.trans_objs_parent->children()) {
        engine::GameObject* go = child->gameObject();
        if (!Shows(go)) continue;
        // Checked before BaseCharacter, so an object that has both components is drawn as a cat
        // and not a second time as a figure.
        if (go->GetComponent<PetController>()) {
            Cat(go);
            continue;
        }
        if (const BaseCharacter* c = go->GetComponent<BaseCharacter>())
            Figure(*c, go->GetComponent<engine::ArmatureComponent>());
    }
}

void Painter::Kitchen() {
    for (size_t i = 0; i < map_.process_chef_cook.size(); ++i) {
        engine::GameObject* bar = map_.process_chef_cook[i].get();
        if (!Shows(bar)) continue;
        const ProcessController* pc = bar->GetComponent<ProcessController>();
        const engine::Vector3 p = Pos(bar);
        // A bar without its controller or fill image counts as empty: the dark track is still
        // drawn, with nothing in it.
        const float fill = pc && pc->img_process ? pc->img_process->ClampedFill() : 0.0f;
        const float x0 = X(p.x - 1.1f), x1 = X(p.x + 1.1f), y0 = Y(p.y + 0.16f), y1 = Y(p.y - 0.16f);
        // The track goes first and reaches two pixels beyond the fill on each side, which leaves a
        // dark rim. At scale_ 40 the bar is 88 pixels wide, so a fill of 0.25 covers 22 of them.
        c_->FillRoundRect(x0 - 2, y0 - 2, x1 + 2, y1 + 2, U(0.16f), Rgba::Hex(0x222222));
        if (fill > 0) c_->FillRoundRect(x0, y0, x0 + (x1 - x0) * fill, y1, U(0.14f), Rgba::Hex(0x6cc04a));
    }
    for (auto& ref : map_.arr_chef_idle_dialogs) {
        engine::GameObject* d = ref.get();
        if (!Shows(d)) continue;
        const engine::Text* t = d->GetComponentInChildren<engine::Text>();
        const engine::Vector3 p = Pos(d);
        // A dialog without a Text is skipped here, and one with an empty text is dropped inside
        // Bubble.
        if (t) Bubble(t->text, p.x, p.y - 0.2f, Rgba::Hex(0xfff6d8));
    }
}

// Runs after Characters and Kitchen so that buttons and speech bubbles are not hidden behind a
// figure. It draws nothing at all unless both the role and the table manager are present.
void Painter::Overlays() {
    if (!map_.mgr_role || !map_.mgr_table) return;
    // Tables: piles, ground red packets, clean buttons.
    for (auto& ref : map_.mgr_table->table_controllers) {
        TableController* t = ref.get();
        if (!t || !Shows(t->gameObject())) continue;
        // Pairs each money button with the length of the order list on its side, so the "×" label
        // shows how many entries wait in that pile.
        const std::pair<engine::Button*, size_t> piles[] = {
            {t->btn_money_left.get(), t->list_order_left.size()},
            {t->btn_money_right.get(), t->list_order_right.size()}};
        for (auto [btn, count] : piles) {
            if (!btn || !Shows(btn->gameObject())) continue;
            const engine::Vector3 q = Pos(btn->gameObject());
            // Sprite takes map cells and Label takes pixels, hence X and Y around the label's
            // position only. The picture is raised by 0.1 to leave room for the count below it.
            Sprite(btn->GetComponent<engine::Image>(), q.x, q.y + 0.1f, 0.75f);
            Label("×" + std::to_string(count), X(q.x), Y(q.y - 0.42f), Px(0.28f), kWhite,
                  Rgba::Hex(0x8b1a1a, 220));
        }
        if (engine::Button* hb = t->btn_ground_hongbao.get(); hb && Shows(hb->gameObject())) {
            const engine::Vector3 q = Pos(hb->gameObject());
            Sprite(hb->GetComponent<engine::Image>(), q.x, q.y, 0.7f);
        }
        if (engine::Button* clean = t->btn_gift.get(); clean && Shows(clean->gameObject())) {
            const engine::Vector3 q = Pos(clean->gameObject());
            Sprite(clean->GetComponent<engine::Image>(), q.x, q.y, 0.85f);
        }
    }
    // Characters: order buttons with the dish icon, speech bubbles, gift buttons.
    auto characterParts = [&](engine::GameObject* go) {
        for (engine::Transform* child : go->transform()->children()) {
            engine::GameObject* part = child->gameObject();
            if (!Shows(part)) continue;
            const engine::Image* img = part->GetComponent<engine::Image>();
            const engine::Vector3 q = Pos(part);
            // The order button has to be tested first: it can hold a Text among its children, and
            // the next branch would then turn it into a speech bubble.
            if (part->GetComponent<CustomerOrderBtnController>()) {
                Sprite(img, q.x, q.y, 0.95f);
                for (engine::Transform* sub : part->transform()->children()) {
                    engine::GameObject* s = sub->gameObject();
                    if (!Shows(s)) continue;
                    // The dish is drawn at the button's position and not at its own, so it stays
                    // centred on the button. Other images below the button are ignored unless
                    // their object is named "Icon".
                    if (const engine::Image* icon = s->GetComponent<engine::Image>();
                        icon && s->name() == "Icon")
                        Sprite(icon, q.x, q.y + 0.05f, 0.55f);
                    if (const engine::Text* label = s->GetComponent<engine::Text>())
                        Label(label->text, X(q.x), Y(q.y - 0.55f), Px(0.24f), kWhite,
                              Rgba::Hex(0xc0392b, 230));
                }
            } else if (const engine::Text* t = part->GetComponentInChildren<engine::Text>();
                       t && !t->text.empty()) {
                // Any other child with a text that is not empty becomes a bubble, even if it is
                // also a button.
                Bubble(t->text, q.x, q.y - 0.3f, kWhite);
            } else if (part->GetComponent<engine::Button>() && img) {
                // Reached by buttons that have no text, or an empty one: their picture is all
                // there is to show.
                Sprite(img, q.x, q.y, 0.9f);
            }
        }
    };
    if (map_.trans_objs_parent)
        for (engine::Transform* child : map_.trans_objs_parent->children()) {
            engine::GameObject* go = child->gameObject();
            if (Shows(go) && go->GetComponent<BaseCharacter>()) characterParts(go);
        }
}

// Belongs to the snapshot only and needs header_ from Layout. Paint calls it last, so it covers
// whatever the map layers drew above the map's upper edge.
void Painter::HeaderBar() {
    c_->FillRect(0, 0, static_cast<float>(c_->width()), header_, kHeader);
    c_->FillRect(0, header_ - 3, static_cast<float>(c_->width()), header_, Rgba::Hex(0xd35400));
    const int big = Px(0.62f), small = Px(0.36f);
    const float pad = U(0.5f);
    text_->Draw(*c_, "Sizzlewick 烧烤店", pad, header_ * 0.42f, big, kWhite);
    // Without a sync manager or player data the level is left out, and the caption moves left into
    // its place.
    const PlayerData* pd = map_.mgr_syncData ? map_.mgr_syncData->PlayerGameInfo() : nullptr;
    std::string level = pd ? "Lv." + std::to_string(pd->level) : "";
    if (!level.empty()) text_->Draw(*c_, level, pad, header_ * 0.8f, small, kMuted);
    // The caption starts after the measured level and two spaces, so a longer level pushes it
    // along instead of running into it.
    if (!o_.caption.empty())
        text_->Draw(*c_, o_.caption, pad + text_->Measure(level + "  ", small), header_ * 0.8f, small,
                    kMuted);

    // The three balances, right-aligned, each with its tip picture.
    struct Entry {
        const char* sprite;
        std::string label, value;
        Rgba colour;
    };
    char money[32], gold[32];
    // %g drops trailing zeros, so a balance of 12.50 reads 12.5 and a whole one shows no decimal
    // point.
    std::snprintf(money, sizeof money, "%g", static_cast<double>(GameData::Money()));
    std::snprintf(gold, sizeof gold, "%g", static_cast<double>(GameData::Gold()));
    const Entry entries[] = {
        {"tips_chips", "筹码", std::to_string(GameData::Chips()), Rgba::Hex(0xf1c40f)},
        {"tips_money", "红包", money, Rgba::Hex(0xe74c3c)},
        {"tips_yuanbao", "元宝", gold, Rgba::Hex(0xf39c12)},
    };
    auto* lib = w_.Find<engine::SpriteLibrary>();
    float right = static_cast<float>(c_->width()) - pad;
    // Placed from the right edge inwards, so the list is walked backwards to keep its order when
    // read from left to right.
    for (auto it = std::rbegin(entries); it != std::rend(entries); ++it) {
        // The least width keeps a box from collapsing around a single digit. At scale_ 40 the
        // smallest box is 48 for the value, 40 for the picture and 20 of padding, 108 pixels in
        // all, with 12 between boxes.
        const float valueW = std::max(text_->Measure(it->value, big), U(1.2f));
        const float iconS = U(1.0f);
        const float x1 = right, x0 = right - valueW - iconS - U(0.5f);
        c_->FillRoundRect(x0, header_ * 0.12f, x1, header_ * 0.88f, U(0.3f), Rgba::Hex(0x3a302a));
        // Without a library or a sprite of that name the space stays empty; the value and the
        // label are still drawn.
        if (auto s = lib ? lib->FindSprite(it->sprite) : nullptr)
            c_->DrawSprite(*s, x0 + U(0.15f), header_ * 0.5f - iconS / 2, x0 + U(0.15f) + iconS,
                           header_ * 0.5f + iconS / 2);
        text_->Draw(*c_, it->value, x1 - U(0.25f), header_ * 0.5f + big * 0.2f, big, it->colour,
                    Align::Right);
        text_->Draw(*c_, it->label, x1 - U(0.25f), header_ * 0.84f, Px(0.26f), kMuted, Align::Right);
        right = x0 - U(0.3f);
    }
}

// From the bottom up, each layer painting over those before it. Moving Floor later would wipe out
// the furniture, and moving Overlays earlier would hide buttons behind figures.
void Painter::MapLayers() {
    Floor();
    Decorations();
    Counter();
    Tables();
    Characters();
    Kitchen();
    Overlays();
}

std::shared_ptr<engine::Texture2D> Painter::Paint() {
    Layout();
    MapLayers();
    HeaderBar();
    return c_->ToTexture();
}

// Takes the scale from `width` and not from the options, and adds no header. The height it covers
// follows from the limits, so the caller has to reserve width * (maxY - minY) / (maxX - minX)
// pixels below `top`.
void Painter::PaintMap(Canvas& canvas, float left, float top, float width) {
    Measure();
    scale_ = width / (maxX_ - minX_);
    left_ = left;
    top_ = top;
    c_ = &canvas;
    MapLayers();
}

}  // namespace

// The error_code overload makes a path that cannot be read count as absent instead of throwing.
// The result is "" when none of the fonts is there.
std::string FontFile() {
    for (const char* f : kFonts) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(f, ec)) return f;
    }
    return "";
}

std::shared_ptr<engine::Texture2D> RenderRestaurant(engine::World& w, const RenderOptions& options,
                                                    std::string* error) {
    // Opened before the map is looked up, since Instance takes no World and has to find the one
    // that was passed in.
    engine::World::Scope scope(w);
    GameMapManager* map = GameMapManager::Instance();
    if (!map) {
        if (error) *error = "the World has no restaurant";
        return nullptr;
    }
    // Loaded anew for each snapshot. Without a usable font the call fails here, before any canvas
    // is made.
    TextRenderer text(FontFile());
    if (!text.ok()) {
        if (error) *error = text.error();
        return nullptr;
    }
    Painter painter(w, *map, options, text);
    return painter.Paint();
}

// The header is 2.6 map cells high at the snapshot's scale, rounded to whole pixels, so it grows
// with the picture. `b` must have a width above zero. Layout uses the same function, which keeps
// callers and the picture agreed on where the map starts.
float SnapshotHeaderHeight(const MapBounds& b, int width) {
    const float scale = static_cast<float>(width) / (b.maxX - b.minX);
    return std::round(2.6f * scale);
}

MapBounds RestaurantBounds(engine::World& w) {
    engine::World::Scope scope(w);
    GameMapManager* map = GameMapManager::Instance();
    // The default value is returned without `ok` being set; callers must test `ok` before using
    // the limits.
    if (!map) return {};
    RenderOptions o;
    Painter painter(w, *map, o);
    MapBounds b = painter.Bounds();
    b.ok = true;
    return b;
}

// Draws into a canvas the caller has already sized and cleared, with the caller's text renderer,
// so no font is loaded per frame. It returns false and draws nothing when the World has no
// restaurant.
bool DrawRestaurant(engine::World& w, Canvas& canvas, TextRenderer& text, float left, float top,
                    float width) {
    engine::World::Scope scope(w);
    GameMapManager* map = GameMapManager::Instance();
    if (!map) return false;
    // Has to stay alive until PaintMap returns, because the painter keeps a reference to it.
    RenderOptions o;
    o.width = static_cast<int>(width);
    Painter painter(w, *map, o, text);
    painter.PaintMap(canvas, left, top, width);
    return true;
}

bool WriteRestaurantPng(engine::World& w, const RenderOptions& options, const std::string& path,
                        std::string* error) {
    // On failure RenderRestaurant has already filled `error`, so its message is passed on
    // untouched.
    auto picture = RenderRestaurant(w, options, error);
    if (!picture) return false;
    const std::vector<uint8_t> png = picture->EncodeToPNG();
    if (png.empty()) {
        if (error) *error = "the picture does not encode";
        return false;
    }
    // Built from a range and not from a C string, so the zero bytes inside a PNG are kept.
    if (!engine::WriteFileAtomic(path, std::string(png.begin(), png.end()))) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace sizzle::player
