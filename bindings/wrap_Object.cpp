// Object: the base of everything a script holds a handle to (GameObject and components).
#include "engine/object.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

using engine::Object;

int w_Destroy(lua_State* L) {
    Object* o = lua::opt<Object*>(L, 1, nullptr);  // destroying a destroyed object does nothing
    if (o) engine::Destroy(o, lua::opt<float>(L, 2, 0.f));
    return 0;
}

int w_DontDestroyOnLoad(lua_State* L) {
    engine::DontDestroyOnLoad(lua::check<engine::GameObject*>(L, 1));
    return 0;
}

// True for nil and for a handle whose object is gone.
int w_IsNull(lua_State* L) {
    if (lua_isnoneornil(L, 1)) return lua::push(L, true);
    lua::Handle* h = lua::ToHandle(L, 1);
    return lua::push(L, h != nullptr && !h->alive());
}

const lua::Method kFunctions[] = {
    {"Destroy", w_Destroy},
    {"DontDestroyOnLoad", w_DontDestroyOnLoad},
    {"IsNull", w_IsNull},
};

}  // namespace

void wrap_Object(lua_State* L) {
    lua::Class<Object>(L, "Object").Functions(kFunctions).Register();
    lua_pushcfunction(L, w_IsNull);
    lua_setglobal(L, "IsNull");
}

}  // namespace sizzle::bindings
