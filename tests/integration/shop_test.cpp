// The shop of the scripts (Game.BuyUpgrade) in the booted game: a purchase through the game
// server hires a chef, buys a table and raises a dish, the shop's level rises every few purchases
// with the level-up effect and its sound, and the half-screen placements of buying and of the
// level-up are asked for; a refused purchase and broken arguments change nothing.
#include "apps/sizzlewick/autoplay.h"
#include "engine/audio.h"
#include "net/http_api_manager.h"
#include "simulation/chef_controller.h"
#include "tests/integration/e2e_env.h"
#include "ui/effect_panel.h"

namespace e2e {
namespace {

class ShopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ThePackage().error, "");
        server = StartServer();
        phone = std::make_unique<Phone>(*server, device.path(), 1798000000);
        ASSERT_TRUE(phone->ReachLoginScreen());
        ASSERT_TRUE(phone->LogInWithMessagingApp());
        uid = phone->UserId();
        ASSERT_TRUE(Settled());
    }

    bool Settled() {
        auto* api = sizzle::HttpAPIManager::Instance();
        return phone->RunUntil([&] { return api->OpenRequests().empty(); }, 10);
    }

    // Chips for the player, the way the server pays them: a message with items, marked by the game.
    void GiveChips(int amount) {
        const int64_t id = server->AddMessage(
            uid, "wechat_cash_fail", "", R"([{"type": "chips", "amount": )" + std::to_string(amount) + "}]");
        ASSERT_GT(id, 0);
        sizzle::HttpAPIManager::Instance()->MarkMessage(std::to_string(id));
        ASSERT_TRUE(Settled());
    }

    // Game.BuyUpgrade(args) with a `done` that records its outcome; what it returned.
    std::string Buy(const std::string& args) {
        return phone->RunLua("SHOP = {}; SHOP.sent = Game.BuyUpgrade(" + args +
                             ", function(ok, detail) SHOP.ok = ok; SHOP.detail = detail end)");
    }
    int Asked(int placement) {
        return phone->Lua<int>("Game.halfAdsAsked[" + std::to_string(placement) + "] or 0").value_or(-1);
    }
    const sizzle::PlayerData& Player() { return *phone->sync().PlayerGameInfo(); }

    std::unique_ptr<devserver::Server> server;
    TempDir device;
    std::unique_ptr<Phone> phone;
    std::string uid;
};

TEST_F(ShopTest, PurchasesHireBuyAndRaiseAndTheShopLevelsUpWithItsEffect) {
    GiveChips(20000);
    const int64_t chips = sizzle::GameData::Chips();
    const int level = Player().level;
    ASSERT_EQ(Player().cook_status.at(2), 0) << "the third chef is not hired yet";
    ASSERT_FALSE(phone->roles().list_chef.at(2)->gameObject()->activeSelf());
    const size_t a005 = phone->world().Get<engine::AudioLog>().Count("a005");

    // Three purchases: a chef hired, a table bought, a dish raised.
    struct Case {
        const char* args;
        std::vector<int> sizzle::PlayerData::*levels;
        size_t index;
    };
    const Case cases[] = {
        {"'cook', 3", &sizzle::PlayerData::cook_status, 2},
        {"'decorate', 5", &sizzle::PlayerData::decorate_status, 4},  // the third table
        {"'menu', 1", &sizzle::PlayerData::menu_status, 0},
    };
    int64_t spent = 0;
    for (const Case& c : cases) {
        const int before = (Player().*c.levels).at(c.index);
        ASSERT_EQ(Buy(c.args), "") << c.args;
        ASSERT_TRUE(Settled()) << c.args;
        EXPECT_EQ(phone->Lua<bool>("SHOP.ok"), true) << c.args;
        EXPECT_EQ((Player().*c.levels).at(c.index), before + 1) << c.args;
        spent += phone->Lua<int>("SHOP.detail.upgrade_result.cost").value_or(0);
    }
    EXPECT_GT(spent, 0);
    EXPECT_EQ(sizzle::GameData::Chips(), chips - spent) << "the client holds the server's balance";
    EXPECT_EQ(server->GetBalances(uid)->chips, chips - spent);
    EXPECT_EQ(server->RequestCount("game/upgrade"), 3);
    EXPECT_EQ(Asked(2008), 3) << "each purchase asks for the buying placement";

    // The map follows: the hired chef and the bought table show.
    phone->Run(0.5);
    EXPECT_TRUE(phone->roles().list_chef.at(2)->gameObject()->activeSelf());
    EXPECT_TRUE(phone->Table(2)->gameObject()->activeSelf());

    // Three levels bought raise the shop a level: the celebration with "a005", the level-up
    // placement asked for once.
    ASSERT_EQ(Player().level, level + 1);
    auto* overlay = sizzle::EffectPanel::instance();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->panel_levelUP->gameObject()->activeSelf());
    EXPECT_EQ(overlay->txt_new_level->text, "Lv " + std::to_string(level + 1));
    EXPECT_EQ(phone->world().Get<engine::AudioLog>().Count("a005"), a005 + 1);
    EXPECT_EQ(Asked(2001), 1);
    EXPECT_TRUE(phone->world().log().Errors().empty()) << phone->world().log().Errors().front();
}

TEST_F(ShopTest, ARefusedPurchaseAndBrokenArgumentsChangeNothing) {
    const int64_t chips = sizzle::GameData::Chips();
    const auto cook = Player().cook_status;
    // Not enough chips for the fourth chef: the server refuses, done hears its code.
    ASSERT_EQ(Buy("'cook', 4"), "");
    ASSERT_TRUE(Settled());
    EXPECT_EQ(phone->Lua<bool>("SHOP.ok"), false);
    EXPECT_GT(phone->Lua<int>("SHOP.detail").value_or(0), 0) << "the server's refusal code";
    EXPECT_EQ(server->RequestCount("game/upgrade"), 1);

    // Arguments no shop item has: nothing is sent.
    for (const char* args :
         {"'chair', 1", "'menu', 0", "'menu', 1.5", "'menu', nil", "nil, 1", "'cook', '2'"}) {
        ASSERT_EQ(Buy(args), "") << args;
        EXPECT_EQ(phone->Lua<bool>("SHOP.sent"), false) << args;
        EXPECT_EQ(phone->Lua<bool>("SHOP.ok"), false) << args;
        EXPECT_EQ(phone->Lua<int>("SHOP.detail"), -1) << args;
    }
    ASSERT_TRUE(Settled());
    EXPECT_EQ(server->RequestCount("game/upgrade"), 1);
    EXPECT_EQ(sizzle::GameData::Chips(), chips);
    EXPECT_EQ(Player().cook_status, cook);
    EXPECT_EQ(Asked(2008), 0) << "no purchase, no buying placement";
}

// What the autoplay and the economy's players buy next: a new chef, table or dish comes before
// yet another level of what the restaurant has once those levels cost more, and nothing is
// affordable without the chips.
TEST_F(ShopTest, TheNextPurchaseWeighsPriceByLevel) {
    engine::World::Scope scope(phone->world());
    const auto first = sizzle::player::NextUpgrade();
    ASSERT_TRUE(first.has_value());
    EXPECT_GT(first->level, 0) << "a cheap level of a dish the player has comes first";
    ASSERT_LT(sizzle::GameData::Chips(), first->cost);
    EXPECT_FALSE(sizzle::player::AffordableUpgrade().has_value()) << "saved up for";
    GiveChips(static_cast<int>(first->cost - sizzle::GameData::Chips()));
    const auto affordable = sizzle::player::AffordableUpgrade();
    ASSERT_TRUE(affordable.has_value());
    EXPECT_EQ(affordable->kind + std::to_string(affordable->id), first->kind + std::to_string(first->id));

    // Everything owned raised to level 8: a new item now comes first.
    sizzle::PlayerData& pd = *phone->sync().PlayerGameInfo();
    pd.menu_status.at(0) = 8;
    pd.menu_status.at(1) = 8;
    pd.decorate_status.assign(pd.decorate_status.size(), 8);
    pd.cook_status.assign(pd.cook_status.size(), 8);
    pd.cook_status.at(3) = 0;
    const auto next = sizzle::player::NextUpgrade();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->level, 0) << next->kind << " " << next->id;

    // Every item at its last level: nothing is left to buy.
    for (auto* levels : {&pd.menu_status, &pd.cook_status, &pd.decorate_status})
        levels->assign(levels->size(), 1000);
    EXPECT_FALSE(sizzle::player::NextUpgrade().has_value());
}

}  // namespace
}  // namespace e2e
