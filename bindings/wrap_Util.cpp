// Util: the framework's small helpers for scripts. File reads (md5file, GetFileText) are kept
// inside the data folder: a path is taken relative to it (or as an absolute path below it).
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "bindings/script_paths.h"
#include "bindings/static_new.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/log.h"
#include "engine/world.h"
#include "lua/binding.h"
#include "scripting/app_const.h"
#include "scripting/lua_state.h"

namespace sizzle::bindings {
namespace {

// Lenient where Lua is strict: strtod reads the leading number of a string, so "12abc" gives 12
// and "abc" gives 0, while lua_isnumber would refuse both. Other values that are not numbers, such
// as nil or a boolean, give 0 instead of an error.
double ToNumber(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TSTRING) return std::strtod(lua_tostring(L, idx), nullptr);
    return lua_isnumber(L, idx) ? lua_tonumber(L, idx) : 0;
}

// The cast cuts toward zero and does not round: "3.9" gives 3 and -2.7 gives -2.
int w_Int(lua_State* L) {
    return lua::push(L, static_cast<int>(ToNumber(L, 1)));
}
int w_Float(lua_State* L) {
    return lua::push(L, static_cast<float>(ToNumber(L, 1)));
}
int w_Long(lua_State* L) {
    return lua::push(L, static_cast<int64_t>(ToNumber(L, 1)));
}
int w_Random(lua_State* L) {
    engine::Random& r = engine::World::Current()->random();
    double a = luaL_checknumber(L, 1), b = luaL_checknumber(L, 2);
    // The values decide the kind of range, not how the script wrote them: Random(0, 1) has two
    // whole bounds and takes the integer Range, Random(0, 0.5) takes the float one. One fractional
    // bound is enough for float.
    if (a == std::floor(a) && b == std::floor(b))
        return lua::push(L, r.Range(static_cast<int>(a), static_cast<int>(b)));
    return lua::push(L, r.Range(static_cast<float>(a), static_cast<float>(b)));
}
int w_Uid(lua_State* L) {
    std::string uid = lua::check<std::string>(L, 1);
    // The number after the last underscore counts: "hero_3_42" gives 42. Without an underscore the
    // whole string is read, so "17" gives 17, and text that does not start with a number gives 0
    // through atoi.
    size_t at = uid.find_last_of('_');
    return lua::push(L, std::atoi(uid.c_str() + (at == std::string::npos ? 0 : at + 1)));
}
int w_GetTime(lua_State* L) {
    // Seconds become whole milliseconds, with the rest cut off: 12.3456 gives 12345. The 64-bit
    // type leaves room for large clock values.
    return lua::push(L, static_cast<int64_t>(engine::World::Current()->WallClock() * 1000.0));
}
int w_Child(lua_State* L) {
    auto* go = lua::check<engine::GameObject*>(L, 1);
    engine::Transform* t = go->transform()->Find(lua::check<std::string_view>(L, 2));
    return lua::push(L, t ? t->gameObject() : nullptr);
}
int w_Peer(lua_State* L) {
    auto* go = lua::check<engine::GameObject*>(L, 1);
    engine::Transform* parent = go->transform()->parent();
    // Looks among the parent's descendants by the given name or path; an object without a parent
    // has no peers, so null is pushed.
    engine::Transform* t = parent ? parent->Find(lua::check<std::string_view>(L, 2)) : nullptr;
    return lua::push(L, t ? t->gameObject() : nullptr);
}
int w_md5(lua_State* L) {
    return lua::push(L, engine::Md5Hex(lua::check<std::string_view>(L, 1)));
}
int w_md5file(lua_State* L) {
    // InsideData gives no path when it refuses the argument, and then nothing is read. A refused
    // path and a failed read both end in the same null result, so a script cannot tell them apart;
    // w_GetFileText works the same way.
    auto path = InsideData(lua::check<std::string>(L, 1));
    auto bytes = path ? engine::ReadFile(*path) : std::nullopt;
    return bytes ? lua::push(L, engine::Md5Hex(*bytes)) : lua::push(L, nullptr);
}
int w_GetFileText(lua_State* L) {
    auto path = InsideData(lua::check<std::string>(L, 1));
    auto bytes = path ? engine::ReadFile(*path) : std::nullopt;
    return bytes ? lua::push(L, *bytes) : lua::push(L, nullptr);
}
int w_ClearChild(lua_State* L) {
    auto* go = lua::check<engine::GameObject*>(L, 1);
    for (engine::Transform* child : go->transform()->children()) engine::Destroy(child->gameObject());
    return 0;
}
int w_ClearMemory(lua_State*) {
    // Find may give no Lua state, in which case there is nothing to collect.
    if (LuaState* s = engine::World::Current()->Find<LuaState>()) s->GC();
    return 0;
}
int w_GetRelativePath(lua_State* L) {
    auto data = AppPaths::DataPath();
    return lua::push(L, data ? "file:///" + *data : std::string());
}
int w_AppContentPath(lua_State* L) {
    return lua::push(L, AppPaths::AppContentPath());
}
int w_Log(lua_State* L) {
    engine::LogInfo(lua::check<std::string_view>(L, 1));
    return 0;
}
int w_LogWarning(lua_State* L) {
    engine::LogWarning(lua::check<std::string_view>(L, 1));
    return 0;
}
int w_LogError(lua_State* L) {
    engine::LogError(lua::check<std::string_view>(L, 1));
    return 0;
}
// A fixed answer shared by two functions (CheckRuntimeFile, CheckEnvironment) and two properties
// (IsWifi, NetAvailable): none of them tests anything, and their arguments are ignored.
int w_True(lua_State* L) {
    return lua::push(L, true);
}
// Util.CallMethod(module, func, ...): the named call, as the system makes it.
int w_CallMethod(lua_State* L) {
    const std::string module = lua::check<std::string>(L, 1);
    const std::string function = lua::check<std::string>(L, 2);
    // Everything from index 3 on is gathered for the call. Without a script host the call is
    // dropped silently, and in either case the script gets no result back.
    std::vector<ScriptArg> args = lua::ScriptArgs(L, 3);
    if (ScriptHost* host = CurrentScriptHost()) host->Call(module, function, args);
    return 0;
}
int w_DataPath(lua_State* L) {
    auto data = AppPaths::DataPath();
    return lua::push(L, data ? *data : std::string());
}

// A named array with static storage, because a string literal cannot be a template argument and
// NewOfStatic takes the name as one. It holds the same text as the class name in wrap_Util.
constexpr char kName[] = "Sizzlewick.Util";
const lua::Method kFunctions[] = {
    {"New", NewOfStatic<kName>},
    {"Int", w_Int},
    {"Float", w_Float},
    {"Long", w_Long},
    {"Random", w_Random},
    {"Uid", w_Uid},
    {"GetTime", w_GetTime},
    {"Child", w_Child},
    {"Peer", w_Peer},
    {"md5", w_md5},
    {"md5file", w_md5file},
    {"ClearChild", w_ClearChild},
    {"ClearMemory", w_ClearMemory},
    {"GetRelativePath", w_GetRelativePath},
    {"GetFileText", w_GetFileText},
    {"AppContentPath", w_AppContentPath},
    {"Log", w_Log},
    {"LogWarning", w_LogWarning},
    {"LogError", w_LogError},
    {"CheckRuntimeFile", w_True},
    {"CallMethod", w_CallMethod},
    {"CheckEnvironment", w_True},
};
const lua::Property kStatics[] = {
    {"DataPath", w_DataPath, nullptr},
    {"IsWifi", w_True, nullptr},
    {"NetAvailable", w_True, nullptr},
};

}  // namespace

void wrap_Util(lua_State* L) {
    lua::ClassBuilder(L, "Sizzlewick.Util").Functions(kFunctions).StaticProperties(kStatics).Register();
}

}  // namespace sizzle::bindings
