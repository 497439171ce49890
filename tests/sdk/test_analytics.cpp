// Analytics events: the game-start report with its one-time flag, numbered event names, and a
// send that cannot reach the native side.
#include <gtest/gtest.h>

#include "base/game_tool.h"
#include "sdk/analytics.h"
#include "tests/sdk/sdk_world.h"

using sdktest::SdkWorld;
using sizzle::EventReportManager;
using sizzle::GameTool;

// Every run gets its own world and phone but the same data directory, so a flag saved in run 0 is
// still there for runs 1 and 2. Giving each run its own directory would make every start look new.
TEST(Analytics, OnlyTheFirstGameStartOnADeviceIsNew) {
    sizzle::testing::TempDir device;
    sizzle::testing::TestWorldOptions o;
    o.dataRoot = device.path();
    std::vector<std::vector<std::string>> sent;
    for (int run = 0; run < 3; ++run) {
        SdkWorld w(o);  // a new run on the same device (the same preference file)
        auto& phone = w.Phone();
        EventReportManager::GameEnter();
        // The second call within one run shows that a repeat is reported again, but without the
        // new-device event.
        if (run == 2) EventReportManager::GameEnter();
        // push_back copies the list, which has to outlive the world that ends with this iteration.
        sent.push_back(phone.record().events);
    }
    EXPECT_EQ(sent[0], (std::vector<std::string>{"Game_enter", "Game_enter_new"}));
    EXPECT_EQ(sent[1], (std::vector<std::string>{"Game_enter"}));
    EXPECT_EQ(sent[2], (std::vector<std::string>{"Game_enter", "Game_enter"}));
}

// Covers a send that works and one that cannot reach a native side. In both cases the name is
// logged and the call returns normally.
TEST(Analytics, SendingLogsTheNameAndNeverFailsTowardsTheCaller) {
    {
        SdkWorld w;
        auto& phone = w.Phone();
        GameTool::SendEvent("Order_click", "ignored value");
        EXPECT_TRUE(w.LogHas(">>>>>上传事件打点: Order_click"));
        EXPECT_FALSE(w.LogHas("上传漏斗事件Exception"));
        EXPECT_EQ(phone.record().events, (std::vector<std::string>{"Order_click"}));
        // The count stays at 1, the Order_click sent just before.
        GameTool::SendAfPurchase("9.99");
        EXPECT_EQ(phone.record().events.size(), 1u) << "purchases are not sent";
    }
    SdkWorld offAndroid;  // no native side at all
    offAndroid->SetPlatform(engine::Platform::Desktop);
    // Both log lines are expected: the name is logged even though the send fails, and the failure
    // ends up in the log instead of being thrown at the caller.
    GameTool::SendEvent("Game_enter");
    EXPECT_TRUE(offAndroid.LogHas(">>>>>上传事件打点: Game_enter"));
    EXPECT_TRUE(offAndroid.LogHas(">>>>>上传漏斗事件Exception:"));
}

TEST(Analytics, NumberedEventsAppendTheNumber) {
    // The number is appended as plain decimal digits with no padding. The underscore before it
    // belongs to the constant, so a prefix without one would run straight into the number.
    EXPECT_EQ(EventReportManager::Numbered(EventReportManager::event_Star_AD_watch_, 1006),
              "Star_AD_watch_1006");
    EXPECT_EQ(EventReportManager::Numbered(EventReportManager::event_Star_AD_watch_, 1), "Star_AD_watch_1");
    EXPECT_EQ(EventReportManager::Numbered(EventReportManager::event_Star_, 2), "Star_2");
    // These texts differ from their identifiers (Money gives coins, Chips gives Tokens), so they
    // are pinned here: renaming a constant must not change the text it holds.
    EXPECT_STREQ(EventReportManager::event_AD_not_ready, "Ad_not_ready");
    EXPECT_STREQ(EventReportManager::event_Money_get_, "coins_get_");
    EXPECT_STREQ(EventReportManager::event_Chips_get_, "Tokens_get_");
}
