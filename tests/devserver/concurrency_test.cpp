// Requests side by side: writes of many players grouped into shared transactions, each answered
// only once its commit returned, so every answered request is in the store after a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "dev_client.h"

using devtest::Answer;
using devtest::GameClient;
using devtest::json;

namespace {

const devtest::ParamList kCrowd = {{"type", "1"},
                                   {"network_name", "dev"},
                                   {"network_id", "u1"},
                                   {"revenue", "0.01"},
                                   {"network_extra_id", "x"}};

TEST(Concurrency, EveryAnsweredWriteOfManyPlayersIsInTheStoreAfterARestart) {
    auto dir =
        std::filesystem::temp_directory_path() / ("devserver-concurrency-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    devserver::Options o;
    o.data_dir = dir.string();
    constexpr int kPlayers = 12, kVideos = 15;
    std::vector<std::string> uids(kPlayers);
    std::vector<int> paid(kPlayers, 0);
    {
        devtest::Started s(o);
        ASSERT_TRUE(s.ok) << s.error;
        std::vector<std::thread> players;
        for (int p = 0; p < kPlayers; ++p) {
            players.emplace_back([&, p] {
                GameClient c(s.server, devtest::DevKeys().auth_key);
                json login = c.Login("side-by-side-" + std::to_string(p));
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
        EXPECT_EQ(state["game_info"]["ad_customer"].size(), static_cast<size_t>(15 * paid[p]))
            << "player " << p;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
