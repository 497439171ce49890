// Repeats of one signed request: a client's retry or a captured body sent again is answered with
// the first answer and applies nothing, on every endpoint that changes an account.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "apps/devserver/store.h"
#include "dev_client.h"

using devtest::Answer;
using devtest::GameClient;
using devtest::json;
using devtest::ParamList;

namespace {

// One server with one logged-in account. A constructor cannot use ASSERT, so a failed start leaves
// client null and uid empty; tests must check s.ok before they call anything else.
struct Player {
    explicit Player(devserver::Options o = {}) : s(std::move(o)) {
        if (!s.ok) return;
        client = std::make_unique<GameClient>(s.server, devtest::DevKeys().auth_key);
        login = client->Login("replayed");
        uid = login.is_object() ? std::to_string(login["user_id"].get<int64_t>()) : "";
    }
    // Everything the server holds of the account that a request could change.
    std::string State() {
        // The -1 values stand for an account the server does not know, which keeps it distinct
        // from one with zero balances.
        auto b = s.server.GetBalances(uid).value_or(devserver::Balances{-1, -1, -1});
        // Taking the state sends a request of its own, to an endpoint that is not among the paying
        // ones, so the request counts checked in PaidOnce are not disturbed.
        Answer invite = client->Post("custom_invite/info", {});
        return s.server.UserState(uid) + " chips=" + std::to_string(b.chips) +
               " money=" + std::to_string(b.money) + " gold=" + std::to_string(b.gold) +
               " invite=" + invite.data().dump();
    }
    Answer Control(const std::string& what, const json& body) {
        httplib::Headers h{{"X-Control-Token", s.server.ControlToken()}};
        return devtest::ToAnswer(
            client->http().Post(("/control/" + what).c_str(), h, body.dump(), "application/json"));
    }
    // Declared before client, so it is destroyed after it: the client is built on s.server.
    devtest::Started s;
    std::unique_ptr<GameClient> client;
    json login;
    std::string uid;
};

// Orders for the first three customers of the login answer, as the JSON text that collect_info
// carries.
std::string Collect(const json& login, int menu_id) {
    json orders = json::array();
    for (int i = 0; i < 3; ++i)
        orders.push_back(json{{"way", 1},
                              {"customer_id", login["game_info"]["natural_customer"][i]["id"]},
                              {"menu_id", menu_id}});
    return orders.dump();
}

const ParamList kAdvert = {
    {"network_name", "dev"}, {"network_id", "u1"}, {"revenue", "0.01"}, {"network_extra_id", "x"}};
ParamList Advert(const char* type) {
    ParamList p = {{"type", type}};
    p.insert(p.end(), kAdvert.begin(), kAdvert.end());
    return p;
}

// One row for each paying request. What prepare grants is in place before the test takes its first
// snapshot, so it is not mistaken for the payment.
struct PayingCase {
    const char* name;
    const char* endpoint;
    // Prepares the account and gives the parameters of the paying request.
    std::function<ParamList(Player&)> prepare;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PayingCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const PayingCase& c, std::ostream* os) {
    *os << c.name;
}

// The name becomes part of the test's name, so each row needs its own, made of letters, digits or
// underscores.
std::string CaseName(const ::testing::TestParamInfo<PayingCase>& info) {
    return info.param.name;
}

class PaidOnce : public ::testing::TestWithParam<PayingCase> {};

const PayingCase kPaying[] = {
    {"Collect", "game/collect",
     [](Player& p) {
         return ParamList{{"collect_info", Collect(p.login, 1)}};
     }},
    {"AdvertCustomers", "game/customer", [](Player&) { return Advert("1"); }},
    {"AutoService", "game/customer", [](Player&) { return Advert("2"); }},
    {"DoubleIncome", "game/customer", [](Player&) { return Advert("3"); }},
    {"Publicity", "game/customer", [](Player&) { return Advert("5"); }},
    {"GodOfMoney", "ad/other", [](Player&) { return Advert("4"); }},
    {"RoyalWine", "ad/other", [](Player&) { return Advert("6"); }},
    {"LuckyVideo", "ad/other", [](Player&) { return Advert("7"); }},
    {"TableCleaned", "ad/other", [](Player&) { return Advert("8"); }},
    {"MakeUpDifference", "ad/other", [](Player&) { return Advert("9"); }},
    {"LuckyRedPacket", "ad/other", [](Player&) { return Advert("10"); }},
    {"SuperRedPacket", "ad/other", [](Player&) { return Advert("11"); }},
    {"OfflineIncome", "game/income",
     [](Player& p) {
         // Offline income needs time to have passed, here one hour.
         p.s.server.AdvanceClock(3600);
         return ParamList{};
     }},
    {"MessageItems", "message/mark",
     [](Player& p) {
         int64_t id = p.s.server.AddMessage(p.uid, "gift", "hi", R"([{"type":"chips","amount":500}])");
         return ParamList{{"message_id", std::to_string(id)}};
     }},
    {"Redeem", "custom_invite/redeem",
     [](Player& p) {
         // 5000 cents is far more than thirty redeems of order 1 would take (30 x 0.30 = 9.00), so
         // a lack of cash is not what stops a repeat.
         Answer given =
             p.Control("account", json{{"user_id", std::stoll(p.uid)}, {"commission_cents", 5000}});
         // EXPECT rather than ASSERT, because the lambda returns a value.
         EXPECT_EQ(given.status, 200) << given.body;
         return ParamList{{"order", "1"}};
     }},
};

TEST_P(PaidOnce, ThirtyRepeatsOfOneSignedBodyApplyOnce) {
    const PayingCase& c = GetParam();
    Player p;
    ASSERT_TRUE(p.s.ok) << p.s.error;
    ASSERT_FALSE(p.uid.empty());
    ParamList params = c.prepare(p);
    const std::string before = p.State();
    // Signed once and sent from then on with Resend, the first time included, so all thirty
    // requests are the same.
    auto request = p.client->Sign(c.endpoint, params);
    Answer first = p.client->Resend(request);
    ASSERT_EQ(first.code(), 0) << first.body;
    const std::string after = p.State();
    // Also shows that State() sees what this endpoint changes; without that, the equality after
    // the repeats would prove nothing.
    EXPECT_NE(after, before) << "the first request pays";
    for (int i = 1; i < 30; ++i) {
        Answer again = p.client->Resend(request);
        EXPECT_EQ(again.body, first.body) << "repeat " << i;
    }
    EXPECT_EQ(p.State(), after);
    // Repeats are counted as requests even though they apply nothing: 1 + 29.
    EXPECT_EQ(p.s.server.RequestCount(c.endpoint), 30);
}

INSTANTIATE_TEST_SUITE_P(Endpoints, PaidOnce, ::testing::ValuesIn(kPaying), CaseName);

// The counterpart to PaidOnce: game/upgrade is not treated as a repeat. The same signed body is
// sent three times, and each one buys the next level, 2, 3 and then 4.
TEST(Replay, LevelsBoughtWithinOneSecondAreEachBought) {
    Player p;
    ASSERT_TRUE(p.s.ok) << p.s.error;
    // The gift pays for the upgrades; its chips reach the account only when the message is marked.
    int64_t id = p.s.server.AddMessage(p.uid, "gift", "hi", R"([{"type":"chips","amount":1000000}])");
    ASSERT_EQ(p.client->Post("message/mark", {{"message_id", std::to_string(id)}}).code(), 0);
    auto buy = p.client->Sign("game/upgrade", {{"kind", "menu"}, {"id", "1"}});
    for (int level : {2, 3, 4}) {
        Answer a = p.client->Resend(buy);
        ASSERT_EQ(a.code(), 0) << a.body;
        EXPECT_EQ(a.data()["upgrade_result"]["level"], level);
    }
}

TEST(Replay, AnOldRepeatWhoseAnswerIsNoLongerKeptStillAppliesNothing) {
    Player p;
    ASSERT_TRUE(p.s.ok) << p.s.error;
    auto crowd = p.client->Sign("game/customer", Advert("1"));
    ASSERT_EQ(p.client->Resend(crowd).code(), 0);
    // One more answer than the store keeps, which pushes out the answer to the first request.
    for (int i = 0; i < devserver::Store::kAnswersKept + 1; ++i)
        ASSERT_EQ(p.client->Post("ad/other", Advert("7")).code(), 0);
    const std::string before = p.State();
    Answer again = p.client->Resend(crowd);
    EXPECT_EQ(again.code(), 0) << again.body;
    // With the first answer gone, the repeat is answered from the current account. A count of 1
    // shows that the advert was not applied a second time.
    EXPECT_EQ(again.data()["game_info"]["daily_customer_ad"], 1) << "the account as it stands";
    EXPECT_EQ(p.State(), before);
}

TEST(Replay, ARepeatIsRememberedAcrossARestart) {
    // The process id keeps parallel runs apart, and the removal clears what an earlier run with
    // the same id may have left.
    auto dir = std::filesystem::temp_directory_path() / ("devserver-replay-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    devserver::Options o;
    o.data_dir = dir.string();
    // Both are declared outside the block so that they outlive the first server. The block's end
    // shuts that server down before the second one opens the same directory.
    GameClient::Signed crowd;
    std::string first;
    {
        Player p(o);
        ASSERT_TRUE(p.s.ok) << p.s.error;
        crowd = p.client->Sign("game/customer", Advert("1"));
        first = p.client->Resend(crowd).body;
    }
    Player again(o);  // logs in again
    ASSERT_TRUE(again.s.ok) << again.s.error;
    // Taken after the second login, so that changes made by the login itself are not blamed on the
    // repeat.
    const std::string state = again.State();
    EXPECT_EQ(again.client->Resend(crowd).body, first);
    EXPECT_EQ(again.State(), state);
    // 15 customers are what one advert brings.
    EXPECT_EQ(json::parse(again.s.server.UserState(again.uid))["game_info"]["ad_customer"].size(), 15u);
    std::filesystem::remove_all(dir);
}

TEST(Replay, AStalledRequestAndItsRetryPayOnce) {
    // The first attempt stalls past the client's time-out; the client sends the same signed body
    // again, which is applied; the stalled attempt then finds it applied.
    std::mutex mu;
    // The mutex, this condition variable and the lines must be declared before the Player: the log
    // callback refers to them from server threads and may run until the server is destroyed.
    std::condition_variable cv;
    std::vector<std::string> lines;
    devserver::Options o;
    o.verbose = true;
    o.log = [&](const std::string& line) {
        std::lock_guard lock(mu);
        lines.push_back(line);
        cv.notify_all();
    };
    Player p(o);
    ASSERT_TRUE(p.s.ok) << p.s.error;
    // Only one request is stalled, so the first attempt uses up the fault and the retry passes
    // straight through.
    p.s.server.SetFault(devserver::Fault::Stall, 1, 1.0, "game/customer");
    auto crowd = p.client->Sign("game/customer", Advert("1"));
    // A second client, never logged in, can send the body because it is already signed. Its read
    // time-out of 200 ms ends well before the stall of one second, and status 0 means that no
    // answer came.
    GameClient impatient(p.s.server, devtest::DevKeys().auth_key);
    impatient.http().set_read_timeout(0, 200 * 1000);
    EXPECT_EQ(impatient.Resend(crowd).status, 0) << "the first attempt times out";
    Answer retry = p.client->Resend(crowd);
    ASSERT_EQ(retry.code(), 0) << retry.body;
    EXPECT_EQ(retry.data()["game_info"]["ad_customer"].size(), 15u);
    {
        std::unique_lock lock(mu);
        // The state may be checked only after the stalled attempt has finished, or a late second
        // payment would go unseen. The predicate searches all the lines, since the wanted one may
        // have been logged before the wait began.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] {
            for (const auto& l : lines)
                if (l.find("game/customer") != std::string::npos && l.find("repeat") != std::string::npos)
                    return true;
            return false;
        })) << "the stalled attempt finishes as a repeat";
    }
    json state = json::parse(p.s.server.UserState(p.uid));
    EXPECT_EQ(state["game_info"]["daily_customer_ad"], 1);
    EXPECT_EQ(state["game_info"]["ad_customer"].size(), 15u);
}

}  // namespace
