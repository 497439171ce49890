// The role manager: spawning at most one customer a second while the queue has room (the
// countdown freezes while it is full), natural customers only while at most one queues, customer
// looks in rotation, the queue talk, parking and reuse of customers, set-up twice, clean-up.
#include <gtest/gtest.h>

#include "simulation/map_const.h"
#include "simulation/role_texts.h"
#include "tests/fixtures/restaurant_env.h"

using sizzle::CharacterStatus;
using sizzle::CustomerController;
using sizzle::GameMapConst;
using sizzle::fixtures::RestaurantEnv;
using Json = RestaurantEnv::Json;

namespace {

// Builds a JSON array of `n` records with consecutive ids from `first`: Customers(2001, 3) holds
// 2001, 2002 and 2003. With `n` = 0 the result is an empty array, not null.
Json Customers(int first, int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) list.push_back({{"id", first + i}, {"red_bag", 1}, {"bring_coins", 0}});
    return list;
}

// Play with the given lists and no usable table unless `table` (customers then stay queueing).
void StartWith(RestaurantEnv& env, int ads, int natural, bool table = false, int free = 0) {
    // The lists are written into the login state before Start, so play begins with them already in
    // place.
    auto& gi = env.GameInfo();
    // The three lists use separate id ranges (2001 up, 1001 up, 3001 up), so a test can tell from
    // a customer's role_id which list it came from.
    gi["ad_customer"] = Customers(2001, ads);
    gi["natural_customer"] = Customers(1001, natural);
    gi["free_customer"] = Customers(3001, free);
    // All table entries are cleared first, so only the one switched on below can seat anybody and
    // the queue length stays predictable.
    for (int t : sizzle::TableManager::tableIndex) gi["decorate_status"][t] = 0;
    if (table) gi["decorate_status"][1] = 1;
    env.Start();
}

}  // namespace

TEST(RoleManager, AFullQueueFreezesTheSpawnCountdown) {
    RestaurantEnv env;
    StartWith(env, 30, 0);
    // Half a second beyond ten spawns. Thirty customers are on offer, so it is the queue that
    // stops the spawning and not an empty list.
    env.Run(10.5);
    EXPECT_EQ(env.roles().QueueCustomerAmount(), 10) << "one a second up to the ten places";
    // The time left on the countdown when the queue filled up. It is compared after twenty idle
    // seconds and again when a place becomes free.
    const float frozen = env.roles().creatCustomerDelay_timer;
    const size_t drawn = env.sync().customerCache.customers.size();
    env.Run(20);
    EXPECT_EQ(env.roles().QueueCustomerAmount(), 10);
    EXPECT_EQ(env.roles().creatCustomerDelay_timer, frozen);
    EXPECT_EQ(env.sync().customerCache.customers.size(), drawn) << "no draw while full";
    // The order of the queue list must match the order of the places on the map: entry i stands on
    // cell i.
    for (size_t i = 0; i < 10; ++i) {
        CustomerController* c = env.roles().list_queue_customer[i].get();
        EXPECT_TRUE(env.map->IsRoleStandPosInt(c, GameMapConst::V3int_customer_queue[i])) << "place " << i;
    }

    // The head takes a seat: the countdown goes on from where it stopped.
    env.map->UseProp(static_cast<int>(sizzle::PropType::table_1), 1);
    // Stops on the very frame the queue drops to nine, because the frame count below has to start
    // there.
    ASSERT_TRUE(env.RunUntil([&] { return env.roles().QueueCustomerAmount() == 9; }, 3));
    int frames = 0;
    // The limit of 600 frames ends the loop if no replacement comes, and the expectations below
    // then fail instead of the test hanging.
    while (env.roles().QueueCustomerAmount() == 9 && frames < 600) {
        env.Frames(1);
        ++frames;
    }
    // The timer holds the seconds left and the game runs 60 frames a second, so 0.5 s left would
    // mean about 30 frames. A countdown restarted from a full second would miss this unless it had
    // frozen near one second.
    EXPECT_NEAR(frames, frozen * 60, 2);
    EXPECT_EQ(env.roles().QueueCustomerAmount(), 10);
}

TEST(RoleManager, NaturalCustomersComeOnlyWhileAtMostOneQueues) {
    RestaurantEnv env;
    StartWith(env, 0, 10);
    env.Run(8);
    EXPECT_EQ(env.roles().QueueCustomerAmount(), 2) << "the second came while one queued, then no more";
    // Two of the ten were drawn. Eight left in the list shows that customers are not taken off it
    // while the queue blocks them.
    EXPECT_EQ(env.sync().PlayerGameInfo()->natural_customer.size(), 8u);

    // The head leaves for a seat: one queues, so natural customers come again, one a second.
    env.map->UseProp(static_cast<int>(sizzle::PropType::table_1), 1);
    std::vector<int> arrivals;
    size_t seen = env.customers().size();
    // The queue limit is checked on every one of the 1200 frames, so even a short overshoot to
    // three is caught.
    for (int f = 0; f < 60 * 20; ++f) {
        env.Frames(1);
        if (env.customers().size() > seen) arrivals.push_back(f);
        // Refreshed each frame, also when somebody leaves, so that a departure does not hide the
        // next arrival.
        seen = env.customers().size();
        ASSERT_LE(env.roles().QueueCustomerAmount(), 2);
    }
    ASSERT_GE(arrivals.size(), 2u);
}

TEST(RoleManager, GrantedCustomersBeforeNaturalOnes) {
    RestaurantEnv env;
    StartWith(env, 2, 3, false, 2);
    // Only 3002 is moved. 3001 stays in the free list and must not turn up among the ids below.
    env.sync().MoveFreeCustomer(3002);  // moved to the local waiting list by the game facade
    // Long enough for a fourth spawn, so the missing natural customer is held back by the queue
    // and not by lack of time.
    env.Run(4.5);
    std::vector<int> ids;
    for (auto* c : env.customers()) ids.push_back(c->role_id);
    EXPECT_EQ(ids, (std::vector<int>{3002, 2001, 2002})) << "the waiting free customer, then the advert ones";
    EXPECT_EQ(env.sync().PlayerGameInfo()->natural_customer.size(), 3u) << "three queue: no natural customer";
    for (auto* c : env.customers()) {
        bool cached = false;
        // The cache stores the way a customer came: 1 for natural ids (below 2000), 2 for the
        // others, which here covers both the advert customers and the free one.
        const int way = c->role_id < 2000 ? 1 : 2;
        for (auto& item : env.sync().customerCache.customers)
            cached |= item.customer_id == c->role_id && item.way == way;
        EXPECT_TRUE(cached) << c->role_id;
    }
}

TEST(RoleManager, LooksRotateFromTheSecondTemplateAndParkedCustomersAreReused) {
    RestaurantEnv env;
    StartWith(env, 4, 0);
    env.Run(4.5);
    std::vector<std::string> names;
    for (auto* c : env.customers()) names.push_back(c->gameObject()->name());
    // Three templates in rotation, starting at index 1: 1, 2, 0, then 1 again for the fourth
    // customer.
    EXPECT_EQ(names, (std::vector<std::string>{"Customer_1(Clone)", "Customer_2(Clone)", "Customer_0(Clone)",
                                               "Customer_1(Clone)"}));
    for (auto* c : env.customers())
        EXPECT_EQ(c->transform()->parent(), env.map->trans_objs_parent.get()) << "on the map";

    // Clean-up parks everybody; the next customers take parked objects, oldest first.
    auto first = env.roles().list_customer.front();
    // Both active lists are emptied and the four objects move to the recycle list. They are
    // parked, not destroyed, which is what makes the reuse below possible.
    env.map->CleanGame();
    EXPECT_TRUE(env.customers().empty());
    EXPECT_TRUE(env.roles().list_queue_customer.empty());
    EXPECT_EQ(env.roles().list_recycle_customer.size(), 4u);
    for (auto& r : env.roles().list_recycle_customer) {
        EXPECT_EQ(r->LogicStatus(), CharacterStatus::recycle);
        EXPECT_EQ(r->transform()->parent(), env.map->trans_recycle_parent.get());
        EXPECT_EQ(r->transform()->localPosition(), (engine::Vector3{0, 0, 0}));
    }
    env.Start();
    env.Run(1.5);
    ASSERT_FALSE(env.customers().empty());
    // Compares object identity, not ids: the customer parked first is the first to come back.
    EXPECT_EQ(env.customers().front(), first.get());
    env.Run(10);
    // Counts the objects that exist. Still four after the second round, so parked ones served all
    // the new arrivals.
    EXPECT_EQ(env.CustomerObjects(), 4u) << "no new object while a parked one waits";
}

TEST(RoleManager, RecyclingAQueueingCustomerLeavesItInTheQueueList) {
    RestaurantEnv env;
    StartWith(env, 3, 0);
    env.Run(3.5);
    ASSERT_EQ(env.roles().QueueCustomerAmount(), 3);
    // A customer from the middle of the queue, neither head nor tail.
    CustomerController* c = env.roles().list_queue_customer[1].get();
    env.roles().RecycleCustomer(c);
    // The two lists part here: the customer leaves the active list, while the queue count still
    // includes it. Code that walks the queue list can therefore meet a parked customer.
    EXPECT_EQ(env.roles().QueueCustomerAmount(), 3) << "still queueing by its flag";
    EXPECT_EQ(env.customers().size(), 2u);
    EXPECT_EQ(env.roles().list_recycle_customer.back().get(), c);
    // A null customer must be accepted; the test passes here simply by getting through the call.
    env.map->RecycleCustomer(nullptr);
}

TEST(RoleManager, QueueTalkNeedsTwoAndNeverPicksTheHead) {
    RestaurantEnv one;
    StartWith(one, 1, 0);
    // 25 seconds cover two talk rounds of ten seconds, and a lone customer must stay silent
    // through both.
    for (int f = 0; f < 60 * 25; ++f) {
        one.Frames(1);
        ASSERT_FALSE(one.customers().empty() && one.customers()[0]->panel_dialog->activeSelf());
    }
    // The timer counts up. Without the reset it would stand near 25 by now.
    EXPECT_LT(one.roles().dialogDelayTimer, 10.f) << "the timer is reset even when nobody talks";

    RestaurantEnv many;
    StartWith(many, 6, 0);
    int talks = 0;
    for (int f = 0; f < 60 * 120; ++f) {
        many.Frames(1);
        auto& queue = many.roles().list_queue_customer;
        if (!queue.empty()) {
            // The head is checked only just after a reset, within about two frames, which is when
            // a newly picked speaker would show its dialog.
            ASSERT_FALSE(queue[0]->panel_dialog->activeSelf() && many.roles().dialogDelayTimer < 1.0f / 30);
        }
        // Counting only on the frame where the timer is zero makes a dialog that stays open for
        // many frames count once. The loop starts at 1 to leave out the head.
        for (size_t i = 1; i < queue.size(); ++i)
            talks += queue[i]->panel_dialog->activeSelf() && many.roles().dialogDelayTimer == 0;
    }
    // 120 seconds hold at most twelve rounds; eight leaves room for the time the queue needs to
    // form.
    EXPECT_GE(talks, 8) << "one line every 10 s";
    const auto& lines = sizzle::ConstString::customer_queue;
    // Customers who have not spoken have an empty text and are skipped; any other text must be one
    // of the queue lines.
    for (auto* c : many.customers())
        if (!c->txt_dialog_content->text.empty()) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c->txt_dialog_content->text), lines.end());
        }
}

TEST(RoleManager, SetUpTwiceKeepsFourChefsAndOneSubscription) {
    RestaurantEnv env;
    StartWith(env, 0, 0);
    // Taken after the first set-up, so any growth comes from the repeated InitGame calls.
    const size_t subscribers = env.sync().OnRefreshData.size();
    env.map->InitGame();
    env.map->InitGame();
    EXPECT_EQ(env.roles().list_chef.size(), 4u);
    // The search has to include inactive objects, since the fourth chef exists but is switched off
    // until hired.
    EXPECT_EQ(env.tw->FindObjectsOfType<sizzle::ChefController>(true).size(), 4u);
    EXPECT_EQ(env.sync().OnRefreshData.size(), subscribers);
    EXPECT_EQ(env.roles().list_special_roles.size(), 3u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(
            env.map->IsRoleStandPosInt(env.chef(i), GameMapConst::V3int_chef_pos[static_cast<size_t>(i)]));
    // The canned player has chefs 1 to 3.
    EXPECT_TRUE(env.chef(2)->gameObject()->activeSelf());
    EXPECT_FALSE(env.chef(3)->gameObject()->activeSelf());
    Json state = env.login;
    // One entry per chef. The 2 in the last place both brings chef 3 onto the map and gives it the
    // cook factor 1.25.
    state["game_info"]["cook_status"] = Json::array({1, 1, 1, 2});
    env.sync().SyncData(state.dump());
    EXPECT_TRUE(env.chef(3)->gameObject()->activeSelf()) << "hired at the next sync";
    EXPECT_EQ(env.chef(3)->cook_factor, 1.25f);
}

TEST(RoleManager, CustomersLeaveByTheExitAndArePicked) {
    RestaurantEnv env;
    StartWith(env, 2, 0, true);
    ASSERT_TRUE(env.RunUntil([&] { return env.customers().size() == 2; }, 5));
    // Plays for up to two minutes, pressing each order button as it shows in place of the player,
    // and stops early once everybody has left.
    for (int f = 0; f < 60 * 120 && !env.customers().empty(); ++f) {
        for (auto* c : env.customers())
            if (c->IsOrderBtnShowing()) c->btn_order->btn_order->Click();
        env.Frames(1);
    }
    EXPECT_TRUE(env.customers().empty());
    EXPECT_EQ(env.roles().list_recycle_customer.size(), 2u);
    // The sum over both sides is checked, so it does not matter which side a customer sat on.
    EXPECT_EQ(env.table(0)->list_order_left.size() + env.table(0)->list_order_right.size(), 2u);
}

// A draw of natural customers looks at no more than half the list (rounded up); customers already
// put on the map are taken off it on the way. With the first four of five already cached, the
// fifth comes at the third spawn attempt.
TEST(RoleManager, NaturalDrawTakesHalfTheListPerAttempt) {
    RestaurantEnv env;
    StartWith(env, 0, 5);
    // Puts the first four ids into the cache as natural customers (way 1), so a draw must discard
    // them.
    for (int id = 1001; id <= 1004; ++id) {
        sizzle::CustomerData c;
        c.id = id;
        env.sync().AddCustomer(c, 1);
    }
    auto& natural = env.sync().PlayerGameInfo()->natural_customer;
    std::vector<size_t> left;  // the list after each attempt
    std::vector<size_t> onMap;
    size_t last = natural.size();
    for (int f = 0; f < 60 * 4; ++f) {
        env.Frames(1);
        // A change in the list's length marks a draw, so attempts are recorded without relying on
        // exact spawn times.
        if (natural.size() != last) {
            left.push_back(natural.size());
            onMap.push_back(env.customers().size());
        }
        last = natural.size();
    }
    EXPECT_EQ(onMap, (std::vector<size_t>{0, 0, 1}));
    // Five entries: the first draw looks at three and leaves 2, the next looks at one and leaves
    // 1, the last takes 1005 and leaves 0.
    EXPECT_EQ(left, (std::vector<size_t>{2, 1, 0}));
    ASSERT_EQ(env.customers().size(), 1u);
    EXPECT_EQ(env.customers()[0]->role_id, 1005);
}
