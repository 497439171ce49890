/*
 * Finds the scene objects under a screen point and turns pointer presses into clicks. CanvasLayers
 * flattens the active canvases into layers from lowest to highest; HitTestAll walks them backwards
 * and then the world objects backwards, so hits come out topmost first and HitTest takes the front
 * one. ClickTarget climbs from that object to a Button or Toggle, and TapInput compares the
 * targets found at press and at release. Layers are rebuilt from the scene on every query and hold
 * raw object pointers, so they describe only the moment of the call.
 */
#include "engine/hit_test.h"

#include <algorithm>

#include "engine/sprite.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace engine {

namespace {

// Whether graphics below `t` take rays: no enabled CanvasGroup above says otherwise.
bool BlocksRays(const Transform* t) {
    for (; t; t = t->parent()) {
        // The flag is acted on only after all groups of this object were looked at, so a sibling
        // group with blocksRaycasts off still wins over ignoreParentGroups.
        bool stop = false;
        for (CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            if (!g->blocksRaycasts) return false;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) return true;
    }
    return true;
}

// The graphic of `go` that takes rays (nullptr when none does).
Graphic* RayGraphic(const GameObject* go) {
    for (Graphic* g : go->GetComponents<Graphic>())
        if (g->enabled() && g->raycastTarget) return g;
    return nullptr;
}

// The world rectangle that fills the screen for a root canvas. Without a positive sizeDelta in
// both directions it is a screen-sized box centred on the root: at (0, 0) on an 800 × 600 screen,
// (-400, -300, 800, 600).
Rect RootRect(const GameObject* root, int sw, int sh) {
    const Vector3 p = root->transform()->position();
    if (const RectTransform* rt = root->rectTransform(); rt && rt->sizeDelta().x > 0 && rt->sizeDelta().y > 0)
        return WorldRectOf(*rt);
    return {p.x - sw / 2.0f, p.y - sh / 2.0f, static_cast<float>(sw), static_cast<float>(sh)};
}

// A layer and where its canvas comes in the scene's depth-first order.
using Keyed = std::pair<size_t, CanvasLayer>;

// Adds `go` and its active descendants to `layer`, parents first. A child whose enabled canvas
// overrides sorting starts a layer of its own, which keeps `rootRect` because it shares the root
// canvas's mapping to the screen.
void Collect(GameObject* go, CanvasLayer& layer, std::vector<Keyed>& out, const Rect& rootRect, size_t* seq) {
    layer.objects.push_back(go);
    for (Transform* child : go->transform()->children()) {
        GameObject* c = child->gameObject();
        if (!c->activeInHierarchy()) continue;
        Canvas* own = c->GetComponent<Canvas>();
        if (own && own->enabled() && own->overrideSorting) {
            CanvasLayer nested;
            nested.canvas = own;
            nested.sortingOrder = own->sortingOrder;
            nested.screenInWorld = rootRect;
            // The number is taken before descending. Inner layers reach `out` before the layer
            // around them, so insertion order would not give scene order.
            const size_t at = ++*seq;
            Collect(c, nested, out, rootRect, seq);
            out.emplace_back(at, std::move(nested));
        } else {
            Collect(c, layer, out, rootRect, seq);
        }
    }
}

// World objects (under no canvas) with a graphic that takes rays, in scene order.
void CollectWorld(GameObject* go, std::vector<GameObject*>& out) {
    // A Canvas component cuts off the whole subtree here even when it is disabled. Objects without
    // a graphic are collected too; HitTestAll passes over them.
    if (!go->activeInHierarchy() || go->GetComponent<Canvas>()) return;
    out.push_back(go);
    for (Transform* child : go->transform()->children()) CollectWorld(child->gameObject(), out);
}

// The size stays 1 × 1 unless the graphic is an Image whose sprite has a non-empty rectangle.
// Absolute scales keep mirrored objects at a positive size.
Rect WorldObjectRect(const GameObject* go, const Graphic* g) {
    Vector2 size{1, 1};
    if (const auto* img = dynamic_cast<const Image*>(g))
        if (auto s = img->spritePtr(); s && s->rect.width > 0 && s->rect.height > 0) size = s->boundsSize();
    const Vector3 p = go->transform()->position();
    const Vector3 ls = go->transform()->lossyScale();
    const float w = size.x * std::abs(ls.x), h = size.y * std::abs(ls.y);
    return {p.x - w / 2, p.y - h / 2, w, h};
}

Rect ToScreen(const WorldCamera& cam, const Rect& r, int sw, int sh) {
    // Two opposite corners are converted and then put in order, so the size stays non-negative
    // even if the camera's scale flips them.
    const Vector2 a = cam.WorldToScreen({r.x, r.y, 0}, sw, sh);
    const Vector2 b = cam.WorldToScreen({r.x + r.width, r.y + r.height, 0}, sw, sh);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// Counts a canvas on `go` itself and disabled canvases as well, in line with where CollectWorld
// stops.
bool UnderCanvas(const GameObject* go) {
    for (const Transform* t = go->transform(); t; t = t->parent())
        if (t->gameObject()->GetComponent<Canvas>()) return true;
    return false;
}

}  // namespace

Vector2 WorldCamera::WorldToScreen(Vector3 world, int sw, int sh) const {
    return {(world.x - center.x) * pixelsPerUnit + sw / 2.0f,
            (world.y - center.y) * pixelsPerUnit + sh / 2.0f};
}

Vector2 WorldCamera::ScreenToWorld(Vector2 screen, int sw, int sh) const {
    // A zero scale is replaced by 1 to avoid dividing by zero; otherwise this inverts
    // WorldToScreen. With the default camera on an 800-pixel-wide screen, world x 1 maps to 500
    // and back to 1.
    const float k = pixelsPerUnit != 0 ? pixelsPerUnit : 1;
    return {(screen.x - sw / 2.0f) / k + center.x, (screen.y - sh / 2.0f) / k + center.y};
}

Rect LayerToScreen(const CanvasLayer& layer, const Rect& world, int sw, int sh) {
    const Rect& s = layer.screenInWorld;
    // Pixels per canvas unit on each axis: a canvas 1600 units wide on an 800-pixel screen gives
    // 0.5. An axis of zero size uses factor 1 instead of dividing by zero.
    const float kx = s.width != 0 ? sw / s.width : 1, ky = s.height != 0 ? sh / s.height : 1;
    return {(world.x - s.x) * kx, (world.y - s.y) * ky, world.width * kx, world.height * ky};
}

Rect WorldRectOf(const RectTransform& rt) {
    const Vector3 p = rt.position();
    const Vector3 ls = rt.lossyScale();
    const Rect r = rt.rect();
    float x0 = p.x + r.x * ls.x, x1 = p.x + (r.x + r.width) * ls.x;
    float y0 = p.y + r.y * ls.y, y1 = p.y + (r.y + r.height) * ls.y;
    // A negative scale reverses the edges. With position 10, r.x -2, width 4 and scale -1 they
    // come out as 12 and 8; swapping gives x 8 and width 4.
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<CanvasLayer> CanvasLayers(World& w) {
    std::vector<Keyed> keyed;
    size_t seq = 0;
    const int sw = w.screenWidth(), sh = w.screenHeight();
    for (GameObject* root : w.roots()) {
        if (root->destroying() || !root->activeInHierarchy()) continue;
        Canvas* canvas = root->GetComponent<Canvas>();
        // Layers start only at roots that carry an enabled canvas themselves; for other roots the
        // tree below is not searched.
        if (!canvas || !canvas->enabled()) continue;
        CanvasLayer layer;
        layer.canvas = canvas;
        layer.sortingOrder = canvas->sortingOrder;
        layer.screenInWorld = RootRect(root, sw, sh);
        const size_t at = ++seq;
        Collect(root, layer, keyed, layer.screenInWorld, &seq);
        keyed.emplace_back(at, std::move(layer));
    }
    // Sequence numbers are unique, so layers with equal sorting order fall back to scene order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.second.sortingOrder != b.second.sortingOrder)
            return a.second.sortingOrder < b.second.sortingOrder;
        return a.first < b.first;
    });
    std::vector<CanvasLayer> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

std::vector<Hit> HitTestAll(World& w, Vector2 screen) {
    std::vector<Hit> hits;
    const int sw = w.screenWidth(), sh = w.screenHeight();
    std::vector<CanvasLayer> layers = CanvasLayers(w);
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
        for (auto it = layer->objects.rbegin(); it != layer->objects.rend(); ++it) {
            GameObject* go = *it;
            Graphic* g = RayGraphic(go);
            const RectTransform* rt = go->rectTransform();
            if (!g || !rt || !BlocksRays(go->transform())) continue;
            if (LayerToScreen(*layer, WorldRectOf(*rt), sw, sh).Contains(screen))
                hits.push_back({go, g, true});
        }
    const WorldCamera cam = w.Find<WorldCamera>() ? *w.Find<WorldCamera>() : WorldCamera{};
    std::vector<GameObject*> world;
    for (GameObject* root : w.roots())
        if (!root->destroying()) CollectWorld(root, world);
    // World hits are appended after all UI hits, which puts them below every canvas. Among
    // themselves only scene order counts, not their z.
    for (auto it = world.rbegin(); it != world.rend(); ++it) {
        GameObject* go = *it;
        Graphic* g = RayGraphic(go);
        if (!g || !BlocksRays(go->transform())) continue;
        if (ToScreen(cam, WorldObjectRect(go, g), sw, sh).Contains(screen)) hits.push_back({go, g, false});
    }
    return hits;
}

GameObject* HitTest(World& w, Vector2 screen) {
    std::vector<Hit> hits = HitTestAll(w, screen);
    return hits.empty() ? nullptr : hits.front().object;
}

// A null `go` gives nullptr. When an object has both components, the Button is chosen.
Selectable* ClickTarget(GameObject* go) {
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
        GameObject* o = t->gameObject();
        if (auto* b = o->GetComponent<Button>()) return b;
        if (auto* tg = o->GetComponent<Toggle>()) return tg;
    }
    return nullptr;
}

// Writes `*out` only when it returns true. Any Graphic on `go` will do here, whether or not it is
// enabled or takes rays.
bool ScreenRect(World& w, const GameObject* go, Rect* out) {
    if (!go) return false;
    const Graphic* g = go->GetComponent<Graphic>();
    if (!g) return false;
    const int sw = w.screenWidth(), sh = w.screenHeight();
    if (UnderCanvas(go)) {
        const RectTransform* rt = go->rectTransform();
        if (!rt) return false;
        // An object that is in no layer, for instance because it is inactive or its root canvas is
        // disabled, ends in false.
        for (const CanvasLayer& layer : CanvasLayers(w))
            if (std::find(layer.objects.begin(), layer.objects.end(), go) != layer.objects.end()) {
                *out = LayerToScreen(layer, WorldRectOf(*rt), sw, sh);
                return true;
            }
        return false;
    }
    // Without a camera service the default view is used, so an object outside the canvases always
    // gets a rectangle.
    const WorldCamera cam = w.Find<WorldCamera>() ? *w.Find<WorldCamera>() : WorldCamera{};
    *out = ToScreen(cam, WorldObjectRect(go, g), sw, sh);
    return true;
}

void TapInput::Update() {
    World* w = world();
    if (!w) return;
    const PointerState& p = w->pointer();
    // The press is handled before the release, so both arriving in one update still make a
    // complete tap.
    if (p.down) {
        pressing_ = true;
        // Cleared first, so a press on nothing clickable cannot leave the target of an earlier
        // press behind.
        pressed_ = Ref<GameObject>();
        if (Selectable* s = ClickTarget(HitTest(*w, p.position))) pressed_ = s->gameObject();
    }
    // A release counts only after a press seen by this component.
    if (p.up && pressing_) {
        pressing_ = false;
        Tap tap;
        tap.position = p.position;
        tap.frame = w->time().frameCount;
        Selectable* s = ClickTarget(HitTest(*w, p.position));
        if (s && pressed_ && pressed_.get() == s->gameObject()) {
            // The path is read before Click is called, so it names the target as it stood before
            // any effect of the click.
            tap.path = ObjectPath(s->gameObject());
            if (auto* b = dynamic_cast<Button*>(s))
                tap.delivered = b->Click();
            else if (auto* tg = dynamic_cast<Toggle*>(s))
                tap.delivered = tg->Click();
        } else if (s) {
            // Released over a different target than the one pressed: the tap names the release
            // target, and `delivered` stays false.
            tap.path = ObjectPath(s->gameObject());
        }
        // Recorded even without a target; the path is then empty.
        taps_.push_back(std::move(tap));
        pressed_ = Ref<GameObject>();
    }
}

}  // namespace engine
