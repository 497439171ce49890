// Animation (after Component): the older clip component. Play() plays the default clip and
// Play(name) a clip of its list (each true when it plays); Stop; IsPlaying(name); isPlaying and
// the default clip's name (clip) are read-only, playAutomatically read-write.
#include "bindings/fields.h"
#include "engine/animation.h"

namespace sizzle::bindings {
namespace {

using engine::Animation;

Animation* Self(lua_State* L) {
    return lua::check<Animation*>(L, 1);
}
int w_Play(lua_State* L) {
    Animation* self = Self(L);
    return lua::push(L,
                     lua_isnoneornil(L, 2) ? self->Play() : self->Play(lua::check<std::string_view>(L, 2)));
}
int w_Stop(lua_State* L) {
    Self(L)->Stop();
    return 0;
}
int w_IsPlaying(lua_State* L) {
    return lua::push(L, Self(L)->IsPlaying(lua::check<std::string_view>(L, 2)));
}
int w_isPlaying(lua_State* L) {
    return lua::push(L, Self(L)->isPlaying());
}
int w_clip(lua_State* L) {
    return lua::push(L, Self(L)->clip.name);
}
const lua::Method kMethods[] = {{"Play", w_Play}, {"Stop", w_Stop}, {"IsPlaying", w_IsPlaying}};
const lua::Property kProperties[] = {
    SIZZLE_FIELD(Animation, playAutomatically),
    {"isPlaying", w_isPlaying, nullptr},
    {"clip", w_clip, nullptr},
};

}  // namespace

void wrap_Animation(lua_State* L) {
    lua::Class<Animation>(L, "Animation")
        .Base("Component")
        .Methods(kMethods)
        .Properties(kProperties)
        .Register();
}

}  // namespace sizzle::bindings
