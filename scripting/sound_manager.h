// Sound: the script sound manager ("SoundManager") and the scene sound player
// (BaseModule::SoundManager).
//
// The script sound manager loads clips by name from the audio bundle "tikoaudio" through the
// resource manager, caches them for the run, plays one looping background track on its host's
// audio source and one-shot effects at the UI camera, and follows the player's sound switch
// (GameData::Sound): with sound off effects are skipped and the background track keeps playing
// muted, so switching sound on makes it audible at once. Writing GameData::Sound re-applies the
// switch (RefreshAudioPlay).
//
// The scene sound player is a scene singleton with clips set in the scene (by clip name, resolved
// through the World's AudioClipLibrary) for menu music, effects and vibration.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/singleton.h"
#include "scripting/framework_base.h"

namespace sizzle {

// Clip names of the audio bundle.
struct SoundResName {
    static constexpr const char* Bgm = "a001";
    static constexpr const char* BtnClick = "a002";
    static constexpr const char* CookComplete = "a003";
    static constexpr const char* PickUpMoney = "a004";
    static constexpr const char* ShopLevelup = "a005";
};

class SoundManager : public Manager {
public:
    static constexpr const char* kAudioBundle = "tikoaudio";
    static constexpr const char* kGuiCameraTag = "GuiCamera";
    // The loaded-audio callback.
    using LoadedAudio = std::function<void(std::shared_ptr<engine::AudioClip>)>;

    const char* TypeName() const override { return "SoundManager"; }
    // The World's manager, or nullptr (callers then skip their sound).
    static SoundManager* Instance();

    void LoadAudioClip(const std::string& path, LoadedAudio callback);
    void PlayBacksound(const std::string& name, bool canPlay);
    void PlaySfx(const std::string& name);
    void Play(std::shared_ptr<engine::AudioClip> clip, engine::Vector3 position);
    void RefreshAudioPlay();
    bool CanPlayBackSound() const;
    bool CanPlaySoundEffect() const;

    void Add(const std::string& key, std::shared_ptr<engine::AudioClip> clip);
    std::shared_ptr<engine::AudioClip> Get(const std::string& key) const;

    engine::Ref<engine::AudioSource> audio;
    std::map<std::string, std::shared_ptr<engine::AudioClip>> sounds;
    // The engine has no camera component: the UI camera is the object tagged "GuiCamera".
    engine::Ref<engine::GameObject> uiCamera;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::AudioSource* Source();
    engine::Vector3 UiCameraPosition();
};

namespace BaseModule {

enum class sfx_audio {
    btn_click = 0,
    slots_hit,
    slots_reward_chips,
    slots_reward_bigwin,
    slots_reward_epicwin,
    skeleton_start,
    skeleton_reward,
    dice_get_key,
    dice_move,
    dice_anim,
    dice_openbox,
    blitz_upgrade,
    blitz_reel_end,
    blitz_reset_remain,
    blitz_icon_anim,
    blitz_icon_anim_final,
    blitz_settlment,
    dice_mapBox,
    dice_boxReward,
    dice_cardReward,
    multi_slots,
    add_slots_fly_anim,
    slots_last_reel
};

// The music record of the scene player; clips by name.
struct _sounds {
    std::string audioName;
    std::string audioInSlot;   // home screen
    std::string audioInLotto;  // the other screen
    bool loop = true;
    float volume = 1;
    float pitch = 1;
    engine::Ref<engine::AudioSource> audioSource;  // made at start
    SIZZLE_RECORD(_sounds, audioName, audioInSlot, audioInLotto, loop, volume, pitch)
};

class SoundManager : public engine::Singleton<SoundManager> {
public:
    _sounds Music;
    engine::Ref<engine::AudioSource> efxSource;
    std::vector<std::string> sfx_clip;   // indexed by sfx_audio
    std::vector<std::string> sfx_slots;  // played in turn
    engine::Ref<engine::GameObject> mainCamera;
    int slots_index = 0;

    void Setup();
    void ConfigMusic();
    void PlayMusic();
    void MusicSwitch(bool flag);
    void CheckOutBgm(bool isHome);
    void PlaySingle(const std::string& clip, float vol);
    void PlaybtnSfx();
    void PlaySfx(sfx_audio sfx);
    void PlaySlotsSfx();
    void playVibrate(int64_t time);

    // Where the vibration goes (the device queries set it); nothing vibrates without one.
    static void SetVibrator(std::function<void(int64_t)> fn);

    SIZZLE_FIELDS(BaseModule.SoundManager, Music, efxSource, sfx_clip, sfx_slots, mainCamera, slots_index)

protected:
    void Start() override;

private:
    engine::Vector3 MainCameraPosition();
};

}  // namespace BaseModule

}  // namespace sizzle
