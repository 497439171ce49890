// AppConst: the framework's fixed values (read-only) and the changeable socket and user values.
#include "bindings/static_new.h"
#include "lua/binding.h"
#include "scripting/app_const.h"

namespace sizzle::bindings {
namespace {

// Publishes the framework's constants and a few changeable settings to Lua as static properties of
// one class table. A read runs a getter that pushes the native value at that moment, so nothing is
// cached on the script side. The socket address, socket port and user id also have setters, which
// write straight to AppConst, so scripts and native code share one value. New gives an object that
// forwards its reads and writes to the same class table.
int w_AppName(lua_State* L) {
    return lua::push(L, AppConst::AppName());
}
int w_AppPrefix(lua_State* L) {
    return lua::push(L, AppConst::AppPrefix());
}
int w_AssetDir(lua_State* L) {
    return lua::push(L, AppConst::AssetDir);
}
int w_ExtName(lua_State* L) {
    return lua::push(L, AppConst::ExtName);
}
int w_FrameworkRoot(lua_State* L) {
    return lua::push(L, AppConst::FrameworkRoot());
}
int w_LuaTempDir(lua_State* L) {
    return lua::push(L, AppConst::LuaTempDir);
}
int w_WebUrl(lua_State* L) {
    return lua::push(L, AppConst::WebUrl());
}
int w_DebugMode(lua_State* L) {
    return lua::push(L, AppConst::DebugMode);
}
int w_UpdateMode(lua_State* L) {
    return lua::push(L, AppConst::UpdateMode);
}
int w_LuaBundleMode(lua_State* L) {
    return lua::push(L, AppConst::LuaBundleMode);
}
int w_TimerInterval(lua_State* L) {
    return lua::push(L, AppConst::TimerInterval);
}
int w_GameFrameRate(lua_State* L) {
    return lua::push(L, AppConst::GameFrameRate);
}
int w_get_SocketAddress(lua_State* L) {
    return lua::push(L, AppConst::SocketAddress());
}
// A static setter has no object before its value, so the value is argument 1; setters of instance
// properties find theirs at 2.
int w_set_SocketAddress(lua_State* L) {
    AppConst::SocketAddress(lua::check<std::string>(L, 1));
    return 0;
}
int w_get_SocketPort(lua_State* L) {
    return lua::push(L, AppConst::SocketPort());
}
int w_set_SocketPort(lua_State* L) {
    AppConst::SocketPort(lua::check<int>(L, 1));
    return 0;
}
int w_get_UserId(lua_State* L) {
    return lua::push(L, AppConst::UserId());
}
int w_set_UserId(lua_State* L) {
    AppConst::UserId(lua::check<std::string>(L, 1));
    return 0;
}

// Must equal the name registered in wrap_AppConst, because NewOfStatic finds the class table by
// it. It is a named array because a string literal cannot be a template argument.
constexpr char kName[] = "Sizzlewick.AppConst";
const lua::Method kFunctions[] = {{"New", NewOfStatic<kName>}};
// A null third entry means the property has no setter.
const lua::Property kStatics[] = {
    {"AppName", w_AppName, nullptr},
    {"AppPrefix", w_AppPrefix, nullptr},
    {"AssetDir", w_AssetDir, nullptr},
    {"ExtName", w_ExtName, nullptr},
    {"FrameworkRoot", w_FrameworkRoot, nullptr},
    {"LuaTempDir", w_LuaTempDir, nullptr},
    {"WebUrl", w_WebUrl, nullptr},
    {"DebugMode", w_DebugMode, nullptr},
    {"UpdateMode", w_UpdateMode, nullptr},
    {"LuaBundleMode", w_LuaBundleMode, nullptr},
    {"TimerInterval", w_TimerInterval, nullptr},
    {"GameFrameRate", w_GameFrameRate, nullptr},
    {"SocketAddress", w_get_SocketAddress, w_set_SocketAddress},
    {"SocketPort", w_get_SocketPort, w_set_SocketPort},
    {"UserId", w_get_UserId, w_set_UserId},
};

}  // namespace

void wrap_AppConst(lua_State* L) {
    lua::ClassBuilder(L, "Sizzlewick.AppConst").Functions(kFunctions).StaticProperties(kStatics).Register();
}

}  // namespace sizzle::bindings
