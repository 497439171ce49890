// GameMapManager: status machine, automatic service on the real clock, offline income, the tap
// sound, the special-character timer, decorations following the change notice, order papers and
// the order cache.
#include <gtest/gtest.h>

#include <climits>

#include "base/hooks.h"
#include "engine/prefs.h"
#include "engine/sprite.h"
#include "engine/tilemap.h"
#include "engine/ui.h"
#include "net/http_api_manager.h"
#include "simulation/map_const.h"
#include "simulation/map_controller.h"
#include "simulation/map_manager.h"
#include "simulation/sync_manager.h"
#include "storage/game_data.h"
#include "tests/support/test_world.h"

using engine::GameObject;
using engine::Image;
using engine::Time;
using sizzle::GameData;
using sizzle::GameMapManager;
using sizzle::GameMapStatus;
using sizzle::Hooks;
using sizzle::Order;
using sizzle::PlayerData;
using sizzle::testing::TestWorld;

namespace {

// Shared set-up for the manager tests: a world with a held server clock, sound hooks that record
// instead of playing, and one manager with bars, dialogs and papers. Tests move the clock with
// SetNow, run frames and then read the manager, the preferences or the recorded sounds.
class MapManagerTest : public ::testing::Test {
protected:
    // The order matters: SetNow works through api, so that component comes first, and the clock
    // and the hooks are in place before the manager is made, since it may use them from its first
    // moment.
    void SetUp() override {
        auto& links = w->Get<Hooks>();
        api = engine::GameObject::Create("GameManager")->AddComponent<sizzle::HttpAPIManager>();
        SetNow(now);
        // Each sound request is added to a list by name, so tests can check both which sound was
        // asked for and how often.
        links.PlaySfx = [this](std::string_view n) { sfx.emplace_back(n); };
        links.PlayBacksound = [this](std::string_view n, bool play) {
            bgm.emplace_back(std::string(n), play);
        };
        mgr = Make();
    }

    // A manager with its scene objects set before it wakes, as a scene load does.
    GameMapManager* Make(const std::string& name = "GameMapManager") {
        // Between BeginLoad and EndLoad the new manager stays asleep. Without this bracket it
        // would wake as soon as it is added, find its lists still empty, and leave the bars,
        // dialogs and papers visible.
        w->BeginLoad();
        auto* go = GameObject::Create(name);
        auto* m = go->AddComponent<GameMapManager>();
        // One bar and one dialog for each of the four chefs, while there are only three papers for
        // any number of orders.
        for (int i = 0; i < 4; ++i) {
            m->process_chef_cook.push_back(GameObject::Create("bar" + std::to_string(i), go->transform()));
            m->arr_chef_idle_dialogs.push_back(
                GameObject::Create("dialog" + std::to_string(i), go->transform()));
        }
        for (int i = 0; i < 3; ++i) m->img_order_paper.push_back(NewImage("paper" + std::to_string(i), go));
        w->EndLoad(go);
        return m;
    }
    Image* NewImage(const std::string& name, GameObject* parent) {
        return GameObject::Create(name, parent->transform())->AddComponent<Image>();
    }
    // Goes through Init first, as the game does; tests that need the stages apart call the two
    // methods themselves.
    void StartPlay() {
        mgr->InitGame();
        mgr->GamePlay();
    }
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) w.Frame(dt);
    }

    // The scene objects live in this world; api and mgr below only point at components in it.
    TestWorld w;
    int64_t now = 1767225600;
    sizzle::HttpAPIManager* api = nullptr;
    // The game server client's clock, held at `t` (as while the app is in the background).
    void SetNow(int64_t t) {
        // Remembering the new value lets tests step forward with SetNow(now + 60) and have the
        // steps add up.
        now = t;
        api->SetServerTime(t);
        // The hold follows the setting, so frames that run afterwards leave the time where the
        // test put it.
        api->AppLeave();
    }
    std::vector<std::string> sfx;
    std::vector<std::pair<std::string, bool>> bgm;
    GameMapManager* mgr = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- lifecycle

TEST_F(MapManagerTest, StatusMachineAndCreation) {
    EXPECT_EQ(GameMapManager::Instance(), mgr);
    EXPECT_EQ(mgr->mainStatus, GameMapStatus::Idle);
    ASSERT_TRUE(mgr->mgr_syncData && mgr->mgr_configs && mgr->mgr_role && mgr->mgr_table);
    for (auto& bar : mgr->process_chef_cook) EXPECT_FALSE(bar->activeSelf());
    for (auto& d : mgr->arr_chef_idle_dialogs) EXPECT_FALSE(d->activeSelf());
    for (auto& p : mgr->img_order_paper) EXPECT_FALSE(p->gameObject()->activeSelf());

    // Built the same way as the first, so only the registration that already exists can keep it
    // from becoming the instance.
    auto* second = Make("Another");
    EXPECT_EQ(GameMapManager::Instance(), mgr) << "the first manager stays registered";
    EXPECT_NE(second, mgr);

    mgr->InitGame();
    EXPECT_EQ(mgr->mainStatus, GameMapStatus::Init);
    // Init alone is silent; the background music starts with play.
    EXPECT_TRUE(bgm.empty());
    mgr->GamePlay();
    EXPECT_EQ(mgr->mainStatus, GameMapStatus::Play);
    ASSERT_EQ(bgm.size(), 1u);
    EXPECT_EQ(bgm[0], (std::pair<std::string, bool>{"a001", true}));

    // Orders and cached customers are put in by hand so that the clean-up has something to empty.
    mgr->list_orders.resize(2);
    mgr->RefreshOrderPaper();
    mgr->mgr_syncData->customerCache.customers.resize(3);
    mgr->mgr_syncData->customerCache.freeCustomers.resize(1);
    mgr->CleanGame();
    EXPECT_EQ(mgr->mainStatus, GameMapStatus::Idle);
    EXPECT_TRUE(mgr->list_orders.empty());
    for (auto& p : mgr->img_order_paper) EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_TRUE(mgr->mgr_syncData->customerCache.customers.empty());
    EXPECT_TRUE(mgr->mgr_syncData->customerCache.freeCustomers.empty());

    mgr->InitGame();
    mgr->GamePlay();
    EXPECT_EQ(mgr->mainStatus, GameMapStatus::Play) << "the same objects start again";
}

TEST_F(MapManagerTest, OrderPapersCountShownOrdersAsFarAsPapersGo) {
    // Papers show a number, not particular orders. With the middle one of three orders hidden, two
    // remain, so papers 0 and 1 light up and not 0 and 2. Five shown orders light all three papers
    // and the rest go uncounted.
    struct Case {
        std::vector<bool> shown;
        std::vector<bool> papers;
    } cases[] = {
        {{}, {false, false, false}},
        {{true, false, true}, {true, true, false}},
        {{false, false}, {false, false, false}},
        {{true, true, true, true, true}, {true, true, true}},
    };
    for (auto& c : cases) {
        mgr->list_orders.clear();
        for (bool s : c.shown) {
            Order o;
            o.isShow = s;
            mgr->list_orders.push_back(o);
        }
        mgr->RefreshOrderPaper();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(mgr->img_order_paper[i]->gameObject()->activeSelf(), c.papers[i]) << "paper " << i;
    }
}

TEST_F(MapManagerTest, CustomerLooksCycleFromTheSecondTemplate) {
    for (const char* n : {"c0", "c1", "c2"}) mgr->template_customer.emplace_back(n);
    std::string got;
    // Five calls over three templates go past the end once. The position moves on before it is
    // used, so the run starts at c1 and reaches c0 third.
    for (int i = 0; i < 5; ++i) got += mgr->GetCustomerTemplate()->name() + " ";
    EXPECT_EQ(got, "c1 c2 c0 c1 c2 ");
    mgr->template_customer.clear();
    EXPECT_EQ(mgr->GetCustomerTemplate(), nullptr);
}

TEST_F(MapManagerTest, RoleStandsInACellAnywhereInsideIt) {
    auto* mapObj = GameObject::Create("Map");
    auto* grid = mapObj->AddComponent<engine::Grid>();
    // With cells of size 1, cell (2, 3) covers x from 2 up to 3 and y from 3 up to 4. The lower
    // edges belong to it and the upper ones do not, so y = 3.0 is inside while x = 3.0 is already
    // the next cell.
    grid->cellSize = {1, 1, 0};
    auto* ctrl = mapObj->AddComponent<sizzle::MapController>();
    // The check turns a position into a cell through the map controller, so the manager needs one
    // before the first call.
    mgr->ctrl_map = ctrl;
    engine::Transform* role = GameObject::Create("role")->transform();
    struct Case {
        engine::Vector3 pos;
        bool inCell;
    } cases[] = {{{2.5f, 3.0f, 0}, true},
                 {{2.01f, 3.99f, 0}, true},
                 {{2.99f, 3.5f, 0}, true},
                 {{3.0f, 3.5f, 0}, false},
                 {{2.5f, 2.99f, 0}, false}};
    for (auto& c : cases) {
        role->position(c.pos);
        EXPECT_EQ(mgr->IsRoleStandPosInt(role, {2, 3, 0}), c.inCell) << c.pos.x << "," << c.pos.y;
    }
    EXPECT_FALSE(mgr->IsRoleStandPosInt(nullptr, {2, 3, 0}));
}

// ---------------------------------------------------------------- automatic service

TEST_F(MapManagerTest, GrantsAddUp) {
    // A grant adds 600 s to the stored end or to now, whichever is later. With 100 s left the end
    // becomes 100 + 600 = 700; an end 50 s in the past counts for nothing and gives 600, not 550.
    struct Case {
        int64_t storedEnd;  // relative to now; INT64_MIN = nothing stored
        int grants;
        int64_t wantEnd;  // relative to now
    } cases[] = {
        {INT64_MIN, 1, 600}, {INT64_MIN, 2, 1200},  // two grants in a row while off
        {100, 1, 700},                              // 100 s remain
        {-50, 1, 600},                              // ended 50 s ago
        {0, 1, 600},                                // ends right now
    };
    for (auto& c : cases) {
        if (c.storedEnd == INT64_MIN)
            w->prefs().DeleteKey(std::string(GameData::str_tiko_autoserver_end_time));
        else
            GameData::AutoServerEndTime(now + c.storedEnd);
        // Switched off for each case, so that the grant itself has to turn the service on again.
        mgr->bDoAutoServer = false;
        for (int i = 0; i < c.grants; ++i) mgr->BeginAutoServer();
        EXPECT_TRUE(mgr->IsAutoServer());
        EXPECT_EQ(GameData::AutoServerEndTime() - now, c.wantEnd) << "stored " << c.storedEnd;
    }
    // Left over from the last case, where the end was now and one grant was made. Reading the raw
    // key shows the form in which the value is stored.
    EXPECT_EQ(w->prefs().GetString("tiko_autoserver_end_time", ""), std::to_string(now + 600))
        << "long as decimal text";
}

TEST_F(MapManagerTest, InitAutoServerFollowsTheStoredEndTime) {
    // The end must lie strictly ahead: one second left means on, while an end equal to now is
    // already off.
    for (auto [end, on] : {std::pair{now + 1, true}, {now, false}, {now - 10, false}, {int64_t{0}, false}}) {
        GameData::AutoServerEndTime(end);
        mgr->InitAutoServer();
        EXPECT_EQ(mgr->IsAutoServer(), on) << end - now;
    }
}

TEST_F(MapManagerTest, PassEveryFrameUntilACustomerSitsThenAFourSecondRealWait) {
    StartPlay();
    Time::timeScale(0);  // an advert is playing: the wait runs on the real clock regardless
    // The service is still off at this point, so the request must not start the wait.
    mgr->RequestAutoServer();
    EXPECT_EQ(mgr->serverDelayTimer, 0) << "a request while off does nothing";
    mgr->BeginAutoServer();
    Frames(10);
    EXPECT_EQ(mgr->AutoServerPasses(), 10) << "no request yet: one pass per frame";

    mgr->RequestAutoServer();  // a customer sits down
    EXPECT_FLOAT_EQ(mgr->serverDelayTimer, 4);
    const int before = mgr->AutoServerPasses();
    // 39 frames of 0.1 s stop just short of the 4 s wait. The next two reach 4.1 s, and only the
    // frame that crosses the limit makes a pass.
    Frames(39, 0.1f);  // 3.9 s
    EXPECT_EQ(mgr->AutoServerPasses(), before);
    Frames(2, 0.1f);
    EXPECT_EQ(mgr->AutoServerPasses(), before + 1) << "one pass once 4 real seconds are over";
    Frames(5, 0.1f);
    // One pass from the end of the wait plus one for each of these five frames makes 6.
    EXPECT_EQ(mgr->AutoServerPasses(), before + 6)
        << "no request came in during the wait: back to every frame";
    EXPECT_FALSE(mgr->HasServerRequest);
}

TEST_F(MapManagerTest, ARequestDuringTheWaitMakesEveryLaterPassWaitFiveSeconds) {
    StartPlay();
    mgr->BeginAutoServer();
    mgr->RequestAutoServer();  // wait 4 s
    // Ten frames use up 1 s of the wait, which leaves 3 s when the second request arrives.
    Frames(10, 0.1f);
    mgr->RequestAutoServer();  // during the wait
    EXPECT_TRUE(mgr->HasServerRequest);
    std::vector<int> passFrames;
    for (int f = 1; f <= 200; ++f) {  // 20 s more at 10 frames a second
        // Comparing the count around each single frame gives the exact frame of every pass.
        const int before = mgr->AutoServerPasses();
        w.Frame(0.1f);
        if (mgr->AutoServerPasses() != before) passFrames.push_back(f);
    }
    // The first pass ends the 4 s wait (3 s after the second request), then one every 5 s.
    ASSERT_EQ(passFrames.size(), 4u);
    // One frame of leeway, because adding 0.1 repeatedly in floating point can cross a limit a
    // frame early or late.
    EXPECT_NEAR(passFrames[0], 30, 1);
    EXPECT_NEAR(passFrames[1] - passFrames[0], 50, 1);
    EXPECT_NEAR(passFrames[2] - passFrames[1], 50, 1);
    EXPECT_NEAR(passFrames[3] - passFrames[2], 50, 1);
}

TEST_F(MapManagerTest, ServiceStopsWhenItsEndTimePassesButThatFrameStillPasses) {
    StartPlay();
    mgr->BeginAutoServer();
    Frames(3);
    EXPECT_EQ(mgr->AutoServerPasses(), 3);
    // Lands exactly on the stored end, which already counts as over.
    SetNow(now + 600);  // the grant is used up
    Frames(1);
    EXPECT_FALSE(mgr->IsAutoServer());
    EXPECT_EQ(mgr->AutoServerPasses(), 4) << "the frame that turned it off still made its pass";
    Frames(5);
    EXPECT_EQ(mgr->AutoServerPasses(), 4);
}

TEST_F(MapManagerTest, NoPassesOutsidePlay) {
    // The service is on from the start, so only the status can be holding the passes back in Idle
    // and Init.
    mgr->BeginAutoServer();
    Frames(5);
    mgr->InitGame();
    Frames(5);
    EXPECT_EQ(mgr->AutoServerPasses(), 0);
    mgr->GamePlay();
    Frames(1);
    EXPECT_EQ(mgr->AutoServerPasses(), 1);
}

// ---------------------------------------------------------------- special characters

TEST_F(MapManagerTest, SpecialCharacterTimerRunsOnGameTimeInPlayOnly) {
    // Six seconds is longer than the 5 s interval, so a timer running in Idle would have left a
    // trace by now.
    w.Run(6);
    EXPECT_EQ(mgr->star_creat_delay_timer, 0) << "Idle";
    mgr->InitGame();
    w.Run(6);
    EXPECT_EQ(mgr->star_creat_delay_timer, 0) << "Init";
    mgr->GamePlay();
    // Stops just before the 5 s at which an attempt is made, so the paused stretch that follows
    // has a value to preserve.
    w.Run(4.9, 10);
    EXPECT_NEAR(mgr->star_creat_delay_timer, 4.9f, 0.01f);
    Time::timeScale(0);
    w.Run(3, 10);
    EXPECT_NEAR(mgr->star_creat_delay_timer, 4.9f, 0.01f) << "frozen while the time scale is 0";
    Time::timeScale(1);
    // 4.9 + 0.2 = 5.1 s crosses the limit. The bound of 0.15 below accepts a reset to 0 as well as
    // one that carries the small excess over.
    w.Run(0.2, 10);
    const float after = mgr->star_creat_delay_timer;
    EXPECT_LT(after, 0.15f) << "an attempt at 5 s resets it";
    w.Run(2, 10);
    EXPECT_NEAR(mgr->star_creat_delay_timer, after + 2.0f, 0.01f);
}

// ---------------------------------------------------------------- tap sound

TEST_F(MapManagerTest, OneTapSoundPerPressInEveryStatus) {
    // One press lasts the given number of frames. The extra frame after the release lets the
    // manager see the button up before the next press begins.
    auto press = [&](int heldFrames) {
        w->PointerDown({10, 10});
        Frames(heldFrames);
        w->PointerUp({10, 10});
        Frames(1);
    };
    press(5);
    EXPECT_EQ(sfx, std::vector<std::string>{"a002"}) << "held over several frames: one sound";
    press(1);
    EXPECT_EQ(sfx.size(), 2u);
    // The presses so far were made in Idle; the same rule has to hold in Play.
    StartPlay();
    press(3);
    press(3);
    EXPECT_EQ(sfx.size(), 4u);
    // The marker is cleared once the button is up, otherwise the next press would stay silent.
    EXPECT_FALSE(mgr->isPlaySfx);

    w->Get<Hooks>().PlaySfx = nullptr;  // no sound manager: skipped, the press still counts
    press(2);
    EXPECT_EQ(sfx.size(), 4u);
}

// ---------------------------------------------------------------- income

TEST_F(MapManagerTest, OfflineIncomeCases) {
    // The figure is income plus income_basic for each whole minute since the last income, capped
    // at income_max and never below 0. For 150 s that is 10 + 2 * 2 = 14. For -150 s the division
    // gives -2 minutes, so 10 - 4 = 6. With INT32_MAX seconds it is about 35.8 million minutes
    // times 100, more than 32 bits hold, so the product needs a wider type before the cap.
    struct Case {
        int income, basic, max;
        int64_t elapsed;
        int want;
        const char* what;
    } cases[] = {
        {10, 2, 100, 150, 14, "two whole minutes"},
        {10, 2, 100, 119, 12, "minutes truncate"},
        {10, 2, 100, 36000, 100, "capped"},
        {10, 2, -5, 150, 0, "a negative cap gives 0"},
        {10, 2, 100, -150, 6, "negative elapsed truncates toward zero"},
        {10, 2, 100, (int64_t{1} << 32) + 150, 14, "elapsed seconds wrap at 32 bits"},
        {10, 2, 100, (int64_t{1} << 31) + 600, 0, "wrapping negative"},
        {10, 100, 5000, INT32_MAX, 5000, "a huge figure is capped, not wrapped"},
    };
    for (auto& c : cases) {
        PlayerData pd;
        pd.income = c.income;
        pd.income_basic = c.basic;
        pd.income_max = c.max;
        pd.last_income_timestamp = now - c.elapsed;
        mgr->mgr_syncData->playerData = pd;
        // None of the cases expects -1, so a calculation that stored nothing would show up here.
        GameData::TotalIncomeValue(-1);
        mgr->CalcIncomeValue();
        EXPECT_EQ(GameData::TotalIncomeValue(), c.want) << c.what;
    }
    // Still holds the result of the last case; the default of -7 would reveal a missing key.
    EXPECT_EQ(w->prefs().GetInt("tiko_income_value", -7), 5000);
}

TEST_F(MapManagerTest, IncomeFollowsMessagesAndTicksOncePerSecondOfPlay) {
    GameData::TotalIncomeValue(-1);
    mgr->CalcIncomeValue();
    EXPECT_EQ(GameData::TotalIncomeValue(), -1) << "no player data yet: nothing";

    const std::string login =
        R"({"user_id": 7, "game_info": {"income": 10, "income_basic": 2, "income_max": 100,
        "last_income_timestamp": )" +
        std::to_string(now - 150) + "}}";
    mgr->mgr_syncData->InitData(login);
    EXPECT_EQ(GameData::TotalIncomeValue(), 14) << "the login message computes it";

    StartPlay();
    // The clock now stands 210 s after the last income, three whole minutes, so 10 + 3 * 2 = 16 is
    // due. It must not appear before the timer fires.
    SetNow(now + 60);
    w.Run(0.5, 10);
    EXPECT_EQ(GameData::TotalIncomeValue(), 14);
    // 0.5 + 0.6 = 1.1 s of play, just past the first one-second tick.
    w.Run(0.6, 10);
    EXPECT_EQ(GameData::TotalIncomeValue(), 16) << "the one-second call";
    mgr->CleanGame();
    mgr->InitGame();
    mgr->GamePlay();  // a second start adds no second timer
    // Another minute makes 270 s, four whole minutes, and 10 + 4 * 2 = 18.
    SetNow(now + 60);
    GameData::TotalIncomeValue(-1);
    w.Run(1.05, 20);
    EXPECT_EQ(GameData::TotalIncomeValue(), 18);

    // The manager going away takes its timer with it.
    engine::Destroy(mgr->gameObject());
    // Three seconds would bring several ticks, and a timer that outlived the manager would call
    // into a destroyed object. Getting through them is the whole check.
    w.Run(3);
    SUCCEED();
}

// ---------------------------------------------------------------- decorations

TEST_F(MapManagerTest, DecorationsFollowTheChangeNotice) {
    auto atlas = std::make_shared<engine::SpriteAtlas>("props");
    // Sprite names end in the level, so each level that the test uses needs its own sprite in the
    // atlas.
    for (const char* n : {"prop_foodbowl_1", "prop_sign_2", "prop_lamp_3", "prop_fence_1"})
        atlas->Add(engine::Sprite::Create(nullptr, engine::Rect{0, 0, 8, 8}, {0.5f, 0.5f}, 100, n));
    w->Get<engine::SpriteLibrary>().AddAtlas(atlas);
    mgr->atls_prop = "props";
    auto* root = mgr->gameObject();
    mgr->prop_sign = NewImage("sign", root);
    mgr->prop_foodbowl = NewImage("foodbowl", root);
    mgr->prop_lamp = {NewImage("lamp0", root), NewImage("lamp1", root)};
    mgr->prop_fence = {NewImage("fence0", root)};
    mgr->obj_cat = GameObject::Create("cat", root->transform());

    // The list has sixteen entries, one per decoration from index 0; level 0 means not owned, so
    // everything starts hidden.
    mgr->mgr_syncData->InitData(R"({"game_info": {"decorate_status": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}})");
    mgr->InitGame();
    EXPECT_FALSE(mgr->prop_foodbowl->gameObject()->activeSelf());
    EXPECT_FALSE(mgr->obj_cat->activeSelf()) << "no food bowl, no pet";
    EXPECT_FALSE(mgr->prop_sign->gameObject()->activeSelf());
    for (auto& l : mgr->prop_lamp) EXPECT_FALSE(l->gameObject()->activeSelf());

    // Index 15 is the food bowl. The pet appears along with it, without any level of its own.
    mgr->UseProp(15, 1);
    EXPECT_TRUE(mgr->prop_foodbowl->gameObject()->activeSelf());
    EXPECT_TRUE(mgr->obj_cat->activeSelf());
    EXPECT_EQ(mgr->prop_foodbowl->spriteName, "prop_foodbowl_1");
    ASSERT_NE(mgr->prop_foodbowl->sprite(), nullptr);

    // A later server message with new levels reaches the map through the notice alone.
    mgr->mgr_syncData->SyncData(R"({"game_info": {"decorate_status": [2,1,0,1,0,0,0,0,0,0,0,0,0,3,0,0]}})");
    EXPECT_TRUE(mgr->prop_sign->gameObject()->activeSelf());
    EXPECT_EQ(mgr->prop_sign->spriteName, "prop_sign_2");
    // There are two lamp images but one level, so both have to change together.
    for (auto& l : mgr->prop_lamp) {
        EXPECT_TRUE(l->gameObject()->activeSelf());
        EXPECT_EQ(l->spriteName, "prop_lamp_3");
    }
    EXPECT_EQ(mgr->prop_fence[0]->spriteName, "prop_fence_1");
    EXPECT_TRUE(mgr->obj_cat->activeSelf()) << "the client's food bowl level stays";

    // Level 0 from the client does not hide the lamps; it only gives way to the server's level 3.
    mgr->UseProp(13, 0);  // the client drops its lamp level: the server's level shows again
    EXPECT_EQ(mgr->prop_lamp[1]->spriteName, "prop_lamp_3");
}

// ---------------------------------------------------------------- order cache

TEST_F(MapManagerTest, SaveOrderKeepsOneOfEachAndStoresTheCache) {
    EXPECT_FALSE(mgr->order_cache.has_value());
    Order a;
    a.menu_id = 3;
    a.customer_id = 41;
    // Differs from the first order only in the customer, which is enough to count as another
    // order.
    Order b = a;
    b.customer_id = 42;
    mgr->SaveOrder(a);
    mgr->SaveOrder(a);
    mgr->SaveOrder(b);
    ASSERT_TRUE(mgr->order_cache.has_value());
    // Three saves, two entries: the repeated order is dropped.
    EXPECT_EQ(mgr->order_cache->list_order.size(), 2u);
    // Read back through the storage and not from the manager, which shows that SaveOrder wrote the
    // cache out at once.
    auto stored = GameData::OrderCache();
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->list_order.size(), 2u);
    EXPECT_EQ(stored->list_order[1].customer_id, 42);

    // A new manager reads the stored cache when it is created.
    auto* again = Make("Again");
    ASSERT_TRUE(again->order_cache.has_value());
    EXPECT_EQ(again->order_cache->list_order.size(), 2u);
}

TEST_F(MapManagerTest, BrokenStoredOrderCacheGivesNoCache) {
    // The first text does not parse at all. The others are valid JSON of the wrong shape: a list,
    // null, a string, and an object whose list_order is a number.
    for (const char* text : {"{not json", "[1,2,3]", "null", "{\"list_order\": 5}", "\"text\""}) {
        // Stored before the manager is made, because the cache is read during creation.
        w->prefs().SetString("tiko_order_cache", text);
        GameMapManager* m = nullptr;
        ASSERT_NO_THROW(m = Make("broken"));
        // Having no cache and having an empty one are both accepted; what must not appear is an
        // order made up from broken text.
        if (m->order_cache) {
            EXPECT_TRUE(m->order_cache->list_order.empty()) << text;
        }
    }
}
