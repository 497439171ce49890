// Base, Manager and View: the framework's component bases (no operations of their own for
// scripts besides what Component has).
#include "scripting/framework_base.h"
#include "scripting/lua/binding.h"

namespace sizzle::bindings {

void wrap_Framework(lua_State* L) {
    lua::Class<Base>(L, "Sizzlewick.Base").Base("Component").Register();
    lua::Class<Manager>(L, "Sizzlewick.Manager").Base("Sizzlewick.Base").Register();
    lua::Class<View>(L, "Sizzlewick.View").Base("Sizzlewick.Base").Register();
}

}  // namespace sizzle::bindings
