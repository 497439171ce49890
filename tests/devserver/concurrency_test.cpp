// Requests side by side: writes of many players grouped into shared transactions, each answered
// only once its commit returned, so every answered request is in the store after a restart.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "dev_client.h"

using devtest::Answer;
using devtest::GameClient;
using devtest::json;

namespace {

// Starts real devservers on temporary data directories, drives them over loopback HTTP with
// GameClients, and compares what the clients were answered with what the server holds. The first
// test closes its server and opens a second on the same directory, the next mixes reads with
// writes across a day change, and the last fires many requests of a single account at once. Worker
// threads write to their own slots of presized vectors, which the main thread reads after joining
// them. kCrowd holds the advert fields that the first two tests post.
const devtest::ParamList kCrowd = {{"type", "1"},
                                   {"network_name", "dev"},
                                   {"network_id", "u1"},
                                   {"revenue", "0.01"},
                                   {"network_extra_id", "x"}};

TEST(Concurrency, EveryAnsweredWriteOfManyPlayersIsInTheStoreAfterARestart) {
    auto dir =
        std::filesystem::temp_directory_path() / ("devserver-concurrency-" + std::to_string(::getpid()));
    // A run that stops at an ASSERT skips the removal at the end, and process ids get reused, so
    // leftovers are cleared before the server opens the directory.
    std::filesystem::remove_all(dir);
    devserver::Options o;
    o.data_dir = dir.string();
    constexpr int kPlayers = 12, kVideos = 15;
    std::vector<std::string> uids(kPlayers);
    // A slot keeps the day's video counter from the last answer with code 0, not a tally of good
    // answers.
    std::vector<int> paid(kPlayers, 0);
    {
        // The inner scope destroys this server before the second one opens the same directory, so
        // the state checked below has to come from disk.
        devtest::Started s(o);
        ASSERT_TRUE(s.ok) << s.error;
        std::vector<std::thread> players;
        for (int p = 0; p < kPlayers; ++p) {
            players.emplace_back([&, p] {
                // One client per thread, because its token and running request number are plain
                // members without a lock. That number also makes the 15 otherwise equal adverts
                // differ, so they are not taken for repeats.
                GameClient c(s.server, devtest::DevKeys().auth_key);
                json login = c.Login("side-by-side-" + std::to_string(p));
                // A fatal assertion here would end just the lambda, not the test. Leaving uids[p]
                // empty lets the main thread report the failed login.
                if (!login.is_object()) return;
                uids[p] = std::to_string(login["user_id"].get<int64_t>());
                for (int v = 0; v < kVideos; ++v) {
                    Answer a = c.Post("game/customer", kCrowd);
                    if (a.code() == 0) paid[p] = a.data()["game_info"]["daily_customer_ad"].get<int>();
                    // Reads in between, which need no transaction.
                    c.Get("configs", {}, false);
                }
            });
        }
        for (auto& t : players) t.join();
    }
    devtest::Started again(o);
    ASSERT_TRUE(again.ok) << again.error;
    for (int p = 0; p < kPlayers; ++p) {
        ASSERT_FALSE(uids[p].empty()) << "player " << p;
        EXPECT_EQ(paid[p], kVideos) << "player " << p << ": every video answered as paid";
        json state = json::parse(again.server.UserState(uids[p]));
        EXPECT_EQ(state["game_info"]["daily_customer_ad"], paid[p]) << "player " << p;
        // The factor 15 is the number of customers one video adds, not kVideos, which happens to
        // be equal: 15 videos leave 15 * 15 = 225 entries.
        EXPECT_EQ(state["game_info"]["ad_customer"].size(), static_cast<size_t>(15 * paid[p]))
            << "player " << p;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(Concurrency, ReadsOnTheFileStoreSeeEveryAnsweredWriteAndLeaveTheDayRollToTheWriter) {
    auto dir = std::filesystem::temp_directory_path() / ("devserver-readers-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    devserver::Options o;
    o.data_dir = dir.string();
    {
        devtest::Started s(o);
        ASSERT_TRUE(s.ok) << s.error;
        GameClient c(s.server, devtest::DevKeys().auth_key);
        json login = c.Login("reader");
        ASSERT_TRUE(login.is_object());
        const std::string uid = std::to_string(login["user_id"].get<int64_t>());
        for (int i = 1; i <= 3; ++i) {
            ASSERT_GT(s.server.AddMessage(uid, "note", "m" + std::to_string(i), "[]"), 0);
            Answer list = c.Post("message/list", {});
            ASSERT_EQ(list.code(), 0) << list.body;
            EXPECT_EQ(list.data().size(), static_cast<size_t>(i)) << "a read sees the write before it";
        }
        // The invite record too: friends and commission given just before are in it.
        ASSERT_TRUE(s.server.GiveReferrals(uid, 2, 50, ""));
        Answer info = c.Post("custom_invite/info", {});
        ASSERT_EQ(info.code(), 0) << info.body;
        EXPECT_EQ(info.data()["custom_invite"]["invites"].size(), 2u);
        EXPECT_DOUBLE_EQ(info.data()["custom_invite"]["invite_cash"].get<double>(), 1.0);
        // Brings the counter to 1 before the clock moves; without this the 0 expected after the
        // day change would prove nothing.
        ASSERT_EQ(c.Post("game/customer", kCrowd).code(), 0);
        EXPECT_EQ(json::parse(s.server.UserState(uid))["game_info"]["daily_customer_ad"], 1);
        // A new day: the first read rolls the daily counters, which only the writer can save.
        s.server.AdvanceClock(devtest::SecondsToNextDay(s.server.Now()) + 60);
        // message/list comes first, so it is the request that meets the old day's counters; the
        // other three follow it.
        for (const char* endpoint : {"message/list", "custom_invite/info", "custom_invite/cash_history",
                                     "custom_invite/redeem_history"}) {
            Answer a = c.Post(endpoint, {});
            EXPECT_EQ(a.code(), 0) << endpoint << ": " << a.body;
        }
        EXPECT_EQ(json::parse(s.server.UserState(uid))["game_info"]["daily_customer_ad"], 0)
            << "the day rolled";
        // The body is signed with an empty token and no authorization header goes out, so the
        // signature fits and the refusal is about the token.
        Answer bad = c.Post("message/list", {}, false);
        EXPECT_EQ(bad.code(), 1100) << "a reader refuses a missing token as the writer does";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Many requests of one account at the same moment: a daily limit of one is passed once, and one
// signed body sent from many connections at once pays once, every copy answered alike.
TEST(Concurrency, SideBySideRequestsOfOneAccountPassALimitOnceAndPayARepeatOnce) {
    auto dir =
        std::filesystem::temp_directory_path() / ("devserver-one-account-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    devserver::Options o;
    o.data_dir = dir.string();
    devtest::Started s(o);
    ASSERT_TRUE(s.ok) << s.error;
    GameClient first(s.server, devtest::DevKeys().auth_key);
    json login = first.Login("one-account");
    ASSERT_TRUE(login.is_object());
    const std::string uid = std::to_string(login["user_id"].get<int64_t>());
    constexpr int kSenders = 12;
    // The senders' clients are new, so their first posts share the request number 1. The n field
    // keeps the bodies apart; without it they would be repeats of one request and would not test
    // the limit.
    auto advert = [](const char* type, int n) {
        return devtest::ParamList{{"type", type},      {"network_name", "dev"},   {"network_id", "u1"},
                                  {"revenue", "0.01"}, {"network_extra_id", "x"}, {"n", std::to_string(n)}};
    };
    // Every sender waits until all are ready, then sends at once.
    auto together = [&](const std::function<Answer(GameClient&, int)>& send) {
        std::vector<Answer> answers(kSenders);
        // Start gate: the threads spin until this reaches 12, so a sender that never got that far
        // would hold up the rest.
        std::atomic<int> ready{0};
        std::vector<std::thread> senders;
        for (int i = 0; i < kSenders; ++i) {
            senders.emplace_back([&, i] {
                GameClient c(s.server, devtest::DevKeys().auth_key);
                c.token = first.token;
                ready += 1;
                while (ready < kSenders) std::this_thread::yield();
                answers[i] = send(c, i);
            });
        }
        for (auto& t : senders) t.join();
        return answers;
    };

    const int64_t money_before = json::parse(s.server.UserState(uid))["balance"]["money"].get<int64_t>();
    auto super = together([&](GameClient& c, int i) { return c.Post("game/customer", advert("11", i)); });
    int paid = 0, refused = 0;
    int64_t amount = 0;
    for (const auto& a : super) {
        // The comma keeps both steps under the if. Any other code, or -1 for a failed transfer,
        // lands in neither total, so 1 paid and 11 refused account for all 12 answers.
        if (a.code() == 0) ++paid, amount = a.data()["reward_amount"].get<int64_t>();
        if (a.code() == 1201) ++refused;
    }
    EXPECT_EQ(paid, 1) << "the super red packet's daily limit is one";
    EXPECT_EQ(refused, kSenders - 1);
    json state = json::parse(s.server.UserState(uid));
    EXPECT_EQ(state["balance"]["money"].get<int64_t>(), money_before + amount);
    // This counter holds what is left for the day, unlike daily_customer_ad, which counts up, so
    // the one paid use leaves 0.
    EXPECT_EQ(state["game_info"]["daily_super_red_bag"], 0);

    const int lucky_before = state["game_info"]["daily_lucky_red_bag"].get<int>();
    // Signed once: Resend sends these bytes and this token unchanged, so the token and counter of
    // the sending client play no part.
    const GameClient::Signed body = first.Sign("game/customer", advert("10", 0));
    auto copies = together([&](GameClient& c, int) { return c.Resend(body); });
    for (const auto& a : copies) {
        ASSERT_EQ(a.code(), 0) << a.body;
        EXPECT_EQ(a.body, copies[0].body) << "every copy gets the first answer";
    }
    state = json::parse(s.server.UserState(uid));
    EXPECT_EQ(state["game_info"]["daily_lucky_red_bag"].get<int>(), lucky_before - 1) << "applied once";
    // All twelve answers show the reward, yet for a reward r the balance may grow by r, not by 12
    // * r.
    EXPECT_EQ(state["balance"]["money"].get<int64_t>(),
              money_before + amount + copies[0].data()["reward_amount"].get<int64_t>());
    std::filesystem::remove_all(dir);
}

}  // namespace
