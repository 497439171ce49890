// The loading panel: the progress routine (rate, moving back, one at a time, the login state after
// a finished bar), the login state with and without a stored token, the messaging-app login
// through the simulated phone and the SDK layer, the missing-app tip, LoginFailed and the privacy
// links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/constants_tool.h"
#include "base/hooks.h"
#include "platform/simulated_phone.h"
#include "platform/url_opener.h"
#include "sdk/sdk_manager.h"
#include "sdk/zr_application.h"
#include "storage/game_data.h"
#include "tests/ui/ui_world.h"
#include "ui/effect_panel.h"
#include "ui/load_panel.h"

using namespace sizzle;
using uitest::Shown;

namespace {

// Gives each test a fresh world with the tip overlay and the loading panel already in it. No phone
// is installed here; tests that need one call Phone themselves.
class LoadPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        overlay = u.SpawnComponent<EffectPanel>("effect_panel");
        panel = u.SpawnComponent<LoadPanel>("load_panel");
        // A fatal failure in SetUp keeps the test body from running, so the tests may use both
        // pointers without checking them.
        ASSERT_TRUE(overlay && panel);
    }
    // Puts a simulated phone into the test's world, with or without the messaging app. The
    // reference it returns lets a test change the profile or read the record afterwards.
    platform::SimulatedPhone& Phone(bool wxInstalled = true) {
        platform::Profile p;
        p.crash_handler = false;
        p.wx_installed = wxInstalled;
        return platform::InstallSimulatedPhone(u.world(), p);
    }
    float Fill() const { return panel->progressImg->fillAmount; }
    // The whole login state at once: loading screen up, progress bar hidden, button both visible
    // and clickable, and the standard login text. A panel that shows another message does not
    // count, even if its button works.
    bool InLoginState() const {
        return Shown(panel->loadingPanel.get()) && !Shown(panel->processPanel.get()) &&
               Shown(panel->btn_wxlogin.get()) && panel->btn_wxlogin->interactable &&
               panel->txt_log->text == "使用微信账号快捷登录";
    }
    // Declared first, so it is built before the two pointers below are set. They point at
    // components living in this world.
    uitest::UiWorld u;
    EffectPanel* overlay = nullptr;
    LoadPanel* panel = nullptr;
};

}  // namespace

TEST_F(LoadPanelTest, StartRunsTheBarToATenthAtAFifthPerSecond) {
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(u.world().log().Errors().empty()) << u.world().log().Errors().front();
    EXPECT_EQ(LoadPanel::instance(), panel);
    EXPECT_EQ(panel->txt_log->text, "启动游戏");
    EXPECT_FALSE(Shown(panel->btn_wxlogin.get()));
    u.Run(0.25);  // 16 frames of 1/60 s so far
    EXPECT_NEAR(Fill(), 16 * (1.0f / 60) * 0.2f, 1e-4);
    EXPECT_NEAR(panel->tempProgress, Fill(), 1e-6);
    // At 0.2 per second the bar needs 0.5 s for its 0.1, so by now it has had time to overshoot
    // and must have stopped at the target.
    u.Run(1);
    EXPECT_FLOAT_EQ(Fill(), 0.1f);
    EXPECT_FLOAT_EQ(panel->tempProgress, 0.1f);
    EXPECT_FALSE(Shown(panel->btn_wxlogin.get())) << "no login state without isOver";
}

TEST_F(LoadPanelTest, LowerTargetMovesTheBarBackAtOnce) {
    LoadPanel::ChangeProgress(0, 0.8f, "更新资源", false);
    // Going from 0 to 0.8 takes 4 s, so 5 s is enough to finish.
    u.Run(5);
    ASSERT_FLOAT_EQ(Fill(), 0.8f);
    LoadPanel::ChangeProgress(0.9f, 0.5f, "检查资源", false);
    EXPECT_FLOAT_EQ(Fill(), 0.5f) << "in the same call, startProgress ignored";
    EXPECT_FLOAT_EQ(panel->tempProgress, 0.5f);
    EXPECT_EQ(panel->txt_log->text, "检查资源");
}

TEST_F(LoadPanelTest, FinishedBarTurnsIntoTheLoginStateOneSecondLater) {
    // Brings the bar to 0.1 first, so the next call has nothing left to fill and the times below
    // measure the one-second wait alone: not over at 0.95 s, over at 1.05 s.
    u.Run(1);
    ASSERT_FLOAT_EQ(panel->tempProgress, 0.1f);
    LoadPanel::ChangeProgress(0, 0.1f, "进入游戏", true);
    u.Run(0.95);
    EXPECT_FALSE(InLoginState());
    EXPECT_EQ(panel->txt_log->text, "进入游戏");
    u.Run(0.1);
    EXPECT_TRUE(InLoginState());
    EXPECT_EQ(u.scripts.Count("HttpLogin.AutoLogin"), 0u) << "no token: the button waits";
}

TEST_F(LoadPanelTest, NewProgressReplacesTheRunningOne) {
    LoadPanel::ChangeProgress(0, 0.2f, "a", true);
    u.Run(0.1);
    LoadPanel::ChangeProgress(0, 0.15f, "b", false);
    // The first request would have needed about 2 s, one to reach 0.2 and one to wait, so within 3
    // s it would have shown the button if it were still running.
    u.Run(3);
    EXPECT_FLOAT_EQ(Fill(), 0.15f);
    EXPECT_FALSE(Shown(panel->btn_wxlogin.get())) << "the replaced routine never finishes";
    EXPECT_EQ(panel->txt_log->text, "b");
}

TEST_F(LoadPanelTest, StoredTokenLogsInAutomaticallyFromTheLoginState) {
    // With an argument PlayerAuth stores the token, and without one it reads it back.
    GameData::PlayerAuth("stored-token");
    panel->LoadFinish();
    // No frame has run since LoadFinish, so the automatic login starts within that call.
    EXPECT_EQ(u.scripts.Count("HttpLogin.AutoLogin"), 1u);
    EXPECT_FALSE(Shown(panel->btn_wxlogin.get()));
    EXPECT_FALSE(panel->btn_wxlogin->interactable);
    EXPECT_EQ(panel->txt_log->text, "自动登录中");
}

TEST_F(LoadPanelTest, LoginButtonStartsTheMessagingAppLoginThroughTheSdk) {
    auto& phone = Phone();
    // Added after the phone is installed, and given one frame before the login so that its start
    // can run.
    engine::GameObject::Create("Application")->AddComponent<ZRApplication>();
    ASSERT_NE(SDKManager::Instance(), nullptr);
    u.Frame();
    panel->LoadFinish();
    EXPECT_TRUE(InLoginState());
    // Entering the login state must not log in by itself; that takes the click.
    EXPECT_EQ(phone.record().wxLogins, 0);
    EXPECT_TRUE(panel->btn_wxlogin->Click());
    EXPECT_EQ(phone.record().wxLogins, 1);
    EXPECT_FALSE(panel->btn_wxlogin->interactable);
    EXPECT_FALSE(panel->btn_wxlogin->Click()) << "no second login while one is under way";
    // The app's answer arrives in a later frame, so the test runs the world until the script call
    // shows up, for 3 s at most.
    EXPECT_TRUE(u.world().RunUntil([&] { return u.scripts.Count("HttpLogin.WXLogin") > 0; }, 3));
    const auto* call = u.scripts.Last("HttpLogin.WXLogin");
    ASSERT_EQ(call->args.size(), 1u);
    EXPECT_EQ(std::get<std::string>(call->args[0]), phone.profile().wx_login_code);
    EXPECT_EQ(u.scripts.Count("HttpLogin.AutoLogin"), 0u);
}

TEST_F(LoadPanelTest, FailedMessagingAppLoginShowsTheSdkTipOnTheOverlay) {
    auto& phone = Phone();
    // The setting is changed through the installed phone's own profile, ahead of the click that
    // makes use of it.
    phone.profile().wx_login_succeeds = false;
    engine::GameObject::Create("Application")->AddComponent<ZRApplication>();
    SDKManager::Instance();
    u.Frame();
    panel->LoadFinish();
    panel->btn_wxlogin->Click();
    EXPECT_TRUE(u.world().RunUntil([&] { return overlay->txt_tips->text == "微信登录失败"; }, 3));
    EXPECT_EQ(u.scripts.Count("HttpLogin.WXLogin"), 0u);
}

TEST_F(LoadPanelTest, MissingMessagingAppTipsAndKeepsTheButtonOffUntilLoginFailedOrLostConnect) {
    // LoadFinish needs an empty token here, or it would log in automatically. None is stored in
    // the first round, and the second relies on LoginFailed having cleared the one set in the
    // first.
    for (bool byLostConnect : {false, true}) {
        auto& phone = Phone(false);
        panel->LoadFinish();
        // Emptied so that the second round cannot pass on the tip left over from the first.
        overlay->txt_tips->text.clear();
        panel->btn_wxlogin->Click();
        EXPECT_EQ(overlay->txt_tips->text, "请先安装微信客户端");
        EXPECT_TRUE(Shown(overlay->effect_tips.get()));
        EXPECT_EQ(phone.record().wxLogins, 0);
        EXPECT_FALSE(panel->btn_wxlogin->interactable);
        u.Run(3);
        EXPECT_FALSE(panel->btn_wxlogin->interactable) << "stays off by itself";
        if (byLostConnect) {
            LoadPanel::LostConnect();
            // LostConnect brings back the standard text, so the full check fits. LoginFailed shows
            // its own message, which is why that branch checks the button and the text one by one.
            EXPECT_TRUE(InLoginState());
        } else {
            GameData::PlayerAuth("old-token");
            LoadPanel::LoginFailed("登录失败, 请重试");
            EXPECT_EQ(GameData::PlayerAuth(), "") << "the stored token is cleared";
            EXPECT_EQ(panel->txt_log->text, "登录失败, 请重试");
            EXPECT_TRUE(Shown(panel->btn_wxlogin.get()));
            EXPECT_TRUE(panel->btn_wxlogin->interactable);
        }
    }
}

TEST_F(LoadPanelTest, PrivacyLinksOpenTheAndroidAddressesAndTheScreenHidesAndReturns) {
    // Held by reference, so the addresses opened by the clicks below turn up in it.
    const std::vector<std::string>& opened = platform::UrlOpener::Of(*engine::World::Current()).Opened();
    panel->LoadFinish();
    EXPECT_TRUE(panel->btn_service->Click());
    EXPECT_TRUE(panel->btn_policy->Click());
    EXPECT_EQ(opened, (std::vector<std::string>{ConstantsTool::privacy_service_url_android(),
                                                ConstantsTool::privacy_policy_url_android()}));
    // Both sides of the comparison above come from the same constants, so it would also hold if
    // they were empty.
    EXPECT_FALSE(opened[0].empty());
    LoadPanel::CloseLoadPanel();
    EXPECT_FALSE(Shown(panel->loadingPanel.get()));
    LoadPanel::LostConnect();
    EXPECT_TRUE(Shown(panel->loadingPanel.get()));
}

TEST(LoadPanel, WithoutAPanelOnlyTheTokenIsCleared) {
    uitest::UiWorld u;
    GameData::PlayerAuth("t");
    // With no panel there is nothing to run the progress on, so no routine may be started. The
    // last check looks at this.
    LoadPanel::ChangeProgress(0, 1, "x", true);
    LoadPanel::LostConnect();
    LoadPanel::RetryConnect();
    LoadPanel::CloseLoadPanel();
    LoadPanel::LoginFailed("x");
    EXPECT_EQ(GameData::PlayerAuth(), "");
    EXPECT_EQ(u.scripts.calls.size(), 0u);
    EXPECT_FALSE(LoadPanel::progressRoutine().running());
}

TEST(LoadPanel, PanelWithoutReferencesStillTracksProgressAndLogsIn) {
    uitest::UiWorld u;
    // None of the image, text or button references is set, so each use of them has to cope with
    // null.
    auto* panel = engine::GameObject::Create("Bare", nullptr, true)->AddComponent<LoadPanel>();
    u.Frame();
    ASSERT_EQ(LoadPanel::instance(), panel);
    LoadPanel::ChangeProgress(0, 0.3f, "x", true);
    u.Run(3);
    EXPECT_FLOAT_EQ(panel->tempProgress, 0.3f);
    // Stored only now, after the bar has finished without a token, so the single automatic login
    // counted below belongs to the LoadFinish call.
    GameData::PlayerAuth("t");
    panel->LoadFinish();
    EXPECT_EQ(u.scripts.Count("HttpLogin.AutoLogin"), 1u);
    // The last three calls only have to get through with no references set; nothing is checked
    // after them.
    LoadPanel::LoginFailed("y");
    LoadPanel::CloseLoadPanel();
    LoadPanel::RetryConnect();
}
