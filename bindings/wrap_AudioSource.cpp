// AudioSource (after Component) and AudioListener: the engine's sound sources, which record what
// they play. clip takes an AudioClip or nil; isPlaying and time are read-only.
// AudioSource.PlayClipAtPoint(clip, position [, volume]) plays a clip once without a source;
// AudioListener.volume and AudioListener.pause are the World's master volume and pause.
#include "bindings/fields.h"
#include "engine/audio.h"

namespace sizzle::bindings {
namespace {

using engine::AudioClip;
using engine::AudioSource;

// Lets scripts drive a sound source: the clip and settings are properties, and playback is
// controlled by methods that fetch the source from argument 1 and forward to it. PlayClipAtPoint
// needs no source, so it sits among the class functions with its arguments starting at 1. The
// listener's volume and pause are static properties of a second class, registered by the same
// call.
AudioSource* Self(lua_State* L) {
    return lua::check<AudioSource*>(L, 1);
}
int w_get_clip(lua_State* L) {
    return lua::push(L, Self(L)->clipPtr());
}
// A missing or nil value becomes a null clip, which is how a script clears the source. The source
// itself is fetched first, so a wrong object is found before the clip is looked at.
int w_set_clip(lua_State* L) {
    AudioSource* self = Self(L);
    self->clip(lua::opt<std::shared_ptr<AudioClip>>(L, 2, nullptr));
    return 0;
}
int w_isPlaying(lua_State* L) {
    return lua::push(L, Self(L)->isPlaying());
}
int w_time(lua_State* L) {
    return lua::push(L, Self(L)->time());
}
int w_Play(lua_State* L) {
    Self(L)->Play();
    return 0;
}
// The clip is required here, unlike in the clip setter. The volume is 1 when left out:
// PlayOneShot(clip) acts as PlayOneShot(clip, 1).
int w_PlayOneShot(lua_State* L) {
    AudioSource* self = Self(L);
    self->PlayOneShot(lua::check<std::shared_ptr<AudioClip>>(L, 2), lua::opt<float>(L, 3, 1.0f));
    return 0;
}
int w_Stop(lua_State* L) {
    Self(L)->Stop();
    return 0;
}
int w_Pause(lua_State* L) {
    Self(L)->Pause();
    return 0;
}
int w_UnPause(lua_State* L) {
    Self(L)->UnPause();
    return 0;
}
// Called with a dot, so the clip is argument 1, the position 2 and the volume 3, which again
// defaults to 1.
int w_PlayClipAtPoint(lua_State* L) {
    AudioSource::PlayClipAtPoint(lua::check<std::shared_ptr<AudioClip>>(L, 1),
                                 lua::check<engine::Vector3>(L, 2), lua::opt<float>(L, 3, 1.0f));
    return 0;
}

const lua::Method kMethods[] = {
    {"Play", w_Play},   {"PlayOneShot", w_PlayOneShot}, {"Stop", w_Stop},
    {"Pause", w_Pause}, {"UnPause", w_UnPause},
};
const lua::Property kProperties[] = {
    SIZZLE_FIELD(AudioSource, loop),
    SIZZLE_FIELD(AudioSource, volume),
    SIZZLE_FIELD(AudioSource, pitch),
    SIZZLE_FIELD(AudioSource, mute),
    SIZZLE_FIELD(AudioSource, playOnAwake),
    SIZZLE_FIELD(AudioSource, spatialBlend),
    {"clip", w_get_clip, w_set_clip},
    {"isPlaying", w_isPlaying, nullptr},
    {"time", w_time, nullptr},
};
const lua::Method kFunctions[] = {{"PlayClipAtPoint", w_PlayClipAtPoint}};

int l_get_volume(lua_State* L) {
    return lua::push(L, engine::AudioListener::volume());
}
// Static like the other listener accessors: the new value is argument 1 and applies to the
// listener as a whole, not to one source.
int l_set_volume(lua_State* L) {
    engine::AudioListener::volume(lua::check<float>(L, 1));
    return 0;
}
int l_get_pause(lua_State* L) {
    return lua::push(L, engine::AudioListener::pause());
}
int l_set_pause(lua_State* L) {
    engine::AudioListener::pause(lua::check<bool>(L, 1));
    return 0;
}
const lua::Property kListenerStatics[] = {{"volume", l_get_volume, l_set_volume},
                                          {"pause", l_get_pause, l_set_pause}};

}  // namespace

// AudioListener gets no methods or instance properties. Both classes name Component as their base.
void wrap_AudioSource(lua_State* L) {
    lua::Class<AudioSource>(L, "AudioSource")
        .Base("Component")
        .Methods(kMethods)
        .Properties(kProperties)
        .Functions(kFunctions)
        .Register();
    lua::Class<engine::AudioListener>(L, "AudioListener")
        .Base("Component")
        .StaticProperties(kListenerStatics)
        .Register();
}

}  // namespace sizzle::bindings
