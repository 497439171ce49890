// Flow: the main panel's advert-customer button plays a rewarded video on the phone; the paid-out
// video's reward request "game/customer" grants fifteen advert customers, the tip shows "+15"
// and the granted customers walk onto the map while the player keeps serving.
#include <set>

#include "net/http_api_manager.h"
#include "tests/integration/e2e_env.h"
#include "ui/effect_panel.h"

namespace e2e {
namespace {

TEST(EndToEnd, ARewardedAdvertCustomerCrowdBringsFifteenExtraCustomers) {
    ASSERT_EQ(ThePackage().error, "");
    auto server = StartServer();
    TempDir device;
    Phone p(*server, device.path(), 1798000000);
    ASSERT_TRUE(p.ReachLoginScreen());
    ASSERT_TRUE(p.LogInWithMessagingApp());
    const std::string uid = p.UserId();
    const char* kButton = "MainCanvas/TikoMainPanel/btn_ad_customer";
    ASSERT_TRUE(p.RunUntil([&] { return Phone::Clickable(kButton); }, 5))
        << "the main panel offers the crowd";
    const auto natural = CustomerIds(ServerUser(*server, uid), "natural_customer");

    // The player taps the button; the video plays with the game paused.
    ASSERT_TRUE(engine::ClickButton(kButton));
    ASSERT_TRUE(p.RunUntil([&] { return p.phone->rewardedPlaying(); }, 5)) << "no rewarded video";
    EXPECT_EQ(engine::Time::timeScale(), 0.f) << "the game stands still while the video plays";
    const auto& tips = p.phone->record().rewardTips;
    EXPECT_NE(std::find(tips.begin(), tips.end(), "观看完整视频,可招揽大量客人"), tips.end());
    EXPECT_EQ(server->RequestCount("game/customer"), 0) << "nothing is asked for before the reward";

    // Paid out: the reward request reaches the server with the advert's data, the game goes on.
    auto* api = sizzle::HttpAPIManager::Instance();
    ASSERT_TRUE(p.RunUntil(
        [&] {
            return !p.phone->rewardedPlaying() && server->RequestCount("game/customer") == 1 &&
                   api->OpenRequests().empty();
        },
        30));
    EXPECT_EQ(engine::Time::timeScale(), 1.f);
    EXPECT_EQ(sizzle::GameData::ADCustomerCount(), 1);
    ASSERT_TRUE(p.RunUntil([&] { return server->GeneralRecordCount("/api/ad_worth") == 1; }, 10))
        << "the advert's worth is reported to the back-end";
    const Json worth = Json::parse(server->LastGeneralRecord("/api/ad_worth"));
    EXPECT_EQ(worth.value("type", ""), "1001");
    EXPECT_EQ(worth.value("revenue", ""), p.phone->profile().rewarded.publisher_revenue);
    EXPECT_EQ(worth.value("network_id", ""), p.phone->profile().rewarded.network_placement_id);
    const Json user = ServerUser(*server, uid);
    EXPECT_EQ(user["game_info"]["daily_customer_ad"], 1);
    const auto granted = CustomerIds(user, "ad_customer");
    ASSERT_EQ(granted.size(), 15u) << user.dump();
    for (int id : granted)
        EXPECT_FALSE(Contains(natural, id)) << "advert customer " << id << " is an extra one";

    // The reward tip: the customer picture with "+15".
    auto* overlay = sizzle::EffectPanel::instance();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->panel_img_tips->gameObject()->activeSelf());
    EXPECT_EQ(overlay->txt_img_tips->text, "+15");

    // The granted customers come before natural ones; the player serves and collects, and all
    // fifteen reach the map.
    std::set<int> arrived;
    const bool all = p.Play(
        [&] {
            for (auto* c : p.customers())
                if (Contains(granted, c->role_id)) arrived.insert(c->role_id);
            return arrived.size() == granted.size();
        },
        240);
    EXPECT_TRUE(all) << arrived.size() << " of 15 advert customers arrived";
    EXPECT_GT(server->RequestCount("game/collect"), 0);
    ASSERT_TRUE(p.RunUntil([&] { return api->OpenRequests().empty(); }, 10));
    const auto balances = server->GetBalances(uid);
    ASSERT_TRUE(balances.has_value());
    EXPECT_EQ(sizzle::GameData::Chips(), balances->chips)
        << "balances stay the server's while the crowd is served";
    EXPECT_TRUE(p.world().log().Errors().empty()) << p.world().log().Errors().front();
}

}  // namespace
}  // namespace e2e
