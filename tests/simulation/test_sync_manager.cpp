// The synced player state: parsing game-state messages, the merge with the local customer cache,
// the customer draws, decoration levels and the change notice.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "base/hooks.h"
#include "engine/prefs.h"
#include "simulation/sync_manager.h"
#include "storage/game_data.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_world.h"

using nlohmann::ordered_json;
using sizzle::CustomerCache;
using sizzle::CustomerCacheItem;
using sizzle::CustomerData;
using sizzle::GameData;
using sizzle::SyncManager;
using sizzle::testing::RecordingScriptHost;
using sizzle::testing::TestWorld;

namespace {

// Drives the synced player state with JSON messages and checks its fields, the stored caches and
// the calls the script host records. A test seeds the store if it needs to, creates a SyncManager,
// sends a first message through InitData and later ones through SyncData, then looks at draws,
// levels and notices. Message supplies a full game_info for the test to edit, and Customers fills
// its lists with amounts derived from the id: 8 gets red_bag 80 and bring_coins 800. Seeding has
// to come before the manager is created, because the manager reads the store at creation.
ordered_json Customers(std::initializer_list<int> ids) {
    ordered_json a = ordered_json::array();
    for (int id : ids) a.push_back({{"id", id}, {"red_bag", id * 10}, {"bring_coins", id * 100}});
    return a;
}

// A message with a full game_info; `edit` adjusts the game_info before it is written out.
std::string Message(const std::function<void(ordered_json&)>& edit = {}) {
    // Braces turn into an object only when each element is a pair that starts with a string, so
    // {1, 0, 0, 0} becomes an array. The empty customer lists need array() because bare braces
    // would give null, which is a different input for the merge.
    ordered_json gi = {
        {"level", 1},
        {"natural_customer", ordered_json::array()},
        {"ad_customer", ordered_json::array()},
        {"free_customer", ordered_json::array()},
        {"cook_status", {1, 0, 0, 0}},
        {"menu_status", {1, 1, 0}},
        {"decorate_status", {1, 1, 0, 0}},
        {"next_publicity", 0},
        {"income", 5},
    };
    // The edit works on gi before it is copied into msg, so a test can replace, add or erase
    // members. The check is needed because calling an empty std::function throws.
    if (edit) edit(gi);
    ordered_json msg = {{"user_id", 90001}, {"login_days", 3}, {"game_info", gi}};
    return msg.dump();
}

// Keeps the order of the list, so comparisons check the order of customers as well as which ones
// are there.
std::vector<int> Ids(const std::vector<CustomerData>& list) {
    std::vector<int> r;
    for (auto& c : list) r.push_back(c.id);
    return r;
}

std::vector<int> CachedIds(const SyncManager& s) {
    std::vector<int> r;
    for (auto& c : s.customerCache.customers) r.push_back(c.customer_id);
    return r;
}

// Writes straight to the store, so it has no effect on a manager that already exists. Waiting
// customers get zero amounts, which means that tests can tell them apart only by id.
void StoreCustomerCache(std::initializer_list<int> onMap, std::initializer_list<int> waiting = {}) {
    CustomerCache cache;
    for (int id : onMap) {
        CustomerCacheItem item;
        item.customer_id = id;
        item.way = 2;
        cache.customers.push_back(item);
    }
    for (int id : waiting) cache.freeCustomers.push_back({id, 0, 0});
    GameData::CustomerCacheData(cache);
}

// Returns a marker that equals no expected JSON when the call is missing or has another shape. The
// comparison then fails with a readable text, with no null dereference and no throw from std::get.
std::string TextArg(const RecordingScriptHost::Entry* c) {
    if (!c || c->args.size() != 1 || !std::holds_alternative<std::string>(c->args[0]))
        return "<no text argument>";
    return std::get<std::string>(c->args[0]);
}

// The manager is not a member, so that each test can fill the store before creating one. The world
// is built before the host and destroyed after it.
class SyncTest : public ::testing::Test {
protected:
    TestWorld w;
    RecordingScriptHost host;
};

}  // namespace

TEST_F(SyncTest, CustomerOnTheMapStaysCachedUntilTheServerDropsIt) {
    StoreCustomerCache({7});
    SyncManager s;
    // 7 is in the cache and still in the server's list, so the merge keeps it cached and takes it
    // off ad_customer. Only 8 is left to draw.
    s.InitData(Message([](ordered_json& gi) { gi["ad_customer"] = Customers({7, 8}); }));
    EXPECT_EQ(CachedIds(s), std::vector<int>{7});
    EXPECT_EQ(Ids(s.playerData->ad_customer), std::vector<int>{8}) << "not drawn a second time";
    // The draw moves 8 out of the player's list and into the cache. The item's reward comes from
    // red_bag, 8 * 10 = 80, and way 2 marks a granted customer where the organic draw gives 1.
    auto drawn = s.GetNotOrganicCustomer();
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(drawn->customer_id, 8);
    EXPECT_EQ(drawn->way, 2);
    EXPECT_EQ(drawn->reward, 80);
    EXPECT_EQ(drawn->bring_coins, 800);

    // The server still lists 8 but no longer 7 (collected): 7 leaves the cache.
    s.SyncData(Message([](ordered_json& gi) { gi["ad_customer"] = Customers({8}); }));
    // 8 was cached by the draw, so this merge treats it as 7 was treated before: it stays in the
    // cache and leaves the fresh list, and the next draw finds nobody.
    EXPECT_EQ(CachedIds(s), std::vector<int>{8});
    EXPECT_TRUE(s.playerData->ad_customer.empty());
    EXPECT_FALSE(s.GetNotOrganicCustomer().has_value());
}

TEST_F(SyncTest, CachedCustomerIsFoundInAnyOfTheThreeLists) {
    StoreCustomerCache({1, 2, 3, 4}, {5, 6});
    SyncManager s;
    // Cached 1, 2 and 3 are each named by a different list and stay, while 4 is in none and goes.
    // Waiting 5 is still in free_customer. What remains in the player's lists is 10 and 11, the
    // two ids the cache did not hold.
    s.InitData(Message([](ordered_json& gi) {
        gi["natural_customer"] = Customers({1, 10});
        gi["free_customer"] = Customers({2, 5, 11});
        gi["ad_customer"] = Customers({3});
    }));
    EXPECT_EQ(CachedIds(s), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Ids(s.customerCache.freeCustomers), std::vector<int>{5}) << "6 is no longer granted";
    EXPECT_EQ(Ids(s.playerData->natural_customer), std::vector<int>{10});
    EXPECT_EQ(Ids(s.playerData->free_customer), std::vector<int>{11});
    EXPECT_TRUE(s.playerData->ad_customer.empty());
}

TEST_F(SyncTest, AbsentListKeepsItsContentAndAbsentScalarBecomesZero) {
    SyncManager s;
    s.InitData(Message([](ordered_json& gi) {
        gi["free_customer"] = Customers({4, 5});
        gi["next_publicity"] = 12;
        gi["daily_lucky_red_bag"] = 3;
    }));
    // Lists and scalars are treated differently when absent. free_customer and decorate_status
    // keep what the first message gave, but next_publicity falls from 12 to 0. daily_lucky_red_bag
    // is not in the default message, so it is absent here without an erase and falls from 3 to 0.
    s.SyncData(Message([](ordered_json& gi) {
        gi.erase("free_customer");
        gi.erase("next_publicity");
        gi.erase("decorate_status");
    }));
    EXPECT_EQ(Ids(s.playerData->free_customer), (std::vector<int>{4, 5}));
    EXPECT_EQ(s.playerData->decorate_status, (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(s.playerData->next_publicity, 0);
    EXPECT_EQ(s.playerData->daily_lucky_red_bag, 0);
    EXPECT_EQ(s.playerData->income, 5);
}

TEST_F(SyncTest, OrganicDrawLooksAtHalfTheListPerCall) {
    SyncManager s;
    std::set<int> onMap = {1, 2, 3, 4};
    // The link answers whether an id is already on the map. With all four ids there, each call
    // uses up its share of the list and returns nobody.
    s.links.IsCreatedCustomer = [&](int id) { return onMap.count(id) > 0; };
    s.InitData(Message([](ordered_json& gi) { gi["natural_customer"] = Customers({1, 2, 3, 4}); }));
    // Half of four is two, so 1 and 2 are examined, rejected and removed. The next calls examine
    // one of two and then one of one, so the rounding up is what lets the list run empty.
    EXPECT_FALSE(s.GetOrganicCustomer().has_value());
    EXPECT_EQ(Ids(s.playerData->natural_customer), (std::vector<int>{3, 4}));
    EXPECT_FALSE(s.GetOrganicCustomer().has_value());
    EXPECT_EQ(Ids(s.playerData->natural_customer), std::vector<int>{4}) << "half of two, rounded up";
    EXPECT_FALSE(s.GetOrganicCustomer().has_value());
    EXPECT_TRUE(s.playerData->natural_customer.empty());

    // The new list replaces the used-up one. Half of three rounds up to two: 1 is rejected and
    // removed, 9 is returned, and 10 is not looked at.
    s.SyncData(Message([](ordered_json& gi) { gi["natural_customer"] = Customers({1, 9, 10}); }));
    auto c = s.GetOrganicCustomer();
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->customer_id, 9);
    EXPECT_EQ(c->way, 1);
    EXPECT_EQ(Ids(s.playerData->natural_customer), std::vector<int>{10});
}

TEST_F(SyncTest, GrantedDrawTakesTheWaitingFreeCustomersFirst) {
    SyncManager s;
    s.InitData(Message([](ordered_json& gi) {
        gi["free_customer"] = Customers({20, 21});
        gi["ad_customer"] = Customers({30});
    }));
    // Moving takes 21 out of the player's free_customer and puts it in the cache's waiting list,
    // so the id is never in both.
    s.MoveFreeCustomer(21);
    s.MoveFreeCustomer(99);  // not granted: nothing happens
    EXPECT_EQ(Ids(s.customerCache.freeCustomers), std::vector<int>{21});
    EXPECT_EQ(Ids(s.playerData->free_customer), std::vector<int>{20});

    // The waiting 21 goes before the advert customer 30. The third call returns nobody although 20
    // is still in free_customer, because the draw does not read that list.
    EXPECT_EQ(s.GetNotOrganicCustomer()->customer_id, 21);
    EXPECT_EQ(s.GetNotOrganicCustomer()->customer_id, 30);
    EXPECT_FALSE(s.GetNotOrganicCustomer().has_value()) << "free customers come only once moved";
    EXPECT_EQ(CachedIds(s), (std::vector<int>{21, 30}));
}

TEST_F(SyncTest, DrawSkipsCustomersAlreadyCreated) {
    SyncManager s;
    s.InitData(Message([](ordered_json& gi) { gi["ad_customer"] = Customers({40, 41, 42}); }));
    // Added after the merge, so ad_customer still lists 40 and the draw itself has to notice that
    // it is cached.
    s.AddCustomer({40, 0, 0}, 2);
    std::set<int> onMap = {41};
    s.links.IsCreatedCustomer = [&](int id) { return onMap.count(id) > 0; };
    // 40 is passed over because of the cache and 41 because of the link. Both are removed on the
    // way to 42, which is why the list ends empty.
    EXPECT_EQ(s.GetNotOrganicCustomer()->customer_id, 42);
    EXPECT_TRUE(s.playerData->ad_customer.empty());
}

TEST_F(SyncTest, CustomerCapAndPublicity) {
    struct Case {
        int ads, publicity, cached, dailyAd;
        bool max, publicityRole;
    };
    // The cap adds advert customers, next_publicity and cached customers: 250 + 40 + 10 = 300 is
    // full, 299 is not. A publicity role needs room under the cap and at most 15 advert customers
    // today. In the last row INT_MAX + 5 would not fit an int, yet it must still count as full.
    const Case cases[] = {
        {250, 40, 10, 0, true, false}, {250, 39, 10, 0, false, true},
        {0, 0, 0, 16, false, false},                                     // too many advert customers today
        {0, 0, 0, 15, false, true},    {0, INT_MAX, 5, 0, true, false},  // no overflow
    };
    for (const Case& c : cases) {
        SyncManager s;
        s.InitData(Message([&](ordered_json& gi) {
            ordered_json ads = ordered_json::array();
            // Ids from 1000 and from 5000 keep the two groups apart, so no customer is in both the
            // list and the cache and the sum stays exact.
            for (int i = 0; i < c.ads; ++i) ads.push_back({{"id", 1000 + i}});
            gi["ad_customer"] = ads;
            gi["next_publicity"] = c.publicity;
            gi["daily_customer_ad"] = c.dailyAd;
        }));
        // Has to follow InitData: no list in the message names these ids, so a merge would drop
        // them from the cache.
        for (int i = 0; i < c.cached; ++i) s.AddCustomer({5000 + i, 0, 0}, 1);
        EXPECT_EQ(s.IsCustomerMax(), c.max) << c.ads << "/" << c.publicity << "/" << c.cached;
        EXPECT_EQ(s.IsCreatPublicityRole(), c.publicityRole) << c.dailyAd;
    }
}

TEST_F(SyncTest, LevelUpEffectOnlyWhenTheLevelRises) {
    SyncManager s;
    std::vector<int> effects;
    sizzle::Hooks::Current().PlayLevelUpEffect = [&](int level) { effects.push_back(level); };
    auto withLevel = [](int level) { return Message([=](ordered_json& gi) { gi["level"] = level; }); };
    // The client's level is -1 before any game state, so 3 would count as a rise if the first
    // message were not exempt.
    s.InitData(withLevel(3));
    EXPECT_TRUE(effects.empty()) << "the first message never plays it";
    // Only the step from 3 to 4 is a rise. The repeated 4 and the lower 2 play nothing, and the
    // level kept by the client stays at 4.
    s.SyncData(withLevel(4));
    s.SyncData(withLevel(4));
    s.SyncData(withLevel(2));
    EXPECT_EQ(effects, std::vector<int>{4});
    EXPECT_EQ(s.clientShopLevel, 4) << "a lower level is not taken";
}

TEST_F(SyncTest, EveryMessageWithGameStateRecomputesTheIncome) {
    SyncManager s;
    int calcs = 0;
    s.links.CalcIncomeValue = [&] { ++calcs; };
    s.InitData(Message());
    s.SyncData(Message());
    // Without a game_info the income is left alone. The two calls come from the login and the
    // first SyncData, so the login counts here although it raises no change notice.
    s.SyncData(R"({"code":0,"chips":5})");
    EXPECT_EQ(calcs, 2);
}

TEST_F(SyncTest, ClientDecorationLevelWinsOverTheServer) {
    sizzle::PropShowCache stored;
    stored.decorate_status = {2, 0};
    GameData::PropCacheData(stored);
    SyncManager s;
    // The client list {2, 0} covers the first two places and only index 2 is filled from the
    // server, giving {2, 0, 3}. A client level of 0 also holds in this merge. The result is
    // stored, and the write passes its text to the scripts.
    s.InitData(Message([](ordered_json& gi) { gi["decorate_status"] = {5, 4, 3}; }));
    EXPECT_EQ(s.propCache.decorate_status, (std::vector<int>{2, 0, 3}))
        << "only the missing tail comes from the server";
    EXPECT_EQ(TextArg(host.Last("Game.PropClientCache")), R"({"decorate_status":[2,0,3]})");

    // Index 0 has a client level and returns it over the server's 5. At index 1 the client holds
    // 0, so the read falls back to the server's 4 and changes the list in memory as a side effect.
    EXPECT_EQ(s.GetPropLevel(0), 2);
    EXPECT_EQ(s.GetPropLevel(1), 4);
    EXPECT_EQ(s.propCache.decorate_status[1], 4) << "copied into the client list";
    EXPECT_EQ(GameData::PropCacheData().decorate_status, (std::vector<int>{2, 0, 3})) << "but not stored";
    // An index below zero or past both lists reads as level 0.
    EXPECT_EQ(s.GetPropLevel(-1), 0);
    EXPECT_EQ(s.GetPropLevel(40), 0);
}

TEST_F(SyncTest, SetClientPropStoresAndNotifies) {
    SyncManager s;
    s.InitData(Message([](ordered_json& gi) { gi["decorate_status"] = {1, 1, 0, 2}; }));
    int notices = 0;
    int seenLevel = -1;
    // The subscriber calls back into the manager during the notice, so seenLevel shows what other
    // subscribers would read at that moment.
    s.OnRefreshData += [&](SyncManager& m) {
        ++notices;
        seenLevel = m.GetPropLevel(2);
    };
    // Drops the calls made during login, so the count below belongs to SetClientProp alone.
    host.Clear();
    s.SetClientProp(2, 6);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(seenLevel, 6) << "the notice comes after the level is set";
    EXPECT_EQ(GameData::PropCacheData().decorate_status, (std::vector<int>{1, 1, 6, 2}));
    EXPECT_EQ(host.Count("Game.PropClientCache"), 1u);

    s.SetClientProp(15, 1);  // the food bowl, past the server's list
    // Writing index 15 grows the four-entry list to 15 + 1 = 16 entries.
    EXPECT_EQ(s.propCache.decorate_status.size(), 16u);
    EXPECT_EQ(s.GetPropLevel(15), 1);
    s.SetClientProp(-1, 1);
    s.SetClientProp(1 << 30, 1);  // ignored, nothing grows
    EXPECT_EQ(s.propCache.decorate_status.size(), 16u);
    // The two accepted writes raised one notice each, and the two refused indices raised none.
    EXPECT_EQ(notices, 2);
}

TEST_F(SyncTest, ChangeNoticeAfterEveryMergedMessageOnly) {
    SyncManager s;
    std::vector<std::string> order;
    s.OnRefreshData += [&](SyncManager&) { order.push_back("first"); };
    // Both operators group from the right, so += subscribes first and h receives the handle it
    // returns.
    auto h = s.OnRefreshData += [&](SyncManager&) { order.push_back("second"); };
    s.InitData(Message());
    EXPECT_TRUE(order.empty()) << "login raises no notice";
    s.SyncData(Message());
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    // From here on just the first subscriber is left, so the two messages that follow add a single
    // entry.
    s.OnRefreshData -= h;
    s.SyncData(R"({"code":0})");  // no game state: no notice
    s.SyncData(Message());
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first"}));
}

TEST_F(SyncTest, ScriptsGetTheMergedPlayerDataInFieldOrder) {
    StoreCustomerCache({7});
    SyncManager s;
    s.InitData(Message([](ordered_json& gi) { gi["ad_customer"] = Customers({7}); }));
    host.Clear();
    // The game_info is sparse, out of order and has an unknown member. The scripts get it rebuilt
    // from the merged player data, so the fields come in a fixed order, absent ones are filled in
    // and bogus is gone.
    std::string msg = ordered_json{
        {"code", 0},
        {"game_info", {{"income", 9}, {"ad_customer", Customers({7, 8})}, {"level", 2}, {"bogus", 1}}},
        {"extra",
         {{"z", 1},
          {"a", 2}}}}.dump();
    s.SyncData(msg);
    ASSERT_EQ(host.Count("Game.SyncPlayerData"), 1u);
    // Parsed as ordered_json because the plain json type sorts its keys, which would hide the
    // order under test.
    ordered_json sent = ordered_json::parse(TextArg(host.Last("Game.SyncPlayerData")));
    EXPECT_EQ(sent["extra"].dump(), R"({"z":1,"a":2})") << "other members pass through untouched";
    EXPECT_EQ(sent["code"], 0);
    const ordered_json& gi = sent["game_info"];
    std::vector<std::string> keys;
    for (auto it = gi.begin(); it != gi.end(); ++it) keys.push_back(it.key());
    const std::vector<std::string> expected = {"level",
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
                                               "daily_lucky_red_bag"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(gi["ad_customer"].dump(), R"([{"id":8,"red_bag":80,"bring_coins":800}])")
        << "reduced by the customer on the map";
    EXPECT_EQ(gi["level"], 2);
    EXPECT_EQ(gi["income"], 9);
    EXPECT_EQ(gi["cook_status"].dump(), "[1,0,0,0]") << "kept from the earlier message";
    // A message with game state goes to one script function only, never to both.
    EXPECT_EQ(host.Count("Game.SyncBalanceData"), 0u);
}

TEST_F(SyncTest, MessageWithoutGameStateGoesToTheBalanceScript) {
    SyncManager s;
    s.InitData(Message());
    int notices = 0;
    s.OnRefreshData += [&](SyncManager&) { ++notices; };
    host.Clear();
    // The user id is text here and a number in Message, and both forms are accepted. The non-ASCII
    // name shows that the text is forwarded and kept unchanged.
    const std::string msg =
        R"({"user_id":"u-77","login_days":9,"wechat_info":{"nickname":"小王","headimgurl":"http://127.0.0.1/h.png"}})";
    s.SyncData(msg);
    EXPECT_EQ(TextArg(host.Last("Game.SyncBalanceData")), msg);
    EXPECT_EQ(host.Count("Game.SyncPlayerData"), 0u);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(s.UserID(), "u-77");
    EXPECT_EQ(s.LoginDays(), 9);
    EXPECT_EQ(s.GetHeadImgPath(), "http://127.0.0.1/h.png");
    EXPECT_EQ(s.wechatInfo->nickname, "小王");
    EXPECT_EQ(s.playerData->level, 1) << "the player data is untouched";
    EXPECT_EQ(s.str_jsonData, msg);
}

TEST_F(SyncTest, LoginWithoutListsGivesEmptyLists) {
    SyncManager s;
    // Nothing was received before, so an absent list has no earlier content to keep and ends up
    // empty. The numeric user id is turned into text.
    s.InitData(R"({"user_id":5,"game_info":{"level":2}})");
    ASSERT_NE(s.PlayerGameInfo(), nullptr);
    EXPECT_EQ(s.UserID(), "5");
    EXPECT_TRUE(s.playerData->natural_customer.empty());
    EXPECT_TRUE(s.playerData->decorate_status.empty());
    EXPECT_FALSE(s.GetOrganicCustomer().has_value());
    EXPECT_FALSE(s.GetNotOrganicCustomer().has_value());
    EXPECT_EQ(s.GetPropLevel(3), 0);
    EXPECT_EQ(s.GetHeadImgPath(), "");
}

TEST_F(SyncTest, CacheBookkeeping) {
    SyncManager s;
    auto a = s.AddCustomer({7, 30, 40}, 1);
    EXPECT_EQ(a.customer_id, 7);
    EXPECT_EQ(a.reward, 30);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.menu_id, 0);
    // A repeated id is logged and adds nothing: the caller gets the first item back with its
    // reward of 30, and the new 99 is ignored.
    auto again = s.AddCustomer({7, 99, 99}, 2);
    EXPECT_TRUE(w.LogHas("错误！！玩家id重复：7"));
    EXPECT_EQ(again.reward, 30) << "the existing item is used";
    EXPECT_EQ(s.customerCache.customers.size(), 1u);

    EXPECT_EQ(s.UpdataCustomer_Order(7, 3).menu_id, 3);
    EXPECT_EQ(s.UpdataCustomer_Status(7).status, 1);
    // The update methods return the item, so the manager's own list is checked too, to show that
    // the change was made there.
    EXPECT_EQ(s.customerCache.customers[0].menu_id, 3);
    auto fresh = s.UpdataCustomer_Order(8, 2);  // unknown id: a new item with only these set
    EXPECT_EQ(fresh.customer_id, 8);
    EXPECT_EQ(fresh.way, 0);
    EXPECT_EQ(s.customerCache.customers.size(), 2u);
    EXPECT_EQ(GameData::CustomerCacheData().customers.size(), 0u) << "bookkeeping does not write the store";

    // InitData has not run, so there is no player data to take the customer from, and the call has
    // to cope with that.
    s.MoveFreeCustomer(1);  // before any game state: nothing
    s.Clean();
    EXPECT_TRUE(s.customerCache.customers.empty());
    EXPECT_TRUE(s.customerCache.freeCustomers.empty());
}

TEST_F(SyncTest, CacheIsReadFromTheStoreAtCreation) {
    StoreCustomerCache({3}, {4});
    SyncManager s;
    EXPECT_EQ(CachedIds(s), std::vector<int>{3});
    s.InitData(R"({"code":0})");  // no game state yet: nothing to reconcile against
    EXPECT_EQ(CachedIds(s), std::vector<int>{3});
    EXPECT_EQ(Ids(s.customerCache.freeCustomers), std::vector<int>{4});
    // With no game state taken in, the client's shop level is still at its starting value.
    EXPECT_EQ(s.clientShopLevel, -1);
}
