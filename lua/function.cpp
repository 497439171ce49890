/*
 * Holds script functions through registry references and pushes them back for calls. Copies share
 * one slot, and the last to go releases the reference. The slot only watches the state through a
 * weak pointer, so each access to the registry first locks it to learn whether the state is still
 * open.
 */
#include "lua/function.h"

namespace sizzle::lua {

LuaFunction::LuaFunction(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TFUNCTION) return;
    Runtime* rt = GetRuntime(L);
    if (!rt) return;
    auto slot = std::make_shared<Slot>();
    slot->life = rt->life();
    // luaL_ref pops what it stores, so a copy is pushed and the caller's stack stays unchanged.
    lua_pushvalue(L, idx);
    slot->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    ref_ = std::move(slot);
}

LuaFunction::Slot::~Slot() {
    // Once the state is gone, so is its registry, and nothing is left to release.
    if (auto life = this->life.lock()) luaL_unref(life->L, LUA_REGISTRYINDEX, ref);
}

bool LuaFunction::Valid() const {
    return ref_ && !ref_->life.expired();
}

lua_State* LuaFunction::PushFunction() const {
    if (!ref_) return nullptr;
    auto life = ref_->life.lock();
    if (!life) return nullptr;
    lua_rawgeti(life->L, LUA_REGISTRYINDEX, ref_->ref);
    return life->L;
}

bool LuaFunction::SameAs(const LuaFunction& other) const {
    if (!ref_ || !other.ref_) return false;
    if (ref_ == other.ref_) return Valid();
    auto a = ref_->life.lock();
    auto b = other.ref_->life.lock();
    if (!a || a != b) return false;
    // Handles made separately have different refs even for one function, so the functions
    // themselves are compared.
    lua_rawgeti(a->L, LUA_REGISTRYINDEX, ref_->ref);
    lua_rawgeti(a->L, LUA_REGISTRYINDEX, other.ref_->ref);
    bool same = lua_rawequal(a->L, -1, -2) != 0;
    lua_pop(a->L, 2);
    return same;
}

int push(lua_State* L, const LuaFunction& f) {
    // A function of another state cannot cross over: it reads as nil there.
    lua_State* home = f.PushFunction();
    if (!home) {
        lua_pushnil(L);
        return 1;
    }
    if (home != L) {
        if (GetRuntime(home) != GetRuntime(L)) {
            // PushFunction already pushed onto the home stack, so that value must be removed
            // again.
            lua_pop(home, 1);
            lua_pushnil(L);
            return 1;
        }
        lua_xmove(home, L, 1);  // from the main thread to a coroutine of the same state
    }
    return 1;
}

namespace detail {
void CheckFunction(lua_State* L, int idx, LuaFunction& out) {
    luaL_checktype(L, idx, LUA_TFUNCTION);
    out = LuaFunction(L, idx);
}
}  // namespace detail

}  // namespace sizzle::lua
