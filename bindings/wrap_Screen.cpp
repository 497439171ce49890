// Screen: the display size (read-only).
#include "engine/world.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

int w_width(lua_State* L) {
    return lua::push(L, engine::Screen::width());
}
int w_height(lua_State* L) {
    return lua::push(L, engine::Screen::height());
}

const lua::Property kStatics[] = {
    {"width", w_width, nullptr},
    {"height", w_height, nullptr},
};

}  // namespace

void wrap_Screen(lua_State* L) {
    lua::ClassBuilder(L, "Screen").StaticProperties(kStatics).Register();
}

}  // namespace sizzle::bindings
