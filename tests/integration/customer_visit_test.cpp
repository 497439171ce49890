// Flow: one customer visit from the queue to the pile the player taps; "game/collect" pays on
// the server, its answer's balances reach the player data store, the scripts refresh what they
// show and the overlay flies the takings to the counters.
#include <cmath>

#include "net/http_api_manager.h"
#include "simulation/configs_manager.h"
#include "tests/integration/e2e_env.h"
#include "ui/effect_float.h"
#include "ui/effect_fly.h"
#include "ui/effect_panel.h"

namespace e2e {
namespace {

// Chips a dish earns at level 1, from the configuration the client was given.
int DishIncome(sizzle::GameMapManager& map, int menuId) {
    for (const auto& item : map.mgr_configs->Configs()->game_feature_configs.menu)
        if (item.order == menuId)
            for (const auto& l : item.level_configs)
                if (l.level == 1) return l.income;
    return -1;
}

TEST(EndToEnd, ACustomerVisitEndsInCollectAndTheScriptsShowTheServersBalances) {
    ASSERT_EQ(ThePackage().error, "");
    auto server = StartServer();
    TempDir device;
    Phone p(*server, device.path(), 1798000000);
    ASSERT_TRUE(p.ReachLoginScreen());
    ASSERT_EQ(p.CountScriptCalls({"Game.RefreshBalance", "Game.SyncPlayerData"}), "");
    ASSERT_TRUE(p.LogInWithMessagingApp());
    const std::string uid = p.UserId();

    // A customer queues, sits and shows its order; the player taps it; a chef cooks and serves;
    // the customer eats, pays and leaves its order on the table's pile.
    sizzle::CustomerController* guest = nullptr;
    ASSERT_TRUE(p.RunUntil(
        [&] {
            for (auto* c : p.customers())
                if (c->IsOrderBtnShowing()) guest = c;
            return guest != nullptr;
        },
        30));
    const int guestId = guest->role_id;
    ASSERT_TRUE(guest->btn_order->btn_order->Click());
    ASSERT_TRUE(p.Play([&] { return p.PileShows(); }, 60, /*collect=*/false)) << "no pile was left";

    sizzle::TableController* table = nullptr;
    std::vector<sizzle::Order> pile;
    engine::Button* pileButton = nullptr;
    for (auto& ref : p.tables().table_controllers) {
        sizzle::TableController* t = ref.get();
        if (!t || table) continue;
        if (!t->list_order_left.empty()) {
            table = t, pile = t->list_order_left, pileButton = t->btn_money_left.get();
        } else if (!t->list_order_right.empty()) {
            table = t, pile = t->list_order_right, pileButton = t->btn_money_right.get();
        }
    }
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(pile.size(), 1u) << "one visit, one order";
    EXPECT_EQ(pile[0].customer_id, guestId) << "the guest whose order was tapped paid";
    const int chips = DishIncome(*p.map, pile[0].menu_id);
    ASSERT_GT(chips, 0) << "dish " << pile[0].menu_id;

    // The player taps the pile.
    EXPECT_EQ(server->RequestCount("game/collect"), 0);
    const int refreshesBefore = p.ScriptCalls("Game.RefreshBalance");
    const int syncsBefore = p.ScriptCalls("Game.SyncPlayerData");
    ASSERT_TRUE(pileButton->Click());
    EXPECT_FALSE(pileButton->gameObject()->activeSelf()) << "the pile is gone at once";
    auto* overlay = sizzle::EffectPanel::instance();
    ASSERT_NE(overlay, nullptr);
    ASSERT_FALSE(overlay->list_flyImageEffects_chips.empty());
    EXPECT_TRUE(overlay->list_flyImageEffects_chips[0]->gameObject()->activeSelf())
        << "chips fly to their counter";
    EXPECT_EQ(overlay->float_chips->txt_score->text, "+" + std::to_string(chips));

    auto* api = sizzle::HttpAPIManager::Instance();
    ASSERT_TRUE(p.RunUntil(
        [&] { return server->RequestCount("game/collect") == 1 && api->OpenRequests().empty(); }, 10));

    // The server paid what the pile held: the dish's income, the guest's red packet and gold.
    const auto balances = server->GetBalances(uid);
    ASSERT_TRUE(balances.has_value());
    EXPECT_EQ(balances->chips, chips);
    EXPECT_DOUBLE_EQ(balances->money, pile[0].reward);
    EXPECT_EQ(balances->gold, pile[0].bring_coins);
    EXPECT_FALSE(Contains(CustomerIds(ServerUser(*server, uid), "natural_customer"), guestId))
        << "the server dropped the collected guest";

    // The stored balances are the server's, the scripts were told and show them.
    EXPECT_EQ(sizzle::GameData::Chips(), balances->chips);
    EXPECT_FLOAT_EQ(sizzle::GameData::Money(), static_cast<float>(balances->money));
    EXPECT_FLOAT_EQ(sizzle::GameData::Gold(), static_cast<float>(balances->gold));
    EXPECT_GE(p.ScriptCalls("Game.RefreshBalance"), refreshesBefore + 3) << "one refresh per stored balance";
    EXPECT_EQ(p.ScriptCalls("Game.SyncPlayerData"), syncsBefore + 1)
        << "the answer's game state reached the scripts";
    EXPECT_EQ(p.Lua<int>("Game.balance.chips"), balances->chips);
    EXPECT_EQ(p.Lua<double>("Game.balance.money"), balances->money);
    EXPECT_EQ(p.Lua<int>("Game.balance.gold"), balances->gold);
    EXPECT_EQ(p.Lua<int>("Game.serverBalance.chips"), balances->chips);
    EXPECT_EQ(Phone::TextOf("MainCanvas/TikoMainPanel/txt_chips"), std::to_string(chips));

    // The merged state forgets the guest: it is no longer in the local cache.
    for (const auto& item : p.sync().customerCache.customers) EXPECT_NE(item.customer_id, guestId);

    // The coins reach the counter and the floating "+amount" fades there.
    EXPECT_TRUE(
        p.RunUntil([&] { return !overlay->list_flyImageEffects_chips[0]->gameObject()->activeSelf(); }, 5));
    EXPECT_TRUE(p.world().log().Errors().empty()) << p.world().log().Errors().front();
}

}  // namespace
}  // namespace e2e
