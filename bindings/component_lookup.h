// Finding components by the type scripts name: a class name string ("RectTransform") or a class
// table (GetComponent(typeof(X)) style: anything carrying a `__name` field).
#pragma once
#include <string>
#include <vector>

#include "lua/binding.h"

namespace sizzle::bindings {

// The type name of argument `idx`, or a Lua argument error.
std::string CheckTypeName(lua_State* L, int idx);
// True when component `c` is of the script class `name` or a class derived from it.
bool ComponentIs(lua_State* L, engine::Component* c, const std::string& name);
// The first / every live component of `go` (and, with `children`, its subtree) of type `name`.
engine::Component* FindComponent(lua_State* L, engine::GameObject* go, const std::string& name,
                                 bool children = false, bool includeInactive = false);
std::vector<engine::Component*> FindComponents(lua_State* L, engine::GameObject* go, const std::string& name,
                                               bool children = false, bool includeInactive = false);

}  // namespace sizzle::bindings
