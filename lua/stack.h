// Moving values between C++ and the Lua stack.
//
//   lua::push(L, value)        pushes one value, returns 1 (so `return lua::push(L, x);`)
//   lua::check<T>(L, idx)      reads argument `idx` as T or raises a Lua argument error
//   lua::opt<T>(L, idx, def)   the same, `def` for a missing or nil argument
//
// Types: bool; every integer type (64-bit ones as numbers: exact up to 2^53); float/double;
// strings (byte strings, embedded zeros kept); nlohmann JSON values (tables: objects by key,
// arrays from 1; JSON null inside a value is cjson.null, a null value itself is nil); Vector2,
// Vector3, Color and Rect (tables {x=,y=,...}); engine objects (GameObject*, any component
// pointer, engine::Ref<T>) as handles; plain objects as std::shared_ptr<T> of a registered
// class; script functions as LuaFunction; std::vector<T> as arrays; ScriptArg.
//
// check/opt raise Lua errors: use them inside bound functions (or under PCall). push never
// raises (a JSON value nested deeper than kMaxJsonDepth is cut off there with a logged warning).
#pragma once
#include <cstdint>
#include <limits>
#include <lua.hpp>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "events/script_host.h"
#include "lua/handle.h"

namespace sizzle::lua {

class LuaFunction;

inline constexpr int kMaxJsonDepth = 200;

// ------------------------------------------------------------------ push

inline int push(lua_State* L, std::nullptr_t) {
    lua_pushnil(L);
    return 1;
}
inline int push(lua_State* L, std::monostate) {
    lua_pushnil(L);
    return 1;
}
inline int push(lua_State* L, bool v) {
    lua_pushboolean(L, v ? 1 : 0);
    return 1;
}
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) int push(lua_State* L, T v) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return 1;
}
template <class T>
requires std::is_floating_point_v<T>
int push(lua_State* L, T v) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return 1;
}
template <class T>
requires std::is_enum_v<T>
int push(lua_State* L, T v) {
    lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::underlying_type_t<T>>(v)));
    return 1;
}
inline int push(lua_State* L, const char* s) {
    if (s)
        lua_pushstring(L, s);
    else
        lua_pushnil(L);
    return 1;
}
inline int push(lua_State* L, std::string_view s) {
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}
inline int push(lua_State* L, const std::string& s) {
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}
int push(lua_State* L, const nlohmann::ordered_json& v);
int push(lua_State* L, const nlohmann::json& v);
int push(lua_State* L, engine::Vector2 v);
int push(lua_State* L, engine::Vector3 v);
int push(lua_State* L, engine::Color v);
int push(lua_State* L, engine::Rect v);
int push(lua_State* L, const LuaFunction& f);
int push(lua_State* L, const ScriptArg& a);

template <class T>
requires std::is_base_of_v<engine::Object, T>
int push(lua_State* L, T* o) {
    return PushObject(L, const_cast<engine::Object*>(static_cast<const engine::Object*>(o)));
}
template <class T>
int push(lua_State* L, const engine::Ref<T>& r) {
    return PushObject(L, r.object());
}
template <class T>
requires(!std::is_base_of_v<engine::Object, T>) int push(lua_State* L, const std::shared_ptr<T>& p) {
    return PushShared(L, std::const_pointer_cast<void>(std::static_pointer_cast<const void>(p)), typeid(T));
}
template <class T, class A>
int push(lua_State* L, const std::vector<T, A>& list) {
    lua_createtable(L, static_cast<int>(list.size()), 0);
    int i = 1;
    for (const auto& e : list) {
        if constexpr (std::is_same_v<T, bool>)
            push(L, static_cast<bool>(e));
        else
            push(L, e);
        lua_rawseti(L, -2, i++);
    }
    return 1;
}

// ------------------------------------------------------------------ check / opt

namespace detail {
template <class>
inline constexpr bool kUnsupported = false;
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsJson
    : std::bool_constant<std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>> {};

bool CheckBool(lua_State* L, int idx);
[[noreturn]] void RangeError(lua_State* L, int idx, const char* type);
std::string_view CheckString(lua_State* L, int idx);
void CheckJson(lua_State* L, int idx, nlohmann::ordered_json& out);
void CheckJson(lua_State* L, int idx, nlohmann::json& out);
engine::Vector2 CheckVector2(lua_State* L, int idx);
engine::Vector3 CheckVector3(lua_State* L, int idx);
engine::Color CheckColor(lua_State* L, int idx);
void CheckFunction(lua_State* L, int idx, LuaFunction& out);

// The object at `idx` as U*, or nullptr (dead, nil, not a handle, another type).
template <class U>
U* ToPointer(lua_State* L, int idx) {
    Handle* h = ToHandle(L, idx);
    if (!h) return nullptr;
    if constexpr (std::is_base_of_v<engine::Object, U>) {
        engine::Object* o = h->object();
        // The handle's class is the object's own (most derived registered) class: when it is U,
        // the object is a U and needs no run-time cast.
        if (o && h->cls && h->cls->type == typeid(U)) return static_cast<U*>(o);
        return dynamic_cast<U*>(o);
    } else
        return static_cast<U*>(CastPlain(*h, typeid(U)));
}
template <class U>
U* CheckPointer(lua_State* L, int idx) {
    U* p = ToPointer<U>(L, idx);
    if (!p) ObjectArgError(L, idx, typeid(U));
    return p;
}

template <class T>
T CheckIntegral(lua_State* L, int idx) {
    double d = luaL_checknumber(L, idx);
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (!(d > lo - 1.0 && d < hi)) RangeError(L, idx, std::is_signed_v<T> ? "integer" : "unsigned integer");
    return static_cast<T>(d);  // toward zero, like Lua's own integer conversion
}
}  // namespace detail

template <class T>
T check(lua_State* L, int idx) {
    if constexpr (std::is_same_v<T, bool>) {
        return detail::CheckBool(L, idx);
    } else if constexpr (std::is_integral_v<T>) {
        return detail::CheckIntegral<T>(L, idx);
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(detail::CheckIntegral<std::underlying_type_t<T>>(L, idx));
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(luaL_checknumber(L, idx));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return std::string(detail::CheckString(L, idx));
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        return detail::CheckString(L, idx);  // valid while the value stays on the stack
    } else if constexpr (detail::IsJson<T>::value) {
        T out;
        detail::CheckJson(L, idx, out);
        return out;
    } else if constexpr (std::is_same_v<T, engine::Vector2>) {
        return detail::CheckVector2(L, idx);
    } else if constexpr (std::is_same_v<T, engine::Vector3>) {
        return detail::CheckVector3(L, idx);
    } else if constexpr (std::is_same_v<T, engine::Color>) {
        return detail::CheckColor(L, idx);
    } else if constexpr (std::is_pointer_v<T>) {
        return detail::CheckPointer<std::remove_cv_t<std::remove_pointer_t<T>>>(L, idx);
    } else if constexpr (detail::IsSharedPtr<T>::value) {
        using U = std::remove_cv_t<typename T::element_type>;
        static_assert(!std::is_base_of_v<engine::Object, U>, "engine objects are passed as pointers");
        U* p = detail::CheckPointer<U>(L, idx);
        return T(ToHandle(L, idx)->owned, p);
    } else if constexpr (std::is_same_v<T, LuaFunction>) {
        T out;
        detail::CheckFunction(L, idx, out);
        return out;
    } else {
        static_assert(detail::kUnsupported<T>, "lua::check: unsupported type");
    }
}

// Like check, with `def` for a missing or nil argument. An object argument whose object has been
// destroyed reads as absent (nullptr) here.
template <class T>
T opt(lua_State* L, int idx, T def = T{}) {
    if (lua_isnoneornil(L, idx)) return def;
    if constexpr (std::is_pointer_v<T> || detail::IsSharedPtr<T>::value) {
        if (Handle* h = ToHandle(L, idx); h && !h->alive()) return T{};
    }
    return check<T>(L, idx);
}

// True when argument `idx` is a live object of type T (no error either way).
template <class T>
bool is(lua_State* L, int idx) {
    return detail::ToPointer<T>(L, idx) != nullptr;
}

// Pushes several values; returns how many.
template <class... Args>
int push_all(lua_State* L, Args&&... args) {
    (void)L;  // unused when there is nothing to push
    return (0 + ... + push(L, std::forward<Args>(args)));
}

}  // namespace sizzle::lua
