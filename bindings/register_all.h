// The entry that binds every exposed class into a fresh Lua state (called when the state opens).
#pragma once

struct lua_State;

namespace sizzle::bindings {
void RegisterAll(lua_State* L);
}  // namespace sizzle::bindings
