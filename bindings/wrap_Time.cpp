// Time: the World's clock. Only timeScale may be written.
#include "engine/world.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

using engine::Time;

int w_deltaTime(lua_State* L) {
    return lua::push(L, Time::deltaTime());
}
int w_unscaledDeltaTime(lua_State* L) {
    return lua::push(L, Time::unscaledDeltaTime());
}
int w_get_timeScale(lua_State* L) {
    return lua::push(L, Time::timeScale());
}
int w_set_timeScale(lua_State* L) {
    float s = lua::check<float>(L, 1);
    if (!(s >= 0)) return luaL_argerror(L, 1, "time scale must be 0 or more");
    Time::timeScale(s);
    return 0;
}
int w_time(lua_State* L) {
    return lua::push(L, Time::time());
}
int w_unscaledTime(lua_State* L) {
    return lua::push(L, Time::unscaledTime());
}
int w_realtimeSinceStartup(lua_State* L) {
    return lua::push(L, Time::realtimeSinceStartup());
}
int w_frameCount(lua_State* L) {
    return lua::push(L, Time::frameCount());
}

const lua::Property kStatics[] = {
    {"deltaTime", w_deltaTime, nullptr},
    {"unscaledDeltaTime", w_unscaledDeltaTime, nullptr},
    {"timeScale", w_get_timeScale, w_set_timeScale},
    {"time", w_time, nullptr},
    {"unscaledTime", w_unscaledTime, nullptr},
    {"realtimeSinceStartup", w_realtimeSinceStartup, nullptr},
    {"frameCount", w_frameCount, nullptr},
};

}  // namespace

void wrap_Time(lua_State* L) {
    lua::ClassBuilder(L, "Time").StaticProperties(kStatics).Register();
}

}  // namespace sizzle::bindings
