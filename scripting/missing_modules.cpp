/*
 * Registers one C function under several module names in package.preload, as a separate closure
 * for each name; the closure's upvalue carries the name into the error text.
 */
#include "scripting/missing_modules.h"

#include <lua.hpp>

namespace sizzle {

namespace {
int NotInThisBuild(lua_State* L) {
    return luaL_error(L, "module '%s' is not available in this build", lua_tostring(L, lua_upvalueindex(1)));
}
}  // namespace

void PreloadMissingModules(lua_State* L) {
    if (!L) return;
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "preload");
    if (lua_istable(L, -1)) {
        for (const char* name : kModulesNotInThisBuild) {
            lua_getfield(L, -1, name);
            const bool taken = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (taken) continue;
            lua_pushstring(L, name);
            lua_pushcclosure(L, NotInThisBuild, 1);
            lua_setfield(L, -2, name);
        }
    }
    // Pops the preload value, table or not, and package, leaving the stack as it was on entry.
    lua_pop(L, 2);
}

}  // namespace sizzle
