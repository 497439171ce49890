// Broken game-state messages: texts that are not messages, members of the wrong type, nulls,
// huge numbers and missing lists all end in defined state, never a crash.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "simulation/sync_manager.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_world.h"

using nlohmann::ordered_json;
using sizzle::SyncManager;
using sizzle::testing::RecordingScriptHost;
using sizzle::testing::TestWorld;

namespace {

// Feeds the manager texts that are malformed or hold members of the wrong kind, and fixes the
// state each one leaves. They go in through SyncData, or through SyncMember, which wraps one raw
// JSON value in a game_info, and the outcome is read from the player data, the notice count, the
// recorded script calls and the log. No test here logs in first, so the player data stays absent
// until a message brings a game_info object. State carries over from message to message within a
// test.
class SyncMessages : public ::testing::Test {
protected:
    TestWorld w;
    RecordingScriptHost host;
    SyncManager s;
    int notices = 0;
    void SetUp() override {
        s.OnRefreshData += [this](SyncManager&) { ++notices; };
    }
    // SyncData of {"game_info": {key: <raw JSON value>}}.
    void SyncMember(const std::string& key, const std::string& rawValue) {
        s.SyncData(R"({"game_info":{")" + key + R"(":)" + rawValue + "}}");
    }
};

// The brackets are balanced, so the text is valid JSON at any depth: 2 gives [[]].
std::string Deep(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace

TEST_F(SyncMessages, TextsWithoutGameStateChangeNoPlayerData) {
    // The first three texts do not parse. The other six do but hold no game_info object, which
    // accounts for the six balance calls below.
    const char* texts[] = {"",
                           "not json",
                           "{\"game_info\":",
                           "[1,2,3]",
                           "42",
                           "null",
                           R"({"game_info":null})",
                           R"({"game_info":"level 9"})",
                           R"({"game_info":[{"level":9}]})"};
    for (const char* text : texts) {
        s.SyncData(text);
        EXPECT_EQ(s.PlayerGameInfo(), nullptr) << text;
    }
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(host.Count("Game.SyncPlayerData"), 0u);
    // Interpretable texts reach the scripts; texts that are not JSON are dropped with a log line.
    EXPECT_EQ(host.Count("Game.SyncBalanceData"), 6u);
    EXPECT_TRUE(w.LogHas(">>>>>json转model失败: not json"));
}

TEST_F(SyncMessages, AbsurdNestingIsRefusedBeforeAnythingRecursesOverIt) {
    // The game_info itself is fine and the depth is in an unrelated member. The message is still
    // refused whole, so level 2 is not taken and no script is called.
    s.SyncData(R"({"game_info":{"level":2},"x":)" + Deep(200000) + "}");
    EXPECT_EQ(s.PlayerGameInfo(), nullptr);
    EXPECT_EQ(host.calls.size(), 0u);
    // Ordinary nesting is fine.
    s.SyncData(R"({"game_info":{"level":2},"x":)" + Deep(50) + "}");
    ASSERT_NE(s.PlayerGameInfo(), nullptr);
    EXPECT_EQ(s.playerData->level, 2);
    EXPECT_EQ(notices, 1);
}

TEST_F(SyncMessages, ScalarMembersOfAnyKindReadAsIntegers) {
    // Numbers round to the nearest integer with halves going to the even one, so 7.5 gives 8 and
    // 6.5 gives 6. Numeric text is cut toward zero, so 7.9 gives 7 and -12.7 gives -12. Values out
    // of range stop at the int limits, and whatever cannot be read gives 0.
    const std::pair<const char*, int> cases[] = {
        {"7", 7},
        {"\"7\"", 7},
        {"\"7.9\"", 7},
        {"\"-12.7\"", -12},
        {"7.5", 8},
        {"6.5", 6},
        {"null", 0},
        {"{}", 0},
        {"[]", 0},
        {"\"abc\"", 0},
        {"1e300", INT_MAX},
        {"-1e300", INT_MIN},
        {"99999999999", INT_MAX},
        {"\"\"", 0},
        {"\"99999999999\"", INT_MAX},
    };
    for (auto [raw, expected] : cases) {
        SyncMember("level", raw);
        ASSERT_NE(s.PlayerGameInfo(), nullptr) << raw;
        EXPECT_EQ(s.playerData->level, expected) << raw;
    }
    SyncMember("double_timestamp", "1e30");
    EXPECT_EQ(s.playerData->double_timestamp, INT64_MAX);
    // This is 2^64 - 1, which a plain conversion to a signed 64-bit value would turn into -1.
    SyncMember("double_timestamp", "18446744073709551615");
    EXPECT_EQ(s.playerData->double_timestamp, INT64_MAX);
    SyncMember("last_income_timestamp", "\"1767225600\"");
    EXPECT_EQ(s.playerData->last_income_timestamp, 1767225600);
    SyncMember("last_income_timestamp", "-4102444800");
    EXPECT_EQ(s.playerData->last_income_timestamp, -4102444800LL);
}

TEST_F(SyncMessages, CustomerListsOfTheWrongShape) {
    SyncMember("ad_customer", R"([{"id":1}])");
    ASSERT_EQ(s.playerData->ad_customer.size(), 1u);
    for (const char* raw : {"\"abc\"", "5", "null", "{}", "{\"id\":3}"}) {
        // Refills the list in each round, so the empty result comes from the broken value and not
        // from the round before.
        SyncMember("ad_customer", R"([{"id":1}])");
        SyncMember("ad_customer", raw);
        EXPECT_TRUE(s.playerData->ad_customer.empty()) << "a broken list grants nobody: " << raw;
    }

    SyncMember("natural_customer", R"([{"id":1},{"id":"abc"},7,null,[],{"id":2,"red_bag":1.5},
                                      {"id":1e20},{"red_bag":4},{"id":5,"bring_coins":{}}])");
    const auto& list = s.playerData->natural_customer;
    // Four of the nine elements survive. The text id, the 7, the null, the empty array and the
    // record whose bring_coins is an object are dropped one by one, without losing the rest of the
    // list.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[1].id, 2);
    // 1.5 is cut to 1 here, while a scalar member of game_info would round it to 2.
    EXPECT_EQ(list[1].red_bag, 1);
    EXPECT_EQ(list[2].id, INT_MAX);
    EXPECT_EQ(list[3].id, 0) << "an element without an id is still a record";
    EXPECT_EQ(list[3].red_bag, 4);
    EXPECT_TRUE(w.LogHas(R"(>>>>>json转model失败: {"id":"abc"})"));
    EXPECT_TRUE(w.LogHas(R"(>>>>>json转model失败: 7)"));
    EXPECT_TRUE(w.LogHas(R"(>>>>>json转model失败: {"id":5,"bring_coins":{}})"));
}

TEST_F(SyncMessages, LevelListElementsKeepTheirIndex) {
    SyncMember("menu_status", R"([1,"2","x",2.5,null,{},1e30,"-3",[4]])");
    // Position is meaning in these lists, so an unreadable element becomes 0. Leaving it out would
    // shift the later levels onto other entries.
    EXPECT_EQ(s.playerData->menu_status, (std::vector<int>{1, 2, 0, 2, 0, 0, INT_MAX, -3, 0}));
    SyncMember("decorate_status", R"("1,2,3")");
    EXPECT_TRUE(s.playerData->decorate_status.empty());
    EXPECT_EQ(s.GetPropLevel(0), 0);
}

// A level member that is not a list is ignored like an absent one: the chefs stay hired and the
// dishes keep their levels.
TEST_F(SyncMessages, ALevelMemberThatIsNotAListKeepsTheLevels) {
    for (const char* bad : {"null", R"("1,1,1,1")", "7", R"({"0":1})", "true"}) {
        for (const char* key : {"cook_status", "menu_status", "decorate_status"}) {
            // Sets known levels before each bad value. Without this a list damaged in one round
            // could go unnoticed or spoil the next.
            SyncMember(key, "[1,2,3,4]");
            SyncMember(key, bad);
            const auto& list = std::string(key) == "cook_status"   ? s.playerData->cook_status
                               : std::string(key) == "menu_status" ? s.playerData->menu_status
                                                                   : s.playerData->decorate_status;
            EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4})) << key << " = " << bad;
        }
    }
    EXPECT_TRUE(w.LogHas(">>>>>ignored cook_status that is not a list: null"));
}

TEST_F(SyncMessages, ProfileAndIdentityMembersOfTheWrongKind) {
    s.SyncData(R"({"user_id":{"a":1},"login_days":"12","wechat_info":"me"})");
    // An object as user id is kept as its JSON text, and a login count sent as text is still read
    // as a number.
    EXPECT_EQ(s.UserID(), R"({"a":1})");
    EXPECT_EQ(s.LoginDays(), 12);
    EXPECT_FALSE(s.wechatInfo.has_value());
    EXPECT_EQ(s.GetHeadImgPath(), "");

    s.SyncData(R"({"user_id":null,"login_days":1e99,"wechat_info":{"nickname":5,"headimgurl":"h"}})");
    EXPECT_EQ(s.UserID(), "");
    EXPECT_EQ(s.LoginDays(), INT_MAX);
    ASSERT_TRUE(s.wechatInfo.has_value());
    // A nickname of the wrong type becomes empty, but the profile and its image address are kept.
    EXPECT_EQ(s.wechatInfo->nickname, "");
    EXPECT_EQ(s.GetHeadImgPath(), "h");

    // An explicit null removes the profile that the previous message had set.
    s.SyncData(R"({"wechat_info":null})");
    EXPECT_FALSE(s.wechatInfo.has_value());
}

TEST_F(SyncMessages, LargeListsAreTakenWhole) {
    ordered_json ads = ordered_json::array();
    for (int i = 0; i < 3000; ++i) ads.push_back({{"id", i}, {"red_bag", 1}, {"bring_coins", 1}});
    s.SyncData(ordered_json{{"game_info", {{"ad_customer", ads}}}}.dump());
    EXPECT_EQ(s.playerData->ad_customer.size(), 3000u);
    // 3000 advert customers are far beyond the total of 300 at which the cap applies.
    EXPECT_TRUE(s.IsCustomerMax());
}
