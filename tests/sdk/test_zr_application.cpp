// The application object: its name, the first-run bookkeeping, one instance only, and the
// background/foreground rule that prompts a reconnect after 30 minutes away.
#include <gtest/gtest.h>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "engine/prefs.h"
#include "sdk/zr_application.h"
#include "storage/game_data.h"
#include "tests/sdk/sdk_world.h"

using sdktest::SdkWorld;
using sizzle::GameData;
using sizzle::GameTool;
using sizzle::ZRApplication;

// Creation has to set the creation time, the day boundary, the login count and the pause stamp by
// itself, because the test writes none of them beforehand.
TEST(ZRApplication, FirstRunWritesTheDayBookkeepingBeforeAnythingReadsIt) {
    SdkWorld w;
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("CreateTime"));
    // Read before the application exists; the exact comparisons below need creation to happen
    // within this same second.
    int64_t now = GameTool::GetTimestamp();
    auto* app = w.App();
    EXPECT_EQ(app->gameObject()->name(), "_ZRLibraryVexa_");
    EXPECT_EQ(ZRApplication::AppInstance(), app);
    EXPECT_EQ(GameData::CreateTime(), now);
    // The boundary is the midnight that ends the current day. Created 10 hours into a day, the
    // application stores a boundary 14 hours ahead.
    EXPECT_EQ(GameData::PassdayTime(), GameTool::GetDayStartStamp(now) + 86400);
    EXPECT_EQ(GameData::LoginDays(), 1);
    EXPECT_EQ(app->appPauseTime, now);
    EXPECT_EQ(ZRApplication::RequestedFrameRate(), 60);
    EXPECT_TRUE(ZRApplication::RequestedNeverSleep());

    // From now on the server clients ask the device queries over the bridge.
    EXPECT_EQ(sizzle::Hooks::Current().GetUDID(), "mpvon2_" + w.Phone().profile().device_unique_id);

    // Survives a scene load.
    w->ClearScene();
    // A frame runs after the clear, so anything the scene change removes late would be gone before
    // the instance is checked.
    w.Frame();
    EXPECT_EQ(ZRApplication::AppInstance(), app);
}

TEST(ZRApplication, ALaterRunKeepsTheCreationTimeAndRollsTheDay) {
    SdkWorld w;
    // A value far from the present clock, so that creation overwriting it could not go unnoticed.
    GameData::CreateTime(1000);
    GameData::PassdayTime(GameTool::GetTimestamp() - 10);  // yesterday's boundary has passed
    GameData::LoginDays(4);
    w.App();
    EXPECT_EQ(GameData::CreateTime(), 1000);
    EXPECT_EQ(GameData::LoginDays(), 5);
    EXPECT_GT(GameData::PassdayTime(), GameTool::GetTimestamp());
}

TEST(ZRApplication, ASecondInstanceIsRefusedAndDoesNoCreationWork) {
    SdkWorld w;
    auto* first = w.App();
    w.Run(5);
    auto* second = w.App();
    EXPECT_TRUE(w.LogHas("only one instance"));
    EXPECT_EQ(ZRApplication::AppInstance(), first);
    // The first instance stamps this field with the current time on creation, so 0 shows that the
    // refused one never reached that step.
    EXPECT_EQ(second->appPauseTime, 0);
    // The refused one ignores pauses.
    second->OnApplicationPause(true);
    EXPECT_EQ(second->appPauseTime, 0);
}

TEST(ZRApplication, ReturningAfterThirtyMinutesPromptsAReconnectOnce) {
    struct Case {
        float away;
        bool prompt;
    };
    // 1799 and 1800 bracket the limit and show that it is inclusive: exactly 1800 s away already
    // prompts.
    for (auto c : {Case{1799, false}, Case{1800, true}, Case{7200, true}, Case{0, false}}) {
        // Each case gets its own world, so the log and the lostConnects count start afresh.
        SdkWorld w;
        auto& phone = w.Phone();
        auto* app = w.App();
        w.Frame();
        phone.GoToBackground();
        int64_t paused = GameTool::GetTimestamp();
        EXPECT_EQ(app->appPauseTime, paused);
        EXPECT_TRUE(w.LogHas(">>>>>程序进入后台~"));
        w.Frame(c.away);
        phone.BringToForeground();
        EXPECT_TRUE(w.LogHas(">>>>>程序回到前台~"));
        EXPECT_TRUE(w.LogHas(">>>>>在后台停留时间：" + std::to_string(static_cast<int64_t>(c.away))))
            << c.away;
        EXPECT_EQ(w.lostConnects, c.prompt ? 1 : 0) << c.away;
        EXPECT_EQ(w.LogHas(">>>>>后台超过30分钟，提示用户重连"), c.prompt) << c.away;
        // A prompt moves the stamp to the present, which is why the immediate second return
        // measures 0 s and stays quiet. Without a prompt the stamp stays at the moment of pausing.
        EXPECT_EQ(app->appPauseTime, c.prompt ? GameTool::GetTimestamp() : paused) << c.away;
        // Coming back again at once says nothing more.
        phone.BringToForeground();
        EXPECT_EQ(w.lostConnects, c.prompt ? 1 : 0) << c.away;
    }
}

TEST(ZRApplication, AShortAbsenceDoesNotResetThePauseTime) {
    SdkWorld w;
    auto& phone = w.Phone();
    auto* app = w.App();
    phone.GoToBackground();
    w.Frame(1000);
    phone.BringToForeground();
    // Foreground for a while, then back again without a new pause: the old stamp still counts.
    w.Frame(900);
    phone.BringToForeground();
    // The first return measures 1000 s and stays quiet; the second measures 1000 + 900 = 1900 s,
    // past the 1800 s limit, so there is one prompt in all.
    EXPECT_EQ(w.lostConnects, 1);
    (void)app;
}

TEST(ZRApplication, PublicHooksRaiseTheirEventsOnly) {
    SdkWorld w;
    auto* app = w.App();
    int back = 0, front = 0;
    app->ApplicationDidEnterBackground();  // no subscribers: nothing happens
    ZRApplication::onApplicationDidEnterBackground() += [&] { ++back; };
    ZRApplication::onApplicationWillEnterForeground() += [&] { ++front; };
    app->ApplicationDidEnterBackground();
    app->ApplicationWillEnterForeground();
    // A count of 1 also shows that the call made before anyone subscribed was not kept and
    // delivered later.
    EXPECT_EQ(back, 1);
    EXPECT_EQ(front, 1);
    EXPECT_FALSE(w.LogHas("程序进入后台")) << "the hooks are separate from the pause handling";
}
