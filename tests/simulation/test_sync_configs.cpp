// The server configuration: records by member name, the chef level lookup, the invite maps,
// advert units, and configuration texts that are broken.
#include <gtest/gtest.h>

#include "simulation/configs_manager.h"
#include "tests/support/test_world.h"

using sizzle::ConfigsManager;
using sizzle::testing::TestWorld;

namespace {

// Shared input, and its irregular values are what the tests check: the cook items have orders 1
// and 3 with a hole between, redeem mixes a number, a numeric string, null and an object, one
// small_task is a plain string, and advert list B is empty. Changing a value here breaks the tests
// that expect it.
const char* kConfig = R"({
  "refresh": {"login": [1767196800, 1767283200]},
  "game_feature_configs": {
    "menu": [{"order": 1, "weight": 30, "level_configs": [{"level": 1, "income": 12, "time": 5}]}],
    "decorate": [],
    "cook": [
      {"order": 1, "level_configs": [{"level": 1, "speed": 1.0}, {"level": 2, "speed": 1.25, "upgrade": 300}]},
      {"order": 3, "level_configs": [{"level": 1, "speed": 0.5}]}
    ]
  },
  "ad_unit": {"video": {"custom": {"country": "CN", "A": ["unit-a1", "unit-a2"], "B": []}}},
  "custom_invite": {
    "redeem": {"1": 0.3, "2": "1.5", "3": null, "4": {}},
    "large_task": {"target": 10, "reward": 50},
    "small_task": {"1": {"target": 1, "reward": 0.5}, "2": "broken", "3": {"target": 3, "reward": 2}},
    "cash_rate": 0.1
  },
  "unknown_section": {"kept": "out"}
})";

}  // namespace

TEST(SyncConfigs, ReadsTheSectionsByMemberName) {
    TestWorld w;
    ConfigsManager m;
    m.InitData(kConfig);
    ASSERT_NE(m.Configs(), nullptr);
    const auto& c = *m.Configs();
    // The raw text is kept byte for byte next to the parsed records.
    EXPECT_EQ(m.str_jsonData, kConfig);
    EXPECT_EQ(c.refresh.login, (std::vector<int64_t>{1767196800, 1767283200}));
    ASSERT_EQ(c.game_feature_configs.menu.size(), 1u);
    EXPECT_EQ(c.game_feature_configs.menu[0].weight, 30);
    EXPECT_EQ(c.game_feature_configs.menu[0].level_configs[0].income, 12);
    EXPECT_EQ(c.game_feature_configs.menu[0].level_configs[0].time, 5);
    EXPECT_EQ(c.ad_unit.video.custom.country, "CN");
    EXPECT_EQ(c.custom_invite.large_task.target, 10);
    EXPECT_FLOAT_EQ(c.custom_invite.cash_rate, 0.1f);
}

TEST(SyncConfigs, ChefLevelLookup) {
    TestWorld w;
    ConfigsManager m;
    EXPECT_EQ(m.GetChefLevelCfg(0, 1), nullptr) << "no configuration yet";
    m.InitData(kConfig);
    // The first argument counts chefs from zero while the second is the level as written in the
    // text, so (0, 2) means the item with order 1 and its level 2 entry: speed 1.25, upgrade 300.
    const auto* l = m.GetChefLevelCfg(0, 2);
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(l->speed, 1.25f);
    EXPECT_EQ(l->upgrade, 300);
    ASSERT_NE(m.GetChefLevelCfg(2, 1), nullptr) << "chef index 2 is the item with order 3";
    EXPECT_FLOAT_EQ(m.GetChefLevelCfg(2, 1)->speed, 0.5f);
    EXPECT_EQ(m.GetChefLevelCfg(0, 3), nullptr) << "no such level";
    // Index 1 would need order 2, which no cook item has. The lookup therefore matches on order
    // and not on array position, where index 1 would have found the second item.
    EXPECT_EQ(m.GetChefLevelCfg(1, 1), nullptr) << "no such chef";
    EXPECT_EQ(m.GetChefLevelCfg(-1, 1), nullptr);
}

TEST(SyncConfigs, InviteMapsAreFilledFromTheirObjects) {
    TestWorld w;
    ConfigsManager m;
    m.InitData(kConfig);
    const auto* invite = m.GetInviteConfig();
    ASSERT_NE(invite, nullptr);
    ASSERT_TRUE(invite->redeem.has_value());
    const auto& redeem = *invite->redeem;
    ASSERT_EQ(redeem.size(), 4u);
    EXPECT_FLOAT_EQ(redeem.at("1"), 0.3f);
    EXPECT_FLOAT_EQ(redeem.at("2"), 1.5f);
    // Null and an object still make entries with value 0, so all four keys are present. Small
    // tasks differ: a value that is not an object gets no entry at all.
    EXPECT_EQ(redeem.at("3"), 0.0f);
    EXPECT_EQ(redeem.at("4"), 0.0f);
    ASSERT_EQ(invite->small_task.size(), 2u) << "the broken task is left out";
    EXPECT_FLOAT_EQ(invite->small_task.at("1").reward, 0.5f);
    EXPECT_EQ(invite->small_task.at("3").target, 3);

    // An array in place of the redeem object leaves the optional unset, while the invite section
    // around it still exists.
    m.InitData(R"({"custom_invite":{"redeem":[1,2]}})");
    ASSERT_NE(m.GetInviteConfig(), nullptr);
    EXPECT_FALSE(m.GetInviteConfig()->redeem.has_value()) << "no redeem object, no map";
}

TEST(SyncConfigs, AdvertUnitByTestGroup) {
    TestWorld w;
    ConfigsManager m;
    m.InitData(kConfig);
    const auto& unit = m.Configs()->ad_unit.video.custom;
    EXPECT_EQ(unit.GetUnit("A"), "unit-a1");
    EXPECT_EQ(unit.GetUnit("B"), std::nullopt) << "empty list";
    EXPECT_EQ(unit.GetUnit("X"), std::nullopt) << "absent list";
    EXPECT_EQ(unit.GetUnit("a"), std::nullopt) << "names are exact";
    EXPECT_EQ(unit.GetUnit("G"), std::nullopt);
}

TEST(SyncConfigs, BrokenTextsLeaveNoConfiguration) {
    TestWorld w;
    ConfigsManager m;
    // The last three texts are valid JSON but not objects, and they are refused just like the ones
    // that cannot be parsed.
    for (const char* text : {"", "not json", "{\"refresh\":", "[1,2]", "null", "7"}) {
        // A good configuration is loaded in each round, so the null afterwards shows that a broken
        // text discards the previous configuration instead of leaving it in use.
        m.InitData(kConfig);
        ASSERT_NE(m.Configs(), nullptr);
        m.InitData(text);
        EXPECT_EQ(m.Configs(), nullptr) << text;
        EXPECT_EQ(m.GetInviteConfig(), nullptr) << text;
        EXPECT_EQ(m.str_jsonData, text);
    }
    EXPECT_TRUE(w.LogHas(">>>>>json转model失败: not json"));
    // 100000 nested arrays inside a well-formed object: the text must be turned down without the
    // nesting exhausting the stack.
    std::string deep = "{\"refresh\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    m.InitData(deep);
    EXPECT_EQ(m.Configs(), nullptr);
}

TEST(SyncConfigs, MembersOfTheWrongTypeKeepTheirDefaults) {
    TestWorld w;
    ConfigsManager m;
    // Here the top level is a valid object, so a configuration exists and only the mistyped
    // members fall back: a string for a list, a number for a section, a string for a unit list and
    // null for the invite section.
    m.InitData(R"({"refresh":{"login":"soon"},"game_feature_configs":7,
                   "ad_unit":{"video":{"custom":{"A":"unit"}}},"custom_invite":null})");
    ASSERT_NE(m.Configs(), nullptr);
    EXPECT_TRUE(m.Configs()->refresh.login.empty());
    EXPECT_TRUE(m.Configs()->game_feature_configs.cook.empty());
    EXPECT_EQ(m.Configs()->ad_unit.video.custom.GetUnit("A"), std::nullopt);
    EXPECT_FALSE(m.GetInviteConfig()->redeem.has_value());
    EXPECT_EQ(m.GetChefLevelCfg(0, 1), nullptr);
}
