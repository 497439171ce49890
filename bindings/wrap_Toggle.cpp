// Toggle: isOn (writing it notifies the listeners when the value changes) and onValueChanged.
#include "bindings/ui_events.h"
#include "engine/ui.h"

namespace sizzle::bindings {
namespace {

using engine::Toggle;

Toggle* Self(lua_State* L) {
    return lua::check<Toggle*>(L, 1);
}

int w_get_isOn(lua_State* L) {
    return lua::push(L, Self(L)->isOn);
}
int w_set_isOn(lua_State* L) {
    Self(L)->SetIsOn(lua::check<bool>(L, 2));
    return 0;
}
int w_get_onValueChanged(lua_State* L) {
    return PushEvent(L, Self(L), &Toggle::onValueChanged);
}
int w_SetIsOnWithoutNotify(lua_State* L) {
    Self(L)->SetIsOnWithoutNotify(lua::check<bool>(L, 2));
    return 0;
}
int w_Click(lua_State* L) {
    return lua::push(L, Self(L)->Click());
}

const lua::Method kMethods[] = {{"SetIsOnWithoutNotify", w_SetIsOnWithoutNotify}, {"Click", w_Click}};
const lua::Property kProperties[] = {
    {"isOn", w_get_isOn, w_set_isOn},
    {"onValueChanged", w_get_onValueChanged, nullptr},
};

}  // namespace

void wrap_Toggle(lua_State* L) {
    lua::Class<Toggle>(L, "Toggle").Base("Selectable").Methods(kMethods).Properties(kProperties).Register();
}

}  // namespace sizzle::bindings
