// Tweens: clocks, easing, sequences with loops, Kill, destroyed targets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TestWorld;

namespace {
// 0.25 is exact in binary, so frame boundaries land exactly on step boundaries.
constexpr float kQuarter = 0.25f;

// The tests count on the new object starting at position 0 and scale 1. Callers set up their
// TestWorld first.
Transform* MakeTransform(const char* name = "t") {
    return GameObject::Create(name)->transform();
}
}  // namespace

// Run takes seconds and frames per second, so Run(0.5, 4) is two frames of 0.25 s. Both tweens are
// created before the time scale changes, which shows that the scale is read as they run and not
// fixed at creation.
TEST(Tween, TimeScaleZeroFreezesScaledTweensButNotUnscaledOnes) {
    TestWorld w;
    Transform* a = MakeTransform("a");
    Transform* b = MakeTransform("b");
    bool aDone = false, bDone = false;
    Tweens::Move(a, {10, 0, 0}, 1)->SetEase(Ease::Linear)->OnComplete([&] { aDone = true; });
    // SetUpdate(true) puts the tween on the unscaled clock.
    Tweens::Move(b, {10, 0, 0}, 1)->SetEase(Ease::Linear)->SetUpdate(true)->OnComplete([&] { bDone = true; });
    Time::timeScale(0);
    w.Run(0.5, 4);
    EXPECT_FLOAT_EQ(a->position().x, 0) << "scaled tween frozen";
    EXPECT_FLOAT_EQ(b->position().x, 5) << "unscaled tween runs on";
    w.Run(1, 4);
    EXPECT_FALSE(aDone);
    EXPECT_TRUE(bDone);
    Time::timeScale(2);
    // One frame of 0.25 s counts as 0.5 s at double speed, half of the tween; the next one
    // finishes it.
    w.Run(0.25, 4);
    EXPECT_FLOAT_EQ(a->position().x, 5) << "twice as fast";
    w.Run(0.25, 4);
    EXPECT_TRUE(aDone);
    EXPECT_FLOAT_EQ(a->position().x, 10);
}

// The whole run is 0.5 s of delay plus two legs of 1 s. The delay is spent once: the way back
// begins right after the first leg. SetRelative turns the 2 into an offset, so x travels from 1 to
// 3.
TEST(Tween, DelayRelativeEaseAndLoops) {
    TestWorld w;
    Transform* t = MakeTransform();
    t->position({1, 0, 0});
    int steps = 0, done = 0;
    auto tw = Tweens::MoveX(t, 2, 1)
                  ->SetRelative()
                  ->SetDelay(0.5f)
                  ->SetEase(Ease::InQuad)
                  ->SetLoops(2, LoopType::Yoyo)
                  ->OnStepComplete([&] { ++steps; })
                  ->OnComplete([&] { ++done; });
    w.Run(0.5, 4);
    EXPECT_FLOAT_EQ(t->position().x, 1) << "still in its delay";
    w.Run(0.5, 4);
    EXPECT_FLOAT_EQ(t->position().x, 1 + 2 * 0.25f) << "InQuad at half time, relative to the start";
    w.Run(0.5, 4);
    EXPECT_FLOAT_EQ(t->position().x, 3);
    // OnStepComplete counts each leg, OnComplete only the end of the last one.
    EXPECT_EQ(steps, 1);
    w.Run(0.5, 4);
    // Half way back the curve is read at 0.5 again, giving 1.5. Easing the return as a fresh
    // InQuad from 3 would give 2.5.
    EXPECT_FLOAT_EQ(t->position().x, 1 + 2 * 0.25f) << "yoyo plays the curve backwards";
    EXPECT_TRUE(tw->IsPlaying());
    w.Run(0.5, 4);
    EXPECT_FLOAT_EQ(t->position().x, 1);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(tw->IsActive()) << "auto-killed after its last loop";
    // A further second shows that the finished tween does not complete again.
    w.Run(1, 4);
    EXPECT_EQ(done, 1);
}

// 10.125 s holds 20 loops of 0.5 s with 0.125 s left over, a quarter of the next loop, so v is
// 0.25. Frames of 0.125 s are exact in binary and keep the loop count from drifting.
TEST(Tween, EndlessLoopsNeverComplete) {
    TestWorld w;
    float v = 0;
    int done = 0, steps = 0;
    auto tw = Tweens::Value(0, 1, 0.5f, [&](float x) { v = x; })
                  ->SetEase(Ease::Linear)
                  ->SetLoops(-1, LoopType::Restart)
                  ->OnStepComplete([&] { ++steps; })
                  ->OnComplete([&] { ++done; });
    w.Run(10.125, 8);
    EXPECT_EQ(steps, 20);
    EXPECT_FLOAT_EQ(v, 0.25f);
    tw->Complete();
    EXPECT_TRUE(tw->IsActive()) << "an endless tween has no end to jump to";
    // Even with completion requested, an endless tween just dies: there is no last loop to finish,
    // so OnComplete stays silent.
    tw->Kill(true);
    EXPECT_FALSE(tw->IsActive());
    EXPECT_EQ(done, 0);
}

// Kill() leaves the target at its current value, 2 after half of the way to 4. Kill(true) first
// applies the end value and runs OnComplete.
TEST(Tween, KillNeverRunsCompletionUnlessAsked) {
    TestWorld w;
    Transform* t = MakeTransform();
    int done = 0;
    auto killed = Tweens::MoveX(t, 4, 1)->SetEase(Ease::Linear)->OnComplete([&] { ++done; });
    w.Run(0.5, 4);
    killed->Kill();
    w.Run(2, 4);
    EXPECT_EQ(done, 0);
    EXPECT_FLOAT_EQ(t->position().x, 2) << "a killed tween stays where it was";
    EXPECT_FALSE(killed->IsActive());

    auto completed = Tweens::MoveX(t, 10, 1)->OnComplete([&] { ++done; });
    // No frame has passed since this tween was created, so finishing early must work on a tween
    // that has not moved yet.
    completed->Kill(true);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(t->position().x, 10) << "Kill(true) jumps to the end first";
    // Both calls reach a tween that is already dead and must do nothing; handles may outlive their
    // tween.
    completed->Kill(true);
    completed->Complete();
    EXPECT_EQ(done, 1) << "a dead tween completes once at most";
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

// With auto-kill off, a finished tween stays registered and can be replayed. v starts at -1, a
// value the tween cannot produce, so it differs from a real start value of 0.
TEST(Tween, PauseCompleteAndRestart) {
    TestWorld w;
    float v = -1;
    int done = 0;
    auto tw = Tweens::Value(0, 8, 1, [&](float x) { v = x; })
                  ->SetEase(Ease::Linear)
                  ->SetAutoKill(false)
                  ->OnComplete([&] { ++done; });
    w.Run(0.25, 4);
    tw->Pause();
    w.Run(1, 4);
    // A quarter of the way to 8; the paused second added nothing.
    EXPECT_FLOAT_EQ(v, 2);
    EXPECT_FALSE(tw->IsPlaying());
    tw->Play();
    tw->Complete();
    EXPECT_FLOAT_EQ(v, 8);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(tw->IsActive()) << "auto-kill off keeps a finished tween";
    // Restart writes the start value without waiting for a frame and also sets the tween playing,
    // so the next full second completes it a second time.
    tw->Restart();
    EXPECT_FLOAT_EQ(v, 0) << "restart shows the start value at once";
    w.Run(1, 4);
    EXPECT_EQ(done, 2);
}

// From swaps the ends: the given 0 becomes the start and the alpha the image had, 1, becomes the
// goal. The start is applied inside From, since waiting for the first frame would show the image
// at full alpha until then.
TEST(Tween, FromJumpsToTheGivenValueAtOnce) {
    TestWorld w;
    auto* go = GameObject::Create("g", nullptr, true);
    auto* img = go->AddComponent<Image>();
    Tweens::Fade(img, 0, 1)->SetEase(Ease::Linear)->From();
    EXPECT_FLOAT_EQ(img->color.a, 0);
    w.Run(0.5, 4);
    EXPECT_FLOAT_EQ(img->color.a, 0.5f);
    w.Run(0.5, 4);
    EXPECT_FLOAT_EQ(img->color.a, 1);
}

TEST(Tween, CompletionMayReplaceItsOwnTweenAndTheNextMovesFromTheNextFrame) {
    // A walk along a path: each step's completion stops the running tween (itself) and starts the
    // next one in the same handle.
    TestWorld w;
    Transform* t = MakeTransform();
    TweenPtr current;
    std::vector<int64_t> finishedAt;
    // A std::function held by reference lets the lambda call itself. The completion takes i by
    // value because it fires after this call has returned, while step, current and finishedAt live
    // until the test ends.
    std::function<void(int)> step = [&](int i) {
        // When called from a completion, current is still the tween whose callback is running, so
        // Kill has to cope with a tween that is just finishing.
        if (current) current->Kill();
        current =
            Tweens::MoveX(t, static_cast<float>(i + 1), 0.5f)->SetEase(Ease::Linear)->OnComplete([&, i] {
                finishedAt.push_back(Time::frameCount());
                if (i < 2) step(i + 1);
            });
    };
    step(0);
    w.Run(3, 4);
    // Each step needs two frames of 0.25 s. A tween created during frame 2 first moves in frame 3
    // and ends in frame 4; if it also moved in the frame that created it, the list would read 2,
    // 3, 4.
    EXPECT_EQ(finishedAt, (std::vector<int64_t>{2, 4, 6}));
    EXPECT_FLOAT_EQ(t->position().x, 3);
    EXPECT_FALSE(current->IsActive());
}

// Covers a transform target and a UI target. Both tweens last 1 s and would complete within the 2
// s run if they outlived their objects.
TEST(Tween, DestroyedTargetStopsSilently) {
    TestWorld w;
    auto* go = GameObject::Create("mover");
    int done = 0, updates = 0;
    Tweens::Move(go->transform(), {5, 5, 0}, 1)->OnUpdate([&] { ++updates; })->OnComplete([&] { ++done; });
    auto* img = GameObject::Create("img", nullptr, true)->AddComponent<Image>();
    Tweens::Fade(img, 0, 1)->OnComplete([&] { ++done; });
    w.Run(0.25, 4);
    // The tween has run for one frame here. Destroy takes effect only at the end of a frame, which
    // is why one more update is expected.
    int before = updates;
    Destroy(go);
    Destroy(img->gameObject());
    w.Run(2, 4);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(updates, before + 1) << "the frame of Destroy still moves it; afterwards nothing";
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

// The value tween has no target object, so only SetLink ties it to the owner's life.
// Tweens::Kill(t) returns how many tweens it stopped: the two on t, without the linked one.
TEST(Tween, LinkedAndTargetedTweensAreKilledWithTheirObject) {
    TestWorld w;
    auto* owner = GameObject::Create("owner");
    Transform* t = MakeTransform();
    int done = 0;
    Tweens::Value(0, 1, 1, [](float) {})->SetLink(owner)->OnComplete([&] { ++done; });
    auto a = Tweens::MoveX(t, 1, 1);
    auto b = Tweens::Scale(t, 2, 1);
    EXPECT_EQ(Tweens::Kill(t), 2);
    EXPECT_FALSE(a->IsActive());
    EXPECT_FALSE(b->IsActive());
    Destroy(owner);
    w.Run(2, 4);
    EXPECT_EQ(done, 0);
}

// Callers can chain settings without checking for null: the factory returns a real handle to a
// tween that is already inactive and whose completion does not run.
TEST(Tween, MissingTargetGivesADeadTweenThatChains) {
    TestWorld w;
    int done = 0;
    auto tw = Tweens::Move(nullptr, {1, 1, 1}, 1)->SetEase(Ease::OutBack)->OnComplete([&] { ++done; });
    ASSERT_TRUE(tw);
    EXPECT_FALSE(tw->IsActive());
    w.Run(2, 4);
    EXPECT_EQ(done, 0);
}

// From 350 to 10 the short way is +20 degrees, so half way is 360. FastBeyond360 takes the numbers
// literally, -340 degrees, and is at 180 half way. The angle reads 360 and not 0, since the stored
// value is not wrapped.
TEST(Tween, RotationTakesTheShortWayUnlessAskedNotTo) {
    TestWorld w;
    Transform* fast = MakeTransform("fast");
    Transform* full = MakeTransform("full");
    fast->eulerAngles({0, 0, 350});
    full->eulerAngles({0, 0, 350});
    Tweens::Rotate(fast, {0, 0, 10}, 1)->SetEase(Ease::Linear);
    Tweens::Rotate(full, {0, 0, 10}, 1, RotateMode::FastBeyond360)->SetEase(Ease::Linear);
    w.Run(0.5, 4);
    EXPECT_FLOAT_EQ(fast->eulerAngles().z, 360);
    EXPECT_FLOAT_EQ(full->eulerAngles().z, 180);
}

// InBack dips below 0 early, which on a fade toward 0 would push alpha above its start; OutBack
// passes 1 before settling and would overfill the image. The range is checked after every frame
// because both excursions happen midway and the end values would look fine.
TEST(Tween, ClampedChannelsStayInRange) {
    TestWorld w;
    auto* go = GameObject::Create("g", nullptr, true);
    auto* group = go->AddComponent<CanvasGroup>();
    auto* img = go->AddComponent<Image>();
    img->fillAmount = 0;
    Tweens::Fade(group, 0, 1)->SetEase(Ease::InBack);
    Tweens::FillAmount(img, 1, 1)->SetEase(Ease::OutBack);
    for (int i = 0; i < 8; ++i) {
        w.Frame(0.125f);
        EXPECT_GE(group->alpha, 0.0f);
        EXPECT_LE(group->alpha, 1.0f);
        EXPECT_LE(img->fillAmount, 1.0f);
    }
}

// ---------------------------------------------------------------- easing

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    // The cast relies on the Ease values running from 0 to kEaseCount - 1 without holes.
    for (int i = 0; i < kEaseCount; ++i) {
        Ease e = static_cast<Ease>(i);
        EXPECT_NEAR(EaseValue(e, 0), 0, 1e-6) << EaseName(e);
        EXPECT_NEAR(EaseValue(e, 1), 1, 1e-6) << EaseName(e);
        EXPECT_NEAR(EaseValue(e, -3), 0, 1e-6) << EaseName(e) << " clamps below";
        EXPECT_NEAR(EaseValue(e, 7), 1, 1e-6) << EaseName(e) << " clamps above";
    }
}

// Samples each curve where the expected value is easy to derive: OutQuad at 0.5 is 1 - 0.5 * 0.5 =
// 0.75, InOutQuad at 0.25 is 2 * 0.0625 = 0.125, and InSine at 0.5 is 1 - cos(45 degrees).
// OutBounce first touches 1 at 1/2.75.
TEST(Ease, CurvesHaveTheirShape) {
    struct Case {
        Ease e;
        float t, v;
    };
    // The first entry names Case so that the list's element type can be deduced; the plain braces
    // after it depend on that.
    for (auto [e, t, v] : {Case{Ease::Linear, 0.3f, 0.3f},
                           {Ease::InQuad, 0.5f, 0.25f},
                           {Ease::OutQuad, 0.5f, 0.75f},
                           {Ease::InOutQuad, 0.25f, 0.125f},
                           {Ease::InCubic, 0.5f, 0.125f},
                           {Ease::OutCubic, 0.5f, 0.875f},
                           {Ease::InOutCubic, 0.5f, 0.5f},
                           {Ease::InSine, 0.5f, 0.29289322f},
                           {Ease::OutSine, 0.5f, 0.70710677f},
                           {Ease::InOutSine, 0.5f, 0.5f},
                           {Ease::OutBounce, 1 / 2.75f, 1.0f},
                           {Ease::OutBounce, 0.5f, 0.765625f}}) {
        EXPECT_NEAR(EaseValue(e, t), v, 1e-5) << EaseName(e) << " at " << t;
    }
    // The extremes lie between the ends, so the curves are scanned in steps of 0.01. Only the
    // input of EaseValue is clamped, not its result.
    float maxOutBack = 0, minInBack = 0;
    for (int i = 0; i <= 100; ++i) {
        maxOutBack = std::max(maxOutBack, EaseValue(Ease::OutBack, i / 100.0f));
        minInBack = std::min(minInBack, EaseValue(Ease::InBack, i / 100.0f));
    }
    EXPECT_GT(maxOutBack, 1.05f) << "OutBack overshoots";
    EXPECT_LT(minInBack, -0.05f) << "InBack pulls back first";
}

// A curve is read at progress times its own length. At 0.25 s the curve time is 0.5 and its value
// 0.25, so v is 2.5; reading the curve at 0.25 directly would give 1.25. Outside its keys the
// curve holds its first or last value.
TEST(Ease, AnimationCurveDrivesATweenOverItsLength) {
    TestWorld w;
    float v = 0;
    // Keys over 0..2 seconds of curve time, stretched over the tween's one second.
    AnimationCurve c = AnimationCurve::Linear(0, 0, 2, 1);
    EXPECT_FLOAT_EQ(c.Evaluate(1), 0.5f);
    EXPECT_FLOAT_EQ(c.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(c.Evaluate(5), 1);
    Tweens::Value(0, 10, 1, [&](float x) { v = x; })->SetEase(c);
    w.Run(0.25, 4);
    EXPECT_NEAR(v, 2.5f, 1e-4);
    float empty = 0;
    Tweens::Value(0, 10, 1, [&](float x) { empty = x; })->SetEase(AnimationCurve{});
    w.Run(0.5, 4);
    EXPECT_NEAR(empty, 5, 1e-4) << "an unset curve runs linearly";
}

// ---------------------------------------------------------------- sequences

namespace {
// Collects what one sequence does to one transform. The callbacks set in Build refer to the probe,
// so it has to outlive the sequence.
struct Probe {
    explicit Probe(Transform* tr) : t(tr) {}
    Transform* t;
    std::vector<float> seen;   // x after each quarter second
    std::vector<float> scale;  // uniform scale after each quarter second
    int callbacks = 0, steps = 0, done = 0;
};

// x: 0 -> 1 in 1 s, hold 0.5 s (callback at 1 s), 1 -> 3 in 1 s with the scale 1 -> 2 beside it;
// one loop is 2.5 s.
SequencePtr Build(Probe& p, LoopType type) {
    auto s = Tweens::Sequence();
    // Append places a step at the current end, so the callback sits at 1 s and the second move at
    // 1.5 s. Join shares the start of the step appended just before it, which gives the scale 1.5
    // s as well and adds nothing to the length: 1 + 0.5 + 1 = 2.5.
    s->Append(Tweens::LocalMoveX(p.t, 1, 1)->SetEase(Ease::Linear))
        ->AppendCallback([&p] { ++p.callbacks; })
        ->AppendInterval(0.5f)
        ->Append(Tweens::LocalMoveX(p.t, 3, 1)->SetEase(Ease::Linear))
        ->Join(Tweens::Scale(p.t, 2, 1)->SetEase(Ease::Linear))
        ->SetLoops(2, type)
        ->OnStepComplete([&p] { ++p.steps; })
        ->OnComplete([&p] { ++p.done; });
    return s;
}

// Reads after each frame, so entry i holds the state at (i + 1) * 0.25 s.
void Sample(TestWorld& w, Probe& p, int frames) {
    for (int i = 0; i < frames; ++i) {
        w.Frame(kQuarter);
        p.seen.push_back(p.t->localPosition().x);
        p.scale.push_back(p.t->localScale().x);
    }
}
}  // namespace

// Twenty frames of 0.25 s cover both loops. The times and values are exact in binary, which is why
// whole vectors can be compared for equality.
TEST(Sequence, RestartLoopsPassThroughTheRightValues) {
    TestWorld w;
    Probe p(MakeTransform());
    auto s = Build(p, LoopType::Restart);
    // Passing false leaves the loops out of the length.
    EXPECT_FLOAT_EQ(s->Duration(false), 2.5f);
    Sample(w, p, 20);
    // The frame that lands on 2.5 s shows the end value 3, not the start of the next loop; the
    // next frame already reads 0.25.
    std::vector<float> want = {0.25f, 0.5f, 0.75f, 1, 1, 1, 1.5f, 2, 2.5f, 3,   // first loop
                               0.25f, 0.5f, 0.75f, 1, 1, 1, 1.5f, 2, 2.5f, 3};  // from the start again
    EXPECT_EQ(p.seen, want);
    // The scale step begins 1.5 s into a loop, yet the scale is back at 1 in the second loop's
    // first frame. Without that reset it would stay at 2 until the step came round again.
    std::vector<float> wantScale = {1, 1, 1, 1, 1, 1, 1.25f, 1.5f, 1.75f, 2,
                                    1, 1, 1, 1, 1, 1, 1.25f, 1.5f, 1.75f, 2};
    EXPECT_EQ(p.scale, wantScale) << "a new loop puts steps not yet reached back to their start";
    EXPECT_EQ(p.callbacks, 2);
    EXPECT_EQ(p.steps, 2);
    EXPECT_EQ(p.done, 1);
    EXPECT_FALSE(s->IsActive());
}

TEST(Sequence, YoyoLoopsPlayTheTimelineBackwards) {
    TestWorld w;
    Probe p(MakeTransform());
    // The returned handle is dropped; the sequence plays on without one.
    Build(p, LoopType::Yoyo);
    Sample(w, p, 20);
    // The second half mirrors the first: frame 11 is at 2.75 s, so the timeline is read at 2.25 s
    // and gives 2.5, and frame 20 is back at 0.
    std::vector<float> want = {0.25f, 0.5f, 0.75f, 1, 1, 1, 1.5f,  2,    2.5f,  3,
                               2.5f,  2,    1.5f,  1, 1, 1, 0.75f, 0.5f, 0.25f, 0};
    EXPECT_EQ(p.seen, want);
    std::vector<float> wantScale = {1,     1,    1,     1, 1, 1, 1.25f, 1.5f, 1.75f, 2,
                                    1.75f, 1.5f, 1.25f, 1, 1, 1, 1,     1,    1,     1};
    EXPECT_EQ(p.scale, wantScale);
    // The callback at 1 s is passed again on the way back, at 4 s, without firing.
    EXPECT_EQ(p.callbacks, 1) << "callbacks fire on the way forward only";
    EXPECT_EQ(p.done, 1);
}

// Kills in the middle of the first step, then runs on for 5 s, long enough to have passed the
// step's end, the callback and a turn back. The completions of the inner steps must stay as silent
// as the sequence's own.
TEST(Sequence, KillStopsStepsAndNeverRunsCompletion) {
    TestWorld w;
    Probe p(MakeTransform());
    int stepDone = 0;
    auto s = Tweens::Sequence();
    s->Append(Tweens::LocalMoveX(p.t, 1, 1)->OnComplete([&] { ++stepDone; }))
        ->AppendCallback([&] { ++p.callbacks; })
        ->Append(Tweens::LocalMoveX(p.t, 2, 1))
        ->SetLoops(-1, LoopType::Yoyo)
        ->OnComplete([&] { ++p.done; });
    w.Run(0.5, 4);
    s->Kill();
    float x = p.t->localPosition().x;
    w.Run(5, 4);
    EXPECT_EQ(p.t->localPosition().x, x);
    EXPECT_EQ(stepDone, 0);
    EXPECT_EQ(p.callbacks, 0);
    EXPECT_EQ(p.done, 0);
}

// Finishing early plays through whatever is left, including the loop not yet begun: the callback
// fires once per loop, 2 in all, while OnComplete fires once. x ends at 3, where a restarted loop
// ends.
TEST(Sequence, KillWithCompleteRunsEveryStepToTheEnd) {
    TestWorld w;
    Probe p(MakeTransform());
    auto s = Build(p, LoopType::Restart);
    w.Frame(kQuarter);
    s->Kill(true);
    EXPECT_FLOAT_EQ(p.t->localPosition().x, 3);
    EXPECT_EQ(p.done, 1);
    EXPECT_EQ(p.callbacks, 2);
}

// The steps end at 0.2, 0.3, 0.35, 0.375 and 0.3875 s. Each takes its start value when it is
// reached, not when it is appended; otherwise all of them would start from scale 1.
TEST(Sequence, StepsStartFromWhereThePreviousStepLeftTheTarget) {
    // A damped bounce: every scale step begins at the end value of the one before.
    TestWorld w;
    Transform* t = MakeTransform();
    auto s = Tweens::Sequence();
    struct Step {
        float to, time;
    };
    const std::vector<Step> steps = {
        {1.3f, 0.2f}, {0.85f, 0.1f}, {1.075f, 0.05f}, {0.9625f, 0.025f}, {1, 0.0125f}};
    for (auto st : steps) s->Append(Tweens::Scale(t, st.to, st.time)->SetEase(Ease::Linear));
    EXPECT_NEAR(s->Duration(), 0.3875f, 1e-6);
    w.Frame(0.1f);
    EXPECT_NEAR(t->localScale().x, 1.15f, 1e-4) << "half way to 1.3 from 1";
    // Time is now 0.3625 s, the middle of the fourth step, so the scale is (1.075 + 0.9625) / 2 =
    // 1.01875. Every step crossed in the frame must be brought to its end value before the next
    // one reads its start.
    w.Frame(0.2625f);
    EXPECT_NEAR(t->localScale().x, 1.01875f, 1e-4)
        << "one frame crossed three steps, landing half way in the fourth";
    w.Frame(0.5f);
    EXPECT_FLOAT_EQ(t->localScale().x, 1);
}

// Insert places a step at an absolute sequence time. b's step is put at 2 s and waits 0.5 s, so it
// moves from 2.5 to 3 s.
TEST(Sequence, JoinInsertAndDelayPlaceSteps) {
    TestWorld w;
    Transform* a = MakeTransform("a");
    Transform* b = MakeTransform("b");
    std::vector<std::string> order;
    auto s = Tweens::Sequence();
    s->Append(Tweens::LocalMoveX(a, 1, 1)->SetEase(Ease::Linear))
        ->Join(Tweens::LocalMoveY(a, 1, 0.5f)->SetEase(Ease::Linear))
        ->Insert(2, Tweens::LocalMoveX(b, 1, 0.5f)->SetEase(Ease::Linear)->SetDelay(0.5f))
        ->InsertCallback(0.5f, [&] { order.push_back("half"); })
        ->SetDelay(0.5f)
        ->OnStart([&] { order.push_back("start"); });
    // The length includes b's delay but not the sequence's own, which is spent before sequence
    // time 0.
    EXPECT_FLOAT_EQ(s->Duration(), 3);
    w.Run(0.25, 4);
    EXPECT_TRUE(order.empty()) << "the sequence's own delay";
    w.Run(0.75, 4);
    // After 1 s in total the sequence time is 0.5, exactly where the callback sits. OnStart waits
    // for the delay to pass and comes before any callback.
    EXPECT_EQ(order, (std::vector<std::string>{"start", "half"}));
    EXPECT_FLOAT_EQ(a->localPosition().x, 0.5f);
    EXPECT_FLOAT_EQ(a->localPosition().y, 1) << "joined step ran beside the first";
    w.Run(2, 4);  // sequence time 2.5: b's step waits out its own delay
    EXPECT_FLOAT_EQ(b->localPosition().x, 0);
    w.Run(0.25, 4);
    EXPECT_FLOAT_EQ(b->localPosition().x, 0.5f);
}

// Each prepend goes in front of what is there, so the last call comes first: the y move from 0 to
// 0.5 s, the pause to 1 s, the x move to 2 s. After 1.5 s in total, x is half way.
TEST(Sequence, PrependMovesEveryOtherStepLater) {
    TestWorld w;
    Transform* t = MakeTransform();
    auto s = Tweens::Sequence();
    s->Append(Tweens::LocalMoveX(t, 1, 1)->SetEase(Ease::Linear))
        ->PrependInterval(0.5f)
        ->Prepend(Tweens::LocalMoveY(t, 1, 0.5f)->SetEase(Ease::Linear));
    EXPECT_FLOAT_EQ(s->Duration(), 2);
    w.Run(0.5, 4);
    EXPECT_EQ(t->localPosition(), Vector3(0, 1, 0));
    w.Run(1, 4);
    EXPECT_EQ(t->localPosition(), Vector3(0.5f, 1, 0));
}

TEST(Sequence, RefusesStepsThatCannotBelongToIt) {
    TestWorld w;
    Transform* t = MakeTransform();
    auto running = Tweens::MoveX(t, 1, 1);
    // This frame sets the tween going on its own, which makes it unfit to be a step.
    w.Frame(kQuarter);
    auto s = Tweens::Sequence();
    // Tries a tween already running, a null one and the sequence itself, which would contain
    // itself. A refused Append logs and still returns the sequence, so the chain goes on.
    s->Append(running)->Append(nullptr)->Append(s);
    EXPECT_EQ(s->StepCount(), 0u);
    EXPECT_TRUE(w.LogHas("Sequence: step refused"));
    // Endless looping is dropped when the tween is appended, because a step without an end would
    // leave the sequence without a length.
    auto endless = Tweens::MoveY(t, 1, 1)->SetLoops(-1);
    s->Append(endless);
    EXPECT_FLOAT_EQ(s->Duration(), 1) << "an endless step plays once inside a sequence";
    auto other = Tweens::Sequence();
    other->Append(endless);
    EXPECT_EQ(other->StepCount(), 0u) << "a step belongs to one sequence";
}

// The object goes half way through the step. The sequence does not skip ahead to its callback:
// losing the target ends the sequence itself, without completion.
TEST(Sequence, StepOnADestroyedObjectStopsTheSequenceSilently) {
    TestWorld w;
    auto* go = GameObject::Create("fly");
    int after = 0, done = 0;
    auto s = Tweens::Sequence();
    s->Append(Tweens::Move(go->transform(), {1, 0, 0}, 1))->AppendCallback([&] { ++after; })->OnComplete([&] {
        ++done;
    });
    w.Run(0.5, 4);
    Destroy(go);
    w.Run(2, 4);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(s->IsActive());
}

// The callback and the move both sit at time 0, so they fall into the same first frame. Kill
// arrives while the sequence is working through its steps, and it has to stop right there: going
// on would move x within that frame.
TEST(Sequence, CallbackThatKillsItsSequenceEndsItAtOnce) {
    TestWorld w;
    Transform* t = MakeTransform();
    SequencePtr s = Tweens::Sequence();
    int later = 0;
    s->AppendCallback([&] { s->Kill(); })->Append(Tweens::MoveX(t, 1, 1))->AppendCallback([&] { ++later; });
    w.Run(2, 4);
    EXPECT_FALSE(s->IsActive());
    EXPECT_EQ(later, 0);
    EXPECT_FLOAT_EQ(t->position().x, 0);
}
