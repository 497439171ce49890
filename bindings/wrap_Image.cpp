// Image: a sprite in the UI (sprite, fill, type).
#include "bindings/fields.h"
#include "bindings/tween_bindings.h"
#include "engine/sprite.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace sizzle::bindings {
namespace {

using engine::Image;

Image* Self(lua_State* L) {
    return lua::check<Image*>(L, 1);
}

int w_get_sprite(lua_State* L) {
    return lua::push(L, Self(L)->spritePtr());
}
// The sprite is taken as a shared_ptr, so the image can share ownership of it. Assigning nil
// arrives as an empty pointer, which stands for no sprite.
int w_set_sprite(lua_State* L) {
    Image* img = Self(L);
    img->sprite(lua::opt<std::shared_ptr<engine::Sprite>>(L, 2));
    return 0;
}
int w_SetNativeSize(lua_State* L) {
    Self(L)->SetNativeSize();
    return 0;
}
// Like the tweens of Graphic, this takes two mandatory numbers after the object and returns the
// tween to the script.
int w_TweenFillAmount(lua_State* L) {
    return PushTween(L,
                     engine::Tweens::FillAmount(Self(L), lua::check<float>(L, 2), lua::check<float>(L, 3)));
}

const lua::Method kMethods[] = {{"SetNativeSize", w_SetNativeSize}, {"TweenFillAmount", w_TweenFillAmount}};
// Only sprite needs handwritten accessors, because of its shared pointer; the other fields are
// bound directly by SIZZLE_FIELD.
const lua::Property kProperties[] = {
    {"sprite", w_get_sprite, w_set_sprite},
    SIZZLE_FIELD(Image, spriteName),
    SIZZLE_FIELD(Image, type),
    SIZZLE_FIELD(Image, fillMethod),
    SIZZLE_FIELD(Image, fillOrigin),
    SIZZLE_FIELD(Image, fillClockwise),
    SIZZLE_FIELD(Image, fillAmount),
    SIZZLE_FIELD(Image, preserveAspect),
};

}  // namespace

// With Graphic as its base, Image lists only what it adds.
void wrap_Image(lua_State* L) {
    lua::Class<Image>(L, "Image").Base("Graphic").Methods(kMethods).Properties(kProperties).Register();
}

}  // namespace sizzle::bindings
