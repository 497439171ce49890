// Sound: clip loading through the audio bundle, the sound switch, the background track and the
// scene sound player.
#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/world.h"
#include "scripting/lua_manager.h"
#include "scripting/lua_state.h"
#include "scripting/resource_manager.h"
#include "scripting/scripting_hooks.h"
#include "scripting/sound_manager.h"
#include "storage/game_data.h"
#include "tests/lua/lua_test_support.h"
#include "tests/scripting/test_bundles_support.h"

namespace sizzle::bindings {
// Called by hand in ScriptsPlayThroughTheBinding when the framework registration has left no class
// table for the sound manager.
void wrap_SoundManager(lua_State* L);
}

using namespace engine;
using bundletest::Clip;
using sizzle::GameData;
using sizzle::ResourceManager;
using sizzle::SoundManager;
using sizzle::testing::TestWorld;

namespace {

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        shelf.Put("tikoaudio.vexa3d", {Clip("a001", 30), Clip("a002", 0.2), Clip("a004", 0.4)});
        shelf.WriteManifest();
        sizzle::InstallScriptingHooks(w.world());  // the store's sound switch reaches the manager
        auto* host = GameObject::Create("GameManager");
        rm = host->AddComponent<ResourceManager>();
        sound = host->AddComponent<SoundManager>();
        ResourceManager::SetBundleBaseURL(shelf.base());
        bool done = false;
        rm->Initialize("StreamingAssets", [&] { done = true; });
        ASSERT_TRUE(w->RunUntil([&] { return done; }, 5));
        camera = GameObject::Create("UICamera");
        camera->tag("GuiCamera");
        camera->transform()->position({3, 4, -10});
        w->log().ClearCaptured();
    }
    void Settle() {
        ASSERT_TRUE(w->RunUntil([&] { return rm->m_LoadRequests.empty(); }, 5));
    }
    AudioLog& Heard() { return w->Get<AudioLog>(); }
    int Downloads() { return w->Get<BundleCache>().downloads; }

    TestWorld w;
    bundletest::BundleShelf shelf;
    ResourceManager* rm = nullptr;
    SoundManager* sound = nullptr;
    GameObject* camera = nullptr;
};

}  // namespace

TEST_F(SoundTest, EffectsFollowTheSoundSwitch) {
    GameData::Sound(false);
    const int before = Downloads();
    sound->PlaySfx("a002");
    Settle();
    EXPECT_EQ(Heard().Count("a002"), 0u);
    EXPECT_EQ(Downloads(), before) << "nothing is loaded with sound off";
    EXPECT_FALSE(w.LogHas("播放音效")) << "nor logged";

    GameData::Sound(true);
    sound->PlaySfx("a002");
    Settle();
    EXPECT_TRUE(w.LogHas("播放音效:a002"));
    // Stops the test when nothing was played, because the next lines dereference the last entry.
    ASSERT_EQ(Heard().Count("a002"), 1u);
    EXPECT_EQ(Heard().Last("a002")->kind, AudioPlayKind::AtPoint);
    EXPECT_EQ(Heard().Last("a002")->position, (Vector3{3, 4, -10})) << "played at the UI camera";
}

TEST_F(SoundTest, TwoEffectsBeforeTheLoadAnswersShareOneBundleLoad) {
    const int before = Downloads();
    sound->PlaySfx("a004");
    sound->PlaySfx("a004");
    // Checked before Settle, which returns only once the request table is empty.
    EXPECT_EQ(rm->m_LoadRequests["tikoaudio.vexa3d"].size(), 2u) << "merged into one bundle load";
    Settle();
    // Two requests end in one download, two plays and one cached clip.
    EXPECT_EQ(Downloads() - before, 1);
    EXPECT_EQ(Heard().Count("a004"), 2u);
    EXPECT_EQ(sound->sounds.size(), 1u);

    // No Settle follows: the count must go from 2 to 3 inside the call itself.
    sound->PlaySfx("a004");
    EXPECT_EQ(Heard().Count("a004"), 3u) << "a cached clip plays at once";
}

TEST_F(SoundTest, EffectSwitchedOffWhileLoadingIsNotPlayed) {
    // The order matters: the request is made while sound is on and the switch goes off before the
    // clip arrives, so checking the switch only at the call would not be enough.
    sound->PlaySfx("a002");
    GameData::Sound(false);
    Settle();
    EXPECT_EQ(Heard().Count("a002"), 0u);
    EXPECT_TRUE(sound->Get("a002")) << "the clip is still cached";
}

TEST_F(SoundTest, BackgroundTrackPlaysMutedAndFollowsTheSwitch) {
    GameData::Sound(false);
    // The enum value resolves to the clip a001, the name the log is asked for below.
    sound->PlayBacksound(sizzle::SoundResName::Bgm, true);
    Settle();
    ASSERT_TRUE(sound->audio);
    EXPECT_TRUE(sound->audio->isPlaying()) << "the track starts even with sound off";
    EXPECT_TRUE(sound->audio->loop);
    EXPECT_TRUE(sound->audio->mute);
    ASSERT_EQ(Heard().Count("a001"), 1u);
    EXPECT_FALSE(Heard().Last("a001")->audible);

    GameData::Sound(true);
    EXPECT_FALSE(sound->audio->mute) << "writing the switch unmutes it at once";

    // The second argument acts as the track's own switch: with sound still on, false mutes it and
    // true brings it back, while the play count stays at 1.
    sound->PlayBacksound("a001", false);
    EXPECT_TRUE(sound->audio->mute);
    EXPECT_TRUE(sound->audio->isPlaying());
    EXPECT_EQ(Heard().Count("a001"), 1u) << "the same track is muted, not restarted";
    sound->PlayBacksound("a001", true);
    EXPECT_FALSE(sound->audio->mute);

    GameData::Sound(false);
    EXPECT_TRUE(sound->audio->mute);
}

TEST_F(SoundTest, MissingClipIsSilentlyNotPlayed) {
    bool called = false;
    // Neither the callback nor the effect gets an empty clip when loading fails, and the requests
    // still drain, or Settle would time out.
    sound->LoadAudioClip("a999", [&](std::shared_ptr<AudioClip>) { called = true; });
    sound->PlaySfx("a999");
    Settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(Heard().plays().empty());
    EXPECT_TRUE(sound->sounds.empty());
}

TEST_F(SoundTest, ScriptsPlayThroughTheBinding) {
    auto& state = w->Get<sizzle::LuaState>();
    lua_State* L = state.L();
    sizzle::RegisterFrameworkBindings(L);
    // Leaves one value on the stack, nil or the table, and the pop below removes it in both cases.
    sizzle::lua::PushClassTable(L, "Sizzlewick.SoundManager");
    const bool bound = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!bound) sizzle::bindings::wrap_SoundManager(L);
    // The callback stores the clip in a global, because a local of this chunk would be out of
    // reach for the second chunk that runs after Settle.
    ASSERT_EQ(sizzle::testing::RunLua(state, R"lua(
        local s = Sizzlewick.SoundManager.Instance
        assert(s:CanPlaySoundEffect() and s:CanPlayBackSound())
        s:LoadAudioClip("a002", function(clip) loaded = clip end)
        s:PlaySfx("a004")
        s:PlayBacksound("a001", true)
    )lua"),
              "");
    Settle();
    // The length is compared with a tolerance since a single-precision 0.2 is about 3e-9 away from
    // Lua's 0.2.
    EXPECT_EQ(sizzle::testing::RunLua(state, R"lua(
        assert(loaded and loaded.name == "a002" and math.abs(loaded.length - 0.2) < 1e-6)
        Sizzlewick.SoundManager.Instance:Play(loaded, Vector3.New(1, 2, 3))
    )lua"),
              "");
    EXPECT_EQ(Heard().Count("a004"), 1u);
    EXPECT_EQ(Heard().Count("a001"), 1u);
    // One play, from the explicit Play call: loading a002 alone must not sound.
    ASSERT_EQ(Heard().Count("a002"), 1u);
    EXPECT_EQ(Heard().Last("a002")->position, (Vector3{1, 2, 3}));
}

TEST(SceneSoundPlayer, MusicSlotsAndVibration) {
    TestWorld w;
    auto& clips = w->Get<AudioClipLibrary>();
    // The clips come straight from the library here, with no bundle or resource manager involved.
    for (const char* n : {"home", "lotto", "click", "s0", "s1"}) clips.Add(AudioClip::Create(n, 1));
    GameData::Sound(true);
    std::vector<int64_t> vibrations;
    sizzle::BaseModule::SoundManager::SetVibrator([&](int64_t ms) { vibrations.push_back(ms); });

    auto* player = GameObject::Create("SoundPlayer")->AddComponent<sizzle::BaseModule::SoundManager>();
    player->Music.audioInSlot = "home";
    player->Music.audioInLotto = "lotto";
    player->sfx_clip = {"click"};
    player->sfx_slots = {"s0", "s1"};
    // The slots and clip lists are filled in before this frame, after which the audio source
    // exists and is playing.
    w.Frame();
    ASSERT_TRUE(player->Music.audioSource);
    EXPECT_TRUE(player->Music.audioSource->isPlaying());
    EXPECT_TRUE(player->Music.audioSource->mute) << "set up muted";
    player->MusicSwitch(true);
    EXPECT_FALSE(player->Music.audioSource->mute);
    // Passing false selects the audioInLotto clip, at volume 0.3.
    player->CheckOutBgm(false);
    EXPECT_EQ(player->Music.audioSource->clip()->name, "lotto");
    EXPECT_FLOAT_EQ(player->Music.audioSource->volume, 0.3f);

    auto& heard = w->Get<AudioLog>();
    // Three calls over two clips play s0, s1, s0.
    player->PlaySlotsSfx();
    player->PlaySlotsSfx();
    player->PlaySlotsSfx();
    EXPECT_EQ(heard.Count("s0"), 2u) << "the slot clips take turns and wrap";
    EXPECT_EQ(heard.Count("s1"), 1u);
    player->PlaySfx(sizzle::BaseModule::sfx_audio::slots_hit);  // no clip at that index
    player->PlaybtnSfx();
    EXPECT_EQ(heard.Count("click"), 1u);

    GameData::Sound(false);
    player->PlaybtnSfx();
    EXPECT_EQ(heard.Count("click"), 1u);
    // The sound switch wins: asking for music while it is off leaves the track muted.
    player->MusicSwitch(true);
    EXPECT_TRUE(player->Music.audioSource->mute);

    player->playVibrate(50);
    EXPECT_TRUE(vibrations.empty()) << "vibration off";
    GameData::Vibration(true);
    // Only this call is recorded; the one made while vibration was off is dropped, not kept for
    // later.
    player->playVibrate(50);
    EXPECT_EQ(vibrations, std::vector<int64_t>{50});
}
