// Requests the server has not settled: a watched advert's reward and a tapped pile's collection
// are kept when no answer of the server's own came (a broken answer, a refused timestamp, a lost
// connection) and sent again after the next login; they belong to the account that made them.
// A refused day-boundary login ends as the other failures do. Against the real devserver.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/game_tool.h"
#include "tests/net/net_env.h"

namespace nettest {
namespace {

using sizzle::GameData;

class Held : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(env.started);
        // The server's clock on the test's virtual one, so that its timestamp window holds.
        env.server->AdvanceClock(sizzle::GameTool::GetTimestamp() - env.server->Now());
        // The synced state's user id, as the game map gives it once it runs.
        Hooks::Current().UserID = [this] { return account; };
        mgr = env.CreateManager();
        login = env.Login(*mgr);
        userId = login["user_id"].dump();
        account = userId;
        mgr->RepeatMonitorRefresh();
    }

    // What the lost-connection prompt does, then a fresh login and the game map's start.
    void Relogin(const std::string& code = "wx-code-1") {
        mgr->Logout();
        json again = env.Login(*mgr, code);
        account = again["user_id"].dump();
        mgr->RepeatMonitorRefresh();
    }

    std::string CollectInfo(size_t from, size_t to) const {
        json orders = json::array();
        const json& natural = login["game_info"]["natural_customer"];
        for (size_t i = from; i < to && i < natural.size(); ++i)
            orders.push_back({{"way", 1}, {"customer_id", natural[i]["id"]}, {"menu_id", 1}});
        return orders.dump();
    }

    static NetEnv::Options WithWindow() {
        devserver::Options o;
        o.timestamp_window = 300;  // as the program runs by default
        return NetEnv::WithServer(o);
    }
    NetEnv env{WithWindow()};
    HttpAPIManager* mgr = nullptr;
    json login;
    std::string userId;
    std::optional<std::string> account;
};

// A broken answer (an HTML page with status 200) to a watched video's reward: the reward is kept
// over the logout and sent once more after the next login, where it is paid and its caller's
// success callback runs; a settled reward is not kept again.
TEST_F(Held, ARewardWithABrokenAnswerIsPaidAfterTheNextLogin) {
    const int chipsBefore = env.server->GetBalances(userId)->chips;
    env.server->SetFault(devserver::Fault::HtmlPage, -1, 0, "game/income");
    auto reward = mgr->RequestIncome(true, "pangle", "945001", "0.002", "");
    int paid = 0;
    reward->AddSuccessedHandler([&](const json&) { ++paid; });
    ASSERT_TRUE(env.RunUntil([&] { return env.lostConnect == 1; }));
    mgr->Logout();
    ASSERT_EQ(mgr->HeldRewards().size(), 1u);
    EXPECT_NE(mgr->HeldRewards()[0].find("game/income"), std::string::npos);
    EXPECT_EQ(env.server->GetBalances(userId)->chips, chipsBefore) << "nothing applied yet";

    env.server->ClearFaults();
    const int sent = env.server->RequestCount("game/income");
    Relogin();
    EXPECT_TRUE(mgr->HeldRewards().empty());
    ASSERT_TRUE(env.RunUntil([&] { return paid == 1; }));
    EXPECT_EQ(env.server->RequestCount("game/income"), sent + 1) << "sent once more";
    EXPECT_TRUE(env.tw.LogHas(">>>>>sending again a reward the server has not settled"));
    mgr->Logout();
    EXPECT_TRUE(mgr->HeldRewards().empty()) << "a paid reward is not kept";
}

// A refused timestamp (1003) is no word on the request: neither a reward nor a collection is
// settled by it. The reward goes again as the same signed request, the collection anew.
TEST_F(Held, AClockRefusalSettlesNeitherARewardNorACollection) {
    ASSERT_GE(login["game_info"]["natural_customer"].size(), 2u);
    env.server->AdvanceClock(3600);  // the phone's clock an hour behind the server's window
    NetEnv::Outcome late = env.Await(mgr->SyncCustomerCache(CollectInfo(0, 2)));
    EXPECT_EQ(late.code, 1003) << late.text;
    NetEnv::Outcome refused = env.Await(mgr->RequestAdCustomer(7, "pangle", "945001", "0.002", ""));
    EXPECT_EQ(refused.code, 1003) << refused.text;
    EXPECT_EQ(mgr->HeldRewards().size(), 1u);

    env.server->AdvanceClock(-3600);
    const int customers = env.server->RequestCount("game/customer");
    Relogin();
    ASSERT_TRUE(env.RunUntil([&] { return mgr->OpenRequests().empty() && mgr->HeldCollects().empty(); }));
    EXPECT_EQ(env.server->RequestCount("game/customer"), customers + 1);
    EXPECT_TRUE(mgr->HeldRewards().empty());
    const json user = json::parse(env.server->UserState(userId));
    for (const json& c : user["game_info"]["natural_customer"])
        EXPECT_NE(c["id"], login["game_info"]["natural_customer"][0]["id"]) << "the collection was paid";
}

// Held requests belong to the account that made them: after a switch to another account they
// are dropped with a line each, and the new account is paid nothing of them.
TEST_F(Held, AnAccountSwitchDropsTheHeldRequestsOfTheOtherAccount) {
    // The prompt logs out, as in the game: whatever is in flight then is kept too.
    Hooks::Current().LostConnect = [&] {
        ++env.lostConnect;
        mgr->Logout();
    };
    env.server->SetFault(devserver::Fault::Status500, -1, 0, "game/customer");
    env.server->SetFault(devserver::Fault::Status500, -1, 0, "game/collect");
    mgr->RequestAdCustomer(1, "pangle", "945001", "0.002", "");
    mgr->SyncCustomerCache(CollectInfo(0, 2));
    ASSERT_TRUE(env.RunUntil([&] { return env.lostConnect >= 1 && mgr->OpenRequests().empty(); }, 30));
    EXPECT_EQ(mgr->HeldRewards().size(), 1u);
    EXPECT_EQ(mgr->HeldCollects().size(), 1u);

    env.server->ClearFaults();
    Relogin("wx-code-other-account");
    ASSERT_NE(account, std::optional<std::string>(userId));
    EXPECT_TRUE(mgr->HeldRewards().empty());
    EXPECT_TRUE(mgr->HeldCollects().empty());
    env.tw.Run(6);
    // (An attempt aborted by the logout may still reach the server: counts prove nothing here.)
    EXPECT_FALSE(env.tw.LogHas(">>>>>sending again a collection"));
    EXPECT_FALSE(env.tw.LogHas(">>>>>sending again a reward"));
    EXPECT_EQ(env.server->GetBalances(*account)->chips, 0) << "the new account is paid nothing of them";
    const std::string state = env.server->UserState(*account);
    EXPECT_NE(state.find("\"daily_customer_ad\":0"), std::string::npos) << state.substr(0, 300);
    EXPECT_TRUE(env.tw.LogHas(">>>>>a held reward of account " + userId + " was dropped"));
    EXPECT_TRUE(env.tw.LogHas(">>>>>a held collection of account " + userId + " was dropped"));
}

// A reward is sent again once: still unsettled after that, it is dropped with a line, not kept
// for ever.
TEST_F(Held, ARewardIsSentAgainOnlyOnce) {
    env.server->SetFault(devserver::Fault::HtmlPage, -1, 0, "ad/other");
    mgr->ReportAdInfo(8, "pangle", "945001", "0.002", "");
    ASSERT_TRUE(env.RunUntil([&] { return env.lostConnect == 1; }));
    Relogin();
    ASSERT_TRUE(env.RunUntil([&] { return env.lostConnect == 2; }));
    mgr->Logout();
    EXPECT_TRUE(mgr->HeldRewards().empty());
    EXPECT_TRUE(env.tw.LogHas("still has no answer from the server; dropped"));
    const int sent = env.server->RequestCount("ad/other");
    env.server->ClearFaults();
    Relogin();
    env.tw.Run(6);
    EXPECT_EQ(env.server->RequestCount("ad/other"), sent);
}

// A day-boundary login refused with an ordinary code (here an answer without data) ends as the
// other failures do: the prompt, and the flag cleared so the next login can renew again.
TEST_F(Held, ADayBoundaryLoginRefusedWithAnyCodeEndsInThePrompt) {
    const int64_t t = mgr->GetServerTime();
    env.boundaries = {t + 100};
    env.server->SetFault(devserver::Fault::NoData, -1, 0, "user/auto_login_passday");
    env.world().Step(150);
    ASSERT_TRUE(env.RunUntil([&] { return env.server->RequestCount("user/auto_login_passday") == 1; }));
    ASSERT_TRUE(env.RunUntil([&] { return env.lostConnect == 1; }));
    EXPECT_FALSE(mgr->PassDayLoginInFlight());
    EXPECT_TRUE(env.tw.LogHas(">>>>>day-boundary login refused with code 0"));
}

}  // namespace
}  // namespace nettest
