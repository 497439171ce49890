/*
 * Moves values between C++ and the Lua stack: JSON, vectors, colours, rectangles and script
 * arguments. The push overloads leave one new value on top and return 1, the result count a C
 * function hands to Lua. The functions in `detail` go the other way: they read an argument at a
 * stack index and raise a Lua error when it does not fit. JSON runs through the recursive
 * templates PushJson and ToJson, so both nlohmann variants share one set of rules. The two treat
 * excessive depth differently: PushJson cuts the value off, while ToJson raises an error.
 */
#include "lua/stack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace sizzle::lua {
namespace {

// ------------------------------------------------------------------ JSON -> Lua (never raises)

template <class J>
void PushJson(lua_State* L, const J& v, int depth, bool& cut) {
    // Four slots cover what one level needs, at most a table, a key and a value. The nil still has
    // to be pushed, because the caller stores whatever is on top; storing it leaves that field or
    // element absent. `cut` is shared by all levels and is never reset on the way.
    if (depth >= kMaxJsonDepth || !lua_checkstack(L, 4)) {
        cut = true;
        lua_pushnil(L);
        return;
    }
    switch (v.type()) {
        case nlohmann::json::value_t::null:
            // Inside a table a null keeps its place as cjson.null (a NULL light userdata).
            if (depth == 0)
                lua_pushnil(L);
            else
                lua_pushlightuserdata(L, nullptr);
            break;
        case nlohmann::json::value_t::boolean:
            lua_pushboolean(L, v.template get<bool>() ? 1 : 0);
            break;
        case nlohmann::json::value_t::number_integer:
            // Lua numbers are doubles here, so integers beyond 2^53 can be rounded:
            // 9007199254740993 arrives as 9007199254740992.
            lua_pushnumber(L, static_cast<lua_Number>(v.template get<int64_t>()));
            break;
        case nlohmann::json::value_t::number_unsigned:
            lua_pushnumber(L, static_cast<lua_Number>(v.template get<uint64_t>()));
            break;
        case nlohmann::json::value_t::number_float:
            lua_pushnumber(L, v.template get<double>());
            break;
        case nlohmann::json::value_t::string: {
            const auto& s = v.template get_ref<const std::string&>();
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case nlohmann::json::value_t::binary: {
            const auto& b = v.get_binary();
            lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
            break;
        }
        case nlohmann::json::value_t::array: {
            lua_createtable(L, static_cast<int>(v.size()), 0);
            int i = 1;
            for (const auto& e : v) {
                PushJson(L, e, depth + 1, cut);
                // Stores the element and pops it. For [10, null, 30] the null takes index 2 as a
                // light userdata, so the table has no hole and its length stays 3.
                lua_rawseti(L, -2, i++);
            }
            break;
        }
        case nlohmann::json::value_t::object: {
            lua_createtable(L, 0, static_cast<int>(v.size()));
            for (auto it = v.begin(); it != v.end(); ++it) {
                lua_pushlstring(L, it.key().data(), it.key().size());
                PushJson(L, it.value(), depth + 1, cut);
                lua_rawset(L, -3);
            }
            break;
        }
        default:
            lua_pushnil(L);
            break;
    }
}

template <class J>
int PushJsonTop(lua_State* L, const J& v) {
    // However many places are cut, one pushed value logs one warning.
    bool cut = false;
    PushJson(L, v, 0, cut);
    if (cut) engine::LogWarning("Lua: a JSON value nested deeper than 200 levels was cut off");
    return 1;
}

// ------------------------------------------------------------------ Lua -> JSON (raises)

std::string KeyText(lua_State* L, int keyIdx) {
    if (lua_type(L, keyIdx) == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, keyIdx, &n);
        return std::string(s, n);
    }
    if (lua_type(L, keyIdx) == LUA_TNUMBER) {
        double d = lua_tonumber(L, keyIdx);
        char buf[64];
        // Whole numbers are written without a fraction or exponent, so key 1 becomes "1" and 1.5
        // becomes "1.5". The 9.2e18 bound keeps the cast inside the range of long long; a key of
        // 1e19 goes through "%.14g" and gives "1e+19".
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(d));
        else
            std::snprintf(buf, sizeof buf, "%.14g", d);
        return buf;
    }
    luaL_error(L, "JSON object keys must be strings or numbers, got a %s", luaL_typename(L, keyIdx));
    // Never reached, as luaL_error does not return; it only satisfies the return type.
    return {};
}

template <class J>
void ToJson(lua_State* L, int idx, J& out, int depth) {
    // Made absolute because the pushes below would shift a relative index: with 5 values on the
    // stack, -1 becomes 5. Pseudo-indices such as LUA_REGISTRYINDEX are therefore not valid input.
    if (idx < 0) idx = lua_gettop(L) + idx + 1;
    switch (lua_type(L, idx)) {
        case LUA_TNONE:
        case LUA_TNIL:
            out = nullptr;
            return;
        case LUA_TBOOLEAN:
            out = lua_toboolean(L, idx) != 0;
            return;
        case LUA_TNUMBER: {
            double d = lua_tonumber(L, idx);
            // Lua does not mark integers, so whole values are stored as JSON integers: 3.0 becomes
            // 3, while 2.5, infinities and NaN stay doubles. The bound keeps the cast within
            // int64_t.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
                out = static_cast<int64_t>(d);
            else
                out = d;
            return;
        }
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, idx, &n);
            out = std::string(s, n);
            return;
        }
        case LUA_TLIGHTUSERDATA:
            // The counterpart of PushJson's nested null, so a null inside a table survives a round
            // trip. Other light userdata falls through to the error at the end.
            if (lua_touserdata(L, idx) == nullptr) {
                out = nullptr;
                return;
            }
            break;
        case LUA_TTABLE: {
            // Also what ends the recursion for a table that contains itself.
            if (depth >= kMaxJsonDepth)
                luaL_error(L, "table nested too deeply (or cyclic) to convert to JSON");
            luaL_checkstack(L, 4, "converting a table to JSON");
            // An array: keys exactly 1..n (n > 0). Anything else is an object.
            size_t count = 0;
            bool sequence = true;
            double maxKey = 0;
            lua_pushnil(L);
            while (lua_next(L, idx) != 0) {
                ++count;
                if (lua_type(L, -2) == LUA_TNUMBER) {
                    double k = lua_tonumber(L, -2);
                    if (k >= 1 && k == std::floor(k))
                        maxKey = std::max(maxKey, k);
                    else
                        sequence = false;
                } else {
                    sequence = false;
                }
                // Pops the value only; the key must stay on top for the next lua_next call.
                lua_pop(L, 1);
            }
            // Keys are unique, so if all are whole numbers from 1 up and the largest equals the
            // count, there is no gap. {10, 20, 30} has count 3 and maxKey 3 and becomes an array;
            // keys 1 and 3 alone give count 2 and maxKey 3 and become an object with "1" and "3".
            // An empty table becomes an empty object.
            if (count > 0 && sequence && maxKey == static_cast<double>(count)) {
                out = J::array();
                for (size_t i = 1; i <= count; ++i) {
                    lua_rawgeti(L, idx, static_cast<int>(i));
                    J e;
                    ToJson(L, -1, e, depth + 1);
                    out.push_back(std::move(e));
                    lua_pop(L, 1);
                }
                return;
            }
            out = J::object();
            lua_pushnil(L);
            while (lua_next(L, idx) != 0) {
                lua_pushvalue(L, -2);  // a copy, so converting it leaves lua_next's key alone
                std::string key = KeyText(L, -1);
                lua_pop(L, 1);
                J e;
                ToJson(L, -1, e, depth + 1);
                // The number key 1 and the string key "1" both end up as "1"; the one lua_next
                // visits later overwrites the other.
                out[key] = std::move(e);
                lua_pop(L, 1);
            }
            return;
        }
        default:
            break;
    }
    luaL_error(L, "cannot convert a %s to JSON", luaL_typename(L, idx));
}

// Expects the value on top of the stack and leaves it there. When the registry holds no table
// under `key`, the value simply stays without a metatable.
void SetValueMetatable(lua_State* L, const char* key) {
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

struct NumberEntry {
    const char* name;
    lua_Number value;
};

// A new table of named numbers, in this order, with the value type's metatable (`metatable` a
// registry key, nullptr for none) when the scripts registered one.
int PushNumbers(lua_State* L, std::initializer_list<NumberEntry> fields, const char* metatable) {
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    for (const NumberEntry& f : fields) {
        lua_pushnumber(L, f.value);
        lua_setfield(L, -2, f.name);
    }
    // Set last, so that filling the fields above cannot trigger a __newindex handler of the
    // scripts' metatable.
    if (metatable) SetValueMetatable(L, metatable);
    return 1;
}

// Reads one field, honouring __index. Only real numbers count, so the string "3" is refused. `def`
// applies solely to an optional field that is nil; an optional field of another type still raises,
// and the error names the whole argument as not being a `type`.
float NumberField(lua_State* L, int idx, const char* name, float def, bool required, const char* type) {
    lua_getfield(L, idx, name);
    float v = def;
    if (lua_type(L, -1) == LUA_TNUMBER)
        v = static_cast<float>(lua_tonumber(L, -1));
    else if (required || !lua_isnil(L, -1))
        luaL_typerror(L, idx, type);
    lua_pop(L, 1);
    return v;
}

void CheckTable(lua_State* L, int idx, const char* type) {
    if (!lua_istable(L, idx)) luaL_typerror(L, idx, type);
}

}  // namespace

int push(lua_State* L, const nlohmann::ordered_json& v) {
    return PushJsonTop(L, v);
}
int push(lua_State* L, const nlohmann::json& v) {
    return PushJsonTop(L, v);
}

int push(lua_State* L, engine::Vector2 v) {
    return PushNumbers(L, {{"x", v.x}, {"y", v.y}}, "sizzle.Vector2");
}

int push(lua_State* L, engine::Vector3 v) {
    return PushNumbers(L, {{"x", v.x}, {"y", v.y}, {"z", v.z}}, "sizzle.Vector3");
}

int push(lua_State* L, engine::Color v) {
    return PushNumbers(L, {{"r", v.r}, {"g", v.g}, {"b", v.b}, {"a", v.a}}, "sizzle.Color");
}

int push(lua_State* L, engine::Rect v) {
    return PushNumbers(L, {{"x", v.x}, {"y", v.y}, {"width", v.width}, {"height", v.height}}, nullptr);
}

int push(lua_State* L, const ScriptArg& a) {
    // The overload is chosen by the alternative the variant currently holds.
    return std::visit([L](const auto& v) { return push(L, v); }, a);
}

namespace detail {

// Strict, unlike Lua's own truth test: nil, 0 or a missing argument raises an error and is not
// converted.
bool CheckBool(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TBOOLEAN) luaL_typerror(L, idx, "boolean");
    return lua_toboolean(L, idx) != 0;
}

void RangeError(lua_State* L, int idx, const char* type) {
    // The formatted text stays on the Lua stack, which keeps its pointer valid while luaL_argerror
    // builds the final message.
    luaL_argerror(L, idx, lua_pushfstring(L, "number out of range for an %s", type));
    std::abort();  // not reached: luaL_argerror raises
}

// The view points into memory owned by Lua, so it is valid only while the string stays on the
// stack or is referenced elsewhere. A number is accepted too and is turned into a string in its
// stack slot.
std::string_view CheckString(lua_State* L, int idx) {
    size_t n = 0;
    const char* s = luaL_checklstring(L, idx, &n);
    return {s, n};
}

void CheckJson(lua_State* L, int idx, nlohmann::ordered_json& out) {
    // A missing argument is read as nil, so it gives JSON null and no error.
    ToJson(L, idx, out, 0);
}
void CheckJson(lua_State* L, int idx, nlohmann::json& out) {
    ToJson(L, idx, out, 0);
}

engine::Vector2 CheckVector2(lua_State* L, int idx) {
    CheckTable(L, idx, "Vector2");
    return {NumberField(L, idx, "x", 0, true, "Vector2"), NumberField(L, idx, "y", 0, true, "Vector2")};
}

engine::Vector3 CheckVector3(lua_State* L, int idx) {
    CheckTable(L, idx, "Vector3");
    // `z` may be left out, so a two-component table is accepted: {x=1, y=2} gives (1, 2, 0).
    return {NumberField(L, idx, "x", 0, true, "Vector3"), NumberField(L, idx, "y", 0, true, "Vector3"),
            NumberField(L, idx, "z", 0, false, "Vector3")};
}

engine::Color CheckColor(lua_State* L, int idx) {
    CheckTable(L, idx, "Color");
    // Alpha may be left out and is then 1, while r, g and b are required.
    return {NumberField(L, idx, "r", 0, true, "Color"), NumberField(L, idx, "g", 0, true, "Color"),
            NumberField(L, idx, "b", 0, true, "Color"), NumberField(L, idx, "a", 1, false, "Color")};
}

}  // namespace detail
}  // namespace sizzle::lua
