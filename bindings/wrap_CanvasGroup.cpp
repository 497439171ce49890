// CanvasGroup: alpha and interaction switches of a UI subtree.
#include "bindings/fields.h"
#include "bindings/tween_bindings.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace sizzle::bindings {
namespace {

using engine::CanvasGroup;

// Exposes a canvas group's fields and its fade tween. TweenFade builds the tween natively and
// hands it to the shared PushTween, so the script receives it as a tween object.
int w_TweenFade(lua_State* L) {
    return PushTween(L, engine::Tweens::Fade(lua::check<CanvasGroup*>(L, 1), lua::check<float>(L, 2),
                                             lua::check<float>(L, 3)));
}

// KillTweens is the shared function, entered directly because it accepts any engine object as its
// target.
const lua::Method kMethods[] = {{"TweenFade", w_TweenFade}, {"KillTweens", KillTweens}};
const lua::Property kProperties[] = {
    SIZZLE_FIELD(CanvasGroup, alpha),
    SIZZLE_FIELD(CanvasGroup, interactable),
    SIZZLE_FIELD(CanvasGroup, blocksRaycasts),
    SIZZLE_FIELD(CanvasGroup, ignoreParentGroups),
};

}  // namespace

void wrap_CanvasGroup(lua_State* L) {
    lua::Class<CanvasGroup>(L, "CanvasGroup")
        .Base("Component")
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
