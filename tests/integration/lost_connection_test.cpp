// Flow: the server refuses the login token (code 1100) in the middle of play; the prompt logs the
// client out, tells the scripts and cleans the map; the player's retry logs in again through the
// messaging app and the same restaurant plays on: the same chefs and tables, the tables' guest
// counts kept, the piles on the tables (the refused one and those left waiting) paid after the
// new login, customers coming again.
#include "net/http_api_manager.h"
#include "tests/integration/e2e_env.h"

namespace e2e {
namespace {

TEST(EndToEnd, ALostConnectionIsRetriedAndPlayGoesOnWithTheMapIntact) {
    ASSERT_EQ(ThePackage().error, "");
    auto server = StartServer();
    TempDir device;
    Phone p(*server, device.path(), 1798000000);
    ASSERT_TRUE(p.ReachLoginScreen());
    ASSERT_EQ(p.CountScriptCalls({"Game.LostConnect"}), "");
    ASSERT_TRUE(p.LogInWithMessagingApp());
    const std::string uid = p.UserId();
    std::vector<engine::Vector3> stations;  // where the chefs stand before the first order
    for (auto& c : p.roles().list_chef) stations.push_back(c->transform()->position());

    // Play until takings wait on a table; nothing collected yet.
    ASSERT_TRUE(p.Play([&] { return p.PileShows(); }, 60, /*collect=*/false));
    std::vector<int> onMap;
    for (auto* c : p.customers()) onMap.push_back(c->role_id);
    ASSERT_FALSE(onMap.empty());
    const size_t customerObjects = p.world().FindObjectsOfType<sizzle::CustomerController>(true).size();
    std::vector<sizzle::ChefController*> chefs;
    for (auto& c : p.roles().list_chef) chefs.push_back(c.get());
    std::vector<sizzle::TableController*> tableCtrls;
    std::vector<int> process;
    std::vector<bool> usable;
    for (int i = 0; i < 6; ++i) {
        tableCtrls.push_back(p.Table(i));
        process.push_back(Phone::TableProcess(i));
        usable.push_back(p.Table(i)->gameObject()->activeSelf());
    }
    ASSERT_EQ(chefs.size(), 4u);
    ASSERT_GT(process[0] + process[1], 0) << "guests have sat down";

    // The customers of every pile on the tables: the one the player taps and those still waiting.
    std::vector<int> piled;
    for (int i = 0; i < 6; ++i)
        for (const auto* pile : {&p.Table(i)->list_order_left, &p.Table(i)->list_order_right})
            for (const auto& o : *pile) piled.push_back(o.customer_id);
    ASSERT_FALSE(piled.empty());

    // The server no longer knows the token: the next request, the player's pile, answers 1100.
    server->SetFault(devserver::Fault::TokenInvalid, 1, 0, "game/collect");
    ASSERT_GE(p.TapPile(), 0);
    ASSERT_TRUE(p.RunUntil([&] { return Phone::Shows(Phone::kMsgBox); }, 10)) << "no lost-connection prompt";
    EXPECT_EQ(server->RequestCount("game/collect"), 1);
    EXPECT_TRUE(p.LogHas(">>>>>Token失效，直接弹断网重联"));
    EXPECT_EQ(sizzle::GameData::PlayerAuth(), "") << "the refused token is dropped";
    EXPECT_EQ(Phone::TextOf(Phone::kMsgTitle), "服务器已断开");
    EXPECT_EQ(Phone::TextOf(Phone::kMsgDes), "服务器已断开, 请重试!");
    EXPECT_EQ(sizzle::HttpAPIManager::Instance()->State(),
              static_cast<int>(sizzle::HttpModule::APIState::Init))
        << "logged out";
    EXPECT_EQ(p.ScriptCalls("Game.LostConnect"), 1);
    EXPECT_EQ(p.Lua<bool>("Game.started"), false);
    const auto balances = server->GetBalances(uid);
    ASSERT_TRUE(balances.has_value());
    EXPECT_EQ(balances->chips, 0) << "the refused collection paid nothing";

    // The map is cleaned: nobody on it, no orders, chefs back at their stations.
    EXPECT_EQ(p.map->mainStatus, sizzle::GameMapStatus::Idle);
    EXPECT_TRUE(p.customers().empty());
    EXPECT_TRUE(p.roles().list_queue_customer.empty());
    EXPECT_TRUE(p.map->list_orders.empty());
    EXPECT_TRUE(p.sync().customerCache.customers.empty());
    for (size_t i = 0; i < chefs.size(); ++i) {
        EXPECT_EQ(chefs[i]->LogicStatus(), sizzle::CharacterStatus::idle_stand) << "chef " << i;
        EXPECT_FALSE(chefs[i]->chef_order.has_value()) << "chef " << i;
        EXPECT_EQ(chefs[i]->transform()->position(), stations[i]) << "chef " << i << " back at the station";
    }
    EXPECT_EQ(p.roles().list_recycle_customer.size(), customerObjects) << "every customer is parked";
    for (auto& star : p.roles().current_special_role) EXPECT_FALSE(star) << "special guests sent away";
    // While the prompt waits nothing moves.
    p.Run(3);
    EXPECT_TRUE(p.customers().empty());
    EXPECT_EQ(server->RequestCount("user/wx_login"), 1);

    // The player retries: the login screen returns and the messaging-app login runs again (the
    // token is gone), for the same account.
    ASSERT_TRUE(engine::ClickButton(Phone::kMsgConfirm));
    EXPECT_FALSE(Phone::Shows(Phone::kMsgBox));
    EXPECT_TRUE(Phone::Shows(Phone::kLoadingScreen)) << "the login screen is back";
    ASSERT_TRUE(p.RunUntil([&] { return p.Playing(); }, 30)) << "the retry never reached play";
    EXPECT_EQ(p.phone->record().wxLogins, 2);
    EXPECT_EQ(server->RequestCount("user/wx_login"), 2);
    EXPECT_EQ(p.UserId(), uid);
    EXPECT_EQ(server->UserIdForToken(sizzle::GameData::PlayerAuth()), uid);
    EXPECT_FALSE(Phone::Shows(Phone::kLoadingScreen));
    EXPECT_EQ(p.Lua<bool>("Game.started"), true);

    // The same restaurant: the same four chefs and six tables, no second set made.
    ASSERT_EQ(p.roles().list_chef.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(p.roles().list_chef[i].get(), chefs[i]) << "chef " << i;
    EXPECT_EQ(p.world().FindObjectsOfType<sizzle::ChefController>(true).size(), 4u);
    EXPECT_EQ(p.world().FindObjectsOfType<sizzle::TableController>(true).size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p.Table(i), tableCtrls[i]) << "table " << i;
        EXPECT_EQ(Phone::TableProcess(i), process[i]) << "table " << i << " keeps its guest count";
        EXPECT_EQ(p.Table(i)->gameObject()->activeSelf(), usable[i]) << "table " << i;
        EXPECT_TRUE(p.Table(i)->list_order_left.empty() && p.Table(i)->list_order_right.empty())
            << "table " << i << ": the piles left at the lost connection were reported at the new start";
        EXPECT_FALSE(p.Table(i)->IsDirtyShowing()) << "table " << i;
    }
    EXPECT_FALSE(p.PileShows());

    // Play goes on: customers come again, are served and their takings are paid.
    // The guests that were on the map were never collected: the server still lists them and they
    // are the first to come again, in parked objects.
    ASSERT_TRUE(p.RunUntil([&] { return !p.customers().empty(); }, 5)) << "no customers after the retry";
    EXPECT_TRUE(Contains(onMap, p.customers().front()->role_id)) << p.customers().front()->role_id;
    EXPECT_EQ(p.world().FindObjectsOfType<sizzle::CustomerController>(true).size(), customerObjects)
        << "a parked customer is reused before a new one is made";
    ASSERT_TRUE(p.Play([&] { return server->RequestCount("game/collect") >= 2; }, 90))
        << "no collection after the retry";
    auto* api = sizzle::HttpAPIManager::Instance();
    ASSERT_TRUE(p.RunUntil([&] { return api->OpenRequests().empty() && api->HeldCollects().empty(); }, 10));
    // The refused pile (its coins had flown) and the piles left waiting were paid after the retry:
    // the server lists none of their customers any more.
    const Json user = ServerUser(*server, uid);
    for (const char* list : {"natural_customer", "ad_customer", "free_customer"})
        for (int id : CustomerIds(user, list))
            EXPECT_FALSE(Contains(piled, id)) << "customer " << id << " unpaid";
    const auto after = server->GetBalances(uid);
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(after->chips, 0);
    EXPECT_EQ(sizzle::GameData::Chips(), after->chips);
    EXPECT_FALSE(Phone::Shows(Phone::kMsgBox));
    EXPECT_EQ(p.ScriptCalls("Game.LostConnect"), 1);
}

}  // namespace
}  // namespace e2e
