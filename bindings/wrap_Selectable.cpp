// Selectable: the base of the clickable controls.
#include "bindings/fields.h"
#include "engine/ui.h"

namespace sizzle::bindings {
namespace {

using engine::Selectable;

int w_IsInteractable(lua_State* L) {
    return lua::push(L, lua::check<Selectable*>(L, 1)->IsInteractable());
}
int w_IsClickable(lua_State* L) {
    return lua::push(L, lua::check<Selectable*>(L, 1)->IsClickable());
}

const lua::Method kMethods[] = {{"IsInteractable", w_IsInteractable}, {"IsClickable", w_IsClickable}};
const lua::Property kProperties[] = {SIZZLE_FIELD(Selectable, interactable)};

}  // namespace

void wrap_Selectable(lua_State* L) {
    lua::Class<Selectable>(L, "Selectable")
        .Base("Component")
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
