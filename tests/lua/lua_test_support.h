// Helpers for the C++ tests of the Lua layer.
#pragma once
#include <optional>
#include <string>

#include "lua/binding.h"
#include "scripting/lua_state.h"

namespace sizzle::testing {

// Evaluates the Lua expression `expr` and reads the result with lua::check<T> inside a protected
// call. Nothing when the check raised (its message in `error`).
template <class T>
std::optional<T> CheckExpr(lua_State* L, const std::string& expr, std::string* error = nullptr) {
    std::optional<T> out;
    if (luaL_loadstring(L, ("return " + expr).c_str()) != 0) {
        if (error) *error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return out;
    }
    lua_pushlightuserdata(L, &out);
    lua_pushcclosure(
        L,
        [](lua_State* L) -> int {
            auto* o = static_cast<std::optional<T>*>(lua_touserdata(L, lua_upvalueindex(1)));
            lua_call(L, 0, 1);
            *o = lua::check<T>(L, 1);
            return 0;
        },
        1);
    lua_insert(L, -2);
    std::string e;
    if (!lua::PCall(L, 1, 0, &e)) {
        out.reset();
        if (error) *error = e;
    }
    return out;
}

// Sets a global to a C++ value.
template <class T>
void SetGlobal(lua_State* L, const char* name, const T& value) {
    lua::push(L, value);
    lua_setglobal(L, name);
}

// Runs `code`; the error message, or "" when it ran.
inline std::string RunLua(LuaState& s, const std::string& code) {
    std::string error;
    return s.DoString(code, "test", &error) ? std::string() : error;
}

}  // namespace sizzle::testing
