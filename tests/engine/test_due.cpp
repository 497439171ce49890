// The World's next due time: what each source answers, and a loop that runs longer frames
// straight to it landing where frame-by-frame play lands.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/armature.h"
#include "engine/native.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TestWorld;

namespace {

// Has an Update but says nothing about when it is next due, so the World must take it to need
// every frame. Its type name is what the World then gives as the reason.
class EveryFrame : public Component {
public:
    const char* TypeName() const override { return "EveryFrame"; }
    void Update() override {}
};

Routine WaitScaled(float s) {
    co_await Seconds(s);
}
Routine WaitReal(float s) {
    co_await RealSeconds(s);
}
Routine WaitNextFrame() {
    co_await NextFrame();
}
// The routine keeps the pointer, not the value, so the flag must outlive it.
Routine WaitUntil(const bool* flag) {
    co_await Until([flag] { return *flag; });
}

// One source of work and the answer expected for it. The test sets the time scale first, then
// calls setUp in that world, then compares both the time and the reason.
struct DueCase {
    const char* name;
    float timeScale;
    // Sets the source up in the current World; returns what the answer should be, as seconds
    // from now (kDueNow, kNeverDue or a delay).
    std::function<double(World&)> setUp;
    // The text NextDueTime must give as its reason; "nothing" goes with kNeverDue.
    const char* why;
};

// GoogleTest finds this by its name and argument type, and prints the case's name instead of its
// raw bytes.
void PrintTo(const DueCase& c, std::ostream* os) {
    *os << c.name;
}

// Nothing sets it, so a routine waiting on it stays waiting; at namespace scope it outlives every
// world that polls it.
bool never = false;

const std::vector<DueCase>& Cases() {
    static const std::vector<DueCase> cases = {
        {"Empty", 1, [](World&) { return kNeverDue; }, "nothing"},
        {"RealTimer", 0,
         [](World& w) {
             w.Delay(
                 2, [] {}, Clock::Real);
             return 2.0;
         },
         "timer"},
        {"ScaledTimerAtHalfSpeed", 0.5f,
         [](World& w) {
             // 2 game seconds at half speed take 4 real ones, and the answer is in real seconds.
             w.Delay(2, [] {});
             return 4.0;
         },
         "timer"},
        {"ScaledTimerWithTheClockStopped", 0,
         [](World& w) {
             // At time scale 0 the game clock never gets there, so the timer must not keep the
             // loop awake.
             w.Delay(2, [] {});
             return kNeverDue;
         },
         "nothing"},
        {"CancelledTimer", 1,
         [](World& w) {
             w.Delay(
                  2, [] {}, Clock::Real)
                 .Cancel();
             return kNeverDue;
         },
         "nothing"},
        {"RepeatingRealTimer", 0,
         [](World& w) {
             // The first run comes after the last argument, 1.5 seconds, and not after the
             // interval of 3.
             w.Repeat(
                 3, [] {}, Clock::Real, 1.5);
             return 1.5;
         },
         "timer"},
        {"RoutineOnRealSeconds", 0,
         [](World& w) {
             w.StartRoutine(WaitReal(1.5f));
             return 1.5;
         },
         "routine"},
        {"RoutineOnScaledSeconds", 1,
         [](World& w) {
             w.StartRoutine(WaitScaled(3));
             return 3.0;
         },
         "routine"},
        {"RoutineOnScaledSecondsWithTheClockStopped", 0,
         [](World& w) {
             w.StartRoutine(WaitScaled(3));
             return kNeverDue;
         },
         "nothing"},
        {"RoutineOnTheNextFrame", 0,
         [](World& w) {
             w.StartRoutine(WaitNextFrame());
             return kDueNow;
         },
         "routine"},
        {"RoutineOnACondition", 0,
         [](World& w) {
             // A condition cannot tell when it will turn true, so it has to be tried every frame.
             w.StartRoutine(WaitUntil(&never));
             return kDueNow;
         },
         "routine"},
        {"PostedWork", 0,
         [](World& w) {
             w.Post([] {});
             return kDueNow;
         },
         "posted work"},
        {"Input", 0,
         [](World& w) {
             w.PointerDown({1, 1});
             return kDueNow;
         },
         "input"},
        {"NativeMessage", 0,
         [](World& w) {
             // No object has that name, but the message still has to be taken off the queue, so a
             // frame is due.
             w.native().SendMessage("Nobody", "Hear", "text");
             return kDueNow;
         },
         "engine system"},
        {"ComponentWaitingForItsStart", 0,
         [](World&) {
             // No frame runs after this, so the pending Start is the reason given, ahead of the
             // component's own lack of an answer.
             GameObject::Create("c")->AddComponent<EveryFrame>();
             return kDueNow;
         },
         "Start"},
        {"ComponentWithoutAnAnswer", 0,
         [](World& w) {
             GameObject::Create("c")->AddComponent<EveryFrame>();
             // This frame gets Start out of the way, leaving the component itself as the reason.
             w.Step(1.0f / 60.0f);
             return kDueNow;
         },
         "EveryFrame"},
        {"UnscaledTween", 0,
         [](World&) {
             // SetUpdate(true) puts the tween on the unscaled clock, so it moves on every frame
             // even at time scale 0.
             Tweens::MoveX(GameObject::Create("t")->transform(), 5, 1)->SetUpdate(true);
             return kDueNow;
         },
         "engine system"},
        {"ScaledTweenWithTheClockStopped", 0,
         [](World&) {
             Tweens::MoveX(GameObject::Create("t")->transform(), 5, 1);
             return kNeverDue;
         },
         "nothing"},
        {"TweenInItsDelay", 1,
         [](World&) {
             // Nothing moves during the delay, so the tween is due when it ends, in 2 seconds, and
             // not at once.
             Tweens::MoveX(GameObject::Create("t")->transform(), 5, 1)->SetDelay(2);
             return 2.0;
         },
         "engine system"},
        {"PausedTween", 1,
         [](World&) {
             Tweens::MoveX(GameObject::Create("t")->transform(), 5, 1)->Pause();
             return kNeverDue;
         },
         "nothing"},
    };
    return cases;
}

class NextDue : public ::testing::TestWithParam<DueCase> {};

}  // namespace

TEST_P(NextDue, EachSourceAnswersForItself) {
    const DueCase& c = GetParam();
    TestWorld w;
    w.Frame();
    Time::timeScale(c.timeScale);
    w.Frame();  // the clock's speed reaches the frame before the source is made
    const double expected = c.setUp(w.world());
    // Read after setUp, since a case may run a frame of its own and move the clock.
    const double now = w->time().unscaledTime;
    std::string why;
    const double due = w->NextDueTime(&why);
    // Due now means any time that is not in the future, so this is a bound and not an exact value.
    if (expected == kDueNow)
        EXPECT_LE(due, now);
    else if (expected == kNeverDue)
        EXPECT_EQ(due, kNeverDue);
    else
        EXPECT_NEAR(due - now, expected, 1e-4);
    EXPECT_EQ(why, c.why);
}

INSTANTIATE_TEST_SUITE_P(Sources, NextDue, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DueCase>& i) {
                             // The case's name becomes part of the test's name, so it must be
                             // unique and hold letters, digits or underscores only.
                             return std::string(i.param.name);
                         });

TEST(NextDueTime, AnArmatureOnTheGameClockWaitsOneFrameAtTheStoppedClock) {
    TestWorld w;
    auto* a = GameObject::Create("a")->AddComponent<ArmatureComponent>();
    a->AddClip("walk", 1);
    w.Frame();
    ASSERT_TRUE(a->Play("walk"));
    std::string why;
    EXPECT_LE(w->NextDueTime(&why), w->time().unscaledTime) << "playing on a running clock";
    Time::timeScale(0);
    // The scale is already 0, but the armature has not been through a frame at that speed, so it
    // asks for one more before it goes quiet.
    EXPECT_LE(w->NextDueTime(&why), w->time().unscaledTime) << "no frame at the stopped clock yet";
    EXPECT_EQ(why, "ArmatureComponent");
    w.Frame();
    EXPECT_EQ(w->NextDueTime(&why), kNeverDue) << why;
    Time::timeScale(1);
    // Setting the scale back is enough: no frame is needed before the armature is due again.
    EXPECT_LE(w->NextDueTime(), w->time().unscaledTime) << "the clock runs again";
}

TEST(StepFrames, LandsTheClocksWhereTheFramesOneByOneWould) {
    for (float scale : {0.0f, 1.0f, 0.25f}) {
        // Both worlds start alike; a then runs 997 frames and b covers the same span in one step.
        TestWorld a, b;
        for (TestWorld* w : {&a, &b}) {
            // Makes this world the current one, which is the one the static Time calls act on.
            // With two worlds alive, each block has to name its own.
            engine::World::Scope s(w->world());
            w->Frame();
            Time::timeScale(scale);
        }
        const float dt = 1.0f / 60.0f;
        for (int i = 0; i < 997; ++i) {
            engine::World::Scope s(a.world());
            a.Frame(dt);
        }
        {
            engine::World::Scope s(b.world());
            b->StepFrames(997, dt);
        }
        // Compared bit for bit: summing 997 small steps rounds differently from adding one large
        // one, so the long step has to reproduce the rounding. The scaled time below is allowed a
        // few units in the last place.
        EXPECT_EQ(a->time().unscaledTime, b->time().unscaledTime) << "scale " << scale;
        EXPECT_EQ(a->time().realtimeSinceStartup, b->time().realtimeSinceStartup) << "scale " << scale;
        EXPECT_DOUBLE_EQ(a->time().time, b->time().time) << "scale " << scale;
        EXPECT_EQ(b->time().stepFrames, 997);
        EXPECT_FLOAT_EQ(b->time().unscaledDeltaTime, 997 * dt);
    }
}

namespace {

// Plays `seconds` of device time at 60 fps the way a headless loop does when it may skip: one
// longer frame over the whole frames before the one in which the next thing is due.
void PlaySkipping(TestWorld& w, double seconds, int* framesRun) {
    const float dt = 1.0f / 60.0f;
    const double end = w->time().unscaledTime + seconds;
    // The small slack keeps a rounding error in the clock from adding a frame at the end.
    while (w->time().unscaledTime + 1e-9 < end) {
        const double now = w->time().unscaledTime;
        // Capped at the end, which also turns kNeverDue into a finite span.
        const double due = std::min(w->NextDueTime(), end);
        // Counts the whole frames before the one in which the work is due. For work 1 second ahead
        // that frame is the 60th, so 59 are skipped and the 60th runs as usual. Work due now gives
        // -1, which means an ordinary frame.
        const double frames = std::ceil((due - now) / dt - 1e-9) - 1;
        if (frames >= 2)
            w->StepFrames(static_cast<int64_t>(frames), dt);
        else
            w.Frame(dt);
        ++*framesRun;
    }
}

// Work that comes due while the clock stands still: a real timer that starts a routine, whose
// wait ends mid-way through what would otherwise be skipped, and which arms a timer in turn.
std::vector<double> StoppedClockWork(TestWorld& w, bool skipping, int* framesRun) {
    std::vector<double> at;
    w.Frame();
    Time::timeScale(0);
    World* world = &w.world();
    // The routine takes what it needs as parameters, which are copied into the coroutine. Captures
    // of a lambda would be lost with the lambda while the routine is still waiting.
    struct Chain {
        static Routine Run(World* world, std::vector<double>* at) {
            at->push_back(world->time().unscaledTime);
            co_await RealSeconds(2.5f);
            at->push_back(world->time().unscaledTime);
            world->Delay(
                1.25, [world, at] { at->push_back(world->time().unscaledTime); }, Clock::Real);
        }
    };
    // Readings are due near 1, 1 + 2.5 = 3.5 and 3.5 + 1.25 = 4.75 seconds after this. All fall
    // within the 10 seconds played below, so the reference to the local list is not used after the
    // return.
    world->Delay(
        1.0, [world, &at] { world->StartRoutine(Chain::Run(world, &at)); }, Clock::Real);
    if (skipping) {
        PlaySkipping(w, 10, framesRun);
    } else {
        // 600 frames at 60 a second are the same 10 seconds the skipping loop plays.
        for (int i = 0; i < 600; ++i, ++*framesRun) w.Frame(1.0f / 60.0f);
    }
    return at;
}

}  // namespace

TEST(StepFrames, WorkThatComesDueMidSkipRunsAtTheSameClockReadings) {
    TestWorld a, b;
    int framesA = 0, framesB = 0;
    std::vector<double> byFrame, skipped;
    {
        engine::World::Scope s(a.world());
        byFrame = StoppedClockWork(a, false, &framesA);
    }
    {
        engine::World::Scope s(b.world());
        skipped = StoppedClockWork(b, true, &framesB);
    }
    ASSERT_EQ(byFrame.size(), 3u);
    // Exact equality of the readings: skipping must not move any piece of work to a neighbouring
    // frame.
    EXPECT_EQ(skipped, byFrame);
    // Fewer than 600 / 20 = 30 frames, which shows that the loop did skip and did not reach the
    // same readings frame by frame.
    EXPECT_LT(framesB, framesA / 20) << "the loop ran " << framesB << " frames";
    EXPECT_EQ(a->time().unscaledTime, b->time().unscaledTime);
}
