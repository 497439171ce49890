// Customers and orders: the weighted dish draw (insertion order, weights kept), the guide hand for
// new players, the head customer's seat requests, moving up the queue, placing an order and the
// seated talk, the 4-second meal with the pile on the table before the walk out, talk bubbles.
#include <gtest/gtest.h>

#include <set>

#include "simulation/map_const.h"
#include "simulation/role_texts.h"
#include "storage/game_data.h"
#include "tests/fixtures/restaurant_env.h"

using sizzle::CharacterStatus;
using sizzle::CustomerController;
using sizzle::GameData;
using sizzle::GameMapConst;
using sizzle::fixtures::RestaurantEnv;
using Json = RestaurantEnv::Json;

namespace {

// Play with `ads` granted customers only (ids 2001, ...) and the given table levels.
void StartWith(RestaurantEnv& env, int ads, std::vector<int> tableLevels) {
    auto& gi = env.GameInfo();
    Json list = Json::array();
    for (int i = 0; i < ads; ++i) list.push_back({{"id", 2001 + i}, {"red_bag", 2}, {"bring_coins", 0}});
    gi["ad_customer"] = list;
    gi["natural_customer"] = Json::array();
    gi["free_customer"] = Json::array();
    // A short list is padded with level 0, so {1} becomes 1, 0, 0, 0, 0, 0: one usable table. The
    // loop below relies on there being exactly six entries.
    tableLevels.resize(6, 0);
    for (size_t i = 0; i < 6; ++i)
        gi["decorate_status"][sizzle::TableManager::tableIndex[i]] = tableLevels[i];
    // Everything above edits the login data, so it has to be complete before the start. Tests that
    // change menu, cook status or configuration likewise do so before calling this helper.
    env.Start();
}

// Steps until `c` has the status; the frames it took.
int FramesUntil(RestaurantEnv& env, CustomerController* c, CharacterStatus s, int limit = 60 * 120) {
    // The default limit is 7200 frames, which is 120 seconds at 60 frames a second.
    for (int f = 0; f < limit; ++f) {
        // The status is checked before stepping, so a customer who already has it gives 0 frames.
        if (c->LogicStatus() == s) return f;
        env.Frames(1);
    }
    // This failure does not stop the test: the caller carries on with the limit as its frame
    // count, so a missed status can cause further failures after it.
    ADD_FAILURE() << "status " << sizzle::CharacterStatusName(s) << " not reached";
    return limit;
}

}  // namespace

// The unlock order and the weights are fixed when a dish is first seen. The test unlocks dish 2,
// then dish 1, then changes the configuration, and checks that neither the order nor the stored
// weight moves.
TEST(CustomerOrders, DishDrawFollowsTheWeightsInTheOrderDishesWereFirstUnlocked) {
    RestaurantEnv env;
    auto& menu = env.configs["game_feature_configs"]["menu"];
    menu[0]["weight"] = 1;
    menu[1]["weight"] = 3;
    // Position i stands for dish i + 1, so the single 1 at position 1 unlocks dish 2. With one
    // dish in the draw the next result is certain.
    env.GameInfo()["menu_status"] = Json::array({0, 1, 0, 0, 0, 0, 0, 0});  // dish 2 first
    StartWith(env, 0, {1});
    auto& map = *env.map;
    EXPECT_EQ(map.GetRandomOrderId(), 2);
    // Dish 1 is unlocked later; it comes second in the draw although its id is lower.
    Json state = env.login;
    state["game_info"]["menu_status"] = Json::array({1, 1, 0, 0, 0, 0, 0, 0});
    env.sync().SyncData(state.dump());
    // A changed configuration does not change the weights of dishes already seen.
    menu[1]["weight"] = 50;
    // Loading the configuration again offers weight 50 for dish 2. The draw must go on with 3,
    // which keeps the total at 3 + 1 = 4.
    map.mgr_configs->InitData(env.configs.dump());

    std::set<int> rs;
    for (int i = 0; i < 200; ++i) {
        // This is a copy of the world's generator. Drawing from the copy leaves the original where
        // it was, so r is the number the next GetRandomOrderId will draw.
        engine::Random peek = env.tw->random();
        const int r = peek.Range(0, 4);
        rs.insert(r);
        // Dish 2 was seen first and owns r = 0, 1 and 2; dish 1 owns r = 3. Had the draw gone by
        // id, r = 0 would give dish 1.
        EXPECT_EQ(map.GetRandomOrderId(), r < 3 ? 2 : 1) << "r = " << r;
    }
    // All four values must have come up, otherwise one side of the comparison above might have
    // gone untested. It also shows that the upper bound of Range is exclusive.
    EXPECT_EQ(rs, (std::set<int>{0, 1, 2, 3}));
    ASSERT_EQ(map.dic_unlockMenu.size(), 2u);
    // Each pair holds the dish id and then its weight.
    EXPECT_EQ(map.dic_unlockMenu[0], (std::pair<int, int>{2, 3}));
    EXPECT_EQ(map.dic_unlockMenu[1], (std::pair<int, int>{1, 1}));
}

// Each dish comes with the share of its weight: r below the first weight gives the first dish,
// and so on; a dish of weight 0 never comes.
TEST(CustomerOrders, DrawOfWeightsOneAndThreeAndZero) {
    RestaurantEnv env;
    auto& menu = env.configs["game_feature_configs"]["menu"];
    menu[0]["weight"] = 1;
    menu[1]["weight"] = 3;
    // The zero weight adds nothing to the total, which stays 1 + 3 + 0 = 4, so no value of r is
    // left for dish 3.
    menu[2]["weight"] = 0;
    env.GameInfo()["menu_status"] = Json::array({1, 1, 1, 0, 0, 0, 0, 0});
    StartWith(env, 0, {1});
    for (int i = 0; i < 100; ++i) {
        engine::Random peek = env.tw->random();
        const int r = peek.Range(0, 4);
        // r = 0 gives dish 1, and r = 1, 2 or 3 gives dish 2. Comparing r <= 1 instead would hand
        // dish 1 a second share.
        EXPECT_EQ(env.map->GetRandomOrderId(), r < 1 ? 1 : 2) << "r = " << r;
    }
}

// With an empty draw the result is 0, which is no dish id. Looking up such an id gives null and
// writes a log line instead of failing.
TEST(CustomerOrders, NothingUnlockedDrawsZeroAndLooksNothingUp) {
    RestaurantEnv env;
    env.GameInfo()["menu_status"] = Json::array({0, 0, 0, 0, 0, 0, 0, 0});
    StartWith(env, 0, {1});
    EXPECT_EQ(env.map->GetRandomOrderId(), 0);
    for (int id : {0, 9, -1}) {
        // The captured log is emptied for each id, so a message left by an earlier lookup cannot
        // satisfy the check.
        env.tw->log().ClearCaptured();
        EXPECT_EQ(env.map->GetMenuItem(id), nullptr);
        EXPECT_TRUE(env.tw.LogHas("获取菜单数据失败，id：" + std::to_string(id)));
    }
    EXPECT_EQ(env.map->GetMenuItem(1), nullptr) << "a locked dish has no level 0 entry";
}

// The two lookups read the level differently: GetMenuItem searches for an entry whose level field
// matches, while FoodCookTime uses the level as a position in the list. Giving an entry a level
// that differs from its position makes the two disagree.
TEST(CustomerOrders, MenuLookupAndCookingTimeByTheDishLevel) {
    RestaurantEnv env;
    auto& levels = env.configs["game_feature_configs"]["menu"][2]["level_configs"];
    levels[1]["level"] = 7;  // the second entry claims level 7
    // Dish 3 is at level 2, which by position is the second entry, the one relabelled above.
    env.GameInfo()["menu_status"] = Json::array({1, 1, 2, 0, 0, 0, 0, 0});
    StartWith(env, 0, {1});
    // Lookup by level value: dish 3 at level 2 has no entry of level 2 any more.
    EXPECT_EQ(env.map->GetMenuItem(3), nullptr);
    ASSERT_NE(env.map->GetMenuItem(1), nullptr);
    EXPECT_EQ(env.map->GetMenuItem(1)->income, 4);
    // The cooking time takes the entry by position.
    EXPECT_EQ(env.map->FoodCookTime(3), levels[1]["time"].get<float>());
    EXPECT_EQ(env.map->FoodCookTime(1), 3.f);
}

TEST(CustomerOrders, GuideHandOnlyForNewPlayersOneAtATime) {
    // Login days 0 and 1 both count as new and day 2 does not. In the last case the player is new,
    // but automatic service is on and suppresses the hand.
    struct Case {
        int loginDays;
        bool autoServer;
        bool hand;
    } cases[] = {{1, false, true}, {0, false, true}, {2, false, false}, {1, true, false}};
    for (const Case& k : cases) {
        RestaurantEnv env;
        GameData::LoginDays(k.loginDays);
        StartWith(env, 0, {1});
        if (k.autoServer) env.map->BeginAutoServer();
        std::vector<CustomerController*> guests;
        // The guests are made directly from the prefab, so their order buttons can be opened in a
        // chosen order without waiting for anyone to be seated.
        for (int i = 0; i < 3; ++i)
            guests.push_back(engine::Instantiate("restaurant/customer_0", env.map->trans_objs_parent.get())
                                 ->GetComponent<CustomerController>());
        auto hand = [&](int i) {
            return guests[static_cast<size_t>(i)]->btn_order->obj_guide_hand->activeSelf();
        };
        guests[0]->btn_order->OpenOrderBtn(1);
        guests[1]->btn_order->OpenOrderBtn(2);
        EXPECT_EQ(hand(0), k.hand);
        EXPECT_FALSE(hand(1)) << "one hand at a time";
        // Closing the first button frees the hand. Guest 1 still has an open button, yet the hand
        // goes to the button opened next.
        guests[0]->btn_order->CloseOrderBtn();
        guests[2]->btn_order->OpenOrderBtn(1);
        EXPECT_EQ(hand(2), k.hand) << "the next button gets the hand";
        // Two hands have been shown by now, but the count is 1: it tells how many are showing, not
        // how many ever were.
        EXPECT_EQ(env.map->guideAmount, k.hand ? 1 : 0);
        EXPECT_EQ(guests[1]->btn_order->img_order->spriteName, "icon_food_2");
    }
}

TEST(CustomerVisit, HeadCustomerWaitsTwoSecondsThenAsksEverySecond) {
    RestaurantEnv env;
    StartWith(env, 1, {0});  // no usable table yet
    ASSERT_TRUE(env.RunUntil([&] { return !env.customers().empty(); }, 5));
    CustomerController* c = env.customers()[0];
    FramesUntil(env, c, CharacterStatus::idle_stand);
    EXPECT_TRUE(env.map->IsRoleStandPosInt(c, GameMapConst::V3int_customer_queue[0]));
    EXPECT_FALSE(c->IsQueue());
    // The request at 2 s fails for want of a table. Stopping at 2.5 s leaves half a second, about
    // 30 frames, until the next request at 3 s.
    env.Run(2.5);  // asked at 2 s: no seat
    EXPECT_EQ(c->LogicStatus(), CharacterStatus::idle_stand);
    env.map->UseProp(static_cast<int>(sizzle::PropType::table_1), 1);  // a table appears
    const int frames = FramesUntil(env, c, CharacterStatus::move);
    EXPECT_NEAR(frames, 32, 3) << "the next request comes 1 s after the first";
    // GetQueueIndex also gives 0 for a customer who is not in the queue, the same as for its head.
    // The empty list checked next is what tells the two apart.
    EXPECT_EQ(env.roles().GetQueueIndex(c), 0) << "gone from the queue list";
    EXPECT_TRUE(env.roles().list_queue_customer.empty());
}

TEST(CustomerVisit, QueueMovesUpWhenItsHeadLeaves) {
    RestaurantEnv env;
    StartWith(env, 4, {0});
    env.Run(20);
    // This is a copy, so it keeps all four customers in their original order after the manager
    // drops the head from its own list.
    auto queue = env.roles().list_queue_customer;
    ASSERT_EQ(queue.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(env.map->IsRoleStandPosInt(queue[i].get(), GameMapConst::V3int_customer_queue[i])) << i;
        EXPECT_EQ(queue[i]->LogicStatus(),
                  i == 0 ? CharacterStatus::idle_stand : CharacterStatus::idle_queue);
    }
    // The head takes a seat: every later place index drops and those customers walk at once.
    env.map->UseProp(static_cast<int>(sizzle::PropType::table_1), 1);
    // The head has long been waiting and asks once a second, so 2 s is enough for it to notice the
    // table.
    ASSERT_TRUE(env.RunUntil([&] { return queue[0]->LogicStatus() == CharacterStatus::move; }, 2));
    // One more frame lets the customers behind react to the shortened queue.
    env.Frames(1);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(queue[i]->LogicStatus(), CharacterStatus::move) << i;
        EXPECT_EQ(env.map->GetQueueIndex(queue[i].get()), static_cast<int>(i) - 1);
    }
    // 1.5 s is long enough for the short walk but less than the 2 s a new head waits before its
    // first request. A longer run could find customer 1 already heading for a seat.
    env.Run(1.5);  // one place forward; the new head has not asked for a seat yet
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(env.map->IsRoleStandPosInt(queue[i].get(), GameMapConst::V3int_customer_queue[i - 1]))
            << i;
        EXPECT_EQ(queue[i]->LogicStatus(),
                  i == 1 ? CharacterStatus::idle_stand : CharacterStatus::idle_queue);
    }
}

TEST(CustomerVisit, OrderPlacedByTapSetsTheTalkCountdownAndTheButtonSilencesTalk) {
    RestaurantEnv env;
    StartWith(env, 1, {1});
    ASSERT_TRUE(env.RunUntil([&] { return !env.customers().empty(); }, 5));
    CustomerController* c = env.customers()[0];
    FramesUntil(env, c, CharacterStatus::sit_idle);
    ASSERT_TRUE(c->IsOrderBtnShowing());
    EXPECT_EQ(c->transform()->position(), c->sit_pos);
    EXPECT_GT(c->my_order->menu_id, 0);

    // While the button shows: no talk, no change of the seated animation.
    const size_t plays = c->anim_role->history().size();
    // With the countdown at 0 talk would be due at once, so the silence over the next 10 s can
    // only come from the open button.
    c->sit_dialog_timer = 0;
    env.Run(10);
    EXPECT_FALSE(c->panel_dialog->activeSelf());
    EXPECT_EQ(c->anim_role->history().size(), plays);
    EXPECT_TRUE(env.map->list_orders.empty());

    // The tap closes the button, adds the order to the map's list, starts the talk countdown and
    // logs the event. The checks below go through these effects.
    ASSERT_TRUE(c->btn_order->btn_order->Click());
    EXPECT_FALSE(c->IsOrderBtnShowing());
    ASSERT_EQ(env.map->list_orders.size(), 1u);
    EXPECT_EQ(env.map->list_orders[0].customer_id, c->role_id);
    EXPECT_EQ(env.map->list_orders[0].menu_id, c->my_order->menu_id);
    EXPECT_GE(c->sit_dialog_timer, 10.f);
    EXPECT_LE(c->sit_dialog_timer, 14.f);
    // The countdown is a whole number of seconds, 10 to 14, although it is held as a float.
    EXPECT_EQ(c->sit_dialog_timer, static_cast<float>(static_cast<int>(c->sit_dialog_timer)));
    EXPECT_EQ(env.EventCount("Order_click"), 1u);
    EXPECT_FALSE(c->btn_order->btn_order->Click()) << "the hidden button takes no second tap";
    bool cached = false;
    // The cache may hold other entries, so the loop looks for one that matches both the customer
    // and the dish.
    for (auto& item : env.sync().customerCache.customers)
        cached |= item.customer_id == c->role_id && item.menu_id == c->my_order->menu_id;
    EXPECT_TRUE(cached) << "the dish is recorded in the customer cache";
}

TEST(CustomerVisit, SeatedTalkCountdownsAfterTheOrder) {
    RestaurantEnv env;
    env.GameInfo()["cook_status"] = Json::array({0, 0, 0, 0});  // nobody cooks: the customer stays seated
    StartWith(env, 1, {1});
    ASSERT_TRUE(env.RunUntil([&] { return !env.customers().empty(); }, 5));
    CustomerController* c = env.customers()[0];
    FramesUntil(env, c, CharacterStatus::sit_idle);
    // Service is switched on after the customer has sat down, so no wait is pending and a pass
    // runs within the next two frames.
    env.map->BeginAutoServer();
    env.Frames(2);
    EXPECT_EQ(env.EventCount("Order_auto"), 1u) << "the automatic pass places the order";
    ASSERT_FALSE(c->IsOrderBtnShowing());
    // After the countdown, a 10 % chance every 3 s; bubbles last 3 s.
    int shows = 0;
    bool was = false;
    // 36000 frames are 600 s, which leaves room for at most about 200 draws. At 10 % that makes
    // roughly 20 bubbles, and the limits of 5 and 40 leave wide room for chance.
    for (int f = 0; f < 60 * 600; ++f) {
        env.Frames(1);
        const bool now = c->panel_dialog->activeSelf();
        // Only the change from hidden to shown is counted; otherwise a bubble of 3 s would count
        // about 180 times.
        if (now && !was) ++shows;
        was = now;
    }
    EXPECT_GT(shows, 5);
    EXPECT_LT(shows, 40);
}

TEST(CustomerVisit, EatsFourSecondsAndLeavesThePileBeforeWalkingOut) {
    RestaurantEnv env;
    StartWith(env, 1, {1});
    ASSERT_TRUE(env.RunUntil([&] { return !env.customers().empty(); }, 5));
    CustomerController* c = env.customers()[0];
    FramesUntil(env, c, CharacterStatus::sit_idle);
    c->btn_order->btn_order->Click();
    FramesUntil(env, c, CharacterStatus::eat);
    int t = 0, s = 0;
    // The seat must be looked up during the meal, because it is released when the customer gets up
    // and the same call then finds nothing. Seat 0 uses the left pile, the other seat the right
    // one.
    ASSERT_TRUE(env.tables().FindSeat(c->role_id, &t, &s));
    auto& pile = s == 0 ? env.table(t)->list_order_left : env.table(t)->list_order_right;
    EXPECT_TRUE(env.table(t)->img_foods[static_cast<size_t>(s)]->gameObject()->activeSelf());
    const int frames = FramesUntil(env, c, CharacterStatus::move);
    // 4 s at 60 frames a second are 240 frames.
    EXPECT_NEAR(frames, 240, 2);
    ASSERT_EQ(pile.size(), 1u) << "the pile is there as the walk out begins";
    EXPECT_EQ(pile[0].customer_id, c->role_id);
    // By the time the walk out begins the order is gone from both the customer and the map, and
    // the seat is free for the next guest.
    EXPECT_FALSE(c->my_order.has_value());
    EXPECT_TRUE(env.map->list_orders.empty());
    EXPECT_FALSE(env.tables().FindSeat(c->role_id, &t, &s));
    bool finished = false;
    for (auto& item : env.sync().customerCache.customers)
        finished |= item.customer_id == c->role_id && item.status == 1;
    EXPECT_TRUE(finished);

    ASSERT_TRUE(env.RunUntil([&] { return c->LogicStatus() == CharacterStatus::recycle; }, 30));
    // The customer is not destroyed: it is moved under the recycle parent and kept in the recycle
    // list.
    EXPECT_EQ(c->transform()->parent(), env.map->trans_recycle_parent.get());
    EXPECT_TRUE(env.customers().empty());
    EXPECT_EQ(env.roles().list_recycle_customer.size(), 1u);
}

TEST(CustomerVisit, ASecondBubbleReplacesTheTextAndTheFirstHideStillComes) {
    RestaurantEnv env;
    StartWith(env, 0, {1});
    auto* c = engine::Instantiate("restaurant/customer_1", env.map->trans_objs_parent.get())
                  ->GetComponent<CustomerController>();
    c->ShowQueueDialog(true);
    const std::string first = c->txt_dialog_content->text;
    // The line is drawn from a list, so the test can only check that the text belongs to the right
    // list.
    EXPECT_NE(std::find(sizzle::ConstString::customer_queue.begin(),
                        sizzle::ConstString::customer_queue.end(), first),
              sizzle::ConstString::customer_queue.end());
    env.Run(2);
    c->ShowSitDialog(true);
    EXPECT_NE(std::find(sizzle::ConstString::customer_sit.begin(), sizzle::ConstString::customer_sit.end(),
                        c->txt_dialog_content->text),
              sizzle::ConstString::customer_sit.end());
    // 2 + 1.1 s puts this 3.1 s after the first bubble but only 1.1 s after the second. The second
    // show does not cancel the first hide, so the newer bubble is cut short.
    env.Run(1.1);
    EXPECT_FALSE(c->panel_dialog->activeSelf()) << "hidden 3 s after the first show";
    c->ShowSitDialog(true);
    // Passing false hides the bubble at once, without waiting for the timed hide.
    c->ShowSitDialog(false);
    EXPECT_FALSE(c->panel_dialog->activeSelf());
}
