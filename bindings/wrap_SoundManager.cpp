// Sizzlewick.SoundManager (after Sizzlewick.Manager): the script sound manager (read-only Instance) and
// the clips it hands out
// (`AudioClip`: name, length, frequency, channels, samples; read-only). A script function given to
// LoadAudioClip is called with the clip once it is loaded.
#include "bindings/fields.h"
#include "engine/audio.h"
#include "scripting/sound_manager.h"

namespace sizzle::bindings {
namespace {

using engine::AudioClip;

SoundManager* Self(lua_State* L) {
    return lua::check<SoundManager*>(L, 1);
}

int w_get_Instance(lua_State* L) {
    return lua::push(L, SoundManager::Instance());
}

int w_LoadAudioClip(lua_State* L) {
    SoundManager* s = Self(L);
    const std::string path = lua::check<std::string>(L, 2);
    auto fn = lua::opt<lua::LuaFunction>(L, 3);
    s->LoadAudioClip(path, fn ? SoundManager::LoadedAudio([fn](std::shared_ptr<AudioClip> c) { fn.Call(c); })
                              : SoundManager::LoadedAudio());
    return 0;
}
int w_CanPlayBackSound(lua_State* L) {
    return lua::push(L, Self(L)->CanPlayBackSound());
}
int w_CanPlaySoundEffect(lua_State* L) {
    return lua::push(L, Self(L)->CanPlaySoundEffect());
}
int w_PlayBacksound(lua_State* L) {
    SoundManager* s = Self(L);
    s->PlayBacksound(lua::check<std::string>(L, 2), lua::check<bool>(L, 3));
    return 0;
}
int w_PlaySfx(lua_State* L) {
    SoundManager* s = Self(L);
    s->PlaySfx(lua::check<std::string>(L, 2));
    return 0;
}
int w_Play(lua_State* L) {
    SoundManager* s = Self(L);
    s->Play(lua::opt<std::shared_ptr<AudioClip>>(L, 2), lua::check<engine::Vector3>(L, 3));
    return 0;
}
int w_RefreshAudioPlay(lua_State* L) {
    Self(L)->RefreshAudioPlay();
    return 0;
}

const lua::Method kMethods[] = {
    {"LoadAudioClip", w_LoadAudioClip},
    {"CanPlayBackSound", w_CanPlayBackSound},
    {"PlayBacksound", w_PlayBacksound},
    {"CanPlaySoundEffect", w_CanPlaySoundEffect},
    {"Play", w_Play},
    {"PlaySfx", w_PlaySfx},
    {"RefreshAudioPlay", w_RefreshAudioPlay},
};
const lua::Property kStatics[] = {{"Instance", w_get_Instance, nullptr}};

int w_samples(lua_State* L) {
    return lua::push(L, lua::check<std::shared_ptr<AudioClip>>(L, 1)->samples());
}
// AudioClip.New(name, seconds): a silent clip of that length (sources record what they play).
int w_NewClip(lua_State* L) {
    const std::string name = lua::check<std::string>(L, 1);
    const float seconds = lua::check<float>(L, 2);
    if (!(seconds >= 0)) return luaL_argerror(L, 2, "a clip's length is not negative");
    return lua::push(L, AudioClip::Create(name, seconds));
}
const lua::Method kClipFunctions[] = {{"New", w_NewClip}};
const lua::Property kClipProperties[] = {
    SIZZLE_FIELD_RO(AudioClip, name),      SIZZLE_FIELD_RO(AudioClip, length),
    SIZZLE_FIELD_RO(AudioClip, frequency), SIZZLE_FIELD_RO(AudioClip, channels),
    {"samples", w_samples, nullptr},
};

}  // namespace

void wrap_SoundManager(lua_State* L) {
    lua::Class<AudioClip>(L, "AudioClip").Properties(kClipProperties).Functions(kClipFunctions).Register();
    lua::Class<SoundManager>(L, "Sizzlewick.SoundManager")
        .Base("Sizzlewick.Manager")
        .Methods(kMethods)
        .StaticProperties(kStatics)
        .Register();
}

}  // namespace sizzle::bindings
