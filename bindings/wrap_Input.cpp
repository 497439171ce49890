// Input and KeyCode. The headless phone has one pointer (button 0, driven by the World's pointer
// input) and no keyboard: the key queries answer false for every key. KeyCode holds the key
// numbers scripts pass (letters A–Z, digits Alpha0–Alpha9, and the named keys below).
#include <string>

#include "engine/world.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

int w_GetMouseButtonDown(lua_State* L) {
    return lua::push(L, engine::Input::GetMouseButtonDown(lua::check<int>(L, 1)));
}
int w_GetMouseButton(lua_State* L) {
    return lua::push(L, engine::Input::GetMouseButton(lua::check<int>(L, 1)));
}
int w_GetMouseButtonUp(lua_State* L) {
    return lua::push(L, engine::Input::GetMouseButtonUp(lua::check<int>(L, 1)));
}
int w_NoKey(lua_State* L) {
    (void)lua::check<int>(L, 1);
    return lua::push(L, false);
}
int w_False(lua_State* L) {
    return lua::push(L, false);
}
int w_mousePosition(lua_State* L) {
    const engine::Vector2 p = engine::Input::mousePosition();
    return lua::push(L, engine::Vector3{p.x, p.y, 0});
}
int w_touchCount(lua_State* L) {
    return lua::push(L, engine::Input::GetMouseButton(0) ? 1 : 0);
}

const lua::Method kFunctions[] = {
    {"GetMouseButtonDown", w_GetMouseButtonDown},
    {"GetMouseButton", w_GetMouseButton},
    {"GetMouseButtonUp", w_GetMouseButtonUp},
    {"GetKeyDown", w_NoKey},
    {"GetKey", w_NoKey},
    {"GetKeyUp", w_NoKey},
};
const lua::Property kStatics[] = {
    {"mousePosition", w_mousePosition, nullptr},
    {"touchCount", w_touchCount, nullptr},
    {"anyKey", w_False, nullptr},
    {"anyKeyDown", w_False, nullptr},
};

constexpr std::pair<const char*, int> kNamedKeys[] = {
    {"None", 0},        {"Backspace", 8},    {"Tab", 9},         {"Return", 13},
    {"Escape", 27},     {"Space", 32},       {"Delete", 127},    {"UpArrow", 273},
    {"DownArrow", 274}, {"RightArrow", 275}, {"LeftArrow", 276}, {"Menu", 319},
};

}  // namespace

void wrap_Input(lua_State* L) {
    lua::ClassBuilder(L, "Input").Functions(kFunctions).StaticProperties(kStatics).Register();
    lua::ClassBuilder keys(L, "KeyCode");
    for (auto [name, code] : kNamedKeys) keys.Constant(name, code);
    for (char c = 'A'; c <= 'Z'; ++c) keys.Constant(std::string(1, c), 'a' + (c - 'A'));
    for (int d = 0; d <= 9; ++d) keys.Constant("Alpha" + std::to_string(d), '0' + d);
    keys.Register();
}

}  // namespace sizzle::bindings
