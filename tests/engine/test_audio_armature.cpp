// Audio sources and the play log; armature clips, play counts and events; skeleton tracks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/armature.h"
#include "engine/audio.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TestWorld;

// ---------------------------------------------------------------- audio

TEST(AudioSource, PlaysOnTheUnscaledClockForTheClipLength) {
    TestWorld w;
    auto* src = GameObject::Create("Sound")->AddComponent<AudioSource>();
    src->clip(AudioClip::Create("a001", 1.0f));
    src->Play();
    EXPECT_TRUE(src->isPlaying());
    Time::timeScale(0);  // a rewarded video is showing: the game stops, sound does not
    w.Run(0.75, 4);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->time(), 0.75f);
    // 0.75 + 0.25 seconds reach the clip's full length of 1 second, although the time scale is
    // still 0.
    w.Run(0.25, 4);
    EXPECT_FALSE(src->isPlaying()) << "the clip has ended";

    src->loop = true;
    src->pitch = 2;
    src->Play();
    w.Run(5, 4);
    EXPECT_TRUE(src->isPlaying()) << "a loop plays until stopped";
    EXPECT_FLOAT_EQ(src->time(), 0) << "10 clip seconds at pitch 2: back at the start";
    // A paused source does not count as playing, and the second that passes in the pause does not
    // keep UnPause from resuming it.
    src->Pause();
    EXPECT_FALSE(src->isPlaying());
    w.Run(1, 4);
    src->UnPause();
    EXPECT_TRUE(src->isPlaying());
    src->Stop();
    EXPECT_FALSE(src->isPlaying());

    // Two entries for the two Play calls: resuming with UnPause is not logged as a new play.
    const auto& plays = w->Get<AudioLog>().plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].clip, "a001");
    EXPECT_FALSE(plays[0].loop);
    EXPECT_TRUE(plays[1].loop);
    EXPECT_EQ(plays[0].source, "Sound");
    // The second play began after 0.75 + 0.25 seconds at time scale 0, so the log's times are on
    // the unscaled clock too.
    EXPECT_DOUBLE_EQ(plays[1].time, 1.0);
}

TEST(AudioSource, OneShotsMuteAndMasterVolumeAreRecorded) {
    TestWorld w;
    auto* src = GameObject::Create("Sfx")->AddComponent<AudioSource>();
    auto bgm = AudioClip::Create("a001", 30);
    auto coin = AudioClip::Create("a004", 0.5f);
    src->clip(bgm);
    src->mute = true;
    src->loop = true;
    src->Play();
    // Unmuted after the start: the record below must keep the state the source had when Play was
    // called.
    src->mute = false;
    src->volume = 0.5f;
    // The call's volume multiplies the source's own: 0.5 * 0.5 gives the 0.25 checked below.
    src->PlayOneShot(coin, 0.5f);
    EXPECT_EQ(src->clip(), bgm.get()) << "a one-shot does not change the clip";
    AudioListener::volume(0);
    AudioSource::PlayClipAtPoint(coin, {1, 2, 3}, 1);
    // Put back before the listener is paused, so that the pause alone makes the next one-shot
    // inaudible.
    AudioListener::volume(1);
    AudioListener::pause(true);
    src->PlayOneShot(coin);
    AudioListener::pause(false);

    auto& log = w->Get<AudioLog>();
    ASSERT_EQ(log.plays().size(), 4u);
    EXPECT_TRUE(log.plays()[0].mute);
    EXPECT_FALSE(log.plays()[0].audible) << "a muted track still starts";
    EXPECT_EQ(log.plays()[1].kind, AudioPlayKind::OneShot);
    EXPECT_FLOAT_EQ(log.plays()[1].volume, 0.25f);
    EXPECT_TRUE(log.plays()[1].audible);
    EXPECT_EQ(log.plays()[2].kind, AudioPlayKind::AtPoint);
    EXPECT_EQ(log.plays()[2].position, Vector3(1, 2, 3));
    EXPECT_FALSE(log.plays()[2].audible) << "master volume 0";
    EXPECT_FALSE(log.plays()[3].audible) << "listener paused";
    // Count takes in inaudible plays: of these three, one could be heard.
    EXPECT_EQ(log.Count("a004"), 3u);
    EXPECT_EQ(log.Last()->clip, "a004");
    // The search by name goes back past the three newer plays of the other clip.
    EXPECT_EQ(log.Last("a001")->kind, AudioPlayKind::Play);
}

TEST(AudioSource, ClipByNamePlaysWhenEnabledAndNotWhenDisabled) {
    TestWorld w;
    w->Get<AudioClipLibrary>().Add(AudioClip::Create("bgm_home", 60));
    auto* go = GameObject::Create("Music");
    // Inactive before the source is added, so that its clip name and loop flag are set by the time
    // enabling it starts the play.
    go->SetActive(false);
    auto* src = go->AddComponent<AudioSource>();
    src->clipName = "bgm_home";
    src->loop = true;
    src->Play();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_TRUE(w.LogHas("Can not play a disabled audio source"));
    go->SetActive(true);
    EXPECT_TRUE(src->isPlaying()) << "play-on-awake starts it when enabled";
    go->SetActive(false);
    EXPECT_FALSE(src->isPlaying()) << "disabling stops it";
    // Must be off before the object is activated again, or the source would start by itself as it
    // did above.
    src->playOnAwake = false;
    go->SetActive(true);
    EXPECT_FALSE(src->isPlaying());
    src->clipName = "missing";
    src->Play();
    // One record in all, from the activation: neither the refused Play on the disabled source nor
    // the unknown clip leaves an entry.
    EXPECT_EQ(w->Get<AudioLog>().Count("bgm_home"), 1u);
    EXPECT_EQ(w->Get<AudioLog>().plays().size(), 1u) << "an unknown clip plays nothing";
}

// ---------------------------------------------------------------- armature

namespace {
// Each clip is a name, a length in seconds and its own play times, where 0 loops without end:
// "work" runs three times, the other two go on. Pass out to get the object as well, for tests that
// hide it.
ArmatureComponent* MakeArmature(GameObject** out = nullptr) {
    auto* go = GameObject::Create("Chef");
    auto* a = go->AddComponent<ArmatureComponent>();
    a->SetClips({{"idle", 1.0f, 0}, {"work", 0.5f, 3}, {"walk1", 0.5f, 0}});
    if (out) *out = go;
    return a;
}
}  // namespace

TEST(Armature, PlayTimesComeFromTheCallOrTheClipData) {
    struct Case {
        const char* clip;
        // -1 leaves the count to the clip's data, 0 loops without end, and a positive number is
        // the count itself.
        int asked;
        int resolved;
        double run;
        bool completed;
        int loops;
    };
    // "work" lasts 0.5 seconds: after 1.25 two loops are done and the third is under way, and at
    // 1.5 the third ends the play. Asked for one play, it stops at one loop although 0.75 seconds
    // pass. The endless clips just count: 10 / 1 = 10 loops of "idle" and 2 / 0.5 = 4 of "walk1".
    for (auto c : {Case{"work", -1, 3, 1.25, false, 2}, Case{"work", -1, 3, 1.5, true, 3},
                   Case{"work", 1, 1, 0.75, true, 1}, Case{"idle", -1, 0, 10, false, 10},
                   Case{"walk1", 0, 0, 2, false, 4}}) {
        TestWorld w;
        auto* a = MakeArmature();
        std::vector<std::string> events;
        // Added before Play, or the start event checked at the end would be missed.
        a->AddEventListener(
            [&](const ArmatureEvent& e) { events.push_back(std::string(e.typeName()) + ":" + e.clip); });
        ASSERT_TRUE(a->Play(c.clip, c.asked));
        EXPECT_EQ(a->playTimes(), c.resolved) << c.clip << " " << c.asked;
        w.Run(c.run, 4);
        EXPECT_EQ(a->isCompleted(), c.completed) << c.clip << " " << c.asked;
        EXPECT_EQ(a->isPlaying(), !c.completed);
        EXPECT_EQ(a->playCount(), c.loops) << c.clip << " " << c.asked;
        size_t completes = std::count(events.begin(), events.end(), std::string("complete:") + c.clip);
        EXPECT_EQ(completes, c.completed ? 1u : 0u) << "complete once, after the last loop";
        EXPECT_EQ(events.front(), std::string("start:") + c.clip);
    }
}

TEST(Armature, UnknownClipPlaysNothingAndIsLogged) {
    TestWorld w;
    auto* a = MakeArmature();
    a->Play("idle");
    EXPECT_FALSE(a->Play("sit_eat"));
    // A refused play leaves the running clip alone and adds nothing to the history.
    EXPECT_EQ(a->currentClip(), "idle");
    EXPECT_TRUE(w.LogHas("non-existent animation \"sit_eat\""));
    ASSERT_EQ(a->history().size(), 1u);
    EXPECT_FLOAT_EQ(a->ClipLength("work"), 0.5f);
    // -1 marks an unknown clip, since 0 could be taken for a length.
    EXPECT_FLOAT_EQ(a->ClipLength("nope"), -1);
}

TEST(Armature, FreezesAtTimeScaleZeroAndWhileHidden) {
    TestWorld w;
    GameObject* go = nullptr;
    auto* a = MakeArmature(&go);
    // One play of 0.5 seconds. Two seconds at time scale 0 and two more while hidden must not use
    // it up; the last half second, visible and on a running clock, does.
    a->Play("work", 1);
    Time::timeScale(0);
    w.Run(2, 4);
    EXPECT_TRUE(a->isPlaying());
    Time::timeScale(1);
    go->SetActive(false);
    w.Run(2, 4);
    EXPECT_TRUE(a->isPlaying());
    go->SetActive(true);
    w.Run(0.5, 4);
    EXPECT_TRUE(a->isCompleted());
}

TEST(Armature, FlipHistoryAndStartingClip) {
    TestWorld w;
    auto* go = GameObject::Create("Customer");
    auto* a = go->AddComponent<ArmatureComponent>();
    a->AddClip("walk", 0.8f);
    a->AddClip("idle", 1);
    // Set before the first frame, which is when the default clip starts.
    a->animationName = "idle";
    a->flipX = true;
    w.Frame();
    EXPECT_EQ(a->currentClip(), "idle") << "the data's default clip starts with the component";
    w.Run(1, 4);
    a->Play("walk", -1);
    // The default clip started by the component is in the history as well, so "walk" is the second
    // entry.
    ASSERT_EQ(a->history().size(), 2u);
    EXPECT_EQ(a->history()[1].clip, "walk");
    // -1 resolves to the clip's own count; AddClip was given none, which means 0, an endless loop.
    EXPECT_EQ(a->history()[1].playTimes, 0);
    EXPECT_TRUE(a->history()[1].loop);
    // The one default frame of 1/60 second plus the second run after it.
    EXPECT_NEAR(a->history()[1].time, 1 + 1.0 / 60, 1e-6);
    EXPECT_TRUE(a->flipX);
}

TEST(Armature, ListenerMayStartAnotherClipOnComplete) {
    TestWorld w;
    auto* a = MakeArmature();
    int loopEvents = 0;
    a->AddEventListener([&](const ArmatureEvent& e) {
        if (e.type == ArmatureEventType::LoopComplete) ++loopEvents;
        // Starts a clip from inside the event of the one that is ending, so the armature has to
        // cope with its current clip changing while it is still handling the frame.
        if (e.type == ArmatureEventType::Complete && e.clip == "work") a->Play("idle");
    });
    a->Play("work", 2);
    w.Frame(5.0f);  // one long frame covers both loops
    EXPECT_EQ(a->currentClip(), "idle");
    EXPECT_TRUE(a->isPlaying());
    // The two loops use 1 of the frame's 5 seconds. The other 4 are not passed on to "idle", which
    // would otherwise have counted four loops.
    EXPECT_EQ(a->playCount(), 0) << "the new clip starts from zero";
    // The last loop sends LoopComplete as well as Complete, hence two for two plays.
    EXPECT_EQ(loopEvents, 2);
}

// ---------------------------------------------------------------- skeleton

namespace {
SkeletonGraphic* MakeSkeleton(TestWorld& w) {
    auto* s = GameObject::Create("LevelUp", nullptr, true)->AddComponent<SkeletonGraphic>();
    s->AddAnimationData("1", 0.4f);
    s->AddAnimationData("2", 1.0f);
    s->AddAnimationData("animation", 0.8f);
    // A frame of zero length lets the component go through its first frame without moving any
    // track forward.
    w.Frame(0);
    return s;
}
}  // namespace

TEST(Skeleton, CompletionAfterEveryLoopAndOnceWithoutLoop) {
    TestWorld w;
    auto* s = MakeSkeleton(w);
    std::vector<std::string> completes;
    // This listener belongs to the state and hears every track; the one added to loop below hears
    // its own entry alone.
    s->state().AddCompleteListener([&](TrackEntry& e) { completes.push_back(e.animation); });
    auto once = s->state().SetAnimation(0, "animation", false);
    ASSERT_TRUE(once);
    w.Run(2, 4);
    // Two seconds are more than twice the 0.8 second length, yet an entry without loop completes
    // once.
    EXPECT_EQ(completes, std::vector<std::string>{"animation"});
    EXPECT_TRUE(once->IsComplete());
    completes.clear();
    auto loop = s->state().SetAnimation(1, "2", true);
    int own = 0;
    loop->OnComplete([&](TrackEntry&) { ++own; });
    // Loops of 1 second end at 1 and 2, leaving the track half way through its third.
    w.Run(2.5, 4);
    EXPECT_EQ(completes, (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(own, 2);
    Time::timeScale(0);
    w.Run(5, 4);
    EXPECT_EQ(own, 2) << "frozen at time scale 0";
    s->unscaledTime = true;
    w.Run(1, 4);
    // The half loop left over plus 1 second makes one more completion. Had the five frozen seconds
    // counted, there would be several more.
    EXPECT_EQ(own, 3) << "unless it runs on unscaled time";
}

TEST(Skeleton, QueuedAnimationFollowsTheCurrentOne) {
    TestWorld w;
    auto* s = MakeSkeleton(w);
    s->state().SetAnimation(0, "1", false);
    // A delay of 0 asks for the end of the entry before it, so the stored delay becomes that
    // clip's 0.4 seconds.
    auto next = s->state().AddAnimation(0, "2", true, 0);
    ASSERT_TRUE(next);
    EXPECT_FLOAT_EQ(next->delay, 0.4f) << "after the current one ends";
    w.Run(0.25, 4);
    EXPECT_EQ(s->state().GetCurrent(0)->animation, "1");
    w.Run(0.5, 4);
    EXPECT_EQ(s->state().GetCurrent(0)->animation, "2");
    // 0.25 + 0.5 seconds have passed and the first clip took 0.4, so the next one is already 0.35
    // in.
    EXPECT_NEAR(s->state().GetCurrent(0)->trackTime, 0.35f, 1e-5) << "the rest of the frame carries over";
    auto later = s->state().AddAnimation(0, "1", false, 0);
    EXPECT_FLOAT_EQ(later->delay, 1.0f) << "a looping entry hands over at the end of its current loop";
    // Queued entries are recorded when they are added: the third has not started yet.
    ASSERT_EQ(s->history().size(), 3u);
    EXPECT_TRUE(s->history()[1].queued);
    EXPECT_TRUE(s->history()[1].loop);
    s->state().SetAnimation(0, "1", false);
    w.Run(3, 4);
    EXPECT_EQ(s->state().GetCurrent(0)->animation, "1") << "SetAnimation drops the queue";
}

TEST(Skeleton, UnknownNamesAndSkins) {
    TestWorld w;
    auto* s = MakeSkeleton(w);
    EXPECT_EQ(s->state().SetAnimation(0, "3", false), nullptr);
    EXPECT_EQ(s->state().AddAnimation(0, "3", false, 0), nullptr);
    EXPECT_TRUE(w.LogHas("Animation not found: 3"));
    // The refused calls leave the track empty instead of holding a broken entry.
    EXPECT_EQ(s->state().GetCurrent(0), nullptr);
    EXPECT_EQ(s->skin(), "default");
    EXPECT_TRUE(s->SetSkin("gold")) << "data without a skin list takes any skin";
    s->skins = {"default", "red"};
    EXPECT_FALSE(s->SetSkin("gold"));
    EXPECT_TRUE(s->SetSkin("red"));
    EXPECT_EQ(s->skin(), "red");
    s->state().ClearTracks();
    // Waits 1 second and plays for 0.4, so it is done at 1.4: not after 0.5 seconds, but after
    // 1.5.
    auto delayed = s->state().AddAnimation(2, "1", false, 1);
    w.Run(0.5, 4);
    EXPECT_FALSE(delayed->IsComplete());
    w.Run(1, 4);
    EXPECT_TRUE(delayed->IsComplete()) << "an empty track starts a queued entry after its delay";
}

TEST(Skeleton, WorldSkeletonStartsItsStartingAnimation) {
    TestWorld w;
    auto* s = GameObject::Create("Fx")->AddComponent<SkeletonAnimation>();
    s->AddAnimationData("idle", 1);
    // The starting clip and loop flag are read when the component starts, so they are set before
    // the first frame.
    s->startingAnimation = "idle";
    s->startingLoop = true;
    w.Frame();
    ASSERT_NE(s->state().GetCurrent(0), nullptr);
    EXPECT_TRUE(s->state().GetCurrent(0)->loop);
}

// ---------------------------------------------------------------- records of a long run

TEST(PlayRecords, KeepTheMostRecentEntriesOnly) {
    TestWorld w;
    auto* a = MakeArmature();
    AudioLog& audio = w->Get<AudioLog>();
    ClickLog& clicks = w->Get<ClickLog>();
    const int n = 20000;  // a day of play plays and clicks far more
    for (int i = 0; i < n; ++i) {
        // The last index, 19999, is odd, so the final play is "idle".
        a->Play(i % 2 ? "idle" : "work");
        AudioPlayRecord r;
        r.clip = "c" + std::to_string(i);
        audio.Record(r);
        clicks.Record(ClickRecord{"Canvas/b" + std::to_string(i), true, i, 0});
    }
    // The size may lie between one and two times the limit, which leaves a log free to drop old
    // entries in blocks instead of one at each record.
    EXPECT_LE(a->history().size(), 2 * kKeptPlays);
    EXPECT_GE(a->history().size(), kKeptPlays);
    EXPECT_EQ(a->history().back().clip, "idle") << "the last play is kept";
    EXPECT_LE(audio.plays().size(), 2 * AudioLog::kKept);
    EXPECT_GE(audio.plays().size(), AudioLog::kKept);
    EXPECT_EQ(audio.Last()->clip, "c" + std::to_string(n - 1));
    // Count searches the kept entries, while counts() below keeps totals that outlive them.
    EXPECT_EQ(audio.Count("c0"), 0u) << "the oldest are gone";
    // Every play has a name of its own, so there is one total for each of the 20000.
    ASSERT_EQ(audio.counts().size(), static_cast<size_t>(n)) << "the counts cover every play";
    EXPECT_EQ(audio.counts().at("c0").played, 1u);
    EXPECT_EQ(audio.counts().at("c0").audible, 1u);
    EXPECT_LE(clicks.clicks().size(), 2 * ClickLog::kKept);
    EXPECT_EQ(clicks.clicks().back().path, "Canvas/b" + std::to_string(n - 1));
}
