// Camera: the headless main camera (headless_camera.h). Camera.main is read-only; on it
// orthographic, orthographicSize, depth and backgroundColor are read-write, pixelWidth,
// pixelHeight and aspect read-only (the World's screen), and ScreenToWorldPoint /
// WorldToScreenPoint convert between screen pixels and world units.
#include "bindings/fields.h"
#include "bindings/headless_camera.h"
#include "engine/object.h"
#include "engine/world.h"

namespace sizzle::bindings {

namespace {
// Gives each World one main camera and converts between screen pixels and world units with it. The
// camera takes its pixel size from the engine's screen and its position from the object tagged
// MainCamera, so both conversions follow changes to either. The view height sets the scale, and
// the Lua wrappers below only check arguments and forward. The camera lives in a World slot, so
// without a current World there is none.
struct MainCameraSlot {
    std::shared_ptr<HeadlessCamera> camera = std::make_shared<HeadlessCamera>();
};
}  // namespace

std::shared_ptr<HeadlessCamera> HeadlessCamera::Main() {
    engine::World* w = engine::World::Current();
    return w ? w->Slot<MainCameraSlot>().camera : nullptr;
}

// A size above zero was set explicitly and wins. Otherwise half the screen height is turned into
// world units on each call, so it follows the screen: with 100 pixels per unit, a height of 720
// would give 3.6.
float HeadlessCamera::orthographicSize() const {
    if (size_ > 0) return size_;
    return static_cast<float>(engine::Screen::height()) / (2 * kPixelsPerUnit);
}
int HeadlessCamera::pixelWidth() const {
    return engine::Screen::width();
}
int HeadlessCamera::pixelHeight() const {
    return engine::Screen::height();
}
// The casts prevent integer division, so 1280 by 720 gives about 1.78 and not 1. A screen without
// height gives 0 instead of dividing by zero.
float HeadlessCamera::aspect() const {
    const int h = pixelHeight();
    return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 0.0f;
}
float HeadlessCamera::ViewWidth() const {
    return ViewHeight() * aspect();
}
// The tagged object is looked up on each call, so moving or replacing it takes effect at once.
// Without one the camera stands at (0, 0, -10).
engine::Vector3 HeadlessCamera::position() const {
    engine::GameObject* go = engine::GameObject::FindWithTag("MainCamera");
    return go ? go->transform()->position() : engine::Vector3{0, 0, -10};
}
// Measures from the screen centre, which maps to the camera's x and y. With a 1280 by 720 screen,
// a view height of 7.2 and the camera at x 0, y 0, one pixel is 0.01 units, so pixel (1280, 720)
// becomes (6.4, 3.6). The z passes through unchanged, except that a screen without height gives
// the camera's own position.
engine::Vector3 HeadlessCamera::ScreenToWorldPoint(engine::Vector3 p) const {
    const float h = static_cast<float>(pixelHeight());
    if (h <= 0) return position();
    const float unitsPerPixel = ViewHeight() / h;
    const engine::Vector3 c = position();
    return {c.x + (p.x - pixelWidth() / 2.0f) * unitsPerPixel, c.y + (p.y - h / 2.0f) * unitsPerPixel, p.z};
}
// Inverse of ScreenToWorldPoint: with the same numbers, (6.4, 3.6) is 640 and 360 pixels from the
// centre and returns to (1280, 720). A view without height gives x 0 and y 0.
engine::Vector3 HeadlessCamera::WorldToScreenPoint(engine::Vector3 p) const {
    const float view = ViewHeight();
    if (view <= 0) return {0, 0, p.z};
    const float pixelsPerUnit = static_cast<float>(pixelHeight()) / view;
    const engine::Vector3 c = position();
    return {pixelWidth() / 2.0f + (p.x - c.x) * pixelsPerUnit,
            pixelHeight() / 2.0f + (p.y - c.y) * pixelsPerUnit, p.z};
}

namespace {

HeadlessCamera* Self(lua_State* L) {
    return lua::check<HeadlessCamera*>(L, 1);
}
int w_main(lua_State* L) {
    return lua::push(L, HeadlessCamera::Main());
}
int w_get_orthographicSize(lua_State* L) {
    return lua::push(L, Self(L)->orthographicSize());
}
int w_set_orthographicSize(lua_State* L) {
    HeadlessCamera* self = Self(L);
    const float size = lua::check<float>(L, 2);
    // Written as a negation so that NaN is refused along with zero and negative sizes. The getter
    // reads a size that is not positive as "none set".
    if (!(size > 0)) return luaL_argerror(L, 2, "the orthographic size must be positive");
    self->orthographicSize(size);
    return 0;
}
int w_pixelWidth(lua_State* L) {
    return lua::push(L, Self(L)->pixelWidth());
}
int w_pixelHeight(lua_State* L) {
    return lua::push(L, Self(L)->pixelHeight());
}
int w_aspect(lua_State* L) {
    return lua::push(L, Self(L)->aspect());
}
int w_ScreenToWorldPoint(lua_State* L) {
    HeadlessCamera* self = Self(L);
    return lua::push(L, self->ScreenToWorldPoint(lua::check<engine::Vector3>(L, 2)));
}
int w_WorldToScreenPoint(lua_State* L) {
    HeadlessCamera* self = Self(L);
    return lua::push(L, self->WorldToScreenPoint(lua::check<engine::Vector3>(L, 2)));
}

const lua::Method kMethods[] = {
    {"ScreenToWorldPoint", w_ScreenToWorldPoint},
    {"WorldToScreenPoint", w_WorldToScreenPoint},
};
const lua::Property kProperties[] = {
    SIZZLE_FIELD(HeadlessCamera, orthographic),
    SIZZLE_FIELD(HeadlessCamera, depth),
    SIZZLE_FIELD(HeadlessCamera, backgroundColor),
    {"orthographicSize", w_get_orthographicSize, w_set_orthographicSize},
    {"pixelWidth", w_pixelWidth, nullptr},
    {"pixelHeight", w_pixelHeight, nullptr},
    {"aspect", w_aspect, nullptr},
};
const lua::Property kStatics[] = {{"main", w_main, nullptr}};

}  // namespace

void wrap_Camera(lua_State* L) {
    lua::Class<HeadlessCamera>(L, "Camera")
        .Methods(kMethods)
        .Properties(kProperties)
        .StaticProperties(kStatics)
        .Register();
}

}  // namespace sizzle::bindings
