// Base, Manager and View: the framework's component bases. A view takes messages:
// view:OnMessage(name [, body]) or view:OnMessage({Name = name, Body = body}).
#include "lua/binding.h"
#include "scripting/framework_base.h"

namespace sizzle::bindings {
namespace {

int v_OnMessage(lua_State* L) {
    View* self = lua::check<View*>(L, 1);
    IMessage message;
    if (lua_istable(L, 2)) {
        lua_getfield(L, 2, "Name");
        message.Name = lua::check<std::string>(L, -1);
        lua_getfield(L, 2, "Body");
        message.Body = lua::opt<std::string>(L, -1, "");
        lua_pop(L, 2);
    } else {
        message.Name = lua::check<std::string>(L, 2);
        message.Body = lua::opt<std::string>(L, 3, "");
    }
    self->OnMessage(message);
    return 0;
}

const lua::Method kViewMethods[] = {{"OnMessage", v_OnMessage}};

}  // namespace

void wrap_Framework(lua_State* L) {
    lua::Class<Base>(L, "Sizzlewick.Base").Base("Component").Register();
    lua::Class<Manager>(L, "Sizzlewick.Manager").Base("Sizzlewick.Base").Register();
    lua::Class<View>(L, "Sizzlewick.View").Base("Sizzlewick.Base").Methods(kViewMethods).Register();
}

}  // namespace sizzle::bindings
