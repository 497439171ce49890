/*
 * Runs two separate sound players. The script one fetches clips through the resource manager,
 * caches them by path, and plays a looping track on one source and effects at the UI camera; the
 * scene one resolves clip names in the World's library and plays music on a source it adds itself.
 * Both follow GameData::Sound: effects are dropped while it is off, but music runs on muted. A
 * per-World slot holds the script manager and the vibration function.
 */
#include "scripting/sound_manager.h"

#include "engine/log.h"
#include "engine/world.h"
#include "scripting/resource_manager.h"
#include "storage/game_data.h"

namespace sizzle {

namespace {

struct SoundSlots {
    engine::Ref<SoundManager> instance;
    std::function<void(int64_t)> vibrator;
};

// Null when no World is current, so callers check before using it.
SoundSlots* Slots() {
    engine::World* w = engine::World::Current();
    return w ? &w->Slot<SoundSlots>() : nullptr;
}

std::shared_ptr<engine::AudioClip> FindClip(const std::string& name) {
    if (name.empty()) return nullptr;
    engine::World* w = engine::World::Current();
    auto* lib = w ? w->Find<engine::AudioClipLibrary>() : nullptr;
    return lib ? lib->Find(name) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- script sound manager

SoundManager* SoundManager::Instance() {
    auto* s = Slots();
    return s ? s->instance.get() : nullptr;
}

// The last manager to awake becomes the World's instance.
void SoundManager::Awake() {
    if (auto* s = Slots()) s->instance = this;
}

void SoundManager::Start() {
    Source();
}

void SoundManager::OnDestroy() {
    auto* s = Slots();
    // Clears the slot only if it still names this manager, so one that registered later stays
    // reachable.
    if (s && s->instance.get() == this) s->instance.reset();
}

engine::AudioSource* SoundManager::Source() {
    if (!audio) {
        audio = GetComponent<engine::AudioSource>();
        if (!audio) {
            auto* src = gameObject()->AddComponent<engine::AudioSource>();
            src->playOnAwake = false;
            audio = src;
        }
    }
    return audio.get();
}

// Looks the camera up again on each call until one is found, and uses the origin meanwhile.
engine::Vector3 SoundManager::UiCameraPosition() {
    if (!uiCamera) uiCamera = engine::GameObject::FindWithTag(kGuiCameraTag);
    return uiCamera ? uiCamera->transform()->position() : engine::Vector3{0, 0, 0};
}

bool SoundManager::CanPlayBackSound() const {
    return GameData::Sound();
}
bool SoundManager::CanPlaySoundEffect() const {
    return GameData::Sound();
}

void SoundManager::Add(const std::string& key, std::shared_ptr<engine::AudioClip> clip) {
    sounds.try_emplace(key, std::move(clip));  // the first clip stored under a key stays
}

std::shared_ptr<engine::AudioClip> SoundManager::Get(const std::string& key) const {
    auto it = sounds.find(key);
    return it == sounds.end() ? nullptr : it->second;
}

// A cached clip reaches the callback before this method returns; otherwise it arrives after the
// load. When the load yields no clip, the callback is not called.
void SoundManager::LoadAudioClip(const std::string& path, LoadedAudio callback) {
    if (auto clip = Get(path)) {
        if (callback) callback(clip);
        return;
    }
    auto* res = ResourceManager::Instance();
    if (!res) return;
    engine::Ref<SoundManager> self = this;
    res->LoadAudioClip(kAudioBundle, path,
                       [self, path, callback = std::move(callback)](const engine::AssetList& objs) {
                           if (!self || objs.empty() || !objs[0] || !objs[0]->clip) return;
                           self->Add(path, objs[0]->clip);
                           if (callback) callback(objs[0]->clip);
                       });
}

void SoundManager::PlayBacksound(const std::string& name, bool canPlay) {
    engine::AudioSource* src = Source();
    // Matches when the requested name contains the current clip's name: with clip "a001" set,
    // asking for "a001" again only updates mute and does not restart the track.
    if (src->clip() && name.find(src->clip()->name) != std::string::npos) {
        src->mute = !canPlay || !CanPlayBackSound();
        return;
    }
    engine::Ref<SoundManager> self = this;
    LoadAudioClip(name, [self, canPlay](std::shared_ptr<engine::AudioClip> clip) {
        if (!self) return;
        engine::AudioSource* s = self->Source();
        s->loop = true;
        s->clip(std::move(clip));
        // Muted before it starts, so the track plays silently while sound is off.
        s->mute = !canPlay || !self->CanPlayBackSound();
        s->Play();
    });
}

void SoundManager::PlaySfx(const std::string& name) {
    if (!CanPlaySoundEffect()) return;
    engine::LogInfo("播放音效:" + name);
    engine::Ref<SoundManager> self = this;
    LoadAudioClip(name, [self](std::shared_ptr<engine::AudioClip> clip) {
        // Sound may have been switched off while the clip was loading, so the setting is checked
        // again.
        if (self && self->CanPlaySoundEffect()) self->Play(std::move(clip), self->UiCameraPosition());
    });
}

void SoundManager::Play(std::shared_ptr<engine::AudioClip> clip, engine::Vector3 position) {
    if (!clip || !CanPlaySoundEffect()) return;
    engine::AudioSource::PlayClipAtPoint(std::move(clip), position);
}

void SoundManager::RefreshAudioPlay() {
    engine::AudioSource* src = Source();
    if (src->clip()) src->mute = !CanPlayBackSound();
}

// ---------------------------------------------------------------- scene sound player

namespace BaseModule {

void SoundManager::SetVibrator(std::function<void(int64_t)> fn) {
    if (auto* s = Slots()) s->vibrator = std::move(fn);
}

void SoundManager::Start() {
    Setup();
}

// ConfigMusic comes first because it stores the source the other two use. The track ends up
// started but muted, whatever the setting, until a later call unmutes it.
void SoundManager::Setup() {
    ConfigMusic();
    PlayMusic();
    MusicSwitch(false);
}

void SoundManager::ConfigMusic() {
    auto* src = gameObject()->AddComponent<engine::AudioSource>();
    src->playOnAwake = false;
    src->clip(FindClip(Music.audioInSlot));
    src->loop = Music.loop;
    src->pitch = Music.pitch;
    src->volume = Music.volume;
    src->mute = !GameData::Sound();
    Music.audioSource = src;
}

void SoundManager::PlayMusic() {
    if (Music.audioSource) Music.audioSource->Play();
}

void SoundManager::MusicSwitch(bool flag) {
    // Audible only when both the flag and the player's setting are on.
    if (Music.audioSource) Music.audioSource->mute = !(flag && GameData::Sound());
}

void SoundManager::CheckOutBgm(bool isHome) {
    if (!Music.audioSource) return;
    if (isHome) {
        Music.audioSource->clip(FindClip(Music.audioInSlot));
    } else {
        Music.audioSource->volume = 0.3f;
        Music.audioSource->clip(FindClip(Music.audioInLotto));
    }
    // Starts the newly set clip; mute is left as it was, so a muted source stays silent.
    Music.audioSource->Play();
}

engine::Vector3 SoundManager::MainCameraPosition() {
    if (!mainCamera) mainCamera = engine::GameObject::FindWithTag("MainCamera");
    return mainCamera ? mainCamera->transform()->position() : engine::Vector3{0, 0, 0};
}

// Plays once at the main camera; a name the library cannot resolve is skipped silently.
void SoundManager::PlaySingle(const std::string& clip, float vol) {
    if (!GameData::Sound()) return;
    auto c = FindClip(clip);
    if (!c) return;
    engine::AudioSource::PlayClipAtPoint(std::move(c), MainCameraPosition(), vol);
}

void SoundManager::PlaybtnSfx() {
    if (!sfx_clip.empty()) PlaySingle(sfx_clip[0], 1);
}

void SoundManager::PlaySfx(sfx_audio sfx) {
    const auto i = static_cast<size_t>(sfx);
    // The enum value is the list index, so slots_hit plays sfx_clip[1]; an effect beyond the end
    // of a shorter list is skipped.
    if (GameData::Sound() && i < sfx_clip.size()) PlaySingle(sfx_clip[i], 1);
}

void SoundManager::PlaySlotsSfx() {
    if (!GameData::Sound() || sfx_slots.empty()) return;
    // The index is a scene field and may not fit the list, so it is brought back to 0 before use.
    if (slots_index < 0 || static_cast<size_t>(slots_index) >= sfx_slots.size()) slots_index = 0;
    PlaySingle(sfx_slots[static_cast<size_t>(slots_index)], 1);
    // Wraps after the last entry: with three names the index goes 0, 1, 2, 0. It advances even if
    // the clip was not found.
    slots_index = static_cast<size_t>(slots_index) + 1 >= sfx_slots.size() ? 0 : slots_index + 1;
}

// Depends on the vibration setting alone, so it works with sound off.
void SoundManager::playVibrate(int64_t time) {
    if (!GameData::Vibration()) return;
    auto* s = Slots();
    if (s && s->vibrator) s->vibrator(time);
}

}  // namespace BaseModule

}  // namespace sizzle
