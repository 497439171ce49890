// Clip animation: a playback graph runs its clip on the scaled clock and ends a clip that does not
// loop after its length; a new play destroys the graph before it; the older Animation component
// plays its clips by name and starts its default clip by itself.
#include <gtest/gtest.h>

#include "engine/animation.h"
#include "engine/template.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TestWorld;

TEST(ClipAnimator, AGraphRunsItsClipOnTheScaledClockAndANewPlayDestroysTheOldOne) {
    TestWorld w;
    auto* animator = GameObject::Create("sign")->AddComponent<ClipAnimator>();
    auto once = animator->Play({"blink", 0.5f, false});
    w.Run(0.25, 100);
    EXPECT_NEAR(once->time(), 0.25, 0.02);
    EXPECT_TRUE(once->isPlaying());
    w.Run(0.3, 100);
    EXPECT_TRUE(once->isDone()) << "a clip that does not loop ends after its length";
    EXPECT_DOUBLE_EQ(once->time(), 0.5);

    auto loop = animator->Play({"sway", 0.5f, true});
    EXPECT_FALSE(once->IsValid()) << "the graph before is destroyed";
    Time::timeScale(0);
    w.Run(1, 100);
    EXPECT_DOUBLE_EQ(loop->time(), 0) << "time scale 0 freezes the play";
    Time::timeScale(1);
    w.Run(2, 100);
    EXPECT_TRUE(loop->isPlaying()) << "a looping clip goes on";
    EXPECT_EQ(animator->history(), (std::vector<std::string>{"blink", "sway"}));
}

TEST(Animation, PlaysItsClipsByNameAndItsDefaultClipWhenItStarts) {
    TestWorld w;
    GameObject* go = GameObject::Create("flag");
    auto* anim = go->AddComponent<Animation>();
    anim->clip = {"wave", 1, true};
    anim->clips = {{"drop", 0.2f, false}};
    w.Run(0.05, 100);
    EXPECT_TRUE(anim->IsPlaying("wave")) << "playAutomatically starts the default clip";
    struct Case {
        const char* name;
        bool plays;
    } cases[] = {{"drop", true}, {"wave", true}, {"missing", false}, {"", false}};
    for (const Case& k : cases) {
        anim->Stop();
        EXPECT_EQ(anim->Play(k.name), k.plays) << k.name;
        EXPECT_EQ(anim->IsPlaying(k.name), k.plays) << k.name;
    }
    anim->Play("drop");
    w.Run(0.3, 100);
    EXPECT_FALSE(anim->isPlaying()) << "drop has played once";
    anim->Stop();
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(anim->GetClip("missing"), nullptr);
}

TEST(Animation, AutomaticPlayIsOffWhenTheSceneSaysSo) {
    TestWorld w;
    auto* anim = GameObject::Create("still")->AddComponent<Animation>();
    anim->clip = {"wave", 1, true};
    anim->playAutomatically = false;
    w.Run(0.1, 100);
    EXPECT_FALSE(anim->isPlaying());
}
