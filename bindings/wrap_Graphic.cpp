// Graphic: the base of everything visible in the UI (Image, Text).
#include "bindings/fields.h"
#include "bindings/tween_bindings.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace sizzle::bindings {
namespace {

using engine::Graphic;

// Image is registered with Graphic as its base, so the object at index 1 may also be an Image.
Graphic* Self(lua_State* L) {
    return lua::check<Graphic*>(L, 1);
}

int w_get_rectTransform(lua_State* L) {
    return lua::push(L, Self(L)->rectTransform());
}
int w_VisibleAlpha(lua_State* L) {
    return lua::push(L, Self(L)->VisibleAlpha());
}
// The object comes first, then two mandatory numbers passed on in script order. The new tween is
// returned through PushTween, so the script can hold on to it.
int w_TweenFade(lua_State* L) {
    return PushTween(L, engine::Tweens::Fade(Self(L), lua::check<float>(L, 2), lua::check<float>(L, 3)));
}
int w_TweenColor(lua_State* L) {
    return PushTween(
        L, engine::Tweens::Color(Self(L), lua::check<engine::Color>(L, 2), lua::check<float>(L, 3)));
}

// KillTweens is listed directly, without a local wrapper, next to the methods that start tweens.
const lua::Method kMethods[] = {
    {"VisibleAlpha", w_VisibleAlpha},
    {"TweenFade", w_TweenFade},
    {"TweenColor", w_TweenColor},
    {"KillTweens", KillTweens},
};
const lua::Property kProperties[] = {
    SIZZLE_FIELD(Graphic, color),
    SIZZLE_FIELD(Graphic, raycastTarget),
    {"rectTransform", w_get_rectTransform, nullptr},
};

}  // namespace

void wrap_Graphic(lua_State* L) {
    lua::Class<Graphic>(L, "Graphic").Base("Component").Methods(kMethods).Properties(kProperties).Register();
}

}  // namespace sizzle::bindings
