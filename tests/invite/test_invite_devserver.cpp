// The referral screens against the in-process devserver: the home screen shows the record the
// server holds for the player, a redeem goes through and is reflected everywhere, and a redeem
// that ends without success in any way (an error code, a broken answer, maintenance, a log-out)
// never leaves the redeem panel blocked.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "apps/devserver/devserver.h"
#include "base/hooks.h"
#include "invite/invite_history_panel.h"
#include "invite/invite_redeem_panel.h"
#include "invite/invite_texts.h"
#include "net/http_api_manager.h"
#include "simulation/configs_manager.h"
#include "simulation/map_manager.h"
#include "storage/game_data.h"
#include "storage/local_data_tool.h"
#include "tests/devserver/dev_client.h"
#include "tests/invite/invite_world.h"
#include "tests/support/servers.h"

using namespace sizzle;
using invitetest::json;

namespace {

class InviteServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(started.ok) << started.error;
        sizzle::testing::PointServersAt(server().GameBaseUrl(), server().GeneralBaseUrl());
        Hooks& h = Hooks::Current();
        h.LostConnect = [this] { ++lostConnects; };
        h.GetUDID = [] { return std::string("mpvon2_invite-inviter"); };
        LocalDataTool::SetInt("is_first_enter", 1);  // no help on top of the screens

        api = engine::GameObject::Create("GameManager")->AddComponent<HttpAPIManager>();
        ASSERT_TRUE(WaitFor([&] { return api->OpenRequests().empty(); })) << "version check";
        auto login = api->CreateRequest("user/wx_login", HttpAPIManager::method_post);
        login->useAuth = false;
        login->AddParam("code", "wx-inviter");
        api->AddLoginParams(*login);
        bool done = false;
        login->AddSuccessedHandler([&](const json& d) {
            GameData::PlayerAuth(d["token"].get<std::string>());
            done = true;
        });
        login->Send(10);
        ASSERT_TRUE(WaitFor([&] { return done; })) << "login";
        raw.token = GameData::PlayerAuth();
        raw.udid = "mpvon2_invite-inviter";
        code = ServerRecord()["invite_code"].get<std::string>();
    }

    devserver::Server& server() { return started.server; }

    // Steps frames until `pred` holds, for up to `seconds` of real time (answers come over
    // loopback sockets, so virtual time alone does not wait for them).
    bool WaitFor(const std::function<bool()>& pred, double seconds = 10) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            u.Frame();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return pred();
    }

    // What the server holds for the player, read with a plain client of the same account.
    json ServerRecord() {
        devtest::Answer a = raw.Post("custom_invite/info", {});
        EXPECT_EQ(a.code(), 0) << a.body;
        return a.data()["custom_invite"];
    }

    // A friend registers with the player's code and collects `n` customers (30 activate it).
    void FriendJoins(const std::string& wxCode, int n) {
        devtest::GameClient f(server(), devtest::DevKeys().auth_key);
        f.udid = "mpvon2_" + wxCode;
        json login = f.Login(wxCode, {{"invite_code", code}});
        ASSERT_TRUE(login.is_object());
        json list = login["game_info"]["natural_customer"];
        while (n > 0) {
            json orders = json::array();
            for (int i = 0; i < std::min(n, 10); ++i)
                orders.push_back(json{{"way", 1}, {"customer_id", list[i]["id"]}, {"menu_id", 1}});
            devtest::Answer a = f.Post("game/collect", {{"collect_info", orders.dump()}});
            ASSERT_EQ(a.code(), 0) << a.body;
            n -= static_cast<int>(orders.size());
            list = a.data()["game_info"]["natural_customer"];
        }
    }

    // The running map's configuration, read from the server's "configs" answer.
    ConfigsManager* LoadServerConfig() {
        devtest::Answer cfg = raw.Post("configs", {}, false);
        EXPECT_EQ(cfg.code(), 0) << cfg.body;
        auto* map = engine::GameObject::Create("GameMap")->AddComponent<GameMapManager>();
        map->mgr_configs->InitData(cfg.data().dump());
        EXPECT_TRUE(map->mgr_configs->GetInviteConfig());
        return map->mgr_configs.get();
    }

    devtest::Started started;
    invitetest::InviteWorld u;
    devtest::GameClient raw{started.server, devtest::DevKeys().auth_key};
    HttpAPIManager* api = nullptr;
    std::string code;
    int lostConnects = 0;
};

}  // namespace

// Opened through the panel stack's own entry: the script-facing ShowInvite of the game facade
// calls the same UIManager::ShowInvite.
TEST_F(InviteServer, HomeScreenShowsTheRecordTheServerHolds) {
    FriendJoins("wx-friend-a", 30);  // activated: commission, activation and the first small task
    FriendJoins("wx-friend-b", 3);   // registered, not yet active
    httplib::Client http("127.0.0.1", server().GamePort());
    ASSERT_EQ(http.Get(("/invite/" + code + "?udid=mpvon2_visitor").c_str())->status,
              200);  // opened the link only

    const json record = ServerRecord();
    ASSERT_EQ(record["invites"].size(), 2u);
    ASSERT_EQ(record["invites_not_register"].size(), 1u);
    const float cash = record["invite_cash"].get<float>();
    ASSERT_GT(cash, 1.8f);

    u.manager()->ShowInvite();
    ASSERT_TRUE(WaitFor([&] { return u.TextAt("InviteNewPanel/Content/mid/text_tcj") != "0"; }));
    EXPECT_EQ(u.TextAt("InviteNewPanel/Content/mid/text_tcj"), invite_text::PointsText(cash));
    EXPECT_EQ(u.TextAt("InviteNewPanel/Content/mid/text_rmb"), invite_text::YuanText(cash));
    EXPECT_EQ(u.TextAt("InviteNewPanel/Content/mid/invite_success/text_count"), "1");
    EXPECT_EQ(u.TextAt("InviteNewPanel/Content/mid/invite_ing/text_count"), "2");
    EXPECT_EQ(u.controller()->GetInviteUrl(), record["invite_url"].get<std::string>());
    ASSERT_TRUE(WaitFor(
        [&] { return u.controller()->GetInviteCHistories() && u.controller()->GetInviteRHistories(); }));
    EXPECT_EQ(u.controller()->GetInviteCHistories()->custom_invite_cash_history.size(), 4u);
    EXPECT_TRUE(u.controller()->GetInviteRHistories()->custom_invite_redeem_history.empty());

    // The friend records show the server's friends, the in-progress time in local time.
    ASSERT_TRUE(u.Click("InviteNewPanel/Content/mid/invite_ing"));
    u.Run(0.5);
    EXPECT_EQ(u.TextAt("InviteRecordPanel/Bg/list_bg/ing_list/bg_txt/text_total"),
              "等待激活：<color=#FF4784>2人</color>");
    const json& pending = record["invites"][0]["active"] == 0 ? record["invites"][0] : record["invites"][1];
    EXPECT_EQ(u.controller()->GetInviteIngList().front().created_at,
              pending["created_at"].get<std::string>());
}

TEST_F(InviteServer, RedeemGoesThroughAndIsShownEverywhere) {
    FriendJoins("wx-friend-a", 30);
    // The screens show the configured amount of an option, whatever the server pays for it.
    ConfigsManager* cfg = LoadServerConfig();
    ASSERT_TRUE(cfg && cfg->configData && cfg->configData->custom_invite.redeem);
    ASSERT_FLOAT_EQ(cfg->configData->custom_invite.redeem->at("1"), 0.3f);
    (*cfg->configData->custom_invite.redeem)["1"] = 0.7f;
    u.manager()->ShowInvite();
    ASSERT_TRUE(WaitFor([&] { return u.controller()->GetInviteData() != nullptr; }));
    ASSERT_TRUE(u.controller()->GetRedeemConfig()) << "taken from the running map";
    ASSERT_TRUE(u.Click("InviteNewPanel/Content/mid/btn_redeem"));
    u.Run(0.5);
    auto* redeem = u.Get<InviteRedeemPanel>("InviteRedeemPanel");
    ASSERT_EQ(redeem->selectItem, 1);
    const float before = ServerRecord()["invite_cash"].get<float>();

    ASSERT_TRUE(u.Click("InviteRedeemPanel/Bg/btn_redeem"));
    EXPECT_TRUE(redeem->Block()) << "on its way";
    ASSERT_TRUE(WaitFor([&] { return u.Shown("InviteRSuccessPanel"); }));
    EXPECT_FALSE(redeem->Block());
    EXPECT_EQ(u.TextAt("InviteRSuccessPanel/Bg/Image/text_amount"), "成功提现0.7元");
    const json after = ServerRecord();
    EXPECT_NEAR(after["invite_cash"].get<float>(), before - 0.3f, 1e-4);
    EXPECT_EQ(after["redeem_chance"]["1"], 0);
    // The redeem answer's record reached the controller and the home screen underneath.
    EXPECT_EQ(u.controller()->GetRedeemData()->at("1"), 0);
    EXPECT_EQ(u.TextAt("InviteNewPanel/Content/mid/text_tcj"),
              invite_text::PointsText(after["invite_cash"].get<float>()));

    // Today's chance is used: the panel refuses the same option itself.
    ASSERT_TRUE(u.Click("InviteRSuccessPanel/Bg/btn_close"));
    u.Run(0.5);
    ASSERT_TRUE(u.manager()->IsTop(redeem));
    ASSERT_TRUE(u.Click("InviteRedeemPanel/Bg/btn_redeem"));
    EXPECT_EQ(u.Tip(), "已达当日最大提现次数，\n请明日再来提现");
    EXPECT_EQ(server().RequestCount("custom_invite/redeem"), 1);

    // The history button opens the redeem tab with the server's entry.
    ASSERT_TRUE(u.Click("InviteRedeemPanel/Bg/btn_history"));
    auto* history = u.Get<InviteRHistoryPanel>("InviteRHistoryPanel");
    ASSERT_TRUE(WaitFor([&] { return history->redeem_pool.size() == 1; }));
    EXPECT_TRUE(u.Shown("InviteRHistoryPanel/Bg/list_bg/redeem_list"));
    engine::Transform* row = history->redeem_pool[0]->transform();
    EXPECT_EQ(row->Find("text_name")->gameObject()->GetComponent<engine::Text>()->text, "0.3元-提现至微信");
    EXPECT_EQ(row->Find("text_desc")->gameObject()->GetComponent<engine::Text>()->text, "提现中");
}

TEST_F(InviteServer, RedeemThatEndsWithoutSuccessNeverLeavesThePanelBlockedAndARefusalSaysWhy) {
    struct Case {
        const char* name;
        devserver::Fault fault;
        bool prompt;
        const char* tip;  // the tip the refusal leaves ("" when none, "*" any text)
    };
    // No fault: the server refuses with 1202 (the client believed a balance the server lacks) and
    // its message is shown; a bad signature is another refusal of the server's.
    for (const Case& k : {Case{"refused", devserver::Fault::None, false, "not enough invite cash"},
                          Case{"bad signature", devserver::Fault::BadSignature, false, "*"},
                          Case{"status 500", devserver::Fault::Status500, true, ""},
                          Case{"html page", devserver::Fault::HtmlPage, true, ""},
                          Case{"maintenance", devserver::Fault::Maintenance, true, ""}}) {
        SCOPED_TRACE(k.name);
        server().ClearFaults();
        if (k.fault != devserver::Fault::None) server().SetFault(k.fault, -1, 0, "custom_invite/redeem");
        InviteController* c = u.controller();
        c->config.redeem = std::map<std::string, float>{{"4", 10.0f}};
        c->OnFetchInfo(invitetest::Record({{"invite_cash", 100.0}, {"redeem_chance", {{"4", 1}}}}));
        UIManager* m = u.manager();
        m->Clear();
        m->ShowInviteRedeem();
        u.Run(0.5);
        auto* redeem = u.Get<InviteRedeemPanel>("InviteRedeemPanel");
        if (redeem->selectItem != 4) redeem->OnClickItem(4);
        int prompts = lostConnects;
        if (auto* tips = sizzle::EffectPanel::instance(); tips && tips->txt_tips) tips->txt_tips->text = "";
        ASSERT_TRUE(u.Click("InviteRedeemPanel/Bg/btn_redeem"));
        ASSERT_TRUE(redeem->Block()) << u.Tip();
        UIManager::Back(true);
        EXPECT_TRUE(m->IsTop(redeem)) << "back refused while the redeem is on its way";
        ASSERT_TRUE(WaitFor([&] { return !redeem->Block(); }, 20));
        u.Frame();
        EXPECT_FALSE(redeem->loading);
        EXPECT_FALSE(u.Shown("InviteRSuccessPanel"));
        EXPECT_EQ(lostConnects > prompts, k.prompt);
        if (std::string(k.tip) == "*")
            EXPECT_NE(u.Tip(), "") << "the server's refusal is shown";
        else
            EXPECT_EQ(u.Tip(), k.tip);
        UIManager::Back(false);
        EXPECT_TRUE(m->mPages.empty()) << "back works again";
    }
}

TEST_F(InviteServer, LogoutWhileARedeemWaitsReleasesThePanel) {
    server().SetFault(devserver::Fault::Stall, -1, 5, "custom_invite/redeem");
    InviteController* c = u.controller();
    c->config.redeem = std::map<std::string, float>{{"1", 0.3f}};
    c->OnFetchInfo(invitetest::Record({{"invite_cash", 1.0}, {"redeem_chance", {{"1", 1}}}}));
    u.manager()->ShowInviteRedeem();
    u.Run(0.5);
    auto* redeem = u.Get<InviteRedeemPanel>("InviteRedeemPanel");
    ASSERT_TRUE(u.Click("InviteRedeemPanel/Bg/btn_redeem"));
    u.Run(0.2);
    ASSERT_TRUE(redeem->Block());
    api->Logout();  // drops every open request: nothing will answer
    EXPECT_FALSE(redeem->Block());
    u.Frame();
    EXPECT_FALSE(redeem->loading);
    server().ClearFaults();
}

TEST_F(InviteServer, PendingRecordOpensTheInviteTips) {
    FriendJoins("wx-friend-a", 1);
    ASSERT_TRUE(u.controller()->TryShowInviteTips());
    ASSERT_TRUE(WaitFor([&] { return u.Shown("InviteTipsPanel"); }));
    ASSERT_TRUE(u.controller()->GetInviteData());
    EXPECT_EQ(u.controller()->GetInviteIngList().size(), 1u);
    ASSERT_TRUE(u.Click("InviteTipsPanel/Content/btn_invite"));
    u.Run(0.5);
    EXPECT_TRUE(u.manager()->IsTop(u.Get<UIBase>("InviteSharePanel")));
    EXPECT_EQ(u.TextAt("InviteSharePanel/Content/share_url/text_url"), u.controller()->GetInviteUrl());
}
