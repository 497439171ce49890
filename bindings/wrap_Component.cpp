// Component: the base of every component class scripts see.
#include "bindings/component_lookup.h"
#include "engine/object.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

using engine::Component;

Component* Self(lua_State* L) {
    return lua::check<Component*>(L, 1);
}

int w_get_gameObject(lua_State* L) {
    return lua::push(L, Self(L)->gameObject());
}
int w_get_transform(lua_State* L) {
    return lua::push(L, Self(L)->transform());
}
int w_get_name(lua_State* L) {
    auto* go = Self(L)->gameObject();
    return lua::push(L, go ? go->name() : std::string());
}
int w_set_name(lua_State* L) {
    if (auto* go = Self(L)->gameObject()) go->name(lua::check<std::string>(L, 2));
    return 0;
}
int w_get_tag(lua_State* L) {
    auto* go = Self(L)->gameObject();
    return lua::push(L, go ? go->tag() : std::string());
}
int w_get_enabled(lua_State* L) {
    return lua::push(L, Self(L)->enabled());
}
int w_set_enabled(lua_State* L) {
    Self(L)->set_enabled(lua::check<bool>(L, 2));
    return 0;
}
int w_get_isActiveAndEnabled(lua_State* L) {
    return lua::push(L, Self(L)->isActiveAndEnabled());
}

int w_CompareTag(lua_State* L) {
    auto* go = Self(L)->gameObject();
    return lua::push(L, go && go->CompareTag(lua::check<std::string_view>(L, 2)));
}
int w_GetComponent(lua_State* L) {
    auto* go = Self(L)->gameObject();
    return lua::push(L, go ? FindComponent(L, go, CheckTypeName(L, 2)) : nullptr);
}
int w_GetComponents(lua_State* L) {
    auto* go = Self(L)->gameObject();
    std::vector<Component*> all;
    if (go) all = FindComponents(L, go, CheckTypeName(L, 2));
    return lua::push(L, all);
}

const lua::Method kMethods[] = {
    {"CompareTag", w_CompareTag},
    {"GetComponent", w_GetComponent},
    {"GetComponents", w_GetComponents},
};
const lua::Property kProperties[] = {
    {"gameObject", w_get_gameObject, nullptr}, {"transform", w_get_transform, nullptr},
    {"name", w_get_name, w_set_name},          {"tag", w_get_tag, nullptr},
    {"enabled", w_get_enabled, w_set_enabled}, {"isActiveAndEnabled", w_get_isActiveAndEnabled, nullptr},
};

}  // namespace

void wrap_Component(lua_State* L) {
    lua::Class<Component>(L, "Component").Base("Object").Methods(kMethods).Properties(kProperties).Register();
}

}  // namespace sizzle::bindings
