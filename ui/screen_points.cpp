/*
 * Converts between world positions and screen pixels, in both directions. Each function looks for
 * the outermost canvas above the given transform: with one, it scales linearly between that
 * canvas's world rectangle and the screen; without one, it goes through the World's camera. Both
 * use the same rectangle, so a change to how it is found affects both directions alike.
 */
#include "ui/screen_points.h"

#include "engine/ui.h"
#include "engine/world.h"

namespace sizzle {

namespace {

// The topmost object above (or at) `t` that carries a Canvas: the canvas whose rectangle fills the
// screen. nullptr for an object of the map.
const engine::GameObject* RootCanvas(const engine::Transform* t) {
    // The walk goes on past the first canvas found, so with nested canvases the last hit, the
    // outermost one, wins.
    const engine::GameObject* root = nullptr;
    for (; t; t = t->parent())
        if (t->gameObject()->GetComponent<engine::Canvas>()) root = t->gameObject();
    return root;
}

// The root canvas's world rectangle, which the screen shows whole (as the hit test maps it).
engine::Rect ScreenInWorld(engine::World& w, const engine::GameObject* root) {
    const float sw = static_cast<float>(w.screenWidth()), sh = static_cast<float>(w.screenHeight());
    if (const engine::RectTransform* rt = root->rectTransform();
        rt && rt->sizeDelta().x > 0 && rt->sizeDelta().y > 0)
        return engine::WorldRectOf(*rt);
    // Without a usable size the root counts as screen-sized and centred on its position: at (0, 0)
    // on a 1920 x 1080 screen, x runs from -960 to 960.
    const engine::Vector3 p = root->transform()->position();
    return {p.x - sw / 2.0f, p.y - sh / 2.0f, sw, sh};
}

engine::WorldCamera CameraOf(engine::World& w) {
    const engine::WorldCamera* cam = w.Find<engine::WorldCamera>();
    return cam ? *cam : engine::WorldCamera{};
}

}  // namespace

engine::Vector2 ScreenPointOf(engine::World& w, const engine::Transform* t) {
    if (!t) return {0, 0};
    const engine::Vector3 p = t->position();
    const engine::GameObject* root = RootCanvas(t);
    if (!root) return CameraOf(w).WorldToScreen(p, w.screenWidth(), w.screenHeight());
    const engine::Rect s = ScreenInWorld(w, root);
    // With a canvas 720 wide starting at x = -360 on a 1080 pixel screen, kx is 1.5 and x = 0
    // lands on pixel 540. A zero width gives factor 1 instead of a division by zero.
    const float kx = s.width != 0 ? static_cast<float>(w.screenWidth()) / s.width : 1;
    const float ky = s.height != 0 ? static_cast<float>(w.screenHeight()) / s.height : 1;
    return {(p.x - s.x) * kx, (p.y - s.y) * ky};
}

engine::Vector3 CanvasPointAt(engine::World& w, const engine::Transform* inCanvas, engine::Vector2 screen) {
    const float z = inCanvas ? inCanvas->position().z : 0.0f;
    const engine::GameObject* root = inCanvas ? RootCanvas(inCanvas) : nullptr;
    if (!root) {
        const engine::Vector2 p = CameraOf(w).ScreenToWorld(screen, w.screenWidth(), w.screenHeight());
        return {p.x, p.y, z};
    }
    const engine::Rect s = ScreenInWorld(w, root);
    const float sw = static_cast<float>(w.screenWidth()), sh = static_cast<float>(w.screenHeight());
    return {s.x + screen.x * (sw != 0 ? s.width / sw : 1), s.y + screen.y * (sh != 0 ? s.height / sh : 1), z};
}

}  // namespace sizzle
