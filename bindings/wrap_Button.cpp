// Button: onClick (a ButtonClickedEvent) and Click(), what a pointer click does.
#include "bindings/ui_events.h"
#include "engine/ui.h"

namespace sizzle::bindings {
namespace {

using engine::Button;

int w_get_onClick(lua_State* L) {
    return PushEvent(L, lua::check<Button*>(L, 1), &Button::onClick);
}
int w_Click(lua_State* L) {
    return lua::push(L, lua::check<Button*>(L, 1)->Click());
}

const lua::Method kMethods[] = {{"Click", w_Click}};
const lua::Property kProperties[] = {{"onClick", w_get_onClick, nullptr}};

}  // namespace

void wrap_Button(lua_State* L) {
    lua::Class<Button>(L, "Button").Base("Selectable").Methods(kMethods).Properties(kProperties).Register();
}

}  // namespace sizzle::bindings
