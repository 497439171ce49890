// PanelManager: CreatePanel(name [, func]) and ClosePanel(name) on the manager a script gets
// from LuaHelper.GetPanelManager(). `func` is called once with the new panel object.
#include "lua/binding.h"
#include "scripting/panel_manager.h"

namespace sizzle::bindings {
namespace {

PanelManager* Self(lua_State* L) {
    return lua::check<PanelManager*>(L, 1);
}

int w_CreatePanel(lua_State* L) {
    PanelManager* pm = Self(L);
    std::string name = lua::check<std::string>(L, 2);
    PanelManager::PanelCallback func;
    if (!lua_isnoneornil(L, 3)) func = lua::check<lua::LuaFunction>(L, 3).Action<engine::GameObject*>();
    std::string error;
    if (!pm->CreatePanel(name, std::move(func), &error)) return luaL_error(L, "%s", error.c_str());
    return 0;
}
int w_ClosePanel(lua_State* L) {
    Self(L)->ClosePanel(lua::check<std::string>(L, 2));
    return 0;
}
int w_get_Parent(lua_State* L) {
    return lua::push(L, Self(L)->Parent());
}

const lua::Method kMethods[] = {{"CreatePanel", w_CreatePanel}, {"ClosePanel", w_ClosePanel}};
const lua::Property kProperties[] = {{"Parent", w_get_Parent, nullptr}};

}  // namespace

void wrap_PanelManager(lua_State* L) {
    lua::Class<PanelManager>(L, "Sizzlewick.PanelManager")
        .Base("Sizzlewick.Manager")
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
