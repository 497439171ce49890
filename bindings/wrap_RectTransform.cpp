// RectTransform: UI placement (anchors, pivot, size, offsets).
#include "bindings/tween_bindings.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

using engine::RectTransform;
using engine::Vector2;

// Gives scripts the layout values of a UI rectangle and tweens that move its anchored position.
// The Vector2 properties are read and written by function pairs generated from one macro, all
// going through Self for the type check. The tween functions start an engine tween and hand it to
// PushTween, whose result they return.
RectTransform* Self(lua_State* L) {
    return lua::check<RectTransform*>(L, 1);
}

// Writes a getter and a setter for one property. It relies on the C++ class having two overloads
// under the same name: one without arguments that reads, and one that takes a Vector2.
#define SIZZLE_VALUE_PROPERTY(name)               \
    int w_get_##name(lua_State* L) {              \
        return lua::push(L, Self(L)->name());     \
    }                                             \
    int w_set_##name(lua_State* L) {              \
        Self(L)->name(lua::check<Vector2>(L, 2)); \
        return 0;                                 \
    }
// Expands to w_get_anchoredPosition and w_set_anchoredPosition. A new property needs a line here
// and an entry in kProperties.
SIZZLE_VALUE_PROPERTY(anchoredPosition)
SIZZLE_VALUE_PROPERTY(sizeDelta)
SIZZLE_VALUE_PROPERTY(pivot)
SIZZLE_VALUE_PROPERTY(anchorMin)
SIZZLE_VALUE_PROPERTY(anchorMax)
SIZZLE_VALUE_PROPERTY(offsetMin)
SIZZLE_VALUE_PROPERTY(offsetMax)
#undef SIZZLE_VALUE_PROPERTY

int w_get_rect(lua_State* L) {
    return lua::push(L, Self(L)->rect());
}

int w_TweenAnchorPos(lua_State* L) {
    // The target is at index 2 and a float at index 3.
    return PushTween(L,
                     engine::Tweens::AnchorPos(Self(L), lua::check<Vector2>(L, 2), lua::check<float>(L, 3)));
}
int w_TweenAnchorPosX(lua_State* L) {
    // The single-axis forms take a plain number as target, not a Vector2.
    return PushTween(L,
                     engine::Tweens::AnchorPosX(Self(L), lua::check<float>(L, 2), lua::check<float>(L, 3)));
}
int w_TweenAnchorPosY(lua_State* L) {
    return PushTween(L,
                     engine::Tweens::AnchorPosY(Self(L), lua::check<float>(L, 2), lua::check<float>(L, 3)));
}

const lua::Method kMethods[] = {
    {"TweenAnchorPos", w_TweenAnchorPos},
    {"TweenAnchorPosX", w_TweenAnchorPosX},
    {"TweenAnchorPosY", w_TweenAnchorPosY},
};

// rect is the only entry without a setter.
const lua::Property kProperties[] = {
    {"anchoredPosition", w_get_anchoredPosition, w_set_anchoredPosition},
    {"sizeDelta", w_get_sizeDelta, w_set_sizeDelta},
    {"pivot", w_get_pivot, w_set_pivot},
    {"anchorMin", w_get_anchorMin, w_set_anchorMin},
    {"anchorMax", w_get_anchorMax, w_set_anchorMax},
    {"offsetMin", w_get_offsetMin, w_set_offsetMin},
    {"offsetMax", w_get_offsetMax, w_set_offsetMax},
    {"rect", w_get_rect, nullptr},
};

}  // namespace

void wrap_RectTransform(lua_State* L) {
    lua::Class<RectTransform>(L, "RectTransform")
        .Base("Transform")
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
