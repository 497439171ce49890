// NativeTool: the device queries scripts may call (static functions).
#include "bindings/static_new.h"
#include "lua/binding.h"
#include "sdk/native_tool.h"

namespace sizzle::bindings {
namespace {

// Offers device queries to scripts as functions of one table, with no object involved, so
// arguments start at stack index 1. The getters push the result of a static C++ call directly;
// nothing is cached here, so each script call asks NativeTool again.
int w_GetTimeZone(lua_State* L) {
    return lua::push(L, NativeTool::GetTimeZone());
}
int w_GetLanguage(lua_State* L) {
    return lua::push(L, NativeTool::GetLanguage());
}
int w_GetUDID(lua_State* L) {
    return lua::push(L, NativeTool::GetUDID());
}
int w_GetIDFA(lua_State* L) {
    return lua::push(L, NativeTool::GetIDFA());
}
int w_GetPackageName(lua_State* L) {
    return lua::push(L, NativeTool::GetPackageName());
}
int w_SetMopubAdsUnitId(lua_State* L) {
    // Both strings may be left out; a missing one is passed as an empty string, so a call with one
    // argument still sets both.
    NativeTool::SetMopubAdsUnitId(lua::opt<std::string>(L, 1, ""), lua::opt<std::string>(L, 2, ""));
    return 0;
}
int w_IsNetworkAvailable(lua_State* L) {
    return lua::push(L, NativeTool::IsNetworkAvailable());
}
int w_HasNotchInScreen(lua_State* L) {
    return lua::push(L, NativeTool::HasNotchInScreen());
}
int w_GetDeviceInfo(lua_State* L) {
    return lua::push(L, NativeTool::GetDeviceInfo());
}
int w_Vibrate(lua_State* L) {
    // Unlike the strings above, this argument is required; it is read as a 64-bit integer.
    NativeTool::Vibrate(lua::check<int64_t>(L, 1));
    return 0;
}

// A named array is needed because a string literal cannot be a template argument.
constexpr char kName[] = "NativeTool";
const lua::Method kFunctions[] = {
    {"New", NewOfStatic<kName>},
    {"GetTimeZone", w_GetTimeZone},
    {"GetLanguage", w_GetLanguage},
    {"GetUDID", w_GetUDID},
    {"GetIDFA", w_GetIDFA},
    {"GetPackageName", w_GetPackageName},
    {"SetMopubAdsUnitId", w_SetMopubAdsUnitId},
    {"IsNetworkAvailable", w_IsNetworkAvailable},
    {"HasNotchInScreen", w_HasNotchInScreen},
    {"GetDeviceInfo", w_GetDeviceInfo},
    {"Vibrate", w_Vibrate},
};

}  // namespace

void wrap_NativeTool(lua_State* L) {
    lua::ClassBuilder(L, "NativeTool").Functions(kFunctions).Register();
}

}  // namespace sizzle::bindings
