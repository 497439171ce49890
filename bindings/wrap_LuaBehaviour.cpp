// LuaBehaviour and BasePanel: button handlers of a script panel and the show / hide moves.
#include "lua/binding.h"
#include "scripting/lua_behaviour.h"

namespace sizzle::bindings {
namespace {

// Lets scripts drive two C++ panel types, one with click handlers per game object and one that
// only opens and closes. Each binding checks the object at stack index 1, forwards to it and
// returns the number of Lua results. IsOpen is a plain field on both types, so setting it from a
// script runs neither OpenUI nor CloseUI.
LuaBehaviour* Self(lua_State* L) {
    return lua::check<LuaBehaviour*>(L, 1);
}

int w_AddClick(lua_State* L) {
    LuaBehaviour* b = Self(L);
    auto* go = lua::opt<engine::GameObject*>(L, 2, nullptr);
    // A missing object or handler makes the call do nothing. This test comes before the function
    // check, so a nil handler never gets that far.
    if (!go || lua_isnoneornil(L, 3)) return 0;
    auto fn = lua::check<lua::LuaFunction>(L, 3);
    // The Lua function is wrapped as a C++ callback that takes a GameObject. Two results become
    // Lua errors naming the object; the others return nothing.
    switch (b->AddClick(go, fn.Action<engine::GameObject*>())) {
        case LuaBehaviour::ClickResult::Duplicate:
            return luaL_error(L, "AddClick: a handler for \"%s\" is already registered", go->name().c_str());
        case LuaBehaviour::ClickResult::NoButton:
            return luaL_error(L, "AddClick: \"%s\" has no Button", go->name().c_str());
        default:
            return 0;
    }
}
int w_RemoveClick(lua_State* L) {
    // A missing or nil argument is passed on as a null pointer.
    Self(L)->RemoveClick(lua::opt<engine::GameObject*>(L, 2, nullptr));
    return 0;
}
int w_ClearClick(lua_State* L) {
    Self(L)->ClearClick();
    return 0;
}
int w_OpenUI(lua_State* L) {
    Self(L)->OpenUI();
    return 0;
}
int w_CloseUI(lua_State* L) {
    Self(L)->CloseUI();
    return 0;
}
int w_OnClick(lua_State* L) {
    Self(L)->OnClick();
    return 0;
}
int w_OnClickEvent(lua_State* L) {
    Self(L)->OnClickEvent(lua::opt<engine::GameObject*>(L, 2, nullptr));
    return 0;
}
int w_get_IsOpen(lua_State* L) {
    return lua::push(L, Self(L)->IsOpen);
}
int w_set_IsOpen(lua_State* L) {
    Self(L)->IsOpen = lua::check<bool>(L, 2);
    return 0;
}

const lua::Method kMethods[] = {
    {"AddClick", w_AddClick},         {"RemoveClick", w_RemoveClick},
    {"ClearClick", w_ClearClick},     {"OpenUI", w_OpenUI},
    {"CloseUI", w_CloseUI},           {"OnClick", w_OnClick},
    {"OnClickEvent", w_OnClickEvent},
};
const lua::Property kProperties[] = {{"IsOpen", w_get_IsOpen, w_set_IsOpen}};

// BasePanel has its own accessor and p_ functions because Self checks for a LuaBehaviour.
BasePanel* Panel(lua_State* L) {
    return lua::check<BasePanel*>(L, 1);
}
int p_OpenUI(lua_State* L) {
    Panel(L)->OpenUI();
    return 0;
}
int p_CloseUI(lua_State* L) {
    Panel(L)->CloseUI();
    return 0;
}
int p_get_IsOpen(lua_State* L) {
    return lua::push(L, Panel(L)->IsOpen);
}
int p_set_IsOpen(lua_State* L) {
    Panel(L)->IsOpen = lua::check<bool>(L, 2);
    return 0;
}
const lua::Method kPanelMethods[] = {{"OpenUI", p_OpenUI}, {"CloseUI", p_CloseUI}};
const lua::Property kPanelProperties[] = {{"IsOpen", p_get_IsOpen, p_set_IsOpen}};

}  // namespace

void wrap_LuaBehaviour(lua_State* L) {
    // The base is given by script name only, without a C++ type, so the string has to match the
    // name the base is registered under.
    lua::Class<LuaBehaviour>(L, "Sizzlewick.LuaBehaviour")
        .Base("Sizzlewick.View")
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

void wrap_BasePanel(lua_State* L) {
    lua::Class<BasePanel>(L, "BasePanel")
        .Base("Component")
        .Methods(kPanelMethods)
        .Properties(kPanelProperties)
        .Register();
}

}  // namespace sizzle::bindings
