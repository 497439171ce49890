// Records outlive the process: a second server on the same data folder knows the player.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dev_client.h"

using devtest::GameClient;
using devtest::json;

namespace {
// The process id and the running test's name make the path unique, so parallel runs don't share a
// folder. Leftovers are deleted but nothing is created: the server started on this path has to
// make the folder itself.
std::string TempDir() {
    auto p = std::filesystem::temp_directory_path() /
             ("devserver-test-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(p);
    return p.string();
}
}  // namespace

TEST(Persistence, BalancesSurviveARestart) {
    std::string dir = TempDir();
    devserver::Options o;
    o.data_dir = dir;
    std::string token;
    json balance;
    std::string uid;
    {
        // The block ends the first server's life before the second starts on the same folder, so
        // whatever the second one knows must have come from disk.
        devtest::Started s(o);
        ASSERT_TRUE(s.ok) << s.error;
        GameClient c(s.server, devtest::DevKeys().auth_key);
        json login = c.Login("player-a");
        uid = std::to_string(login["user_id"].get<int64_t>());
        json orders = json::array();
        for (int i = 0; i < 4; ++i) {
            // The order list travels as JSON text inside one string parameter, hence the dump()
            // below. Its length of 4 is what the restarted server must report as "recept".
            orders.push_back(json{{"way", 1},
                                  {"customer_id", login["game_info"]["natural_customer"][i]["id"]},
                                  {"menu_id", 2}});
        }
        auto a = c.Post("game/collect", {{"collect_info", orders.dump()}});
        ASSERT_EQ(a.code(), 0);
        balance = a.data()["balance"];
        ASSERT_GT(balance["chips"].get<int64_t>(), 0);
        // Copied out because the client goes away with this block.
        token = c.token;
        s.server.Stop();
    }
    {
        devtest::Started s(o);
        ASSERT_TRUE(s.ok) << s.error;
        GameClient c(s.server, devtest::DevKeys().auth_key);
        // There is no Login here: the old token alone must lead the new server to the same user.
        c.token = token;
        auto a = c.Post("user/auto_login", {});
        ASSERT_EQ(a.code(), 0) << a.body;
        EXPECT_EQ(a.data()["balance"], balance);
        EXPECT_EQ(a.data()["game_info"]["recept"], 4);
        EXPECT_EQ(s.server.GetBalances(uid)->chips, balance["chips"].get<int64_t>());
    }
    // The login token is kept only as a digest.
    std::string bytes;
    // All files are joined as raw bytes and searched for the token. The check that something was
    // read keeps that search from passing on an empty folder.
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(f.path(), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(token), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(Persistence, StartFailsClearly) {
    struct Case {
        const char* what;
        devserver::Options options;
    };
    devserver::Options no_keys;
    no_keys.settings_path = "/nonexistent/settings.toml";
    devserver::Options bad_dir;
    // /proc accepts no new folders, even from root, so creating this one fails. Valid settings are
    // given as well, leaving the data folder as the only possible cause of failure.
    bad_dir.data_dir = "/proc/devserver-cannot-be-here";
    bad_dir.settings_path = devtest::SettingsPath();
    for (auto& c : {Case{"no settings", no_keys}, Case{"bad data folder", bad_dir}}) {
        devserver::Server s(c.options);
        std::string error;
        EXPECT_FALSE(s.Start(&error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    devtest::Started first;
    ASSERT_TRUE(first.ok);
    devserver::Options taken;
    taken.settings_path = devtest::SettingsPath();
    // The port is read from a server that is already listening, so the second start must collide
    // with it, and the error must name that port number.
    taken.game_port = first.server.GamePort();
    devserver::Server second(taken);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find(std::to_string(first.server.GamePort())), std::string::npos) << error;
}
