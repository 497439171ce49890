// GameObject: scene objects (create: GameObject.New(name)).
#include "bindings/component_lookup.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

using engine::GameObject;

// The receiver is argument 1, so scripts call the methods with a colon and the first real argument
// sits at index 2. The class functions New and the Find family have no receiver and count from 1.
GameObject* Self(lua_State* L) {
    return lua::check<GameObject*>(L, 1);
}

int w_New(lua_State* L) {
    // GameObject.New(name [, parent transform [, with a RectTransform]])
    std::string name = lua::opt<std::string>(L, 1, "New Game Object");
    // Nil is accepted for the parent, which lets a script reach the third argument without one:
    // GameObject.New("Panel", nil, true) creates an object with no parent and with the flag set.
    // GameObject.New() alone gives the default name, no parent and false.
    auto* parent = lua::opt<engine::Transform*>(L, 2, nullptr);
    return lua::push(L, GameObject::Create(std::move(name), parent, lua::opt<bool>(L, 3, false)));
}
int w_Find(lua_State* L) {
    return lua::push(L, GameObject::Find(lua::check<std::string_view>(L, 1)));
}
int w_FindWithTag(lua_State* L) {
    return lua::push(L, GameObject::FindWithTag(lua::check<std::string_view>(L, 1)));
}
int w_FindGameObjectsWithTag(lua_State* L) {
    return lua::push(L, GameObject::FindGameObjectsWithTag(lua::check<std::string_view>(L, 1)));
}

int w_get_name(lua_State* L) {
    return lua::push(L, Self(L)->name());
}
// Property setters get the object at index 1 and the assigned value at index 2, the same layout as
// a method call with one argument.
int w_set_name(lua_State* L) {
    Self(L)->name(lua::check<std::string>(L, 2));
    return 0;
}
int w_get_tag(lua_State* L) {
    return lua::push(L, Self(L)->tag());
}
int w_set_tag(lua_State* L) {
    Self(L)->tag(lua::check<std::string>(L, 2));
    return 0;
}
int w_get_layer(lua_State* L) {
    return lua::push(L, Self(L)->layer());
}
int w_set_layer(lua_State* L) {
    Self(L)->layer(lua::check<int>(L, 2));
    return 0;
}
int w_get_activeSelf(lua_State* L) {
    return lua::push(L, Self(L)->activeSelf());
}
int w_get_activeInHierarchy(lua_State* L) {
    return lua::push(L, Self(L)->activeInHierarchy());
}
int w_get_transform(lua_State* L) {
    return lua::push(L, Self(L)->transform());
}
// Hands back the object it was asked on, so script code that follows .gameObject also works when
// it already holds the object itself.
int w_get_gameObject(lua_State* L) {
    return lua::push(L, Self(L));
}

int w_SetActive(lua_State* L) {
    Self(L)->SetActive(lua::check<bool>(L, 2));
    return 0;
}
int w_CompareTag(lua_State* L) {
    return lua::push(L, Self(L)->CompareTag(lua::check<std::string_view>(L, 2)));
}
// The type is given by name and resolved by the shared component lookup, which also receives the
// Lua state. GetComponents takes the same arguments but goes through FindComponents.
int w_GetComponent(lua_State* L) {
    return lua::push(L, FindComponent(L, Self(L), CheckTypeName(L, 2)));
}
int w_GetComponents(lua_State* L) {
    return lua::push(L, FindComponents(L, Self(L), CheckTypeName(L, 2)));
}
// The fixed true is what separates this from GetComponent. The script's optional boolean follows
// it as the last flag and counts as false when left out.
int w_GetComponentInChildren(lua_State* L) {
    return lua::push(L, FindComponent(L, Self(L), CheckTypeName(L, 2), true, lua::opt<bool>(L, 3, false)));
}
int w_GetComponentsInChildren(lua_State* L) {
    return lua::push(L, FindComponents(L, Self(L), CheckTypeName(L, 2), true, lua::opt<bool>(L, 3, false)));
}
int w_AddComponent(lua_State* L) {
    GameObject* go = Self(L);
    return lua::push(L, go->AddComponent(CheckTypeName(L, 2)));  // nil for an unknown type
}

// Called on the class with a dot, unlike the entries of kMethods, which need an object in front.
const lua::Method kFunctions[] = {
    {"New", w_New},
    {"Find", w_Find},
    {"FindWithTag", w_FindWithTag},
    {"FindGameObjectsWithTag", w_FindGameObjectsWithTag},
};
const lua::Method kMethods[] = {
    {"SetActive", w_SetActive},
    {"CompareTag", w_CompareTag},
    {"GetComponent", w_GetComponent},
    {"GetComponents", w_GetComponents},
    {"GetComponentInChildren", w_GetComponentInChildren},
    {"GetComponentsInChildren", w_GetComponentsInChildren},
    {"AddComponent", w_AddComponent},
};
// A null setter makes the property read-only. The active state is one of these: scripts change it
// through SetActive, not by assignment.
const lua::Property kProperties[] = {
    {"name", w_get_name, w_set_name},
    {"tag", w_get_tag, w_set_tag},
    {"layer", w_get_layer, w_set_layer},
    {"activeSelf", w_get_activeSelf, nullptr},
    {"activeInHierarchy", w_get_activeInHierarchy, nullptr},
    {"transform", w_get_transform, nullptr},
    {"gameObject", w_get_gameObject, nullptr},
};

}  // namespace

// Component types are registered before the class itself, so they are already known by name when a
// script makes its first AddComponent call.
void wrap_GameObject(lua_State* L) {
    engine::RegisterEngineComponents();  // AddComponent("Button") and friends
    lua::Class<GameObject>(L, "GameObject")
        .Base("Object")
        .Functions(kFunctions)
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
