#include "bindings/component_lookup.h"

namespace sizzle::bindings {

std::string CheckTypeName(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TSTRING) return lua::check<std::string>(L, idx);
    if (lua_istable(L, idx)) {
        lua_getfield(L, idx, "__name");
        if (lua_type(L, -1) == LUA_TSTRING) {
            std::string name = lua_tostring(L, -1);
            lua_pop(L, 1);
            return name;
        }
        lua_pop(L, 1);
    }
    luaL_typerror(L, idx, "type name or class");
    return {};
}

bool ComponentIs(lua_State* L, engine::Component* c, const std::string& name) {
    if (name == c->TypeName()) return true;
    lua::Runtime* rt = lua::GetRuntime(L);
    for (const lua::ClassInfo* k = rt ? rt->ClassOf(c) : nullptr; k; k = k->base)
        if (k->name == name || k->shortName == name) return true;
    return false;
}

namespace {
void Collect(lua_State* L, engine::Transform* t, const std::string& name, bool children, bool includeInactive,
             bool firstOnly, std::vector<engine::Component*>& out) {
    engine::GameObject* go = t->gameObject();
    if (children && !includeInactive && !go->activeInHierarchy()) return;
    for (auto& c : go->components()) {
        if (c->destroying() || !ComponentIs(L, c.get(), name)) continue;
        out.push_back(c.get());
        if (firstOnly) return;
    }
    if (!children) return;
    for (engine::Transform* ch : t->children()) {
        Collect(L, ch, name, children, includeInactive, firstOnly, out);
        if (firstOnly && !out.empty()) return;
    }
}
}  // namespace

engine::Component* FindComponent(lua_State* L, engine::GameObject* go, const std::string& name, bool children,
                                 bool includeInactive) {
    std::vector<engine::Component*> out;
    Collect(L, go->transform(), name, children, includeInactive, true, out);
    return out.empty() ? nullptr : out.front();
}

std::vector<engine::Component*> FindComponents(lua_State* L, engine::GameObject* go, const std::string& name,
                                               bool children, bool includeInactive) {
    std::vector<engine::Component*> out;
    Collect(L, go->transform(), name, children, includeInactive, false, out);
    return out;
}

}  // namespace sizzle::bindings
