// The UI effect components: the damped bounce's steps, the counter's steps, the flip-book's
// rounds, restarts of one-shot and looping effects, the overlay's flying picture and floating
// text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ui.h"
#include "engine/world.h"
#include "tests/support/test_world.h"
#include "ui/effect_fade.h"
#include "ui/effect_float.h"
#include "ui/effect_fly.h"
#include "ui/effect_frames.h"
#include "ui/effect_scale.h"
#include "ui/trail_renderer.h"

using namespace sizzle;
using engine::GameObject;
using engine::Vector3;
using sizzle::testing::TestWorld;

namespace {

// Hangs a fresh T on a new object without a parent and returns it as a plain pointer, which the
// tests never delete. Each test builds its TestWorld before the first call.
template <class T>
T* Make(const char* name = "effect") {
    return GameObject::Create(name, nullptr, true)->AddComponent<T>();
}

// Reads the x axis alone, so a check built on it says nothing about y and z.
float ScaleOf(const engine::Component* c) {
    return c->transform()->localScale().x;
}

}  // namespace

// ---------------------------------------------------------------- ScaleDampEffect

TEST(ScaleDampEffect, SwingsShrinkByTheDampUntilCloseToOneOrOutOfSteps) {
    // One bounce to check: count goes into scaleChangeCount, and steps lists where the scale must
    // stand at the end of each step and how long that step takes.
    struct Case {
        int count;
        std::vector<std::pair<float, float>> steps;  // (target, duration)
    };
    // The distance from 1 is halved and flips sides at each swing, and the time is halved with it:
    // 1.3 is 0.3 above, 0.85 is 0.15 below, 1.075 is 0.075 above. A last step lands on exactly 1.
    // Counts 1 and 2 use up their swings, which gives 2 and 3 steps. Count 5 stops after four
    // swings, because 0.9625 is already close enough to 1, so it has 5 steps instead of 6.
    const std::vector<Case> cases = {
        {5, {{1.3f, 0.2f}, {0.85f, 0.1f}, {1.075f, 0.05f}, {0.9625f, 0.025f}, {1.0f, 0.0125f}}},
        {2, {{1.3f, 0.2f}, {0.85f, 0.1f}, {1.0f, 0.05f}}},
        {1, {{1.3f, 0.2f}, {1.0f, 0.1f}}},
    };
    for (const Case& c : cases) {
        TestWorld w;
        auto* e = Make<ScaleDampEffect>();
        // Begin scale, first target and damp; the other Init overload below takes the callback,
        // the start delay and the trailing interval.
        e->Init(1.0f, 1.3f, 0.5f);
        e->scaleTime = 0.2f;
        e->scaleChangeCount = c.count;
        int done = 0;
        e->Init([&] { ++done; }, 0, 0);
        e->Play();
        ASSERT_TRUE(e->sequence);
        EXPECT_EQ(e->sequence->StepCount(), c.steps.size()) << "count " << c.count;
        // No frame has run since Play, so the begin scale is in place before the sequence first
        // advances.
        EXPECT_FLOAT_EQ(ScaleOf(e), 1.0f) << "starts at the begin scale";
        // Walk the steps at 1/800 s frames and look at the scale where each step ends.
        const float dt = 1.0f / 800.0f;
        // Kept in double so that adding up to 310 short frames does not drift away from the step
        // ends.
        double t = 0, end = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            auto [target, duration] = c.steps[i];
            end += duration;
            // The half frame of slack makes the loop stop on the frame nearest to the step's end.
            // Each duration is a whole number of frames (0.2 s is 160, 0.0125 s is 10), and
            // without the slack a rounding error in t could add one more frame and let the next
            // step begin.
            while (t + dt / 2 < end) {
                w.Frame(dt);
                t += dt;
            }
            EXPECT_NEAR(ScaleOf(e), target, 2e-3) << "count " << c.count << " at " << end << " s";
            // The callback may not come before the last step. At the end of that step it is left
            // open whether it has run yet, and the extra frame after the loop settles it.
            if (i + 1 < c.steps.size()) {
                EXPECT_EQ(done, 0) << "count " << c.count << " step " << i;
            }
        }
        w.Frame(dt);
        EXPECT_EQ(done, 1) << "count " << c.count;
        EXPECT_FLOAT_EQ(ScaleOf(e), 1.0f);
    }
}

// The begin scale is 0.5 here, unlike the resting scale of 1, so being held at the start and
// having finished the bounce can be told apart.
TEST(ScaleDampEffect, StartDelayAndTrailingIntervalFrameTheBounce) {
    TestWorld w;
    auto* e = Make<ScaleDampEffect>();
    e->Init(0.5f, 1.3f, 0.5f);
    e->scaleTime = 0.2f;
    e->scaleChangeCount = 5;
    int done = 0;
    e->Init([&] { ++done; }, 0.25f, 0.5f);
    e->Play();
    w.Run(0.25, 400);
    EXPECT_FLOAT_EQ(ScaleOf(e), 0.5f) << "held at the begin scale during the delay";
    // 0.3875 s is the sum of the five steps, 0.2 + 0.1 + 0.05 + 0.025 + 0.0125. The further 0.45 s
    // stays just inside the 0.5 s interval, and the next 0.1 s passes its end.
    w.Run(0.3875 + 0.45, 400);
    EXPECT_FLOAT_EQ(ScaleOf(e), 1.0f);
    EXPECT_EQ(done, 0) << "the interval runs before the callback";
    w.Run(0.1, 400);
    EXPECT_EQ(done, 1);
}

// ---------------------------------------------------------------- NumberChangeEffect

namespace {
// The distinct texts a counter shows while the world runs, with the times they appeared.
struct TextTrace {
    // Runs parallel to times: texts[i] first showed at times[i], in seconds from the start of
    // Watch.
    std::vector<std::string> texts;
    std::vector<double> times;
    // Logs the text already showing as time 0, then looks once after each frame and adds an entry
    // only when the text differs from the last one logged. Two changes within one frame would be
    // seen as one, so dt has to be shorter than the counter's wait.
    void Watch(TestWorld& w, engine::Text* t, double seconds, float dt) {
        double now = 0;
        texts.push_back(t->text);
        times.push_back(0);
        for (double s = 0; s < seconds; s += dt) {
            w.Frame(dt);
            now += dt;
            if (t->text != texts.back()) {
                texts.push_back(t->text);
                times.push_back(now);
            }
        }
    }
};
// The Text goes on before the effect, because the effect looks for it while it is being created.
// The type is set before any Init, since Init already writes the formatted begin value.
NumberChangeEffect* MakeCounter(ShowType type) {
    GameObject* go = GameObject::Create("score", nullptr, true);
    go->AddComponent<engine::Text>();
    auto* e = go->AddComponent<NumberChangeEffect>();
    e->type = type;
    return e;
}
}  // namespace

// A count moves by a hundredth of its range, but an integer one by no less than 1, so 0 to 50
// takes 50 steps and not 100.
TEST(NumberChangeEffect, IntegerCountUsesStepsOfAtLeastOne) {
    TestWorld w;
    auto* e = MakeCounter(ShowType::IntType);
    ASSERT_TRUE(e->txt_score) << "the text on the object is found when created";
    e->Init(0, 50);
    EXPECT_EQ(e->offsetValue, 1.0f) << "50 / 100 raised to 1";
    EXPECT_EQ(e->txt_score->text, "0");
    e->Play();
    EXPECT_EQ(e->txt_score->text, "1") << "the first step shows at once";
    TextTrace trace;
    // Watching begins after Play, so the first text logged is 1 and the 0 from Init is not in the
    // trace. The 49 waits that follow take between 2.45 and 2.94 s, which fits into the 3 s.
    trace.Watch(w, e->txt_score.get(), 3.0, 0.01f);
    ASSERT_EQ(trace.texts.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(trace.texts[static_cast<size_t>(i)], std::to_string(i + 1));
    // 0.05 s apart, give or take the frame in which the wait ends.
    for (size_t i = 1; i < trace.times.size(); ++i) {
        // A wait can only end on a frame, so a gap may run over by up to one frame of 0.01 s but
        // must not fall short. The 1e-6 absorbs rounding in the summed times.
        const double gap = trace.times[i] - trace.times[i - 1];
        EXPECT_GE(gap, 0.05 - 1e-6) << i;
        EXPECT_LE(gap, 0.05 + 0.01 + 1e-6) << i;
    }
    // The routine has to end by itself at the end value, with nobody calling Stop.
    EXPECT_EQ(w->RunningRoutines(), 0u);
}

TEST(NumberChangeEffect, FloatCountUsesHundredthsWithTwoDecimals) {
    TestWorld w;
    auto* e = MakeCounter(ShowType::FloatType);
    e->Init(0, 1);
    EXPECT_EQ(e->txt_score->text, "0.00");
    e->Play();
    TextTrace trace;
    // A range of 1 gives steps of 0.01, so there are 100 texts with 99 waits between them, at most
    // 5.94 s at this frame length.
    trace.Watch(w, e->txt_score.get(), 6.0, 0.01f);
    ASSERT_EQ(trace.texts.size(), 100u);
    char buf[16];
    for (int i = 0; i < 100; ++i) {
        // The expected text is built from whole numbers, so float rounding cannot creep into it: i
        // = 0 gives 0.01 and i = 99 gives 1.00.
        std::snprintf(buf, sizeof buf, "%d.%02d", (i + 1) / 100, (i + 1) % 100);
        EXPECT_EQ(trace.texts[static_cast<size_t>(i)], buf);
    }
    EXPECT_FLOAT_EQ(e->currentValue, 1.0f);
}

TEST(NumberChangeEffect, SetTextValueCountsUpButLandsAtOnceOnLowerOrImmediate) {
    TestWorld w;
    auto* e = MakeCounter(ShowType::IntType);
    e->Init(0, 0);
    e->SetTextValue(1234567, false);
    // Long enough for a few steps but far too short for the whole count, so the value must lie
    // strictly between the two ends.
    w.Run(0.2, 100);
    EXPECT_GT(e->currentValue, 0);
    EXPECT_LT(e->currentValue, 1234567);
    e->SetTextValue(10, false);
    EXPECT_EQ(e->txt_score->text, "10") << "a lower value shows at once";
    // Many waits long: a count still running in the background would have overwritten the 10 by
    // now.
    w.Run(1, 100);
    EXPECT_EQ(e->txt_score->text, "10") << "the running count was stopped";
    // 2500 is higher than the 10 now shown and would normally be counted up to, so only the
    // immediate flag can make it appear at once.
    e->SetTextValue(2500, true);
    EXPECT_EQ(e->txt_score->text, "2,500") << "integers use the game's thousands separators";
    e->Stop();
    EXPECT_EQ(e->currentValue, 2500);
}

TEST(NumberChangeEffect, CountThatFloatsCannotResolveStillEnds) {
    // 1e8 + 0.04 is 1e8 in a float: the count would never move.
    TestWorld w;
    auto* e = MakeCounter(ShowType::FloatType);
    e->Init(1e8f, 1e8f + 4);
    e->Play();
    w.Run(0.5, 100);
    EXPECT_EQ(e->currentValue, e->endValue);
    // The expected text comes from the counter's own Format, so the check is about landing on the
    // end value and not about how such a large number is spelled.
    EXPECT_EQ(e->txt_score->text, e->Format(e->endValue));
    EXPECT_EQ(w->RunningRoutines(), 0u);
}

// ---------------------------------------------------------------- ImageSwitchEffect

namespace {
// Gives the effect an Image to draw on and fills in sprites and speed before the first frame runs,
// so its start already finds them.
ImageSwitchEffect* MakeFlipBook(std::vector<std::string> sprites) {
    GameObject* go = GameObject::Create("flip", nullptr, true);
    go->AddComponent<engine::Image>();
    auto* e = go->AddComponent<ImageSwitchEffect>();
    e->anim_sprite = std::move(sprites);
    e->frame = 4;  // 0.25 s per sprite: exact in binary
    return e;
}
std::string Shown(ImageSwitchEffect* e) {
    return e->GetComponent<engine::Image>()->spriteName;
}
}  // namespace

// A round of 0 still plays the sprites once and a round of 1 plays them twice.
TEST(ImageSwitchEffect, CountedPlayRunsRoundPlusOneTimesThenCallsBack) {
    for (int round : {0, 1}) {
        TestWorld w;
        auto* e = MakeFlipBook({"a", "b", "c"});
        w.Frame(0.25f);  // starts
        int done = 0;
        e->Play([&] { ++done; }, round);
        // Play shows the first sprite without waiting for a frame, so it is read here, ahead of
        // the loop.
        std::string seen = Shown(e);
        // Twelve frames are twice what the longer case needs. The spare ones show that the
        // callback does not come a second time.
        for (int i = 0; i < 12; ++i) {
            w.Frame(0.25f);
            // The last sprite stays on the image after the end, so without this condition the
            // string would go on filling up with c.
            if (e->bPlay) seen += Shown(e);
        }
        EXPECT_EQ(seen, round == 0 ? "abc" : "abcabc") << "round " << round;
        EXPECT_EQ(done, 1);
        EXPECT_EQ(Shown(e), "c") << "the last sprite stays shown";
        EXPECT_FALSE(e->bPlay);
    }
}

TEST(ImageSwitchEffect, LoopsByDefaultAndNeverPlaysWithoutSprites) {
    TestWorld w;
    auto* looping = MakeFlipBook({"a", "b"});
    auto* empty = MakeFlipBook({});
    w.Frame(0.25f);
    EXPECT_TRUE(w.LogHas(">>>>>自定义帧动画组件的动画帧数据为空！！！"));
    looping->Play(true);
    int called = 0;
    // With no sprites the request is dropped whole: nothing plays, and the callback is not run
    // either.
    empty->Play([&] { ++called; }, 0);
    std::string seen;
    for (int i = 0; i < 5; ++i) {
        w.Frame(0.25f);
        seen += Shown(looping);
    }
    // Reading starts one frame after Play, when the first sprite has already given way to the
    // second, so the row begins with b.
    EXPECT_EQ(seen, "babab");
    EXPECT_FALSE(empty->bPlay);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(Shown(empty), "");
}

// ---------------------------------------------------------------- restarts

TEST(Effects, OneShotRestartsButLoopingIgnoresASecondPlay) {
    TestWorld w;
    auto* damp = Make<ScaleDampEffect>("damp");
    damp->Init(1.0f, 2.0f, 0.5f);
    auto* cycle = Make<ScaleCycleEffect>("cycle");
    cycle->Init(1.0f, 2.0f);  // from 2 down to 1 and back
    auto* wink = GameObject::Create("wink", nullptr, true)->AddComponent<engine::Image>();
    auto* winkFx = wink->gameObject()->AddComponent<AlphaWinkEffect>();
    winkFx->Init(1.0f, 0.0f);
    damp->Play();
    cycle->Play();
    winkFx->Play();
    w.Run(0.1, 100);
    // Values from the middle of each effect, to compare with after the second Play. The assertions
    // below make sure that all three have really moved, or "unchanged" and "back at the start"
    // would look the same.
    const float dampMid = ScaleOf(damp), cycleMid = ScaleOf(cycle), winkMid = wink->color.a;
    ASSERT_GT(dampMid, 1.0f);
    ASSERT_LT(cycleMid, 2.0f);
    ASSERT_LT(winkMid, 1.0f);
    // Kept to show that the looping effect goes on with the very same sequence and not with a new
    // one that happens to stand at the same scale.
    auto cycleSeq = cycle->sequence;
    damp->Play();
    cycle->Play();
    winkFx->Play();
    EXPECT_FLOAT_EQ(ScaleOf(damp), 1.0f) << "one-shot: back to its first step";
    EXPECT_FLOAT_EQ(ScaleOf(cycle), cycleMid) << "looping: keeps going";
    EXPECT_EQ(cycle->sequence, cycleSeq);
    EXPECT_FLOAT_EQ(wink->color.a, 1.0f) << "the wink restarts";
    w.Run(0.1, 100);
    // Still on the way from 2 down to 1 after 0.2 s in all, so a lower scale means that it went on
    // moving after the ignored Play.
    EXPECT_LT(ScaleOf(cycle), cycleMid);
    cycle->Stop();
    EXPECT_FALSE(cycle->SequenceActive());
}

TEST(Effects, LoopingEffectsFollowTheirObjectsActiveState) {
    TestWorld w;
    GameObject* go = GameObject::Create("bob", nullptr, true);
    // Inactive before the effect is added, so auto-play cannot begin until the distance and time
    // below are set.
    go->SetActive(false);
    auto* bob = go->AddComponent<FloatCycleEffect>();
    bob->IsAutoPlay = true;
    bob->distance = 100;
    bob->move_time = 0.5f;
    EXPECT_FALSE(bob->SequenceActive());
    go->SetActive(true);
    EXPECT_TRUE(bob->SequenceActive()) << "auto-play on activation";
    w.Run(0.5, 100);
    EXPECT_NEAR(go->transform()->position().y, 1.0f, 1e-3) << "up by distance / 100";
    // One round takes twice move_time: up in the first half second, back down in the second.
    w.Run(0.5, 100);
    EXPECT_NEAR(go->transform()->position().y, 0.0f, 1e-3);
    go->SetActive(false);
    EXPECT_FALSE(bob->SequenceActive()) << "killed when the object goes inactive";
}

// ---------------------------------------------------------------- flights and floats

TEST(FlyImageEffect, ScattersNearTheStartPausesThenFliesAndHides) {
    TestWorld w;
    auto* fly = Make<FlyImageEffect>("coin");
    // A hundredth of this bounds the scatter on each axis, which gives the 0.5 in the checks on
    // hop.
    fly->distance = 50;
    fly->move_time = 0.25f;
    fly->delay_time = 0.25f;
    fly->fly_time = 0.5f;
    int arrived = 0;
    fly->Init({10, 10, 0}, {300, 800, 0}, [&] { ++arrived; });
    EXPECT_EQ(fly->transform()->position(), (Vector3{10, 10, 0}));
    fly->Play();
    w.Run(0.25, 100);
    Vector3 hop = fly->transform()->position();
    EXPECT_LE(std::fabs(hop.x - 10), 0.5f);
    EXPECT_LE(std::fabs(hop.y - 10), 0.5f);
    EXPECT_NE(hop, (Vector3{10, 10, 0})) << "a random offset";
    w.Run(0.25, 100);
    EXPECT_EQ(fly->transform()->position(), hop) << "the pause";
    // The flight ends at 0.25 + 0.25 + 0.5 = 1 s. This stops at 0.99 s and the next run at 1.01 s,
    // one frame on either side of the arrival.
    w.Run(0.49, 100);
    EXPECT_EQ(arrived, 0);
    w.Run(0.02, 100);
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(fly->transform()->position(), (Vector3{300, 800, 0}));
    EXPECT_FALSE(fly->gameObject()->activeSelf()) << "hides itself";
}

// Both flying effects find their trail among their children; each new start clears it and turns
// it on, so a flight never draws a streak from where the last one ended.
TEST(FlyEffects, TheTrailAmongTheChildrenStartsAfreshAtEachStart) {
    struct Case {
        const char* name;
        bool image;
    } cases[] = {{"FlyEffect", false}, {"FlyImageEffect", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TestWorld w;
        // The child with the trail is in place before the effect is added, so the effect's search
        // has something to find.
        GameObject* go = GameObject::Create("coin", nullptr, true);
        GameObject* child = GameObject::Create("Trail", go->transform(), true);
        auto* trail = child->AddComponent<sizzle::TrailRenderer>();
        // Well above the roughly 2 s this case runs, so an empty trail at the second start comes
        // from the clearing and not from old points running out.
        trail->time = 10;
        BaseEffect* fx = k.image ? static_cast<BaseEffect*>(go->AddComponent<FlyImageEffect>())
                                 : static_cast<BaseEffect*>(go->AddComponent<FlyEffect>());
        // Each flying effect has its Init called through its own type, so the shared base pointer
        // is cast back first.
        auto start = [&](Vector3 from, Vector3 to) {
            if (k.image)
                static_cast<FlyImageEffect*>(fx)->Init(from, to, nullptr);
            else
                static_cast<FlyEffect*>(fx)->Init(from, to, nullptr);
        };
        w.Run(0.05, 100);
        engine::Ref<sizzle::TrailRenderer> found = k.image ? static_cast<FlyImageEffect*>(fx)->trailRenderer
                                                           : static_cast<FlyEffect*>(fx)->trailRenderer;
        EXPECT_EQ(found.get(), trail) << "found among the children";
        start({0, 0, 0}, {400, 0, 0});
        fx->Play();
        w.Run(2, 100);
        ASSERT_GE(trail->points().size(), 3u) << "the trail follows the flight";
        // Switched off by hand, so that finding it enabled after the new start shows that Init
        // turned it on.
        trail->set_enabled(false);
        // FlyImageEffect hides its object on arrival, so the object has to be made active again
        // before it is reused.
        go->SetActive(true);
        // Only Init runs this time, without Play, so clearing the trail and enabling it must both
        // happen inside Init.
        start({-500, -500, 0}, {0, 0, 0});
        EXPECT_TRUE(trail->enabled());
        EXPECT_TRUE(trail->points().empty()) << "cleared at the new start";
        w.Run(0.02, 100);
        ASSERT_FALSE(trail->points().empty());
        // A trail that still held the first flight would have its oldest point far from -500,
        // between 0 and 400.
        EXPECT_LT(std::fabs(trail->points().front().position.x + 500), 2.0f) << "begins at the new start";
    }
}

TEST(FloatTextEffect, RisesFadesCallsBackAndInitReturnsToTheFirstPosition) {
    TestWorld w;
    GameObject* go = GameObject::Create("float", nullptr, true);
    // Placed before the effect is added, because this is the position that a later Init has to
    // bring back.
    go->rectTransform()->anchoredPosition({20, 30});
    auto* text = go->AddComponent<engine::Text>();
    auto* fx = go->AddComponent<FloatTextEffect>();
    fx->distance = 200;
    fx->move_time = 0.25f;
    fx->pause_time = 0.25f;
    fx->fade_time = 0.25f;
    int done = 0;
    // The callback is handed over here and must survive the Init that follows.
    fx->SetText("+5", [&] { ++done; });
    fx->Init();
    fx->Play();
    // Covers the rise and the pause, 0.25 s each. The text must be at the top and still fully
    // opaque, since the fade comes only after the pause.
    w.Run(0.5, 100);
    EXPECT_NEAR(go->rectTransform()->anchoredPosition().y, 32, 1e-3) << "up by 200 / 100";
    EXPECT_FLOAT_EQ(text->color.a, 1);
    w.Run(0.26, 100);
    EXPECT_FLOAT_EQ(text->color.a, 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(text->text, "+5");
    // Undoes both the rise and the fade, so the same object can be shown again.
    fx->Init();
    EXPECT_EQ(go->rectTransform()->anchoredPosition(), (engine::Vector2{20, 30}));
    EXPECT_FLOAT_EQ(text->color.a, 1);
}

TEST(AlphaInAndOutEffect, FadesInHoldsFadesOutAndKeepsACallbackGivenBeforeItStarted) {
    TestWorld w;
    GameObject* go = GameObject::Create("tip", nullptr, true);
    auto* group = go->AddComponent<engine::CanvasGroup>();
    auto* fx = go->AddComponent<AlphaInAndOutEffect>();
    fx->move_in_time = 0.25f;
    fx->delay_time = 0.5f;
    fx->move_out_time = 0.25f;
    int done = 0;
    // Prepared and played in the frame the effect was created, before its own start.
    fx->Init([&] { ++done; });
    fx->Play();
    // The stages end at 0.25, 0.75 and 1 s, and the three runs stop at 0.25, 0.75 and 1.01 s. Full
    // alpha at the first two stops shows the fade-in finished and the hold kept.
    w.Run(0.25, 100);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    w.Run(0.5, 100);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    w.Run(0.26, 100);
    EXPECT_FLOAT_EQ(group->alpha, 0);
    EXPECT_EQ(done, 1);
}
