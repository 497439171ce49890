// HttpAPIManager flows against the real devserver: the server clock and its freeze, day-boundary
// logins, balances from collecting into the player data store, the message list, and the
// devserver keeping balances across a restart.
#include <gtest/gtest.h>

#include "storage/game_data.h"
#include "tests/net/net_env.h"

namespace nettest {
namespace {

using sizzle::GameData;

// The first customers of the natural list as a collection of the orders of dish 1.
std::string CollectInfo(const json& login, size_t n) {
    json orders = json::array();
    for (const json& c : login["game_info"]["natural_customer"]) {
        if (orders.size() == n) break;
        orders.push_back({{"way", 1}, {"customer_id", c["id"]}, {"menu_id", 1}});
    }
    return orders.dump();
}

class Flow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.started);
        mgr = env.CreateManager();
        login = env.Login(*mgr);
        userId = login["user_id"].dump();
    }
    NetEnv env;
    HttpAPIManager* mgr = nullptr;
    json login;
    std::string userId;
};

TEST_F(Flow, AppLeaveFreezesServerTimeUntilTheNextSuccess) {
    const int64_t before = mgr->GetServerTime();
    EXPECT_NEAR(static_cast<double>(before), static_cast<double>(env.server->Now()), 2);
    env.world().Step(30);
    EXPECT_NEAR(static_cast<double>(mgr->GetServerTime() - before), 30, 1);

    mgr->AppLeave();
    const int64_t frozen = mgr->GetServerTime();
    ASSERT_NE(env.host.Last("Game.SyncCachedServerTime"), nullptr);
    EXPECT_EQ(std::get<int64_t>(env.host.Last("Game.SyncCachedServerTime")->args.at(0)), frozen);
    env.world().Step(600);
    EXPECT_EQ(mgr->GetServerTime(), frozen);

    // A failed answer leaves it frozen; the next success unfreezes it.
    auto bad = mgr->CreateRequest("game/collect", HttpAPIManager::method_post);
    bad->AddParam("collect_info", "not a list");
    EXPECT_EQ(env.Await(bad).code, 1001);
    EXPECT_EQ(mgr->GetServerTime(), frozen);

    EXPECT_TRUE(env.Await(mgr->SyncCustomerCache("[]")).success);
    EXPECT_EQ(mgr->CachedServerTime(), 0);
    const int64_t thawed = mgr->GetServerTime();
    EXPECT_NEAR(static_cast<double>(thawed), static_cast<double>(env.server->Now()), 2);
    env.world().Step(10);
    EXPECT_NEAR(static_cast<double>(mgr->GetServerTime() - thawed), 10, 1);
}

TEST_F(Flow, TwoCrossedDayBoundariesSendTwoDayBoundaryLogins) {
    // Both clocks move on to noon of the server's day (UTC+8), so the day does not roll during
    // the test whatever the time of day it runs at.
    const int64_t noonIn = ((12 * 3600 - (env.server->Now() + 8 * 3600) % 86400) + 86400) % 86400;
    env.server->AdvanceClock(noonIn);
    env.world().Step(static_cast<float>(noonIn));
    env.observer->Watch("OnPassDayCompleted");
    auto cfg = mgr->CreateRequest("configs", HttpAPIManager::method_get);
    cfg->useAuth = false;
    NetEnv::Outcome configs = env.Await(cfg);
    ASSERT_TRUE(configs.success);
    for (const json& b : configs.data["refresh"]["login"]) env.boundaries.push_back(b.get<int64_t>());
    ASSERT_EQ(env.boundaries.size(), 2u);

    mgr->RepeatMonitorRefresh();
    EXPECT_EQ(mgr->State(), 3);
    EXPECT_EQ(mgr->RefreshTimes().at("login"), mgr->GetServerTime()) << "the first check notes the time";
    env.tw.Run(6);
    EXPECT_EQ(env.server->RequestCount("user/auto_login_passday"), 0);

    // Two days later on both clocks: the next check crosses both boundaries at once.
    env.server->AdvanceClock(2 * 86400 + 60);
    env.world().Step(2 * 86400 + 60);
    const int64_t now = mgr->GetServerTime();
    ASSERT_TRUE(env.RunUntil([&] { return env.observer->Count("OnPassDayCompleted") == 2; }, 20));
    EXPECT_EQ(env.server->RequestCount("user/auto_login_passday"), 2);
    EXPECT_FALSE(mgr->PassDayLoginInFlight());
    EXPECT_NEAR(static_cast<double>(mgr->RefreshTimes().at("login")), static_cast<double>(now), 6);
    EXPECT_GE(env.synced.size(), 2u) << "each answer goes on to the synced state";

    // Nothing further until the next boundary.
    env.tw.Run(11);
    EXPECT_EQ(env.server->RequestCount("user/auto_login_passday"), 2);
}

// A failed day-boundary login keeps the flag while this login lasts: no further one is sent. A new
// login (the game map's start after the lost-connection prompt) clears it, so day-boundary logins
// work again; before, they stayed off until the client was created anew.
TEST_F(Flow, FailedDayBoundaryLoginStopsFurtherOnesUntilTheNextLogin) {
    const int64_t t = mgr->GetServerTime();
    env.boundaries = {t + 100, t + 400};
    env.server->SetFault(devserver::Fault::TokenInvalid, -1, 0, "user/auto_login_passday");
    mgr->RepeatMonitorRefresh();
    env.world().Step(150);
    ASSERT_TRUE(env.RunUntil([&] { return env.lostConnect == 1; }));
    EXPECT_TRUE(mgr->PassDayLoginInFlight());
    env.world().Step(100);
    env.tw.Run(11);
    EXPECT_EQ(env.server->RequestCount("user/auto_login_passday"), 1);

    // The prompt logs out, the player logs in again and the map starts.
    env.server->ClearFaults();
    mgr->Logout();
    env.Login(*mgr);
    mgr->RepeatMonitorRefresh();
    EXPECT_FALSE(mgr->PassDayLoginInFlight());
    // The new login's answer set the server clock back near t; both clocks then pass both
    // boundaries, and the next check logs in for each.
    env.observer->Watch("OnPassDayCompleted");
    env.server->AdvanceClock(500);
    env.world().Step(500);
    ASSERT_TRUE(env.RunUntil([&] { return env.observer->Count("OnPassDayCompleted") == 2; }, 20));
    EXPECT_EQ(env.server->RequestCount("user/auto_login_passday"), 3);
}

TEST_F(Flow, CollectingChangesTheServerBalancesAndTheStoreFollows) {
    ASSERT_GE(login["game_info"]["natural_customer"].size(), 3u);
    EXPECT_EQ(GameData::Chips(), 0);
    env.host.Clear();

    NetEnv::Outcome o = env.Await(mgr->SyncCustomerCache(CollectInfo(login, 3)));
    ASSERT_TRUE(o.success) << o.text;
    auto server = env.server->GetBalances(userId);
    ASSERT_TRUE(server);
    EXPECT_GT(server->chips, 0);
    EXPECT_GT(server->money, 0);
    EXPECT_EQ(GameData::Chips(), server->chips);
    EXPECT_FLOAT_EQ(GameData::Money(), static_cast<float>(server->money));
    EXPECT_FLOAT_EQ(GameData::Gold(), static_cast<float>(server->gold));
    EXPECT_EQ(env.host.Count("Game.RefreshBalance"), 3u) << "every balance write tells the scripts";
    ASSERT_FALSE(env.synced.empty());
    EXPECT_EQ(json::parse(env.synced.back())["balance"]["chips"], server->chips);

    // The same customers again pay nothing: the server's records decide, not the client.
    auto again = env.Await(mgr->SyncCustomerCache(CollectInfo(login, 3)));
    ASSERT_TRUE(again.success);
    EXPECT_EQ(env.server->GetBalances(userId)->chips, server->chips);
    EXPECT_EQ(GameData::Chips(), server->chips);
}

TEST_F(Flow, OverlappingCollectionsGoOutOneAtATime) {
    const json& natural = login["game_info"]["natural_customer"];
    ASSERT_GE(natural.size(), 4u);
    auto orders = [&](size_t from, size_t to) {
        json o = json::array();
        for (size_t i = from; i < to; ++i)
            o.push_back({{"way", 1}, {"customer_id", natural[i]["id"]}, {"menu_id", 1}});
        return o.dump();
    };
    auto first = mgr->SyncCustomerCache(orders(0, 2));
    auto second = mgr->SyncCustomerCache(orders(2, 4));
    EXPECT_TRUE(first->InFlight());
    EXPECT_FALSE(second->InFlight()) << "the second collection waits for the first answer";
    ASSERT_TRUE(env.RunUntil([&] {
        return env.server->RequestCount("game/collect") == 2 && !first->InFlight() && !second->InFlight();
    }));
    auto server = env.server->GetBalances(userId);
    ASSERT_TRUE(server);
    EXPECT_EQ(GameData::Chips(), server->chips) << "the store holds the state of the last collection";
    EXPECT_FLOAT_EQ(GameData::Money(), static_cast<float>(server->money));
}

// A lost connection in the middle of collecting (the player's coins have flown already): the
// collection in flight and the one queued behind it survive the logout and are paid after the
// next login, once each.
TEST_F(Flow, CollectionsTheServerHasNotAnsweredSurviveALogout) {
    const json& natural = login["game_info"]["natural_customer"];
    ASSERT_GE(natural.size(), 4u);
    auto orders = [&](size_t from, size_t to) {
        json o = json::array();
        for (size_t i = from; i < to; ++i)
            o.push_back({{"way", 1}, {"customer_id", natural[i]["id"]}, {"menu_id", 1}});
        return o.dump();
    };
    const std::string first = orders(0, 2), second = orders(2, 4);
    env.server->SetFault(devserver::Fault::Status500, -1, 0, "game/collect");
    mgr->SyncCustomerCache(first);
    mgr->SyncCustomerCache(second);
    ASSERT_TRUE(env.RunUntil([&] { return env.lostConnect == 1; }));
    mgr->Logout();  // what the prompt does
    EXPECT_EQ(mgr->HeldCollects(), (std::vector<std::string>{first, second}));
    EXPECT_EQ(env.server->GetBalances(userId)->chips, 0) << "nothing paid yet";
    const int attempts = env.server->RequestCount("game/collect");
    env.world().Step(5);
    EXPECT_EQ(env.server->RequestCount("game/collect"), attempts) << "nothing is sent while logged out";

    env.server->ClearFaults();
    env.Login(*mgr);
    mgr->RepeatMonitorRefresh();
    EXPECT_TRUE(mgr->HeldCollects().empty());
    ASSERT_TRUE(env.RunUntil([&] {
        return env.server->RequestCount("game/collect") == attempts + 2 && mgr->OpenRequests().empty();
    }));
    const json user = json::parse(env.server->UserState(userId));
    for (size_t i = 0; i < 4; ++i)
        for (const json& c : user["game_info"]["natural_customer"])
            EXPECT_NE(c["id"], natural[i]["id"]) << "customer " << i << " was paid and left the list";
    EXPECT_GT(env.server->GetBalances(userId)->chips, 0);
    EXPECT_EQ(GameData::Chips(), env.server->GetBalances(userId)->chips);

    // A collection the server answered with a refusal is settled, not kept.
    auto refused = mgr->SyncCustomerCache("not a list");
    ASSERT_TRUE(env.RunUntil([&] { return !refused->InFlight(); }));
    mgr->Logout();
    EXPECT_TRUE(mgr->HeldCollects().empty());
}

TEST_F(Flow, BalanceSyncReadsNumericTextsAndLeavesTheStoreWithoutABalance) {
    GameData::Chips(5);
    env.synced.clear();
    mgr->SyncGameInfo(json::parse(R"({"balance":{"chips":"12","money":"3.5","bring_coins":7.5}})"));
    EXPECT_EQ(GameData::Chips(), 12) << "a numeric text counts";
    EXPECT_FLOAT_EQ(GameData::Money(), 3.5f);
    EXPECT_FLOAT_EQ(GameData::Gold(), 8.0f) << "ties round to even";

    for (const char* text : {R"({"balance":{}})", R"({"balance":"x"})", R"({"other":1})", "[]", "null"}) {
        mgr->SyncGameInfo(json::parse(text));
        EXPECT_EQ(GameData::Chips(), 12) << text;
    }
    EXPECT_EQ(env.synced.size(), 6u) << "the data goes on to the synced state either way";
}

TEST_F(Flow, MessageListMarksCashFailuresWithItemsAndShowsTheirText) {
    env.server->AddMessage(userId, "wechat_cash_fail", "提现失败，已退回",
                           R"([{"type":"money","amount":5}])");
    env.server->AddMessage(userId, "other", "不显示", R"([{"type":"chips","amount":9}])");
    env.server->AddMessage(userId, "wechat_cash_fail", "", "[]");

    mgr->HttpState(2);
    mgr->AppEnter();
    env.tw.Run(0.5);
    EXPECT_EQ(env.server->RequestCount("message/list"), 0) << "only once the map runs";

    mgr->HttpState(3);
    mgr->AppEnter();
    ASSERT_TRUE(env.RunUntil(
        [&] { return env.server->RequestCount("message/mark") == 1 && mgr->OpenRequests().empty(); }));
    EXPECT_EQ(env.tips, std::vector<std::string>{"提现失败，已退回"});
    EXPECT_FLOAT_EQ(GameData::Money(), static_cast<float>(env.server->GetBalances(userId)->money));
    EXPECT_GT(GameData::Money(), 0.f);
    EXPECT_TRUE(env.tw.LogHas(">>>>>服务器奖励下发："));
}

TEST_F(Flow, MessageListIgnoresBrokenEntries) {
    for (const char* text :
         {"null", "[]", "{}", R"(["x",1,{"type":"wechat_cash_fail","items":"no","text":5}])"}) {
        env.tips.clear();
        mgr->RequestMessageSuccess(json::parse(text));
        EXPECT_EQ(env.server->RequestCount("message/mark"), 0) << text;
    }
    EXPECT_EQ(env.tips, std::vector<std::string>{"5"});
}

TEST(FlowRestart, DevserverKeepsBalancesAcrossARestart) {
    sizzle::testing::TempDir dir;
    devserver::Options so;
    so.data_dir = dir.path();
    NetEnv env(NetEnv::WithServer(so));
    ASSERT_TRUE(env.started);
    HttpAPIManager* mgr = env.CreateManager();
    json login = env.Login(*mgr, "wx-restart");
    const std::string userId = login["user_id"].dump();
    ASSERT_TRUE(env.Await(mgr->SyncCustomerCache(CollectInfo(login, 2))).success);
    const auto before = env.server->GetBalances(userId);
    ASSERT_TRUE(before && before->chips > 0);

    env.server->Stop();
    env.server = std::make_unique<devserver::Server>([&] {
        devserver::Options o = so;
        o.settings_path = SettingsPath();
        return o;
    }());
    std::string error;
    ASSERT_TRUE(env.server->Start(&error)) << error;
    sizzle::Settings::Current().SetString("server_url_debug", env.server->GameBaseUrl());

    // The stored token still logs in, and the login answer carries the kept balances.
    NetEnv::Outcome o = env.Await(mgr->CreateRequest("user/auto_login", HttpAPIManager::method_post));
    ASSERT_TRUE(o.success) << o.code << " " << o.text;
    EXPECT_EQ(o.data["balance"]["chips"], before->chips);
    EXPECT_DOUBLE_EQ(o.data["balance"]["money"].get<double>(), before->money);
    EXPECT_EQ(env.server->GetBalances(userId)->chips, before->chips);
}

}  // namespace
}  // namespace nettest
