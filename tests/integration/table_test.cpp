// Tables: the seat draw and its "当前桌子状态" line, the dirty-table limit by login days and its
// cleaning button, the piles with their images, collection (server request in pile order, chips
// doubled during double income, flights, sound), automatic collection order, ground red packets
// and the script calls of the table's buttons.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/settings.h"
#include "engine/prefs.h"
#include "net/http_api_manager.h"
#include "simulation/map_const.h"
#include "simulation/map_controller.h"
#include "storage/local_data_tool.h"
#include "tests/fixtures/restaurant_env.h"
#include "ui/effect_panel.h"
#include "ui/register_ui.h"
#include "ui/ui_hooks.h"

using sizzle::CharacterStatus;
using sizzle::CustomerCacheItem;
using sizzle::CustomerController;
using sizzle::Order;
using sizzle::TableController;
using sizzle::TableManager;
using sizzle::fixtures::RestaurantEnv;

namespace {

// Each test edits `env` first (game info, configs, login answer, stored counts) and then calls
// Start, which brings the restaurant up from those values. Guests and direct seat changes come
// after Start, because they need the running map and its tables.
class TableTest : public ::testing::Test {
protected:
    // Starts play with no customers coming, the given table levels (tables 0 to 5) and the
    // server's login days.
    void Start(std::vector<int> tableLevels, int loginDays = 1) {
        auto& gi = env.GameInfo();
        // With all three arrival lists empty, no guest but the test's own takes a seat or adds to
        // a table's count.
        for (const char* list : {"natural_customer", "ad_customer", "free_customer"})
            gi[list] = RestaurantEnv::Json::array();
        // Tables left out get level 0, which means not owned: Start({1}) becomes {1,0,0,0,0,0} and
        // leaves table 0 as the one usable table.
        tableLevels.resize(6, 0);
        // Tables are not stored side by side in decorate_status, so `tableIndex` turns a table
        // number into its place in that list.
        for (size_t i = 0; i < 6; ++i) gi["decorate_status"][TableManager::tableIndex[i]] = tableLevels[i];
        env.login["login_days"] = loginDays;
        env.Start();
    }
    // A guest that takes no steps of its own (its object sleeps); only its id and seat matter.
    CustomerController* Guest(int id) {
        engine::GameObject* go =
            engine::Instantiate("restaurant/customer_0", env.map->trans_objs_parent.get());
        auto* c = go->GetComponent<CustomerController>();
        CustomerCacheItem item;
        item.customer_id = id;
        item.way = 2;
        c->InitCustomer(item);
        // Put to sleep last, once InitCustomer has run. From here its seat and status change
        // through the calls a test makes.
        go->SetActive(false);
        return c;
    }
    // The defaults give a bill without extras. When a pile is collected, `reward` counts towards
    // the money and `bring_coins` towards the gold, while the chips come from the dish in
    // `menu_id`.
    static Order MakeOrder(int customer, int menu, int way = 2, int reward = 0, int gold = 0) {
        Order o;
        o.customer_id = customer;
        o.menu_id = menu;
        o.way = way;
        o.reward = reward;
        o.bring_coins = gold;
        return o;
    }
    TableManager& tables() { return env.tables(); }
    // Reads the object's own flag, so a hidden parent does not matter here. A null component
    // counts as hidden.
    bool Shown(const engine::Component* c) { return c && c->gameObject()->activeSelf(); }

    RestaurantEnv env;
};

}  // namespace

TEST_F(TableTest, SeatDrawLogsTheTablesAndBooksTheSeat) {
    Start({1, 1, 1}, 1);
    // 15 is the limit at login day 1, so table 1 drops out of the draw although both its seats are
    // empty.
    tables().tables[1].process(15);  // dirty
    CustomerController* sitting = Guest(42);
    tables().CustomerSitDown(sitting, tables().tables[0], 1);
    // Clears what seating guest 42 may have logged, so the checks below see the lines of this draw
    // alone.
    env.tw->log().ClearCaptured();

    // Seats 0, 4 and 5 are free; the draw logs the state before booking.
    CustomerController* a = Guest(7);
    const engine::Vector3Int cell = tables().RequestBlankTable(a);
    // Two entries per table, left seat first: 0 is a free seat, a positive number the guest
    // sitting there, -1 a seat of a dirty table and -2 one of a table not owned. Here table 0
    // gives 0,42, table 1 gives -1,-1, table 2 gives 0,0 and the other three tables -2.
    EXPECT_TRUE(env.tw.LogHas("当前桌子状态：{0,42,-1,-1,0,0,-2,-2,-2,-2,-2,-2,}"));
    int t = -1, s = -1;
    ASSERT_TRUE(tables().FindSeat(7, &t, &s));
    // Seats are numbered through all tables, two to a table: table 2, seat 1 is 2 * 2 + 1 = 5.
    const int seat = 2 * t + s;
    EXPECT_TRUE(seat == 0 || seat == 4 || seat == 5) << seat;
    EXPECT_TRUE(env.tw.LogHas("客人ID：7,就坐位置：" + std::to_string(seat)));
    EXPECT_EQ(cell, tables().tables[static_cast<size_t>(t)].customer_posInt[static_cast<size_t>(s)]);
    const engine::Vector3Int tableCell = sizzle::GameMapConst::V3int_table_pos[static_cast<size_t>(t)];
    // Seat 0 lies two cells left of the table and seat 1 two cells right. The cell a guest walks
    // to is one row below the table's, while `sit_pos` is taken from the table's own row.
    EXPECT_EQ(cell, (engine::Vector3Int{tableCell.x + (s == 0 ? -2 : 2), tableCell.y - 1, 0}));
    EXPECT_EQ(a->sit_pos,
              env.map->ctrl_map->GetTilePosition_Role({tableCell.x + (s == 0 ? -2 : 2), tableCell.y, 0}));
    EXPECT_EQ(a->sit_flips, s == 0) << "both guests face the table";
    // Guest 42 already counted as one at table 0, so a second guest there makes 2; at table 2 the
    // new guest is the first.
    const int guests = t == 0 ? 2 : 1;
    EXPECT_EQ(tables().tables[static_cast<size_t>(t)].process(), guests) << "one more guest, stored at once";
    EXPECT_EQ(env.tw->prefs().GetInt("table_process_" + std::to_string(t), -1), guests);

    // Fill the rest; then nothing is free and nothing is logged.
    for (int id = 8; id < 10; ++id) tables().RequestBlankTable(Guest(id));
    env.tw->log().ClearCaptured();
    // A zero vector is the answer for "no seat". Three seats were free and guests 7, 8 and 9 hold
    // them now.
    EXPECT_EQ(tables().RequestBlankTable(Guest(99)), engine::Vector3Int{});
    EXPECT_FALSE(env.tw.LogHas("当前桌子状态"));
}

// 1200 draws over 12 seats give 100 per seat on average. The standard deviation is about 9.6, so
// the tolerance of 40 is some four deviations wide and a fair draw very rarely fails.
TEST_F(TableTest, SeatDrawIsUniformOverTheFreeSeats) {
    Start({1, 1, 1, 1, 1, 1});
    std::vector<int> hits(12, 0);
    for (int i = 0; i < 1200; ++i) {
        CustomerController* g = Guest(1000 + i);
        tables().RequestBlankTable(g);
        int t = 0, s = 0;
        ASSERT_TRUE(tables().FindSeat(1000 + i, &t, &s));
        ++hits[static_cast<size_t>(2 * t + s)];
        // Each round starts with an empty restaurant. The count has to go back to 0 as well as the
        // seat: otherwise a table would reach its limit after some guests, leave the draw and skew
        // the hits.
        tables().tables[static_cast<size_t>(t)].customer[static_cast<size_t>(s)].reset();
        tables().tables[static_cast<size_t>(t)].process(0);
        // The seat was released first, so no table still refers to the guest when it is destroyed.
        engine::Destroy(g->gameObject());
    }
    for (int n : hits) EXPECT_NEAR(n, 100, 40);
}

TEST_F(TableTest, DirtyLimitFollowsTheServersLoginDays) {
    // The pairs sit on both sides of each step: the limit falls from 15 to 12 between days 1 and
    // 2, and to 10 between days 3 and 4. Every case needs its own restaurant, since the login days
    // are set before the start.
    for (auto [days, limit] : {std::pair{0, 15.f}, {1, 15.f}, {2, 12.f}, {3, 12.f}, {4, 10.f}, {7, 10.f}}) {
        RestaurantEnv local;
        local.login["login_days"] = days;
        local.GameInfo()["ad_customer"] = RestaurantEnv::Json::array();
        local.Start();
        EXPECT_EQ(local.tables().MaxProcess(), limit) << "login days " << days;
    }
}

TEST_F(TableTest, ATableTurnsDirtyAtTheLimitAndShowsItsButtonWhenEmpty) {
    Start({1}, 3);  // limit 12
    auto& table = tables().tables[0];
    // Two below the limit of 12, so both seats can still be filled: each seated guest adds one,
    // giving 11 and then 12.
    table.process(10);
    tables().RequestBlankTable(Guest(1));
    EXPECT_EQ(table.process(), 11);
    EXPECT_NE(tables().RequestBlankTable(Guest(2)), engine::Vector3Int{})
        << "the other seat is still offered at 11";
    EXPECT_EQ(table.process(), 12);
    EXPECT_EQ(tables().RequestBlankTable(Guest(3)), engine::Vector3Int{}) << "full";

    TableController* ctrl = env.table(0);
    // The order's customer id finds the seat to empty. The count is already at the limit, but the
    // button waits until the second guest has gone too.
    tables().CustomerPayBill(MakeOrder(1, 1));
    EXPECT_TRUE(env.tw.LogHas("客人ID：1离席！位置："));
    EXPECT_FALSE(Shown(ctrl->btn_gift.get())) << "a guest is still seated";
    EXPECT_EQ(env.EventCount("Dirty_table"), 0u);
    tables().CustomerPayBill(MakeOrder(2, 1));
    EXPECT_TRUE(Shown(ctrl->btn_gift.get()));
    EXPECT_FALSE(Shown(ctrl->img_inuse.get()));
    // Reported once, when the last guest leaves the full table, and not when the count reached 12.
    EXPECT_EQ(env.EventCount("Dirty_table"), 1u);
    // Both seats are empty again, so it is the count alone that turns this guest away.
    EXPECT_EQ(tables().RequestBlankTable(Guest(4)), engine::Vector3Int{}) << "no guests until cleaned";
    EXPECT_TRUE(tables().CanAutoCleanTable());

    // The cleaning button asks the script screen; the advert's reward cleans the table.
    env.host.Clear();
    ASSERT_TRUE(ctrl->btn_gift->Click());
    ASSERT_EQ(env.host.Count("Game.OpenCleanTableUI"), 1u);
    // The argument is the table's number, which the script side needs to say what is to be
    // cleaned.
    EXPECT_EQ(std::get<int64_t>(env.host.Last("Game.OpenCleanTableUI")->args.at(0)), 0);
    EXPECT_EQ(env.EventCount("Clean_btn_click"), 1u);
    // The click only opened the script screen. This call stands for the reward: it resets the
    // count, swaps the button for the in-use image and lets guests in again.
    tables().ClearTable(0);
    EXPECT_EQ(table.process(), 0);
    EXPECT_FALSE(Shown(ctrl->btn_gift.get()));
    EXPECT_TRUE(Shown(ctrl->img_inuse.get()));
    EXPECT_NE(tables().RequestBlankTable(Guest(5)), engine::Vector3Int{});
}

// A new login day lowers the limit (15 to 10 here) under a table's count: the next synced message
// shows that table's cleaning button at once (it used to take no guest and show nothing until a
// restart); a table below the new limit, or one with a guest seated, waits.
TEST_F(TableTest, ADayChangeThatLowersTheLimitShowsTheCleaningButton) {
    // Counts are kept under "table_process_" plus the table number and have to be stored before
    // Start to be picked up by it.
    sizzle::LocalDataTool::SetInt("table_process_0", 12);
    sizzle::LocalDataTool::SetInt("table_process_1", 12);
    sizzle::LocalDataTool::SetInt("table_process_2", 9);
    Start({1, 1, 1}, 1);
    ASSERT_EQ(tables().MaxProcess(), 15.f);
    // Sitting down adds one, so table 1 goes from 12 to 13, still below 15 but above the coming
    // limit of 10.
    tables().CustomerSitDown(Guest(7), tables().tables[1], 0);
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(Shown(env.table(i)->btn_gift.get())) << i;

    env.login["login_days"] = 7;  // the answer of the next day's login
    // The sync by itself has to update the buttons: no guest sits down or leaves between it and
    // the checks. Table 0 has 12 against 10 and shows its button; table 2 has 9 and does not.
    env.sync().SyncData(env.login.dump());
    ASSERT_EQ(tables().MaxProcess(), 10.f);
    EXPECT_TRUE(Shown(env.table(0)->btn_gift.get())) << "dirty and empty";
    EXPECT_FALSE(Shown(env.table(0)->img_inuse.get()));
    EXPECT_FALSE(Shown(env.table(1)->btn_gift.get())) << "a guest is still seated";
    EXPECT_FALSE(Shown(env.table(2)->btn_gift.get())) << "below the new limit";
    tables().CustomerPayBill(MakeOrder(7, 1));
    EXPECT_TRUE(Shown(env.table(1)->btn_gift.get())) << "once its guest has left";
}

TEST_F(TableTest, ADirtyTableShowsItsButtonAtStartUp) {
    sizzle::LocalDataTool::SetInt("table_process_1", 15);
    Start({1, 1}, 1);
    EXPECT_FALSE(Shown(env.table(0)->btn_gift.get()));
    EXPECT_TRUE(Shown(env.table(1)->btn_gift.get()));
    EXPECT_FALSE(Shown(env.table(1)->img_inuse.get()));
    EXPECT_FALSE(Shown(env.table(2))) << "a table not owned is hidden";
}

TEST_F(TableTest, AutoCleanOnlyWhenEveryUsableTableIsDirtyAndEmpty) {
    Start({1, 1});
    EXPECT_FALSE(tables().CanAutoCleanTable());
    tables().tables[0].process(15);
    EXPECT_FALSE(tables().CanAutoCleanTable()) << "table 1 is clean";
    tables().tables[1].process(15);
    EXPECT_TRUE(tables().CanAutoCleanTable());
    // Placed straight into the seat, past CustomerSitDown, so the count stays at 15 and the seat
    // is the only thing that changes the answer.
    tables().tables[1].customer[0] = Guest(5);
    EXPECT_FALSE(tables().CanAutoCleanTable()) << "a guest is still there";

    RestaurantEnv none;
    // The single entry belongs to none of the tables, so no table is owned and "every usable table
    // is dirty" holds with nothing to check.
    none.GameInfo()["decorate_status"] = RestaurantEnv::Json::array({1});
    none.Start();
    EXPECT_TRUE(none.tables().CanAutoCleanTable()) << "no usable table";
}

TEST_F(TableTest, CollectingReportsThePileAndFliesItsTakings) {
    // Dishes 1 to 3 earn 5, 5 and 8 at level 1.
    auto& menu = env.configs["game_feature_configs"]["menu"];
    menu[0]["level_configs"][0]["income"] = 5;
    menu[1]["level_configs"][0]["income"] = 5;
    menu[2]["level_configs"][0]["income"] = 8;
    env.GameInfo()["menu_status"] = RestaurantEnv::Json::array({1, 1, 1, 0, 0, 0, 0, 0});
    const int64_t now = 1767254400;
    // Double income ends 100 seconds after `now`. The cases set the clock either to `now`, inside
    // that time, or to `now` + 200, after it.
    env.GameInfo()["double_timestamp"] = now + 100;
    sizzle::Settings::Current().SetString("server_url_debug", "http://127.0.0.1:9/api/");
    sizzle::Settings::Current().SetString("server_url_release", "http://127.0.0.1:9/api/");
    auto* api = engine::GameObject::Create("GameManager")->AddComponent<sizzle::HttpAPIManager>();
    // The client's server clock, held still (as while the app is in the background).
    auto serverClock = [api](int64_t t) {
        api->SetServerTime(t);
        api->AppLeave();
    };
    Start({1});

    // In the first case the dishes earn 5 + 5 + 8 = 18 chips, doubled to 36, while the rewards 3 +
    // 4 + 5 = 12 and the one gold are not doubled. The second case has the same dishes at plain
    // income, 18. In the third, dish 9 brings no chips but its reward of 2 is still paid.
    struct Case {
        bool doubled;
        std::vector<Order> pile;
        int chips, money, gold;
    } cases[] = {
        {true, {MakeOrder(11, 1, 1, 3, 0), MakeOrder(12, 2, 2, 4, 1), MakeOrder(13, 3, 2, 5, 0)}, 36, 12, 1},
        {false, {MakeOrder(14, 1, 1, 3, 0), MakeOrder(15, 2, 2, 4, 0), MakeOrder(16, 3, 2, 5, 0)}, 18, 12, 0},
        {false, {MakeOrder(17, 9, 1, 2, 0)}, 0, 2, 0},  // a dish that cannot be looked up earns nothing
    };
    TableController* ctrl = env.table(0);
    for (const Case& k : cases) {
        serverClock(k.doubled ? now : now + 200);
        ctrl->list_order_left = k.pile;
        // The pile was set directly, so the button has to be refreshed before the click: a hidden
        // one refuses it, as the last check of this test shows.
        ctrl->RefreshMoneyShow();
        env.flights.clear();
        env.sfx.clear();
        const size_t before = api->OpenRequests().size();
        ASSERT_TRUE(ctrl->btn_money_left->Click());

        ASSERT_EQ(api->OpenRequests().size(), before + 1) << "one request per pile";
        const auto& req = *api->OpenRequests().back();
        EXPECT_NE(req.url.find("game/collect"), std::string::npos) << req.url;
        // An ordered JSON keeps members in the order they were added, which lets the whole text be
        // compared; the plain type would sort them by name.
        nlohmann::ordered_json sent;
        for (const Order& o : k.pile)
            sent.push_back({{"way", o.way}, {"customer_id", o.customer_id}, {"menu_id", o.menu_id}});
        ASSERT_NE(req.forms.Find("collect_info"), nullptr);
        EXPECT_EQ(*req.forms.Find("collect_info"), sent.dump())
            << "orders oldest first, three members in order";

        std::vector<std::pair<std::string, int>> flown;
        for (auto& f : env.flights) flown.emplace_back(f.balance, f.amount);
        // Chips and money fly even when the amount is 0, as the third case shows for chips. Gold
        // flies only when there is some.
        std::vector<std::pair<std::string, int>> want{{"chips", k.chips}, {"money", k.money}};
        if (k.gold > 0) want.emplace_back("gold", k.gold);
        EXPECT_EQ(flown, want);
        EXPECT_EQ(env.SfxCount("a004"), 1u);
        EXPECT_TRUE(ctrl->list_order_left.empty());
        EXPECT_FALSE(Shown(ctrl->btn_money_left.get()));
    }
    EXPECT_EQ(env.EventCount("Money_ontheground_click"), 3u);
    EXPECT_FALSE(ctrl->btn_money_left->Click()) << "an empty pile is hidden";
}

TEST_F(TableTest, PileImagesFollowThePileAsFarAsTheyGo) {
    Start({1});
    TableController* ctrl = env.table(0);
    ASSERT_EQ(ctrl->img_money_right.size(), 3u);
    // Five orders go past the three images: all three show and nothing beyond them is touched.
    for (size_t n : {1u, 2u, 3u, 5u}) {
        ctrl->list_order_right.assign(n, MakeOrder(1, 1));
        ctrl->RefreshMoneyShow();
        EXPECT_TRUE(Shown(ctrl->btn_money_right.get()));
        EXPECT_FALSE(Shown(ctrl->btn_money_left.get()));
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(Shown(ctrl->img_money_right[i].get()), i < n) << n << " orders, image " << i;
    }
}

TEST_F(TableTest, AutomaticCollectionTakesOnePileInTableOrder) {
    Start({1, 1, 1, 1, 1, 1});
    env.table(2)->list_order_right = {MakeOrder(1, 1)};
    env.table(4)->list_order_left = {MakeOrder(2, 1), MakeOrder(3, 1)};
    env.table(2)->RefreshMoneyShow();
    env.table(4)->RefreshMoneyShow();
    // One call empties one whole pile and stops. Table 2 comes before table 4, whose two orders
    // wait for the next call.
    tables().AutoPickMoney();
    EXPECT_TRUE(env.table(2)->list_order_right.empty());
    EXPECT_EQ(env.table(4)->list_order_left.size(), 2u);
    tables().AutoPickMoney();
    EXPECT_TRUE(env.table(4)->list_order_left.empty());
    env.table(5)->list_order_left = {MakeOrder(4, 1)};
    env.table(5)->list_order_right = {MakeOrder(5, 1)};
    EXPECT_TRUE(env.table(5)->AutoServer());
    EXPECT_TRUE(env.table(5)->list_order_left.empty()) << "left before right";
    EXPECT_EQ(env.table(5)->list_order_right.size(), 1u);
}

TEST_F(TableTest, ServingAndPayingFollowTheSeat) {
    Start({1});
    CustomerController* g = Guest(31);
    tables().CustomerSitDown(g, tables().tables[0], 1);
    tables().ServingCustomer(MakeOrder(31, 1));
    EXPECT_EQ(g->LogicStatus(), CharacterStatus::eat);
    // Seat, dish image and pile share a side: seat 1 uses image 1 and, once the guest pays, the
    // right pile.
    EXPECT_TRUE(Shown(env.table(0)->img_foods[1].get()));
    EXPECT_FALSE(Shown(env.table(0)->img_foods[0].get()));
    EXPECT_EQ(tables().GetOrderCustomerPosInt(31), (engine::Vector3Int{-3, -1, 0})) << "above the table";

    tables().CustomerPayBill(MakeOrder(31, 1, 2, 3));
    EXPECT_FALSE(Shown(env.table(0)->img_foods[1].get()));
    ASSERT_EQ(env.table(0)->list_order_right.size(), 1u);
    EXPECT_EQ(env.table(0)->list_order_right[0].reward, 3);
    EXPECT_EQ(tables().GetOrderCustomerPosInt(31), engine::Vector3Int{}) << "not seated any more";
    // Nobody there: nothing happens.
    tables().ServingCustomer(MakeOrder(31, 1));
    // Guest 31 has no seat any more, so a second payment must not add an order to the pile.
    tables().CustomerPayBill(MakeOrder(31, 1));
    EXPECT_EQ(env.table(0)->list_order_right.size(), 1u);
}

TEST_F(TableTest, GroundRedPacketsNeedTheDailyCountAndStayAtThree) {
    for (int lucky : {0, 10}) {
        RestaurantEnv local;
        local.GameInfo()["ad_customer"] = RestaurantEnv::Json::array();
        local.GameInfo()["natural_customer"] = RestaurantEnv::Json::array();
        local.GameInfo()["free_customer"] = RestaurantEnv::Json::array();
        local.GameInfo()["daily_lucky_red_bag"] = lucky;
        // All six tables are owned, so more than three places could hold a red packet and the cap
        // is really tested.
        for (int t : TableManager::tableIndex) local.GameInfo()["decorate_status"][t] = 1;
        local.Start();
        int showing = 0;
        for (int i = 0; i < 200; ++i) {
            TableController* t = local.table(i % 6);
            // Called on the table directly, so 200 bills are paid without seating anyone. The cap
            // is checked after every bill, not just at the end.
            t->CustomerLeftAndPayBill(i % 2, MakeOrder(100 + i, 1));
            showing = 0;
            for (int k = 0; k < 6; ++k) showing += local.table(k)->IsGroundHongbaoShowing();
            ASSERT_LE(showing, 3);
        }
        EXPECT_EQ(showing, lucky > 0 ? 3 : 0) << "lucky red packets " << lucky;
        if (lucky == 0) continue;
        for (int k = 0; k < 6; ++k) {
            TableController* t = local.table(k);
            if (!t->IsGroundHongbaoShowing()) continue;
            local.host.Clear();
            ASSERT_TRUE(t->btn_ground_hongbao->Click());
            EXPECT_FALSE(t->IsGroundHongbaoShowing());
            EXPECT_EQ(local.host.Count("TikoLuckyHongBaoPanel.OpenUI"), 1u);
            EXPECT_TRUE(local.host.Last("TikoLuckyHongBaoPanel.OpenUI")->args.empty());
            break;
        }
    }
}

TEST_F(TableTest, CleanUpEmptiesSeatsButKeepsPilesAndCounts) {
    Start({1});
    tables().CustomerSitDown(Guest(1), tables().tables[0], 0);
    env.table(0)->list_order_left = {MakeOrder(9, 1)};
    // Cleaning up empties the seat, but the count of 1 from sitting down and the uncollected pile
    // stay.
    env.map->CleanGame();
    EXPECT_TRUE(tables().tables[0].BothSeatsEmpty());
    EXPECT_EQ(env.table(0)->list_order_left.size(), 1u);
    EXPECT_EQ(tables().tables[0].process(), 1);
    // A restart loses the uncollected piles but keeps the count.
    env.map->InitGame();
    EXPECT_TRUE(env.table(0)->list_order_left.empty());
    EXPECT_EQ(tables().tables[0].process(), 1);
    EXPECT_EQ(tables().table_controllers.size(), 6u);
    // `true` includes inactive objects, which is needed because five of the six tables are not
    // owned and so hidden. A second set made by InitGame would give 12.
    EXPECT_EQ(env.tw->FindObjectsOfType<TableController>(true).size(), 6u) << "made once";
    EXPECT_NE(engine::GameObject::Find("table_1"), nullptr);
}

// Without a watcher, the takings fly on the effects overlay of the UI, from the pile.
TEST_F(TableTest, TakingsFlyOnTheEffectsOverlay) {
    sizzle::RegisterUiComponents();
    sizzle::InstallUiHooks(env.tw.world());
    ASSERT_NE(engine::LoadScene(sizzle::fixtures::ReadText(
                  sizzle::fixtures::SourcePath("assets/scenes/ui/effect_panel.json"))),
              nullptr);
    env.Frames(1);
    sizzle::EffectPanel* fx = sizzle::EffectPanel::instance();
    ASSERT_NE(fx, nullptr);
    Start({1});
    TableController* ctrl = env.table(0);
    // The canned player has dish 1 at level 2 (8 chips) and dish 2 at level 1 (7 chips).
    ctrl->list_order_left = {MakeOrder(1, 1, 1, 3, 1), MakeOrder(2, 2, 1, 4, 0)};
    ctrl->RefreshMoneyShow();
    ASSERT_TRUE(ctrl->btn_money_left->Click());
    // Each label shows the sum over the pile: 8 + 7 = 15 chips, 3 + 4 = 7 money and 1 + 0 = 1
    // gold.
    EXPECT_EQ(fx->float_chips->txt_score->text, "+15");
    EXPECT_EQ(fx->float_money->txt_score->text, "+7");
    EXPECT_EQ(fx->float_yuanbao->txt_score->text, "+1");
    for (auto& coin : fx->list_flyImageEffects_chips) EXPECT_TRUE(coin->gameObject()->activeSelf());
}
