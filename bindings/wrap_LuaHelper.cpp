// LuaHelper: the managers by kind for scripts (GetNetManager gives nil: no socket network
// manager is ever added) and the framework's two data callbacks.
#include "lua/binding.h"
#include "scripting/app_const.h"
#include "scripting/app_facade.h"

namespace sizzle::bindings {
namespace {

int Manager(lua_State* L, const char* name) {
    AppFacade* f = AppFacade::Instance();
    return lua::push(L, f ? f->GetManager(name) : nullptr);
}

int w_GetType(lua_State* L) {
    lua::PushClassTable(L, lua::check<std::string_view>(L, 1));
    return 1;
}
int w_GetPanelManager(lua_State* L) {
    return Manager(L, ManagerName::Panel);
}
int w_GetResManager(lua_State* L) {
    return Manager(L, ManagerName::Resource);
}
int w_GetNetManager(lua_State* L) {
    return Manager(L, ManagerName::Network);
}
int w_GetSoundManager(lua_State* L) {
    return Manager(L, ManagerName::Sound);
}
int w_GetHttpApiManager(lua_State* L) {
    return Manager(L, ManagerName::HttpApi);
}
// OnCallLuaFunc(data, func) / OnJsonCallFunc(data, func): call func with the data.
int w_OnCallFunc(lua_State* L) {
    std::string data = lua::check<std::string>(L, 1);
    if (!lua_isnoneornil(L, 2)) lua::check<lua::LuaFunction>(L, 2).Call(data);
    return 0;
}

const lua::Method kFunctions[] = {
    {"GetType", w_GetType},
    {"GetPanelManager", w_GetPanelManager},
    {"GetResManager", w_GetResManager},
    {"GetNetManager", w_GetNetManager},
    {"GetSoundManager", w_GetSoundManager},
    {"GetHttpApiManager", w_GetHttpApiManager},
    {"OnCallLuaFunc", w_OnCallFunc},
    {"OnJsonCallFunc", w_OnCallFunc},
};

}  // namespace

void wrap_LuaHelper(lua_State* L) {
    lua::ClassBuilder(L, "Sizzlewick.LuaHelper").Functions(kFunctions).Register();
}

}  // namespace sizzle::bindings
