// The game server over loopback: signatures and tokens, the login and configuration data, the
// economy computed from the server's own records, and broken requests.
#include <gtest/gtest.h>

#include "dev_client.h"

using devtest::Answer;
using devtest::GameClient;
using devtest::json;
using devtest::ParamList;

namespace {

// The fixture starts a server but logs nobody in. The tests do that themselves, because one of
// them sends a request before the login and others need the login data.
class GameServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(s.ok) << s.error;
        client = std::make_unique<GameClient>(s.server, devtest::DevKeys().auth_key);
    }
    // The sum of the dish incomes the configuration gives for these dishes at the player's levels.
    static int64_t DishIncome(const json& configs, const json& game_info, int dish) {
        // Dishes count from 1 and the array from 0, so dish 2 reads menu_status[1].
        int level = game_info["menu_status"][dish - 1].get<int>();
        // Finds the dish by its order field and then the row for the player's level. If no row
        // matches, the result is 0, and a test that multiplies it would then expect no chips.
        for (const auto& item : configs["game_feature_configs"]["menu"]) {
            if (item["order"] != dish) continue;
            for (const auto& lc : item["level_configs"]) {
                if (lc["level"] == level) return lc["income"].get<int64_t>();
            }
        }
        return 0;
    }
    // Orders the same dish for the first n customers and dumps the list as text for collect_info.
    // The list must hold at least n: reading past the end of a const JSON array is undefined
    // behaviour.
    static std::string Orders(const json& customers, int n, int menu_id) {
        json a = json::array();
        for (int i = 0; i < n; ++i)
            a.push_back(json{{"way", 1}, {"customer_id", customers[i]["id"]}, {"menu_id", menu_id}});
        return a.dump();
    }
    devserver::Balances Balances(const json& data) {
        auto b = s.server.GetBalances(std::to_string(data["user_id"].get<int64_t>()));
        // An unknown account turns into -1 in each field, which no balance expected here equals,
        // so the test fails with a readable difference instead of reading an empty optional.
        return b.value_or(devserver::Balances{-1, -1, -1});
    }

    devtest::Started s;
    std::unique_ptr<GameClient> client;
};

}  // namespace

TEST_F(GameServer, SignedGetAndPostSucceed) {
    // Nobody has logged in yet, so auth is off: the token is left out of both the signature and
    // the headers.
    Answer up = client->Get("upgrade/check", {}, false);
    ASSERT_EQ(up.code(), 0) << up.body;
    // Objects of ordered_json compare in order, so this checks the order of the fields as well as
    // their values.
    EXPECT_EQ(up.data(), (json{{"upgrade", 0},
                               {"version", 0},
                               {"url", s.server.UpdateUrl()},
                               {"check_url", s.server.UpdateUrl()}}));
    EXPECT_GT(up.envelope["time"].get<int64_t>(), 0);

    json login = client->Login("player-a");
    ASSERT_TRUE(login.is_object());
    std::vector<std::string> keys;
    // ordered_json keeps the keys in the order in which they stood in the answer, so comparing the
    // two lists finds a moved field as well as a missing or an extra one.
    for (auto it = login.begin(); it != login.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"token", "user_id", "login_days", "wechat_info", "game_info",
                                              "balance"}));
    EXPECT_EQ(login["balance"], (json{{"chips", 0}, {"money", 0.0}, {"bring_coins", 0}}));

    Answer cfg = client->Get("configs");
    ASSERT_EQ(cfg.code(), 0) << cfg.body;
    EXPECT_TRUE(cfg.data().contains("game_feature_configs"));
}

TEST_F(GameServer, LoginDataCarriesTheSyncedStateInFieldOrder) {
    json login = client->Login("player-a");
    ASSERT_TRUE(login.is_object());
    std::vector<std::string> keys;
    for (auto it = login["game_info"].begin(); it != login["game_info"].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"level",
                                              "recept",
                                              "natural_customer",
                                              "ad_customer",
                                              "free_customer",
                                              "cook_status",
                                              "menu_status",
                                              "decorate_status",
                                              "next_publicity",
                                              "next_god_money",
                                              "next_royal_wine",
                                              "next_makeup_difference",
                                              "double_timestamp",
                                              "last_income_timestamp",
                                              "income_basic",
                                              "income_max",
                                              "income",
                                              "daily_royal_wine",
                                              "daily_god_money",
                                              "daily_publicity",
                                              "daily_double",
                                              "daily_auto",
                                              "daily_makeup_difference",
                                              "daily_super_red_bag",
                                              "daily_customer_ad",
                                              "daily_lucky_red_bag"}));
    const json& gi = login["game_info"];
    EXPECT_EQ(gi["natural_customer"].size(), 10u);
    EXPECT_EQ(gi["cook_status"].size(), 4u);
    EXPECT_EQ(gi["decorate_status"].size(), 16u);
    EXPECT_GE(gi["decorate_status"][1].get<int>(), 1) << "the first table must be usable";
    for (const auto& c : gi["natural_customer"]) {
        // With exactly three fields here and three names checked below, no further field can slip
        // into a customer unnoticed.
        EXPECT_EQ(c.size(), 3u);
        EXPECT_TRUE(c["id"].is_number_integer() && c["red_bag"].is_number_integer() &&
                    c["bring_coins"].is_number_integer());
    }
    EXPECT_EQ(login["login_days"], 1);
    EXPECT_TRUE(login["wechat_info"].contains("nickname") && login["wechat_info"].contains("headimgurl"));

    // The same code logs into the same account; another code makes another one.
    GameClient again(s.server, devtest::DevKeys().auth_key);
    // Both clients send the same udid, so it is the code that picks the account: player-a leads
    // back to the first one and player-b to a new one.
    EXPECT_EQ(again.Login("player-a")["user_id"], login["user_id"]);
    EXPECT_NE(again.Login("player-b")["user_id"], login["user_id"]);
}

TEST_F(GameServer, ConfigsRefreshAtTheNextTwoMidnightsUtc8) {
    client->Login("player-a");
    Answer cfg = client->Get("configs");
    ASSERT_EQ(cfg.code(), 0);
    int64_t now = cfg.envelope["time"].get<int64_t>();
    const json& login = cfg.data()["refresh"]["login"];
    ASSERT_EQ(login.size(), 2u);
    int64_t first = login[0].get<int64_t>();
    EXPECT_EQ((first + 8 * 3600) % 86400, 0) << "the refresh falls on midnight UTC+8";
    EXPECT_GT(first, now);
    EXPECT_LE(first - now, 86400);
    EXPECT_EQ(login[1].get<int64_t>(), first + 86400);
    const json& f = cfg.data()["game_feature_configs"];
    EXPECT_EQ(f["menu"].size(), 8u);
    EXPECT_EQ(f["cook"].size(), 4u);
    EXPECT_EQ(f["decorate"].size(), 16u);
    for (const char* unit : {"video", "inter", "max_video", "max_inter"}) {
        EXPECT_FALSE(cfg.data()["ad_unit"][unit]["custom"]["A"].empty()) << unit;
    }
    EXPECT_TRUE(cfg.data()["custom_invite"]["redeem"].is_object());

    // The configuration is kept for the day, and the next day's is the next day's.
    EXPECT_EQ(client->Get("configs").data(), cfg.data());
    s.server.AdvanceClock(devtest::SecondsToNextDay(now) + 1);
    Answer next = client->Get("configs");
    ASSERT_EQ(next.code(), 0);
    EXPECT_EQ(next.data()["refresh"]["login"][0].get<int64_t>(), first + 86400);
    EXPECT_EQ(next.data()["game_feature_configs"], f);
}

TEST_F(GameServer, WrongSignaturesAreRefused) {
    client->Login("player-a");
    auto keys = devtest::DevKeys();
    httplib::Client& http = client->http();
    // The requests are put together by hand because Post always adds a matching signature. These
    // are the parameters Post itself starts from.
    ParamList p = devtest::Defaults();
    // This signature is right for the token. Only the row that sends an empty authorization uses
    // it, so that row can fail only because header and signature disagree.
    std::string good = devserver::GameSignature(client->token, p, keys.auth_key);
    struct Case {
        const char* what;
        std::string signature;
        std::string authorization;
    } cases[] = {
        {"no signature", "", client->token},
        {"wrong digest", std::string(40, '0'), client->token},
        {"signed without the token, token sent", devserver::GameSignature("", p, keys.auth_key),
         client->token},
        {"signed with the token, token not sent", good, ""},
        {"signed with another key", devserver::GameSignature(client->token, p, "another-key"), client->token},
    };
    for (const auto& c : cases) {
        json body = json::object();
        for (const auto& [k, v] : p) body[k] = v;
        // An empty entry in the table means that the field is left out, not that it is sent empty.
        if (!c.signature.empty()) body["signature"] = c.signature;
        httplib::Headers h{{"authorization", c.authorization}};
        Answer a = devtest::ToAnswer(http.Post("/api/message/list", h, body.dump(), "application/json"));
        // The refusal is carried in the envelope as code 1002, while the HTTP status stays 200. A
        // client that looks only at the status would miss it.
        EXPECT_EQ(a.status, 200) << c.what;
        EXPECT_EQ(a.code(), 1002) << c.what << ": " << a.body;
        EXPECT_FALSE(a.envelope.contains("data")) << c.what;
    }
    // Neither the token nor the account suffers from the refused requests, so the player can
    // simply go on.
    EXPECT_EQ(client->Get("message/list").code(), 0) << "the correct signature still passes";
}

TEST_F(GameServer, TokensAreChecked) {
    json login = client->Login("player-a");
    std::string uid = std::to_string(login["user_id"].get<int64_t>());
    std::string token = client->token;

    // Post signs with whatever token is set, so these requests have matching signatures and get as
    // far as the token check. That is why they answer 1100 and not 1002.
    client->token = "";
    EXPECT_EQ(client->Post("game/collect", {{"collect_info", "[]"}}).code(), 1100) << "no token";
    client->token = "not-a-token";
    EXPECT_EQ(client->Post("game/collect", {{"collect_info", "[]"}}).code(), 1100) << "unknown token";
    EXPECT_EQ(client->Get("configs").code(), 0) << "endpoints without an account ignore the token";
    // A direct Post does not keep the token it gets back; only GameClient::Login does that. The
    // client still holds "not-a-token" after this line.
    EXPECT_EQ(client->Post("user/wx_login", {{"code", "player-c"}}).code(), 0)
        << "a stale token must not stop a login";

    client->token = token;
    Answer auto_login = client->Post("user/auto_login", {{"timezone", "Asian/Shanghai"}});
    ASSERT_EQ(auto_login.code(), 0) << auto_login.body;
    EXPECT_EQ(auto_login.data()["user_id"], login["user_id"]);
    // The automatic login gives back the same token instead of a new one, so the client can keep
    // using the one it has.
    EXPECT_EQ(auto_login.data()["token"], token);

    ASSERT_TRUE(s.server.DeleteAccount(uid));
    // The server still knows the token of the deleted account: the answer is 1109 for a missing
    // account, not 1100 for an unknown token.
    EXPECT_EQ(client->Post("user/auto_login", {}).code(), 1109);
    EXPECT_EQ(client->Post("game/collect", {{"collect_info", "[]"}}).code(), 1109);
}

TEST_F(GameServer, CollectPaysFromTheServersOwnRecords) {
    json login = client->Login("player-a");
    Answer cfg = client->Get("configs");
    const json& gi = login["game_info"];
    const json& natural = gi["natural_customer"];
    // The sums come from the login answer, taken before the collection, because collected
    // customers leave the list.
    int64_t money = 0, gold = 0;
    for (int i = 0; i < 3; ++i) {
        money += natural[i]["red_bag"].get<int64_t>();
        gold += natural[i]["bring_coins"].get<int64_t>();
    }
    // Chips depend on the dish and its level, money and bring_coins on the customer. Three orders
    // of dish 2 therefore earn three times its income, whoever the customers are.
    int64_t chips = 3 * DishIncome(cfg.data(), gi, 2);

    // The client's claims beyond the customer and dish ids are ignored.
    json orders = json::parse(Orders(natural, 3, 2));
    // Both made-up figures go into each order. If the server added them, the totals below would no
    // longer match the sums.
    for (auto& o : orders) o["red_bag"] = 9999, o["income"] = 9999;
    Answer a = client->Post("game/collect", {{"collect_info", orders.dump()}});
    ASSERT_EQ(a.code(), 0) << a.body;
    EXPECT_EQ(a.data()["balance"],
              (json{{"chips", chips}, {"money", static_cast<double>(money)}, {"bring_coins", gold}}));
    // Reads the store as well as the answer, so a balance that was computed for the answer but not
    // saved fails here.
    auto stored = Balances(login);
    EXPECT_EQ(stored.chips, chips);
    EXPECT_EQ(stored.money, static_cast<double>(money));
    EXPECT_EQ(stored.gold, gold);

    // The collected customers are gone and the natural list is full again with new ones.
    const json& after = a.data()["game_info"]["natural_customer"];
    EXPECT_EQ(after.size(), 10u);
    for (const auto& c : after) {
        // Compares each of the ten customers with the three collected ones, so a refill that
        // reused one of their ids would be found.
        for (int i = 0; i < 3; ++i) EXPECT_NE(c["id"], natural[i]["id"]);
    }
    // Stands at 3 after three paid orders.
    EXPECT_EQ(a.data()["game_info"]["recept"], 3);

    // Collecting the same customers again (a retried request) pays nothing more.
    Answer again = client->Post("game/collect", {{"collect_info", Orders(natural, 3, 2)}});
    // A repeated request is no error: the code is 0, the balance stays the same and all three
    // orders are counted as skipped. A client that missed the first answer can therefore send the
    // request again.
    ASSERT_EQ(again.code(), 0);
    EXPECT_EQ(again.data()["balance"], a.data()["balance"]);
    EXPECT_EQ(again.data()["collect_result"]["skipped"], 3);
}

TEST_F(GameServer, CollectPaysNoChipsForLockedOrUnknownDishes) {
    json login = client->Login("player-a");
    const json& natural = login["game_info"]["natural_customer"];
    ASSERT_EQ(login["game_info"]["menu_status"][7], 0) << "dish 8 starts locked";
    // Three orders that earn no chips for different reasons: a locked dish, a dish id beyond the
    // eight on the menu, and a customer id that is not in the list.
    json orders = json::array({json{{"way", 1}, {"customer_id", natural[0]["id"]}, {"menu_id", 8}},
                               json{{"way", 1}, {"customer_id", natural[1]["id"]}, {"menu_id", 99}},
                               json{{"way", 1}, {"customer_id", 424242}, {"menu_id", 1}}});
    Answer a = client->Post("game/collect", {{"collect_info", orders.dump()}});
    ASSERT_EQ(a.code(), 0) << a.body;
    EXPECT_EQ(a.data()["balance"]["chips"], 0);
    // The first two customers exist, so their red_bag is paid although their dishes earn nothing.
    EXPECT_EQ(a.data()["balance"]["money"].get<double>(),
              natural[0]["red_bag"].get<double>() + natural[1]["red_bag"].get<double>());
    // Only the order with the unknown customer is skipped; a dish that cannot be sold does not
    // make its order skipped.
    EXPECT_EQ(a.data()["collect_result"]["skipped"], 1);
}

TEST_F(GameServer, DoubleIncomeDoublesChipsUntilItEnds) {
    json login = client->Login("player-a");
    Answer cfg = client->Get("configs");
    int64_t one = DishIncome(cfg.data(), login["game_info"], 1);
    Answer d = client->Post("ad/other", {{"type", "3"},
                                         {"network_name", "dev"},
                                         {"network_id", "u1"},
                                         {"revenue", "0.01"},
                                         {"network_extra_id", ""}});
    ASSERT_EQ(d.code(), 0) << d.body;
    // The end is measured from the time in the same answer, so a clock that moves on between two
    // requests cannot upset the comparison.
    EXPECT_EQ(d.data()["game_info"]["double_timestamp"].get<int64_t>(),
              d.envelope["time"].get<int64_t>() + 600);

    // Takes the customer from the latest answer. The collection after this one does the same,
    // because a customer who was already collected would be skipped and pay nothing.
    Answer a = client->Post("game/collect",
                            {{"collect_info", Orders(d.data()["game_info"]["natural_customer"], 1, 1)}});
    EXPECT_EQ(a.data()["balance"]["chips"], 2 * one);
    // One second past the 600 that the doubling lasts. The next order pays the plain income, so
    // the total is 2 + 1 = 3 times one; 4 times would mean that the doubling was still on.
    s.server.AdvanceClock(601);
    Answer b = client->Post("game/collect",
                            {{"collect_info", Orders(a.data()["game_info"]["natural_customer"], 1, 1)}});
    EXPECT_EQ(b.data()["balance"]["chips"], 3 * one);
}

TEST_F(GameServer, SpecialRewardsPayTheirNextFigures) {
    json login = client->Login("player-a");
    const json& gi = login["game_info"];
    ParamList ad = {
        {"network_name", "dev"}, {"network_id", "u1"}, {"revenue", "0.01"}, {"network_extra_id", "x"}};
    auto with_type = [&](const char* type) {
        ParamList p = {{"type", type}};
        p.insert(p.end(), ad.begin(), ad.end());
        return p;
    };
    Answer god = client->Post("ad/other", with_type("4"));
    ASSERT_EQ(god.code(), 0) << god.body;
    // The type tells what was paid: 2 goes with chips here, and 1 goes with money below.
    EXPECT_EQ(god.data()["reward_type"], 2);
    // The amount is the figure the login announced. gi points into login, which later requests do
    // not change, so it still holds the announced value.
    EXPECT_EQ(god.data()["reward_amount"], gi["next_god_money"]);
    EXPECT_EQ(god.data()["balance"]["chips"], gi["next_god_money"]);

    Answer wine = client->Post("ad/other", with_type("6"));
    EXPECT_EQ(wine.data()["reward_type"], 1);
    EXPECT_EQ(wine.data()["balance"]["money"].get<double>(), gi["next_royal_wine"].get<double>());

    Answer lion = client->Post("game/customer", with_type("5"));
    EXPECT_EQ(lion.data()["game_info"]["ad_customer"].size(), gi["next_publicity"].get<size_t>());
    Answer crowd = client->Post("game/customer", with_type("1"));
    // The 15 new customers join those already waiting: if next_publicity were 5, the list would
    // now hold 20.
    EXPECT_EQ(crowd.data()["game_info"]["ad_customer"].size(), gi["next_publicity"].get<size_t>() + 15);
    // This counter goes up with use, while daily_god_money below goes down and holds the visits
    // that are left.
    EXPECT_EQ(crowd.data()["game_info"]["daily_customer_ad"], 1);

    // Three god-of-money visits a day; the fourth is refused and pays nothing.
    client->Post("ad/other", with_type("4"));
    // The third visit of the day, counting god above: the visits left go from 3 over 2 and 1 to 0.
    Answer third = client->Post("ad/other", with_type("4"));
    EXPECT_EQ(third.data()["game_info"]["daily_god_money"], 0);
    Answer fourth = client->Post("ad/other", with_type("4"));
    EXPECT_EQ(fourth.code(), 1201);
    // The store must still hold the chips of the third answer, so the refused visit changed
    // nothing.
    EXPECT_EQ(Balances(login).chips, third.data()["balance"]["chips"].get<int64_t>());

    // Counters roll at midnight UTC+8.
    int64_t now = s.server.Now();
    // At 57599, one second before midnight UTC+8, the step would be 86400 - 28800 - 57599 = 1
    // second; at 57600 it would be a whole day. The clock thus lands on the new day at any hour
    // the test runs.
    s.server.AdvanceClock(devtest::SecondsToNextDay(now));
    Answer next_day = client->Post("ad/other", with_type("4"));
    ASSERT_EQ(next_day.code(), 0) << next_day.body;
    // 2 and not 3: the request that first sees the new day gets the full three visits and uses one
    // of them.
    EXPECT_EQ(next_day.data()["game_info"]["daily_god_money"], 2);
    EXPECT_EQ(next_day.data()["game_info"]["daily_customer_ad"], 0);
}

TEST_F(GameServer, OfflineIncomeFollowsTheGameInfoFigures) {
    json login = client->Login("player-a");
    int64_t basic = login["game_info"]["income_basic"].get<int64_t>();
    s.server.AdvanceClock(150);  // two whole minutes
    Answer plain = client->Post("game/income", {});
    ASSERT_EQ(plain.code(), 0) << plain.body;
    // Offline income is paid by the whole minute: 150 seconds hold two, and the 30 left over add
    // nothing to this reward.
    EXPECT_EQ(plain.data()["reward_amount"], 2 * basic);
    // Ten hours is long enough to reach the upper limit, so the reward no longer depends on the
    // exact time.
    s.server.AdvanceClock(10 * 3600);
    Answer doubled = client->Post(
        "game/income",
        {{"network_name", "dev"}, {"network_id", "u"}, {"revenue", "0"}, {"network_extra_id", ""}});
    // The limit applies before the doubling: with the ad parameters the player gets twice
    // income_max and not just income_max.
    EXPECT_EQ(doubled.data()["reward_amount"], 2 * login["game_info"]["income_max"].get<int64_t>());
    EXPECT_EQ(doubled.data()["balance"]["chips"],
              2 * basic + 2 * login["game_info"]["income_max"].get<int64_t>());
}

TEST_F(GameServer, DayBoundaryLoginCountsLoginDays) {
    client->Login("player-a");
    Answer same_day = client->Post("user/auto_login_passday", {});
    ASSERT_EQ(same_day.code(), 0) << same_day.body;
    // A second login on the same day does not count as another one.
    EXPECT_EQ(same_day.data()["login_days"], 1);
    EXPECT_TRUE(same_day.data().contains("balance"));
    // Moves to the same time on the next day, so one midnight UTC+8 is crossed whatever hour the
    // test runs.
    s.server.AdvanceClock(86400);
    EXPECT_EQ(client->Post("user/auto_login_passday", {}).data()["login_days"], 2);
}

TEST_F(GameServer, LevelUpCostsChips) {
    json login = client->Login("player-a");
    // A new account has no chips, so the level cannot be paid for, and the answer is 1202.
    Answer poor = client->Post("game/upgrade", {{"kind", "menu"}, {"id", "1"}});
    EXPECT_EQ(poor.code(), 1202) << poor.body;
    client->Post("ad/other", {{"type", "4"}});  // god of money: 200 chips
    Answer up = client->Post("game/upgrade", {{"kind", "menu"}, {"id", "1"}});
    ASSERT_EQ(up.code(), 0) << up.body;
    // Index 0 is dish 1, which is now at level 2.
    EXPECT_EQ(up.data()["game_info"]["menu_status"][0], 2);
    // The cost is read from the answer, so another price in the configuration does not break the
    // test. The 200 is fixed and has to match what the visit above pays.
    EXPECT_EQ(up.data()["balance"]["chips"], 200 - up.data()["upgrade_result"]["cost"].get<int64_t>());
    // An unknown kind gets 1001 for a bad parameter, apart from the 1202 for too few chips.
    EXPECT_EQ(client->Post("game/upgrade", {{"kind", "oven"}, {"id", "1"}}).code(), 1001);
}

TEST_F(GameServer, MessagesPayTheirItemsOnce) {
    json login = client->Login("player-a");
    std::string uid = std::to_string(login["user_id"].get<int64_t>());
    int64_t id =
        s.server.AddMessage(uid, "wechat_cash_fail", "提现失败，已退回", R"([{"type":"money","amount":5}])");
    // A positive id means that the message was stored; 0 would mean that it was refused.
    ASSERT_GT(id, 0);
    Answer list = client->Get("message/list");
    ASSERT_EQ(list.code(), 0);
    ASSERT_EQ(list.data().size(), 1u);
    EXPECT_EQ(list.data()[0]["type"], "wechat_cash_fail");
    EXPECT_EQ(list.data()[0]["text"], "提现失败，已退回");
    Answer mark = client->Post("message/mark", {{"message_id", std::to_string(id)}});
    ASSERT_EQ(mark.code(), 0) << mark.body;
    EXPECT_EQ(mark.data()["balance"]["money"], 5.0);
    // Marking a message twice is no error, but its item is paid only once: the money stays at 5.0
    // and does not become 10.0.
    EXPECT_EQ(client->Post("message/mark", {{"message_id", std::to_string(id)}}).data()["balance"]["money"],
              5.0);
    // A marked message leaves the list, although marking it again is still accepted.
    EXPECT_TRUE(client->Get("message/list").data().empty());
    // An id that was never given out is refused, unlike one that is already marked.
    EXPECT_EQ(client->Post("message/mark", {{"message_id", "999"}}).code(), 1001);
}

TEST_F(GameServer, ReportsAnswerWithData) {
    client->Login("player-a");
    for (const char* ep : {"ad/inter", "ad/screen"}) {
        Answer a = client->Post(
            ep, {{"type", "4001"}, {"network_name", "dev"}, {"network_id", "u"}, {"revenue", "0.2"}});
        EXPECT_EQ(a.code(), 0) << ep;
        EXPECT_TRUE(a.envelope.contains("data")) << ep;
    }
    // This token is an ordinary request parameter, apart from the login token in the authorization
    // header. Without it the request is refused, as the next line shows.
    EXPECT_EQ(client->Post("ali/security", {{"token", "risk-token"}}).code(), 0);
    EXPECT_EQ(client->Post("ali/security", {}).code(), 1001);
}

TEST_F(GameServer, BrokenBodiesGetAClearErrorAndNoCrash) {
    client->Login("player-a");
    // Covers an empty body, text that is not JSON, JSON that is not an object, cut-off JSON,
    // values that are an object, an array or null, bytes that are not valid UTF-8, and brackets
    // nested without an end.
    const char* bodies[] = {"",
                            "not json",
                            "[1,2]",
                            "{\"a\":",
                            "{\"a\":{}}",
                            "{\"a\":[1]}",
                            "{\"a\":null}",
                            "\"text\"",
                            "{\"a\":\"\xff\xfe\"}",
                            "{{{{{{{{{{{{{{{{{{{{"};
    for (const char* b : bodies) {
        // RawPost adds no signature, so code 1001 instead of 1002 shows that the body is read and
        // refused before the signature is looked at.
        Answer a = client->RawPost("game/collect", b);
        EXPECT_EQ(a.status, 400) << b;
        EXPECT_EQ(a.code(), 1001) << b << ": " << a.body;
        EXPECT_FALSE(a.envelope["msg"].get<std::string>().empty());
    }
    // Here the request itself is well formed and correctly signed; only the text inside
    // collect_info is wrong. The status is therefore 200, and the error shows only as code 1001.
    const char* infos[] = {"x",
                           "{}",
                           "[1]",
                           "[{\"menu_id\":1}]",
                           "[{\"customer_id\":\"abc\"}]",
                           "[{\"customer_id\":[1]}]",
                           "[{\"customer_id\":1,\"menu_id\":{}}]"};
    for (const char* info : infos) {
        Answer a = client->Post("game/collect", {{"collect_info", info}});
        EXPECT_EQ(a.status, 200) << info;
        EXPECT_EQ(a.code(), 1001) << info << ": " << a.body;
    }
    // A missing parameter, a type that is not a number and an empty login code are all bad
    // parameters too and get the same 1001.
    EXPECT_EQ(client->Post("game/collect", {}).code(), 1001);
    EXPECT_EQ(client->Post("game/customer", {{"type", "twelve"}}).code(), 1001);
    EXPECT_EQ(client->Post("user/wx_login", {{"code", ""}}, false).code(), 1001);

    Answer unknown = client->Get("no/such/endpoint");
    // For an unknown endpoint the HTTP status and the code in the envelope are the same number.
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.code(), 404);
    // All the broken requests went to this one server and client, so a normal answer shows that
    // both the server and the login outlived them.
    EXPECT_EQ(client->Get("message/list").code(), 0) << "the server still answers";
}
