// Referral records: a friend bound by code or by an earlier link visit, commission and
// activation from the friend's own collections, redemption limits and both histories.
#include <gtest/gtest.h>

#include "dev_client.h"

using devtest::Answer;
using devtest::GameClient;
using devtest::json;

namespace {

// Gives each test a fresh server with player-a already logged in as the inviter. The friend has
// only a device id and no account yet, so a test decides whether it registers with a code or after
// a link visit.
class Invites : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can read a_login
        // without checking it again.
        ASSERT_TRUE(s.ok) << s.error;
        inviter.udid = "mpvon2_device-a";
        friend_.udid = "mpvon2_device-b";
        a_login = inviter.Login("player-a");
        ASSERT_TRUE(a_login.is_object());
    }
    // The friend collects `n` customers, ten per pile, always from the server's current list.
    void FriendCollects(json login, int n) {
        // Needs at least min(n, 10) customers in each list: indexing past the end of a non-const
        // json array appends nulls instead of failing, and the order would carry a null id.
        json list = login["game_info"]["natural_customer"];
        while (n > 0) {
            json orders = json::array();
            // With n = 29 the batches are 10, 10 and 9.
            for (int i = 0; i < std::min(n, 10); ++i)
                orders.push_back(json{{"way", 1}, {"customer_id", list[i]["id"]}, {"menu_id", 1}});
            Answer a = friend_.Post("game/collect", {{"collect_info", orders.dump()}});
            // ASSERT returns from this helper only; the calling test goes on, and its own checks
            // on progress then fail as well.
            ASSERT_EQ(a.code(), 0) << a.body;
            n -= static_cast<int>(orders.size());
            // The next batch takes its ids from the list in this answer, as the customers just
            // sent are used up.
            list = a.data()["game_info"]["natural_customer"];
        }
    }
    // Uses EXPECT because ASSERT compiles only in functions that return void; after a bad answer
    // the failure is recorded and the lookup still runs.
    json Record(GameClient& c) {
        Answer a = c.Post("custom_invite/info", {});
        EXPECT_EQ(a.code(), 0) << a.body;
        return a.data()["custom_invite"];
    }
    // Must stay above the two clients: members are built in declaration order, and both clients
    // are initialised from s.server.
    devtest::Started s;
    GameClient inviter{s.server, devtest::DevKeys().auth_key};
    GameClient friend_{s.server, devtest::DevKeys().auth_key};
    json a_login;
};

}  // namespace

TEST_F(Invites, FriendActivationPaysCommissionAndTasks) {
    json mine = Record(inviter);
    EXPECT_EQ(mine["invites"], json::array());
    EXPECT_EQ(mine["invite_cash"], 0.0);
    std::string code = mine["invite_code"];
    EXPECT_EQ(mine["invite_url"],
              "http://127.0.0.1:" + std::to_string(s.server.GamePort()) + "/invite/" + code);
    EXPECT_EQ(mine["redeem_chance"], (json{{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}}));

    json b_login = friend_.Login("player-b", {{"invite_code", code}});
    EXPECT_EQ(Record(friend_)["invite_by"], std::to_string(a_login["user_id"].get<int64_t>()));
    // One customer short of activation: commission has come in at 29 x 0.01 = 0.29, but no
    // activation money and no task reward.
    FriendCollects(b_login, 29);
    json half = Record(inviter);
    ASSERT_EQ(half["invites"].size(), 1u);
    EXPECT_EQ(half["invites"][0]["active"], 0);
    EXPECT_EQ(half["invites"][0]["progress"], 29);
    EXPECT_DOUBLE_EQ(half["invite_cash"].get<double>(), 0.29);

    // The list in b_login dates from before the 29 collections, so a new login answer supplies a
    // current customer for the thirtieth.
    FriendCollects(friend_.Post("user/auto_login", {}).data(), 1);
    json done = Record(inviter);
    const json& f = done["invites"][0];
    EXPECT_EQ(f["user_id"], std::to_string(b_login["user_id"].get<int64_t>()));
    EXPECT_EQ(f["active"], 1);
    EXPECT_EQ(f["progress"], f["target"]);
    EXPECT_DOUBLE_EQ(f["reward_money"].get<double>(), 1.30);  // 30 x 0.01 + 1.00 activation
    EXPECT_EQ(done["invite_success"], 1);
    EXPECT_EQ(done["task_claim_small"]["1"], 1);
    EXPECT_EQ(done["task_claim_small"]["2"], 0);
    EXPECT_DOUBLE_EQ(done["invite_cash"].get<double>(), 1.80);  // + 0.50 for the first small task
    EXPECT_DOUBLE_EQ(done["invite_cash_today"].get<double>(), 1.80);

    Answer redeem = inviter.Post("custom_invite/redeem", {{"order", "1"}});
    ASSERT_EQ(redeem.code(), 0) << redeem.body;
    // Order 1 takes 0.30 from the 1.80.
    EXPECT_DOUBLE_EQ(redeem.data()["custom_invite"]["invite_cash"].get<double>(), 1.50);
    EXPECT_EQ(redeem.data()["custom_invite"]["redeem_chance"]["1"], 0);
    // The remaining 1.50 would cover another 0.30, so this refusal comes from the used-up chance
    // and not from the cash.
    EXPECT_EQ(inviter.Post("custom_invite/redeem", {{"order", "1"}}).code(), 1201) << "once a day";
    // Order 4 still has its chance for the day, which leaves the cash as the reason for 1202.
    EXPECT_EQ(inviter.Post("custom_invite/redeem", {{"order", "4"}}).code(), 1202)
        << "10 yuan is more than 1.50";
    // Order 9 is not among the orders 1 to 4 listed in redeem_chance.
    EXPECT_EQ(inviter.Post("custom_invite/redeem", {{"order", "9"}}).code(), 1001);

    json redeems = inviter.Post("custom_invite/redeem_history", {}).data()["custom_invite_redeem_history"];
    ASSERT_EQ(redeems.size(), 1u);
    EXPECT_DOUBLE_EQ(redeems[0]["money"].get<double>(), 0.30);
    EXPECT_EQ(redeems[0]["status"], 1);
    json cash = inviter.Post("custom_invite/cash_history", {}).data()["custom_invite_cash_history"];
    // The newest entry comes first. The commission from several collect requests is summed into
    // the single entry of 0.30.
    ASSERT_EQ(cash.size(), 3u);  // commission (one entry per friend and day), activation, task
    EXPECT_EQ(cash[0]["type"], "task");
    EXPECT_EQ(cash[1]["type"], "active");
    EXPECT_EQ(cash[2]["type"], "commission");
    EXPECT_DOUBLE_EQ(cash[2]["amount"].get<double>(), 0.30);

    // The chance comes back the next day.
    int64_t now = s.server.Now();
    s.server.AdvanceClock(devtest::SecondsToNextDay(now));
    EXPECT_EQ(Record(inviter)["redeem_chance"]["1"], 1);
}

TEST_F(Invites, LinkVisitBindsTheDeviceThatRegistersLater) {
    std::string code = Record(inviter)["invite_code"];
    httplib::Client http("127.0.0.1", s.server.GamePort());
    // The visit names the friend's device id before that device has an account; the login further
    // down sends no code, so only this id can link the two.
    auto page = http.Get(("/invite/" + code + "?udid=" + friend_.udid).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(http.Get("/invite/NOPE?udid=x")->status, 404);
    // Until the device registers, the visit is listed apart from the real invites; the login moves
    // it from one list to the other.
    json pending = Record(inviter);
    ASSERT_EQ(pending["invites_not_register"].size(), 1u);
    EXPECT_EQ(pending["invites"].size(), 0u);

    friend_.Login("player-b");
    json bound = Record(inviter);
    EXPECT_EQ(bound["invites_not_register"].size(), 0u);
    ASSERT_EQ(bound["invites"].size(), 1u);
    EXPECT_EQ(bound["invites"][0]["active"], 0);

    // An account never invites itself, and a second login binds nothing new.
    GameClient self(s.server, devtest::DevKeys().auth_key);
    // player-c has no account yet, so its own code is worked out beforehand: ids are expected to
    // rise by one, with player-a first, player-b at +1 and player-c at +2.
    self.Login("player-c", {{"invite_code", "SZ" + std::to_string(a_login["user_id"].get<int64_t>() + 2)}});
    EXPECT_EQ(Record(self)["invite_by"], "");
    friend_.Login("player-b", {{"invite_code", code}});
    EXPECT_EQ(Record(inviter)["invites"].size(), 1u);
}

// A referral standing given in process (the player's visit of the referral screens): friends
// with the avatar in the records, their commission in the cash and its history, the account's own
// avatar; an unknown user or a negative figure changes nothing.
TEST_F(Invites, AGivenStandingShowsFriendsCommissionAndAvatars) {
    const std::string uid = std::to_string(a_login["user_id"].get<int64_t>());
    const std::string avatar = "http://127.0.0.1:9/avatars/friend.png";
    EXPECT_FALSE(s.server.GiveReferrals("999999", 1, 10, avatar));
    EXPECT_FALSE(s.server.GiveReferrals("not a number", 1, 10, avatar));
    EXPECT_FALSE(s.server.GiveReferrals(uid, -1, 10, avatar));
    EXPECT_FALSE(s.server.GiveReferrals(uid, 1, -10, avatar));
    EXPECT_EQ(Record(inviter)["invites"], json::array()) << "refused calls give nothing";

    // The amount is in cents for each friend: 50 becomes a reward_money of 0.50, and three friends
    // make 1.50.
    ASSERT_TRUE(s.server.GiveReferrals(uid, 3, 50, avatar));
    json mine = Record(inviter);
    ASSERT_EQ(mine["invites"].size(), 3u) << mine.dump();
    for (size_t i = 0; i < 3; ++i) {
        const json& f = mine["invites"][i];
        EXPECT_EQ(f["headimgurl"], avatar);
        EXPECT_EQ(f["active"], 1);
        EXPECT_DOUBLE_EQ(f["reward_money"].get<double>(), 0.50);
    }
    EXPECT_EQ(mine["invite_success"], 3);
    EXPECT_DOUBLE_EQ(mine["invite_cash"].get<double>(), 1.50);
    json cash = inviter.Post("custom_invite/cash_history", {}).data()["custom_invite_cash_history"];
    // The friends count as active, yet the history holds commission only: no activation or task
    // money is added, which is why the cash is exactly 3 x 0.50.
    ASSERT_EQ(cash.size(), 3u);
    for (const json& c : cash) EXPECT_EQ(c["type"], "commission");
    EXPECT_EQ(inviter.Post("user/auto_login", {}).data()["wechat_info"]["headimgurl"], avatar);
    EXPECT_EQ(inviter.Post("custom_invite/redeem", {{"order", "1"}}).code(), 0) << "the cash pays a redeem";
}
