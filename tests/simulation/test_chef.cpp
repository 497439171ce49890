// Chefs and cooking: cooking time over the chef's speed with the bar filling over the same time and
// hidden 0.84 s after it fills, order papers for orders nobody cooks, a chef whose level drops to
// 0, one chef's bubble at a time, the hand-over one frame after arrival, a customer who is gone.
#include <gtest/gtest.h>

#include "simulation/chef_process.h"
#include "simulation/map_const.h"
#include "simulation/map_controller.h"
#include "simulation/role_texts.h"
#include "tests/fixtures/restaurant_env.h"

using sizzle::CharacterStatus;
using sizzle::ChefController;
using sizzle::CustomerController;
using sizzle::Order;
using sizzle::ProcessController;
using sizzle::fixtures::RestaurantEnv;
using Json = RestaurantEnv::Json;

namespace {

// One granted customer, table 1, and the given chefs' levels.
void StartWith(RestaurantEnv& env, int customers, Json cooks) {
    // The state is complete before Start runs. The natural and free lists are emptied so that only
    // the granted customers, with ids from 2001 upwards, are there to come. Entry i of cooks is
    // the level of chef i, and 0 means not hired.
    auto& gi = env.GameInfo();
    Json list = Json::array();
    for (int i = 0; i < customers; ++i)
        list.push_back({{"id", 2001 + i}, {"red_bag", 2}, {"bring_coins", 0}});
    gi["ad_customer"] = list;
    gi["natural_customer"] = Json::array();
    gi["free_customer"] = Json::array();
    gi["cook_status"] = cooks;
    env.Start();
}

CustomerController* SeatedWithOrder(RestaurantEnv& env) {
    // The helper returns a value, so gtest's ASSERT macros cannot be used here. If no customer
    // came, the at(0) below would throw instead.
    EXPECT_TRUE(env.RunUntil([&] { return !env.customers().empty(); }, 5));
    CustomerController* c = env.customers().at(0);
    // The click counts only once the order button is showing, which is why the helper waits for
    // the button and not merely for the customer.
    EXPECT_TRUE(env.RunUntil([&] { return c->IsOrderBtnShowing(); }, 60));
    c->btn_order->btn_order->Click();
    return c;
}

ProcessController* Bar(RestaurantEnv& env, int i) {
    return env.map->process_chef_cook[static_cast<size_t>(i)]->GetComponent<ProcessController>();
}

}  // namespace

TEST(Chef, CooksTheDishTimeOverItsSpeedWithTheBarAlongside) {
    RestaurantEnv env;
    // Level configs are indexed by level minus one: entry 1 belongs to the dish at level 2, and
    // entry 2 below belongs to the chef at level 3.
    auto& dish = env.configs["game_feature_configs"]["menu"][0]["level_configs"][1];
    // A time of 10 at speed 2 gives 10 / 2 = 5 s of cooking, the figure behind the later checks.
    dish["time"] = 10;
    env.configs["game_feature_configs"]["cook"][0]["level_configs"][2]["speed"] = 2.0;
    // Only one dish has a level above 0, which makes the cooking time of the coming order
    // predictable.
    env.GameInfo()["menu_status"] = Json::array({2, 0, 0, 0, 0, 0, 0, 0});  // dish 1 at level 2 only
    StartWith(env, 1, Json::array({3, 0, 0, 0}));
    ChefController* chef = env.chef(0);
    EXPECT_EQ(chef->cook_factor, 2.f);
    EXPECT_FALSE(env.chef(1)->gameObject()->activeSelf()) << "not hired";

    CustomerController* c = SeatedWithOrder(env);
    ASSERT_TRUE(env.RunUntil([&] { return chef->LogicStatus() == CharacterStatus::cook; }, 1));
    EXPECT_EQ(env.EventCount("Order_chef"), 1u);
    EXPECT_EQ(env.map->list_orders.at(0).chef_id, 0);
    engine::GameObject* bar = env.map->process_chef_cook[0].get();
    EXPECT_TRUE(bar->activeSelf());
    EXPECT_EQ(chef->anim_role->currentClip(), "work");
    auto* fx = Bar(env, 0)->effectController.get();
    EXPECT_TRUE(fx->anim_cooking->gameObject()->activeSelf());
    EXPECT_FALSE(fx->anim_completed->gameObject()->activeSelf());

    env.Run(2.5);
    // Half of the 5 s has gone, so the bar stands at 2.5 / 5 = 0.5.
    EXPECT_NEAR(Bar(env, 0)->img_process->fillAmount, 0.5f, 0.02f);
    int frames = 0;
    // Counts the frames left: 2.5 s at 60 frames a second makes 150. The cap of 20 s ends the loop
    // if the chef never stops cooking.
    while (chef->LogicStatus() == CharacterStatus::cook && frames < 60 * 20) {
        env.Frames(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 150, 3) << "5 s of cooking in all";
    EXPECT_EQ(chef->anim_role->currentClip(), "walk2") << "carrying the dish";
    EXPECT_EQ(env.SfxCount("a003"), 1u);
    EXPECT_FLOAT_EQ(Bar(env, 0)->img_process->fillAmount, 1.f);
    EXPECT_TRUE(fx->anim_completed->gameObject()->activeSelf());
    // The two runs bracket the delay: at 0.78 s the bar must still show, and at 0.88 s the 0.84 s
    // have passed.
    env.Run(0.78);
    EXPECT_TRUE(bar->activeSelf());
    env.Run(0.1);
    EXPECT_FALSE(bar->activeSelf()) << "hidden 0.84 s after filling";
    EXPECT_FALSE(fx->anim_completed->gameObject()->activeSelf());
    ASSERT_TRUE(env.RunUntil([&] { return c->LogicStatus() == CharacterStatus::eat; }, 20));
}

TEST(Chef, PapersCountTheOrdersNoChefHasStarted) {
    RestaurantEnv env;
    // Two chefs for three orders, so one order has to stay on the papers. No customers are
    // granted, so the orders placed by hand are the only ones.
    StartWith(env, 0, Json::array({1, 1, 0, 0}));
    for (int id : {1, 2, 3}) {
        Order o;
        o.customer_id = id;
        o.menu_id = 1;
        env.map->PlaceOrder(&o);
    }
    // Counts the active papers; each true adds 1.
    auto shown = [&] {
        int n = 0;
        for (auto& p : env.map->img_order_paper) n += p->gameObject()->activeSelf();
        return n;
    };
    // Placing an order updates the papers at once, while chefs take orders only when a frame runs.
    // Hence all 3 show here and 3 - 2 = 1 after the frame.
    EXPECT_EQ(shown(), 3);
    env.Frames(1);
    EXPECT_EQ(shown(), 1) << "two chefs took the two oldest";
    EXPECT_EQ(env.map->list_orders[0].chef_id, 0);
    EXPECT_EQ(env.map->list_orders[1].chef_id, 1);
    // A chef_id of -1 marks an order that no chef has taken.
    EXPECT_EQ(env.map->list_orders[2].chef_id, -1);
    EXPECT_FALSE(env.map->list_orders[0].isShow);
    EXPECT_TRUE(env.map->list_orders[2].isShow);
}

TEST(Chef, ACustomerWhoIsGoneLeavesTheOrderTakenAndTheChefFree) {
    RestaurantEnv env;
    StartWith(env, 0, Json::array({1, 0, 0, 0}));
    Order o;
    o.customer_id = 77;  // nobody sits with this id
    o.menu_id = 1;
    env.map->PlaceOrder(&o);
    // Long enough for the chef to take the order, cook it and look in vain for its customer.
    env.Run(6);
    EXPECT_TRUE(env.tw.LogHas("严重错误！！没有找到订单上的客人。customer:77"));
    ChefController* chef = env.chef(0);
    EXPECT_EQ(chef->LogicStatus(), CharacterStatus::idle_stand);
    EXPECT_FALSE(chef->chef_order.has_value());
    ASSERT_EQ(env.map->list_orders.size(), 1u);
    // The order stays in the list under chef 0. Because it still counts as taken, no chef picks it
    // up a second time.
    EXPECT_EQ(env.map->list_orders[0].chef_id, 0) << "never cooked again";
    EXPECT_FALSE(env.map->list_orders[0].isShow);
    // The captured log is emptied so that the check after 10 more seconds can only find a new
    // message.
    env.tw->log().ClearCaptured();
    env.Run(10);
    EXPECT_FALSE(env.tw.LogHas("严重错误"));
}

// A chef dismissed at a sync while it cooks or carries the dish hides and gives the order back:
// untaken, on the papers again, its bar stopped; the chef still hired takes it and serves the
// guest, who would otherwise sit for ever.
TEST(Chef, AChefDismissedWithAnOrderHidesAndReleasesIt) {
    // Both stages are tried because the chef is holding the order in either one, but is busy with
    // different things: a running bar and a work animation, or a walk with the dish.
    struct Case {
        const char* name;
        CharacterStatus dismissedIn;
    } cases[] = {{"while cooking", CharacterStatus::cook}, {"while carrying", CharacterStatus::move}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RestaurantEnv env;
        // A cooking time of 30 keeps the chef at the stove long enough to be caught there, while
        // the carrying stage is still reached within the 60 s limit below.
        env.configs["game_feature_configs"]["menu"][0]["level_configs"][1]["time"] = 30;
        env.GameInfo()["menu_status"] = Json::array({2, 0, 0, 0, 0, 0, 0, 0});
        StartWith(env, 1, Json::array({1, 0, 0, 0}));
        CustomerController* c = SeatedWithOrder(env);
        ChefController* chef = env.chef(0);
        ASSERT_TRUE(env.RunUntil([&] { return chef->LogicStatus() == k.dismissedIn; }, 60));
        // Chef 1 is hired in the same message that dismisses chef 0.
        Json state = env.login;
        // The rest of the message repeats the login state, so the chefs' levels are the only
        // intended change.
        state["game_info"]["cook_status"] = Json::array({0, 1, 0, 0});
        env.sync().SyncData(state.dump());

        // No frame runs between the sync and these checks, so hiding, freeing the chef and
        // stopping its bar must all happen while the message is handled.
        EXPECT_FALSE(chef->gameObject()->activeSelf());
        EXPECT_FALSE(chef->chef_order.has_value());
        EXPECT_EQ(chef->LogicStatus(), CharacterStatus::idle_stand) << "free when it comes back";
        ASSERT_TRUE(chef->anim_role);
        EXPECT_EQ(chef->anim_role->currentClip(), "idle") << "no longer cooking or carrying";
        EXPECT_FALSE(env.map->process_chef_cook[0]->activeSelf()) << "its bar stops";
        ASSERT_EQ(env.map->list_orders.size(), 1u);
        const sizzle::Order& open = env.map->list_orders[0];
        // Chef 1 may or may not have picked the order up already, so both values are accepted;
        // only the dismissed chef 0 must be gone from it.
        EXPECT_TRUE(open.chef_id == -1 || open.chef_id == 1) << "released, then taken by chef 1";
        // The limit leaves room for chef 1 to cook the long dish and then walk to the table.
        ASSERT_TRUE(env.RunUntil([&] { return c->LogicStatus() == CharacterStatus::eat; }, 90))
            << "the other chef cooks and serves the released order";
    }
}

TEST(Chef, AReleasedOrderShowsOnThePapersUntilAChefTakesIt) {
    RestaurantEnv env;
    // The long dish makes sure the chef is still cooking when the sync arrives.
    env.configs["game_feature_configs"]["menu"][0]["level_configs"][1]["time"] = 30;
    env.GameInfo()["menu_status"] = Json::array({2, 0, 0, 0, 0, 0, 0, 0});
    StartWith(env, 1, Json::array({1, 0, 0, 0}));
    SeatedWithOrder(env);
    ChefController* chef = env.chef(0);
    ASSERT_TRUE(env.RunUntil([&] { return chef->LogicStatus() == CharacterStatus::cook; }, 1));
    ASSERT_FALSE(env.map->img_order_paper.at(0)->gameObject()->activeSelf()) << "taken: no paper";
    Json state = env.login;
    // With no chef hired at all, nobody can take the order back at once. That is why exactly -1
    // can be expected here, unlike in the test where chef 1 stands ready.
    state["game_info"]["cook_status"] = Json::array({0, 0, 0, 0});
    env.sync().SyncData(state.dump());
    EXPECT_EQ(env.map->list_orders.at(0).chef_id, -1);
    EXPECT_TRUE(env.map->list_orders.at(0).isShow);
    EXPECT_TRUE(env.map->img_order_paper.at(0)->gameObject()->activeSelf()) << "the paper shows again";

    // Hired again, the chef takes it from the counter.
    state["game_info"]["cook_status"] = Json::array({1, 0, 0, 0});
    env.sync().SyncData(state.dump());
    // No order is placed again: the chef has to find the released one in the list.
    ASSERT_TRUE(env.RunUntil([&] { return chef->LogicStatus() == CharacterStatus::cook; }, 1));
    EXPECT_EQ(env.map->list_orders.at(0).chef_id, 0);
}

// A cook_status that is not a list says nothing about the chefs: they stay and keep cooking.
TEST(Chef, AMalformedCookStatusKeepsTheChefsAtWork) {
    // Each text is valid JSON, so the parse below succeeds and it is the type of the value that
    // gets tested. The last one even has an index as its key, yet an object is still no list.
    for (const char* bad : {"null", R"("1")", R"({"0":1})"}) {
        SCOPED_TRACE(bad);
        RestaurantEnv env;
        env.configs["game_feature_configs"]["menu"][0]["level_configs"][1]["time"] = 30;
        env.GameInfo()["menu_status"] = Json::array({2, 0, 0, 0, 0, 0, 0, 0});
        StartWith(env, 1, Json::array({1, 0, 0, 0}));
        SeatedWithOrder(env);
        ChefController* chef = env.chef(0);
        ASSERT_TRUE(env.RunUntil([&] { return chef->LogicStatus() == CharacterStatus::cook; }, 1));
        Json state = env.login;
        state["game_info"]["cook_status"] = Json::parse(bad);
        env.sync().SyncData(state.dump());
        EXPECT_TRUE(chef->gameObject()->activeSelf());
        EXPECT_EQ(env.map->list_orders.at(0).chef_id, 0);
        // Reaching the carrying stage shows that the cooking went on to its end and did not merely
        // look unchanged right after the sync.
        EXPECT_TRUE(env.RunUntil([&] { return chef->LogicStatus() == CharacterStatus::move; }, 60));
    }
}

TEST(Chef, FoodIsHandedOverOneFrameAfterTheChefArrives) {
    RestaurantEnv env;
    StartWith(env, 1, Json::array({1, 0, 0, 0}));
    CustomerController* c = SeatedWithOrder(env);
    ChefController* chef = env.chef(0);
    // RunUntil stops on the frame in which the chef reaches the table, so the customer can be seen
    // still waiting before the next frame hands the food over.
    ASSERT_TRUE(env.RunUntil([&] { return chef->LogicStatus() == CharacterStatus::serving; }, 30));
    EXPECT_EQ(c->LogicStatus(), CharacterStatus::sit_idle);
    // Both sides are map cells, so the chef only has to stand somewhere in the right cell.
    EXPECT_EQ(env.map->ctrl_map->GetPosInt(chef->transform()->position()),
              env.map->GetOrderPos(*chef->chef_order));
    env.Frames(1);
    EXPECT_EQ(c->LogicStatus(), CharacterStatus::eat);
    EXPECT_EQ(chef->LogicStatus(), CharacterStatus::move) << "walking back";
    EXPECT_FALSE(chef->chef_order.has_value());
    ASSERT_TRUE(env.RunUntil([&] { return chef->LogicStatus() == CharacterStatus::idle_stand; }, 20));
    // Chef 0 must end at its own station, the first entry of the position table.
    EXPECT_TRUE(env.map->IsRoleStandPosInt(chef, sizzle::GameMapConst::V3int_chef_pos[0]));
}

TEST(Chef, OneSpeechBubbleAtATime) {
    RestaurantEnv env;
    // With no customers there are no orders, so all four chefs stay idle and free to talk.
    StartWith(env, 0, Json::array({1, 1, 1, 1}));
    int shown = 0, most = 0;
    std::vector<bool> was(4, false);
    // 60 * 300 frames are five minutes of play at 60 frames a second.
    for (int f = 0; f < 60 * 300; ++f) {
        env.Frames(1);
        int now = 0;
        for (size_t i = 0; i < 4; ++i) {
            const bool on = env.map->arr_chef_idle_dialogs[i]->activeSelf();
            now += on;
            // Counts a bubble only on the frame it appears; one that stays up for many frames
            // still adds 1.
            if (on && !was[i]) {
                ++shown;
                auto* text = env.map->arr_chef_idle_dialogs[i]->GetComponentInChildren<engine::Text>(true);
                const auto& lines = sizzle::ConstString::chef_idle;
                EXPECT_NE(std::find(lines.begin(), lines.end(), text->text), lines.end());
            }
            was[i] = on;
        }
        most = std::max(most, now);
    }
    // Exactly 1 says two things: no two bubbles ever overlapped, and at least one appeared.
    EXPECT_EQ(most, 1);
    // More than 20 in 300 s means a new bubble at least every 15 s on average.
    EXPECT_GT(shown, 20) << "someone talks now and then";
}

TEST(Chef, ChefBubblesHideOnTheRealClock) {
    RestaurantEnv env;
    StartWith(env, 0, Json::array({1, 1, 1, 1}));
    env.map->TryToShowChefDialog(2);
    EXPECT_TRUE(env.map->arr_chef_idle_dialogs[2]->activeSelf());
    // Refused because the bubble of chef 2 is still up.
    env.map->TryToShowChefDialog(1);
    EXPECT_FALSE(env.map->arr_chef_idle_dialogs[1]->activeSelf());
    engine::Time::timeScale(0);  // an advert plays
    // 4.9 s and then 5.1 s bracket a 5 s display time. With the time scale at 0, a timer on game
    // time would never hide the bubble.
    env.Run(4.9);
    EXPECT_TRUE(env.map->arr_chef_idle_dialogs[2]->activeSelf());
    env.Run(0.2);
    EXPECT_FALSE(env.map->arr_chef_idle_dialogs[2]->activeSelf());
    env.map->TryToShowChefDialog(9);  // out of range: nothing
    // There are four bars, 0 to 3, so -1 and 4 lie just outside. The calls have no result to
    // check; they only have to return without harm.
    env.map->PlayCookProcess(-1, 3);
    env.map->StopCookProcess(4);
}

TEST(Chef, CleanUpPutsTheChefsBackAtTheirStations) {
    RestaurantEnv env;
    StartWith(env, 1, Json::array({1, 0, 0, 0}));
    SeatedWithOrder(env);
    ChefController* chef = env.chef(0);
    ASSERT_TRUE(env.RunUntil([&] { return chef->LogicStatus() == CharacterStatus::move; }, 30));
    // Half a second into the walk with the dish, so the chef is under way when the clean-up comes.
    env.Run(0.5);
    env.map->CleanGame();
    EXPECT_EQ(chef->LogicStatus(), CharacterStatus::idle_stand);
    EXPECT_FALSE(chef->chef_order.has_value());
    EXPECT_FALSE(env.map->process_chef_cook[0]->activeSelf());
    // Taken straight after the clean-up. A walk left running would move the chef away from this
    // point during the next 2 s.
    const engine::Vector3 station = chef->transform()->position();
    env.Run(2);
    EXPECT_EQ(chef->transform()->position(), station) << "the walk was stopped";
    // The clean-up resets the chefs but keeps all four controllers, hired or not, for the next
    // start.
    EXPECT_EQ(env.roles().list_chef.size(), 4u);
}
