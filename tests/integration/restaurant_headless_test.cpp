// The whole restaurant, headless. The scene data: it loads cleanly, every fixed place is walkable
// and reachable, tables and counter block, every sprite it names is listed for the pack tool, and
// broken scene references are survivable. Then play against the devserver on loopback: a scripted
// player taps order buttons and piles and once grants automatic service, and every frame the
// rules of a running restaurant are checked; the same seed replays the same served orders.
//
// Network answers are awaited between frames (the transfers are driven to their end before the
// next frame starts), so an answer always arrives the frame after its request whatever the
// machine's speed; the map reads the game clock as its server clock (the API client keeps its own
// offset to the devserver's real clock). Both make a run depend on its seed only.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "apps/devserver/devserver.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "engine/tilemap.h"
#include "engine/web.h"
#include "net/http_api_manager.h"
#include "simulation/chef_process.h"
#include "simulation/map_const.h"
#include "simulation/render_order.h"
#include "storage/game_data.h"
#include "tests/fixtures/restaurant_player.h"
#include "tests/fixtures/restaurant_scene.h"
#include "tests/support/servers.h"
#include "tests/support/test_world.h"

namespace {

using Json = nlohmann::ordered_json;
using engine::Vector3Int;
using sizzle::GameData;
using sizzle::GameMapConst;
using sizzle::GameMapManager;
using sizzle::fixtures::SourcePath;

// ---------------------------------------------------------------- the scene data

class RestaurantScene : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        map = sizzle::fixtures::LoadRestaurant(&error);
        ASSERT_NE(map, nullptr) << error;
        EXPECT_EQ(error, "");
    }
    sizzle::testing::TestWorld w;
    GameMapManager* map = nullptr;
};

TEST_F(RestaurantScene, LoadsWithEveryReferenceSet) {
    EXPECT_TRUE(w->log().Errors().empty()) << w->log().Errors().front();
    ASSERT_TRUE(map->ctrl_map && map->trans_objs_parent && map->trans_recycle_parent && map->obj_cat);
    EXPECT_EQ(map->template_chef.size(), 4u);
    EXPECT_GE(map->template_customer.size(), 3u);
    EXPECT_EQ(map->template_star.size(), 3u);
    EXPECT_EQ(map->process_chef_cook.size(), 4u);
    EXPECT_EQ(map->arr_chef_idle_dialogs.size(), 4u);
    for (auto& bar : map->process_chef_cook)
        EXPECT_TRUE(bar && bar->GetComponent<sizzle::ProcessController>());
    for (auto* img :
         {map->prop_sign.get(), map->prop_foodbowl.get(), map->prop_speaker.get(), map->prop_drinks.get(),
          map->prop_freezer.get(), map->prop_fan.get(), map->prop_billboard.get(), map->prop_water.get()})
        EXPECT_NE(img, nullptr);
    EXPECT_FALSE(map->prop_lamp.empty());
    EXPECT_FALSE(map->prop_fence.empty());
    EXPECT_FALSE(map->img_order_paper.empty());
    EXPECT_FALSE(map->atls_table.empty() || map->atls_prop.empty() || map->atls_food.empty());
    // Every template builds with its references set.
    std::vector<const engine::TemplateRef*> all{&map->template_table};
    for (auto* list : {&map->template_chef, &map->template_customer, &map->template_star})
        for (auto& t : *list) all.push_back(&t);
    for (const engine::TemplateRef* t : all) {
        engine::GameObject* go = engine::Instantiate(*t, map->trans_recycle_parent.get());
        ASSERT_NE(go, nullptr) << t->name();
        if (auto* c = go->GetComponent<sizzle::CustomerController>()) {
            EXPECT_TRUE(c->btn_order && c->btn_order->btn_order && c->panel_dialog && c->anim_role)
                << t->name();
        }
        if (auto* tc = go->GetComponent<sizzle::TableController>()) {
            EXPECT_TRUE(tc->btn_gift && tc->img_inuse && tc->img_foods.size() == 2 && tc->btn_money_left &&
                        tc->btn_money_right && !tc->img_money_left.empty() && tc->btn_ground_hongbao);
        }
        if (auto* s = go->GetComponent<sizzle::SpecialRoleController>()) {
            EXPECT_TRUE(s->btn_gift && s->anim_role);
        }
        EXPECT_TRUE(go->GetComponent<sizzle::BaseCharacter>() || go->GetComponent<sizzle::TableController>())
            << t->name();
    }
    EXPECT_TRUE(w->log().Errors().empty()) << w->log().Errors().front();
}

TEST_F(RestaurantScene, FixedPlacesAreWalkableAndConnectedAndFurnitureBlocks) {
    sizzle::MapController& ctrl = *map->ctrl_map;
    engine::Tilemap& floor = *ctrl.m_tilemap;
    std::vector<Vector3Int> places{GameMapConst::V3int_customer_begin, GameMapConst::V3int_customer_end,
                                   GameMapConst::V3int_star_stand};
    for (auto& c : GameMapConst::V3int_customer_queue) places.push_back(c);
    for (auto& c : GameMapConst::V3int_chef_pos) places.push_back(c);
    for (int id = 0; id < 6; ++id) {
        sizzle::Table t(id);
        places.push_back(t.chef_posInt);
        for (int s = 0; s < 2; ++s) places.push_back(t.customer_posInt[static_cast<size_t>(s)]);
    }
    for (const Vector3Int& p : places) EXPECT_TRUE(floor.HasTile(p)) << p.x << "," << p.y;
    for (const Vector3Int& p : places)
        if (!(p == GameMapConst::V3int_customer_begin)) {
            EXPECT_TRUE(ctrl.FindPath_V3(GameMapConst::V3int_customer_begin, p))
                << "no way to " << p.x << "," << p.y;
        }
    // Chefs reach every serving cell and customers every seat approach and the exit.
    for (auto& station : GameMapConst::V3int_chef_pos)
        for (int id = 0; id < 6; ++id) EXPECT_TRUE(ctrl.FindPath_V3(station, sizzle::Table(id).chef_posInt));
    for (auto& table : GameMapConst::V3int_table_pos)
        for (int dx = -1; dx <= 1; ++dx) EXPECT_FALSE(floor.HasTile({table.x + dx, table.y, 0})) << "table";
    for (auto& station : GameMapConst::V3int_chef_pos)
        EXPECT_FALSE(floor.HasTile({station.x, station.y - 1, 0}))
            << "the counter stands before every station";
}

// Every sprite the restaurant names (the scene data's pictures, the tables, decorations and dish
// icons by level) is listed in the sprite lists the pack tool reads.
TEST_F(RestaurantScene, EverySpriteItNamesIsListed) {
    std::set<std::string> listed;
    std::map<std::string, std::set<std::string>> byAtlas;
    for (auto& entry : std::filesystem::directory_iterator(SourcePath("assets/art"))) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sprites", 0) != 0 || entry.path().extension() != ".txt") continue;
        std::istringstream in(sizzle::fixtures::ReadText(entry.path().string()));
        std::string line, atlas;
        const std::regex range(R"((.*)\{(\d+)\.\.(\d+)\}(.*))");
        while (std::getline(in, line)) {
            line = line.substr(0, line.find('#'));
            line.erase(line.find_last_not_of(" \t\r") + 1);
            line.erase(0, line.find_first_not_of(" \t"));
            if (line.empty()) continue;
            if (line.front() == '[') {
                atlas = line.substr(1, line.size() - 2);
                continue;
            }
            std::smatch m;
            std::vector<std::string> names{line};
            if (std::regex_match(line, m, range)) {
                names.clear();
                for (int i = std::stoi(m[2]); i <= std::stoi(m[3]); ++i)
                    names.push_back(m[1].str() + std::to_string(i) + m[4].str());
            }
            for (auto& n : names) {
                listed.insert(n);
                byAtlas[atlas].insert(n);
            }
        }
    }
    for (int level = 1; level <= 10; ++level) {
        EXPECT_TRUE(byAtlas[map->atls_table].count("prop_table_" + std::to_string(level)));
        for (int t = 0; t < static_cast<int>(sizzle::PropType::count); ++t) {
            if (sizzle::IsTableProp(static_cast<sizzle::PropType>(t))) continue;
            const std::string n = GameMapConst::PropSpriteName(static_cast<sizzle::PropType>(t), level);
            EXPECT_TRUE(byAtlas[map->atls_prop].count(n)) << n;
        }
    }
    for (int id = 0; id <= 8; ++id)
        EXPECT_TRUE(byAtlas[map->atls_food].count("icon_food_" + std::to_string(id)));
    for (auto& entry : std::filesystem::directory_iterator(SourcePath("assets/scenes/restaurant"))) {
        const std::string text = sizzle::fixtures::ReadText(entry.path().string());
        const std::regex sprite(R"re("spriteName":\s*"([^"]*)")re");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), sprite); it != std::sregex_iterator();
             ++it)
            EXPECT_TRUE(listed.count((*it)[1].str())) << (*it)[1].str() << " in " << entry.path().filename();
    }
}

// Everything on the map (characters, tables, the pet) shares the parent whose children are sorted
// by height: after each sort a lower object comes later, so it is drawn over the higher ones.
TEST_F(RestaurantScene, ObjectsOnTheMapAreDrawnLowestLast) {
    sizzle::fixtures::CountingScriptHost host;
    sizzle::fixtures::StartRestaurant(*map, sizzle::fixtures::CannedLogin(),
                                      sizzle::fixtures::CannedConfigs());
    auto* sorter = map->trans_objs_parent->GetComponent<sizzle::ObjsSortController>();
    ASSERT_NE(sorter, nullptr);
    int sorts = 0;
    for (int f = 0; f < 60 * 60; ++f) {
        w.Frame();
        if (f < 10 || sorter->timer > 1.5f / 60) continue;  // no sort this frame
        ++sorts;
        const auto& kids = map->trans_objs_parent->children();
        for (size_t i = 1; i < kids.size(); ++i)
            // Walkers may have taken this frame's step since the sort.
            ASSERT_GE(kids[i - 1]->position().y + 0.05f, kids[i]->position().y)
                << "frame " << f << ", child " << i;
    }
    EXPECT_GT(sorts, 500);
    EXPECT_GT(map->trans_objs_parent->childCount(), 20) << "tables, chefs, customers and the cat";
}

// Scene data that names missing templates or parts: logged, and the map keeps running.
TEST(RestaurantSceneBroken, MissingTemplatesAndPartsAreLoggedNotFatal) {
    sizzle::testing::TestWorld w;
    sizzle::fixtures::CountingScriptHost host;
    GameMapManager* map = sizzle::fixtures::LoadRestaurant();
    ASSERT_NE(map, nullptr);
    for (auto& t : map->template_chef) t.name("restaurant/no_such_chef");
    for (auto& t : map->template_customer) t.name("restaurant/table");  // a template without a customer
    map->template_table.name("restaurant/chef_0");                      // one without a table
    map->process_chef_cook.clear();
    sizzle::fixtures::StartRestaurant(*map, sizzle::fixtures::CannedLogin(),
                                      sizzle::fixtures::CannedConfigs());
    w.Run(30);
    EXPECT_TRUE(w->log().Contains("chef template 0 missing"));
    EXPECT_TRUE(w->log().Contains("customer template missing"));
    EXPECT_TRUE(w->log().Contains("table template has no TableController"));
    EXPECT_TRUE(map->mgr_role->list_chef.empty());
    EXPECT_TRUE(map->mgr_role->list_customer.empty());
    EXPECT_EQ(w->FindObjectsOfType<sizzle::TableController>(true).size(), 0u);
    map->CleanGame();
    map->InitGame();
    map->GamePlay();
    w.Run(5);
}

// ---------------------------------------------------------------- play against the devserver

std::string SettingsPath() {
    return SourcePath("assets/settings/dev.toml");
}

class LoopbackRestaurant {
public:
    explicit LoopbackRestaurant(uint64_t seed) : tw(Options(seed)) {
        devserver::Options o;
        o.settings_path = SettingsPath();
        server = std::make_unique<devserver::Server>(o);
        std::string error;
        started = server->Start(&error);
        EXPECT_TRUE(started) << error;
        EXPECT_TRUE(sizzle::Settings::Current().LoadFile(SettingsPath(), &error)) << error;
        sizzle::testing::PointServersAt(server->GameBaseUrl(), server->GeneralBaseUrl());

        map = sizzle::fixtures::LoadRestaurant();
        sizzle::Hooks& h = sizzle::Hooks::Current();
        h.LostConnect = [this] { ++lostConnect; };
        sizzle::HttpAPIManager::ServerDataArrived() += [this](const std::string&) { ++answers; };
        h.GetUDID = [] { return std::string("mpvon2_headless-restaurant"); };
        h.FlyBalance = [this](int kind, engine::Transform*, int64_t a) {
            (kind == 1 ? flownMoney : kind == 2 ? flownChips : flownGold) += static_cast<int>(a);
        };
        api = engine::GameObject::Create("GameManager")->AddComponent<sizzle::HttpAPIManager>();
        Settle();
    }

    static sizzle::testing::TestWorldOptions Options(uint64_t seed) {
        sizzle::testing::TestWorldOptions o;
        o.seed = seed;
        return o;
    }

    // Drives every transfer to its end; their answers are read in the next frame.
    void Pump() {
        auto& web = tw->web();
        while (web.active() > 0) web.Poll(0.02);
    }
    // Frames until no request is open.
    void Settle() {
        for (int i = 0; i < 600 && !api->OpenRequests().empty(); ++i) {
            tw.Frame();
            Pump();
        }
        EXPECT_TRUE(api->OpenRequests().empty());
    }

    // Logs in through the game server client as the scripts do; the login data, as the game
    // starts from it.
    Json Login(const std::string& code) {
        Json data;
        auto req = api->CreateRequest("user/wx_login", sizzle::HttpAPIManager::method_post);
        req->useAuth = false;
        req->AddParam("code", code);
        api->AddLoginParams(*req);
        req->AddSuccessedHandler([&](const Json& d) { data = d; });
        req->Send(10);
        Pump();
        Settle();
        EXPECT_TRUE(data.is_object() && data.contains("token")) << data.dump();
        if (data.contains("token")) GameData::PlayerAuth(data["token"].get<std::string>());
        userId = data.value("user_id", Json()).dump();
        return data;
    }

    void StartPlay(const Json& login) {
        sizzle::fixtures::StartRestaurant(*map, login.dump(), sizzle::fixtures::CannedConfigs());
        player = std::make_unique<sizzle::fixtures::ScriptedPlayer>(*map, host, 600);
        journal = std::make_unique<sizzle::fixtures::RestaurantJournal>(*map);
    }

    // One frame of play with its checks. What the player's taps send is answered before the
    // frame, so two requests are never in flight at once: the server may handle overlapping
    // requests in either order, and the client keeps the balances and lists of the answer it
    // reads last, which may then be the older state.
    void Frame() {
        player->Act();
        if (++frame % (60 * 60 * 8) == 60 * 60 * 3)
            api->RequestAdCustomer(1, "headless", "video", "0.01", "");
        Pump();
        tw.Frame();
        Pump();
        journal->Observe();
        if (api->OpenRequests().empty() && answers != checkedAnswers) {
            checkedAnswers = answers;
            CheckBalances();
        }
    }

    void CheckBalances() {
        auto b = server->GetBalances(userId);
        ASSERT_TRUE(b.has_value());
        if (GameData::Chips() != b->chips || std::fabs(GameData::Money() - b->money) > 1e-3 ||
            GameData::Gold() != static_cast<float>(b->gold))
            balanceMismatches.push_back(std::to_string(GameData::Chips()) + "/" + std::to_string(b->chips));
    }

    sizzle::testing::TestWorld tw;
    sizzle::fixtures::CountingScriptHost host;
    std::unique_ptr<devserver::Server> server;
    bool started = false;
    GameMapManager* map = nullptr;
    sizzle::HttpAPIManager* api = nullptr;
    std::unique_ptr<sizzle::fixtures::ScriptedPlayer> player;
    std::unique_ptr<sizzle::fixtures::RestaurantJournal> journal;
    std::string userId;
    int lostConnect = 0, answers = 0, checkedAnswers = 0;
    int64_t frame = 0;
    int64_t flownChips = 0, flownMoney = 0, flownGold = 0;
    std::vector<std::string> balanceMismatches;
};

// The minutes of play of the long run. A debug build simulates a game minute in about a fifth of
// a second of this machine's time, so the full half hour is run.
constexpr int kPlayMinutes = 30;

TEST(RestaurantHeadless, HalfAnHourAgainstTheDevserverKeepsEveryRule) {
    LoopbackRestaurant run(20260101);
    ASSERT_TRUE(run.started);
    const Json login = run.Login("headless-restaurant");
    ASSERT_FALSE(login.empty());

    // The canned login message has the server's shape.
    const Json canned = Json::parse(sizzle::fixtures::CannedLogin());
    auto keys = [](const Json& j) {
        std::vector<std::string> k;
        for (auto& [name, v] : j.items()) k.push_back(name);
        return k;
    };
    EXPECT_EQ(keys(canned), keys(login));
    EXPECT_EQ(keys(canned["game_info"]), keys(login["game_info"]));

    run.StartPlay(login);
    const int frames = kPlayMinutes * 60 * 60;
    size_t peakQueue = 0;
    for (int f = 0; f < frames; ++f) {
        run.Frame();
        peakQueue = std::max(peakQueue, run.map->mgr_role->list_queue_customer.size());
        if (!run.journal->violations.empty()) break;
    }
    run.Settle();
    run.CheckBalances();

    auto& j = *run.journal;
    j.CheckLives();
    for (auto& v : j.violations) ADD_FAILURE() << v;
    for (auto& m : run.balanceMismatches) ADD_FAILURE() << "stored chips / server chips " << m;
    EXPECT_EQ(run.lostConnect, 0);

    // Every collected pile reached the server, which paid exactly the collected customers.
    EXPECT_EQ(run.server->RequestCount("game/collect"), j.collections);
    int64_t money = 0, gold = 0;
    int collected = 0;
    for (auto& [id, l] : j.lives)
        if (l.collected) {
            ++collected;
            money += l.reward;
            gold += l.gold;
        }
    auto b = run.server->GetBalances(run.userId);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->money, static_cast<double>(money));
    EXPECT_EQ(b->gold, gold);
    EXPECT_EQ(b->chips, run.flownChips) << "the chips shown flying are the chips the server paid";
    EXPECT_EQ(run.flownMoney, money);
    EXPECT_EQ(GameData::Chips(), b->chips);

    const double perHour = j.Served() * 60.0 / kPlayMinutes;
    std::cout << "[ restaurant ] " << kPlayMinutes << " game minutes: " << j.Served() << " served ("
              << perHour << " per game hour), " << collected << " collected in " << j.collections
              << " piles, " << run.player->cleanings << " tables cleaned, peak queue " << peakQueue << ", "
              << run.host.screensOpened << " special screens\n";
    ::testing::Test::RecordProperty("served_per_game_hour", static_cast<int>(perHour));
    EXPECT_GT(perHour, 200) << "two tables and two chefs keep serving";
    EXPECT_EQ(peakQueue, 10u) << "the advert customers fill the queue";
    EXPECT_GT(run.player->cleanings, 0);
    EXPECT_GT(run.map->AutoServerPasses(), 0);
    EXPECT_GT(run.host.screensOpened, 0);
}

TEST(RestaurantHeadless, TheSameSeedServesTheSameOrders) {
    auto play = [](uint64_t seed) {
        LoopbackRestaurant run(seed);
        EXPECT_TRUE(run.started);
        run.StartPlay(run.Login("replay"));
        for (int f = 0; f < 6 * 60 * 60; ++f) run.Frame();
        EXPECT_TRUE(run.journal->violations.empty());
        return run.journal->served;
    };
    const auto a = play(7), b = play(7), c = play(8);
    ASSERT_GT(a.size(), 20u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c) << "the seed decides the run";
}

}  // namespace
