// ScrollRect: a scrolling view (content, viewport, axes, normalized positions, onValueChanged).
#include "bindings/fields.h"
#include "bindings/ui_events.h"
#include "engine/ui.h"

namespace sizzle::bindings {
namespace {

using engine::RectTransform;
using engine::ScrollRect;

ScrollRect* Self(lua_State* L) {
    return lua::check<ScrollRect*>(L, 1);
}

int w_get_content(lua_State* L) {
    return lua::push(L, Self(L)->content);
}
int w_set_content(lua_State* L) {
    Self(L)->content = lua::opt<RectTransform*>(L, 2, nullptr);
    return 0;
}
int w_get_viewport(lua_State* L) {
    return lua::push(L, Self(L)->viewport);
}
int w_set_viewport(lua_State* L) {
    Self(L)->viewport = lua::opt<RectTransform*>(L, 2, nullptr);
    return 0;
}
int w_get_normalizedPosition(lua_State* L) {
    return lua::push(L, Self(L)->normalizedPosition());
}
int w_set_normalizedPosition(lua_State* L) {
    Self(L)->normalizedPosition(lua::check<engine::Vector2>(L, 2));
    return 0;
}
int w_get_horizontal(lua_State* L) {
    return lua::push(L, Self(L)->horizontalNormalizedPosition());
}
int w_set_horizontal(lua_State* L) {
    Self(L)->horizontalNormalizedPosition(lua::check<float>(L, 2));
    return 0;
}
int w_get_vertical(lua_State* L) {
    return lua::push(L, Self(L)->verticalNormalizedPosition());
}
int w_set_vertical(lua_State* L) {
    Self(L)->verticalNormalizedPosition(lua::check<float>(L, 2));
    return 0;
}
int w_get_onValueChanged(lua_State* L) {
    return PushEvent(L, Self(L), &ScrollRect::onValueChanged);
}
int w_StopMovement(lua_State* L) {
    Self(L)->StopMovement();
    return 0;
}

const lua::Method kMethods[] = {{"StopMovement", w_StopMovement}};
const lua::Property kProperties[] = {
    {"content", w_get_content, w_set_content},
    {"viewport", w_get_viewport, w_set_viewport},
    SIZZLE_FIELD(ScrollRect, horizontal),
    SIZZLE_FIELD(ScrollRect, vertical),
    SIZZLE_FIELD(ScrollRect, movementType),
    SIZZLE_FIELD(ScrollRect, scrollSensitivity),
    {"normalizedPosition", w_get_normalizedPosition, w_set_normalizedPosition},
    {"horizontalNormalizedPosition", w_get_horizontal, w_set_horizontal},
    {"verticalNormalizedPosition", w_get_vertical, w_set_vertical},
    {"onValueChanged", w_get_onValueChanged, nullptr},
};

}  // namespace

void wrap_ScrollRect(lua_State* L) {
    lua::Class<ScrollRect>(L, "ScrollRect")
        .Base("Component")
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
