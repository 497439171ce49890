// The message box and the connection-lost flow: content and title, callbacks that stay set, the
// net clients' message box hook, and the lost connection from the game server client's policy
// through the prompt, the retry and quitting.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/hooks.h"
#include "base/settings.h"
#include "net/http_api_manager.h"
#include "platform/simulated_phone.h"
#include "simulation/map_manager.h"
#include "storage/game_data.h"
#include "tests/support/servers.h"
#include "tests/ui/ui_world.h"
#include "ui/common_msg_box.h"
#include "ui/effect_panel.h"
#include "ui/load_panel.h"

using namespace sizzle;
using uitest::Shown;

namespace {

// The tests drive the message box through its static functions and button clicks, then read the
// outcome from its text fields, the panel's visibility and the recorded script calls. The fixture
// spawns the box in a new UI world for each test. LostConnectTest adds an unreachable game server,
// a map in play, the overlay and the loading panel. The two tests at the end build their own
// world, one without a box and one with a box that lacks its references.
class MsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        box = u.SpawnComponent<CommonMsgBox>("common_msg_box");
        ASSERT_NE(box, nullptr);
    }
    bool Open() const { return Shown(box->panel_msgbox.get()); }
    uitest::UiWorld u;
    CommonMsgBox* box = nullptr;
};

}  // namespace

TEST_F(MsgBoxTest, CreatedClosedAndTheTitleShowsOnlyWhenGiven) {
    EXPECT_TRUE(u.world().log().Errors().empty()) << u.world().log().Errors().front();
    EXPECT_EQ(CommonMsgBox::instance(), box);
    EXPECT_FALSE(Open());
    CommonMsgBox::SetContent("说明", "标题");
    EXPECT_EQ(box->txt_des->text, "说明");
    EXPECT_EQ(box->txt_title->text, "标题");
    EXPECT_TRUE(box->txt_title->gameObject()->activeSelf());
    CommonMsgBox::SetContent("只有说明");
    EXPECT_EQ(box->txt_des->text, "只有说明");
    EXPECT_FALSE(box->txt_title->gameObject()->activeSelf());
    CommonMsgBox::OpenPanel();
    EXPECT_TRUE(Open());
}

TEST_F(MsgBoxTest, ButtonsCloseFirstThenRunCallbacksThatStaySet) {
    std::vector<std::string> seen;
    // Each callback notes whether the box is still showing when it runs, so a plain "confirm"
    // proves that the box closed first.
    CommonMsgBox::SetConfirmCallBackAction([&] { seen.push_back(Open() ? "confirm-open" : "confirm"); });
    CommonMsgBox::SetCloseCallBackAction([&] { seen.push_back(Open() ? "close-open" : "close"); });
    // The callbacks are set once and clicked in two rounds. If a click cleared them, the list
    // would hold two entries instead of four.
    for (int i = 0; i < 2; ++i) {
        CommonMsgBox::OpenPanel();
        EXPECT_TRUE(box->btn_confirm->Click());
        CommonMsgBox::OpenPanel();
        EXPECT_TRUE(box->btn_close->Click());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"confirm", "close", "confirm", "close"}));
    EXPECT_FALSE(Open());
    CommonMsgBox::SetCloseCallBackAction(nullptr);
    CommonMsgBox::OpenPanel();
    box->OnClickClose();  // no callback: only closes
    EXPECT_FALSE(Open());
}

TEST_F(MsgBoxTest, NetMessageBoxHookFillsAndOpensTheBox) {
    int confirmed = 0, closed = 0;
    // The hook takes the content before the title, the same order as SetContent.
    Hooks::Current().ShowMessageBox(
        "发现新版本", "更新", [&] { ++confirmed; }, [&] { ++closed; });
    EXPECT_TRUE(Open());
    EXPECT_EQ(box->txt_des->text, "发现新版本");
    EXPECT_EQ(box->txt_title->text, "更新");
    box->btn_confirm->Click();
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(closed, 0);
}

// ---------------------------------------------------------------- connection lost

namespace {

// Records the map's status at the moment the scripts hear of the lost connection.
class WatchingHost : public sizzle::testing::RecordingScriptHost {
public:
    std::function<void(const std::string&)> onCall;
    void Call(const std::string& module, const std::string& function,
              const std::vector<ScriptArg>& args) override {
        // The watcher runs before the call is recorded, so a Count made inside it does not yet
        // include this call.
        if (onCall) onCall(module + "." + function);
        RecordingScriptHost::Call(module, function, args);
    }
};

class LostConnectTest : public MsgBoxTest {
protected:
    void SetUp() override {
        MsgBoxTest::SetUp();
        // The game server is a loopback port nothing listens on.
        sizzle::testing::PointServersAt(sizzle::testing::kNoGameServer, sizzle::testing::kNoGeneralServer);
        overlay = u.SpawnComponent<EffectPanel>("effect_panel");
        load = u.SpawnComponent<LoadPanel>("load_panel");
        map = engine::GameObject::Create("GameMapManager")->AddComponent<GameMapManager>();
        // Play and the two orders give the cleanup something to undo; afterwards the status must
        // be Idle and the list empty.
        map->mainStatus = GameMapStatus::Play;
        map->list_orders.resize(2);
        host.onCall = [this](const std::string& name) {
            // Filtering on the name keeps other script calls from overwriting the captured status.
            if (name == "Game.LostConnect") statusAtScriptCall = map->mainStatus;
        };
    }
    // The game server client, whose version check cannot be answered: the client's policy shows
    // the lost-connection prompt.
    HttpAPIManager* LoseTheServer() {
        auto* api = engine::GameObject::Create("GameManager")->AddComponent<HttpAPIManager>();
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns the client. After a timeout the test therefore runs on.
        EXPECT_TRUE(u.world().RunUntil([&] { return Open(); }, 30)) << "no lost-connection prompt";
        return api;
    }
    platform::SimulatedPhone& Phone() {
        platform::Profile p;
        p.crash_handler = false;
        return platform::InstallSimulatedPhone(u.world(), p);
    }
    // Constructed after the base fixture's u, so it takes over as the current host.
    // Lost-connection tests must count on this object, not on u.scripts.
    WatchingHost host;
    EffectPanel* overlay = nullptr;
    LoadPanel* load = nullptr;
    GameMapManager* map = nullptr;
    // Starts at a value other than the expected Play, so the check fails if the script call never
    // comes.
    GameMapStatus statusAtScriptCall = GameMapStatus::Init;
};

}  // namespace

TEST_F(LostConnectTest, PromptLogsOutTellsTheScriptsFirstThenCleansTheMap) {
    // The loading screen is closed beforehand, so finding it hidden later shows that the prompt
    // did not bring it up.
    LoadPanel::CloseLoadPanel();
    HttpAPIManager* api = LoseTheServer();
    EXPECT_EQ(api->State(), 0);
    EXPECT_TRUE(api->OpenRequests().empty());
    EXPECT_EQ(host.Count("Game.LostConnect"), 1u);
    EXPECT_EQ(statusAtScriptCall, GameMapStatus::Play) << "the scripts hear of it before the map is cleaned";
    EXPECT_EQ(map->mainStatus, GameMapStatus::Idle);
    EXPECT_TRUE(map->list_orders.empty());
    EXPECT_EQ(box->txt_des->text, "服务器已断开, 请重试!");
    EXPECT_EQ(box->txt_title->text, "服务器已断开");
    EXPECT_TRUE(Shown(box->txt_title.get())) << "the dialog is open";
    EXPECT_FALSE(Shown(load->loadingPanel.get())) << "the loading screen waits for the retry";
    // Leaves time for a second report to arrive; the count must still be 1.
    u.Run(5);
    EXPECT_EQ(host.Count("Game.LostConnect"), 1u) << "logged out: nothing else reports";
}

TEST_F(LostConnectTest, ConfirmBlocksRepeatsShowsTheLoginStateAndRetriesOnce) {
    // The phone has to be in place before the click, so that the login attempt ends up in its
    // record.
    auto& phone = Phone();
    LoadPanel::CloseLoadPanel();
    HttpAPIManager* api = LoseTheServer();
    api->HttpState(3);
    ASSERT_TRUE(box->btn_confirm->Click());
    EXPECT_FALSE(Open());
    EXPECT_FALSE(box->btn_confirm->interactable) << "blocked against repeated clicks";
    EXPECT_TRUE(Shown(load->loadingPanel.get()));
    EXPECT_FALSE(Shown(load->processPanel.get()));
    EXPECT_TRUE(Shown(load->btn_wxlogin.get()));
    EXPECT_FALSE(load->btn_wxlogin->interactable) << "the retry is under way";
    EXPECT_EQ(phone.record().wxLogins, 1) << "no token: the messaging-app login is retried";
    // The two runs bracket the end of the block: 1.4 s is short of 1.5 s, and 1.4 + 0.2 = 1.6 s is
    // past it.
    u.Run(1.4);
    EXPECT_FALSE(box->btn_confirm->interactable);
    u.Run(0.2);
    EXPECT_TRUE(box->btn_confirm->interactable) << "1.5 s of real time";
}

TEST_F(LostConnectTest, RetryWithAStoredTokenLogsInOnlyOnce) {
    LoseTheServer();
    // The token is stored after the connection is lost but before the click, so the retry must
    // look it up when it runs. With a token it goes through the HttpLogin.AutoLogin script call.
    GameData::PlayerAuth("stored-token");
    box->btn_confirm->Click();
    EXPECT_EQ(host.Count("HttpLogin.AutoLogin"), 1u);
    EXPECT_EQ(load->txt_log->text, "自动登录中");
}

TEST_F(LostConnectTest, CloseQuitsAndStillQuitsWhenTheBoxIsOpenedAgainWithoutNewCallbacks) {
    LoseTheServer();
    box->btn_confirm->Click();
    EXPECT_FALSE(u.world().quitRequested());
    // SetContent and OpenPanel change only the texts and the visibility. The quit callback
    // installed by the lost-connection flow stays, so closing this unrelated message quits too.
    CommonMsgBox::SetContent("别的消息");
    CommonMsgBox::OpenPanel();
    box->btn_close->Click();
    EXPECT_TRUE(u.world().quitRequested());
}

TEST_F(LostConnectTest, SdkLayerPromptRunsTheSameFlow) {
    // Enters the flow through the hook with no HttpAPIManager in the world, so the prompt, the
    // script call and the map cleanup cannot depend on the client.
    Hooks::Current().LostConnect();
    EXPECT_TRUE(Open());
    EXPECT_EQ(host.Count("Game.LostConnect"), 1u);
    EXPECT_EQ(map->mainStatus, GameMapStatus::Idle);
}

TEST(CommonMsgBox, LostConnectWithoutTheBoxStillLogsOutAndCleans) {
    uitest::UiWorld u;
    auto* map = engine::GameObject::Create("GameMapManager")->AddComponent<GameMapManager>();
    map->mainStatus = GameMapStatus::Play;
    // With no box only the prompt is left out; the script call and the map cleanup still happen.
    CommonMsgBox::LostConnect();
    EXPECT_EQ(u.scripts.Count("Game.LostConnect"), 1u);
    EXPECT_EQ(map->mainStatus, GameMapStatus::Idle);
    // Nothing is asserted after these two calls: they pass by returning without a crash when there
    // is no box.
    CommonMsgBox::OpenPanel();
    CommonMsgBox::SetContent("x", "y");
}

TEST(CommonMsgBox, BoxWithoutReferencesKeepsItsCallbacks) {
    uitest::UiWorld u;
    auto* box = engine::GameObject::Create("Bare", nullptr, true)->AddComponent<CommonMsgBox>();
    // The instance is already set when AddComponent returns; no frame has run yet.
    ASSERT_EQ(CommonMsgBox::instance(), box);
    int confirmed = 0;
    CommonMsgBox::SetContent("x", "y");
    CommonMsgBox::SetConfirmCallBackAction([&] { ++confirmed; });
    CommonMsgBox::OpenPanel();
    box->OnClickConfirm();
    EXPECT_EQ(confirmed, 1);
    // No close callback was set above, so the quit checked at the end can only come from the one
    // that LostConnect installs.
    CommonMsgBox::LostConnect();
    box->OnClickConfirm();  // no confirm button to block, no loading panel: only the retry's checks
    box->OnClickClose();
    EXPECT_TRUE(u.world().quitRequested());
}
