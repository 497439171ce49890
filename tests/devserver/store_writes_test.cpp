// What the file store holds after the requests that change an account: every answer's account is
// the stored one (only what a request changed is written, so a customer left behind or a level
// not written would show here), and the database file itself catches up with the WAL while the
// server runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "apps/devserver/db.h"
#include "dev_client.h"

using devtest::Answer;
using devtest::GameClient;
using devtest::json;

namespace {

std::string TempDir() {
    auto p = std::filesystem::temp_directory_path() /
             ("devserver-writes-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(p);
    return p.string();
}

json Orders(const json& customers, size_t n) {
    json a = json::array();
    for (size_t i = 0; i < n && i < customers.size(); ++i)
        a.push_back(json{{"way", 1}, {"customer_id", customers[i]["id"]}, {"menu_id", 1}});
    return a;
}

TEST(StoreWrites, TheStoredAccountIsTheLastAnswerAfterEveryKindOfChange) {
    const std::string dir = TempDir();
    devserver::Options o;
    o.data_dir = dir;
    o.tuning.dish_income = 500;  // enough chips for the levels bought below
    std::string uid, token;
    json last;
    {
        devtest::Started s(o);
        ASSERT_TRUE(s.ok) << s.error;
        GameClient c(s.server, devtest::DevKeys().auth_key);
        json login = c.Login("stored-account");
        ASSERT_TRUE(login.is_object());
        uid = std::to_string(login["user_id"].get<int64_t>());
        token = c.token;
        const devtest::ParamList crowd = {{"type", "1"},
                                          {"network_name", "dev"},
                                          {"network_id", "u1"},
                                          {"revenue", "0.01"},
                                          {"network_extra_id", "x"}};
        struct Step {
            const char* what;
            std::function<Answer()> send;
        };
        json info = login["game_info"];
        const Step steps[] = {
            {"collect natural customers",
             [&] {
                 return c.Post("game/collect",
                               {{"collect_info", Orders(info["natural_customer"], 3).dump()}});
             }},
            {"advert customers", [&] { return c.Post("game/customer", crowd); }},
            {"collect advert and free customers",
             [&] {
                 json both = Orders(info["ad_customer"], 4);
                 for (const auto& f : Orders(info["free_customer"], 2)) both.push_back(f);
                 return c.Post("game/collect", {{"collect_info", both.dump()}});
             }},
            {"buy a dish level",
             [&] {
                 return c.Post("game/upgrade", {{"kind", "menu"}, {"id", "1"}});
             }},
            {"buy a chef level",
             [&] {
                 return c.Post("game/upgrade", {{"kind", "cook"}, {"id", "2"}});
             }},
            {"buy a decoration",
             [&] {
                 return c.Post("game/upgrade", {{"kind", "decorate"}, {"id", "4"}});
             }},
            {"collect everyone listed",
             [&] {
                 json all = Orders(info["natural_customer"], 100);
                 for (const auto& a : Orders(info["ad_customer"], 100)) all.push_back(a);
                 return c.Post("game/collect", {{"collect_info", all.dump()}});
             }},
            {"log in again", [&] { return c.Post("user/auto_login", {}); }},
        };
        for (const auto& step : steps) {
            Answer a = step.send();
            ASSERT_EQ(a.code(), 0) << step.what << ": " << a.body;
            info = a.data()["game_info"];
            json stored = json::parse(s.server.UserState(uid));
            EXPECT_EQ(stored["game_info"], info) << step.what;
            EXPECT_EQ(stored["balance"], a.data()["balance"]) << step.what;
            last = a.data();
        }
    }
    // The next process reads the same account.
    devtest::Started again(o);
    ASSERT_TRUE(again.ok) << again.error;
    json stored = json::parse(again.server.UserState(uid));
    EXPECT_EQ(stored["game_info"], last["game_info"]);
    EXPECT_EQ(stored["balance"], last["balance"]);
    std::filesystem::remove_all(dir);
}

// Commits only append to the WAL; the server's own checkpoints copy it into the database file
// within a moment (a copy of that file alone, without its WAL, has the account's chips).
TEST(StoreWrites, TheDatabaseFileCatchesUpWithTheWalWhileTheServerRuns) {
    const std::string dir = TempDir();
    devserver::Options o;
    o.data_dir = dir;
    devtest::Started s(o);
    ASSERT_TRUE(s.ok) << s.error;
    GameClient c(s.server, devtest::DevKeys().auth_key);
    json login = c.Login("checkpointed");
    ASSERT_TRUE(login.is_object());
    Answer a =
        c.Post("game/collect", {{"collect_info", Orders(login["game_info"]["natural_customer"], 5).dump()}});
    ASSERT_EQ(a.code(), 0) << a.body;
    const int64_t chips = a.data()["balance"]["chips"].get<int64_t>();
    ASSERT_GT(chips, 0);
    const auto copy = std::filesystem::path(dir) / "copy";
    int64_t seen = -1;
    for (int attempt = 0; attempt < 50 && seen != chips; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::filesystem::remove_all(copy);
        std::filesystem::create_directories(copy);
        std::filesystem::copy_file(std::filesystem::path(dir) / "devserver.db", copy / "devserver.db");
        devserver::Db db;
        std::string error;
        ASSERT_TRUE(db.Open((copy / "devserver.db").string(), &error)) << error;
        try {
            // Preparing fails too while the file holds no table yet.
            devserver::Stmt q(db.handle(), "SELECT chips FROM users WHERE id = ?");
            q.Bind(1, login["user_id"].get<int64_t>());
            seen = q.Step() ? q.Int(0) : -1;
        } catch (const devserver::DbError&) {
            seen = -1;  // the file held no table yet
        }
    }
    EXPECT_EQ(seen, chips) << "the database file never caught up with the WAL";
    std::filesystem::remove_all(dir);
}

}  // namespace
