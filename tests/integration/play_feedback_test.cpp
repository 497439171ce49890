// Flow: what the player sees of the game's feedback in the booted game: coins fly from the tapped
// pile to their own counters with scatter and a rising "+N", the main panel counts the automatic
// service down, and the boosts follow the server's daily counts (granted on its answer, refused
// with a tip once the day's count is used up).
#include <cmath>
#include <regex>

#include "engine/hit_test.h"
#include "net/http_api_manager.h"
#include "scripting/k_controller.h"
#include "sdk/ad_manager.h"
#include "simulation/chef_controller.h"
#include "tests/integration/e2e_env.h"
#include "ui/effect_float.h"
#include "ui/effect_fly.h"
#include "ui/effect_panel.h"
#include "ui/screen_points.h"

namespace e2e {
namespace {

constexpr const char* kMain = "MainCanvas/TikoMainPanel/";
constexpr const char* kLimitTip = "今日次数已用完，请明天再来";

float Distance(engine::Vector3 a, engine::Vector3 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The phone at the restaurant: booted and logged in.
struct Playing {
    std::unique_ptr<devserver::Server> server = StartServer();
    TempDir device;
    Phone p{*server, device.path(), 1798000000};
    bool ok = p.ReachLoginScreen() && p.LogInWithMessagingApp() &&
              p.RunUntil([] { return Phone::Clickable("MainCanvas/TikoMainPanel/btn_auto_server"); }, 10);
};

std::string Tip() {
    sizzle::EffectPanel* overlay = sizzle::EffectPanel::instance();
    return overlay && overlay->txt_tips ? overlay->txt_tips->text : "<no overlay>";
}

// A player's tap on a boost button a moment after the last video (the advert manager holds each
// purpose for a moment after its video), once the next video has loaded.
bool TapBoost(Phone& p, const std::string& button) {
    p.Run(1);
    return p.RunUntil([] { return sizzle::AdManager::RewardVideoReady(); }, 30) &&
           engine::ClickButton(button);
}

// Seconds left that "mm:ss" shows; -1 for any other text.
int Countdown(const std::string& text) {
    std::smatch m;
    static const std::regex kClock("^(\\d\\d):(\\d\\d)$");
    return std::regex_match(text, m, kClock) ? std::stoi(m[1]) * 60 + std::stoi(m[2]) : -1;
}

TEST(PlayFeedback, CoinsLeaveFromTheTappedPileWithScatterAndTheAmountRisesUnderItsCounter) {
    ASSERT_EQ(ThePackage().error, "");
    Playing s;
    ASSERT_TRUE(s.ok);
    Phone& p = s.p;
    // A camera that shows the map off-centre and not at 100 pixels a unit, as the window does.
    p.world().Get<engine::WorldCamera>() = {{1.5f, -2.0f}, 80.0f};
    ASSERT_TRUE(p.Play([&] { return p.PileShows(); }, 120, /*collect=*/false));

    engine::Button* pile = nullptr;
    for (auto& ref : p.tables().table_controllers) {
        sizzle::TableController* t = ref.get();
        if (pile || !t) continue;
        if (!t->list_order_left.empty()) pile = t->btn_money_left.get();
        if (!pile && !t->list_order_right.empty()) pile = t->btn_money_right.get();
    }
    ASSERT_NE(pile, nullptr);
    const engine::Vector3 pileAt = pile->transform()->position();
    ASSERT_TRUE(pile->Click());

    // The overlay fills the 1080 × 1920 screen centred on its origin: the pile's map position
    // through the camera, as a point of the overlay.
    const engine::Vector3 expected{(pileAt.x - 1.5f) * 80.0f, (pileAt.y + 2.0f) * 80.0f, 0};
    sizzle::EffectPanel* overlay = sizzle::EffectPanel::instance();
    ASSERT_NE(overlay, nullptr);
    const auto& coins = overlay->list_flyImageEffects_chips;
    ASSERT_FALSE(coins.empty());
    for (const auto& coin : coins) {
        const engine::Vector3 at = coin->transform()->position();
        EXPECT_NEAR(at.x, expected.x, 0.01f);
        EXPECT_NEAR(at.y, expected.y, 0.01f);
        // The coin's trail, found among its children, starts afresh at the pile.
        sizzle::TrailRenderer* trail = coin->trailRenderer.get();
        ASSERT_NE(trail, nullptr);
        EXPECT_TRUE(trail->enabled());
        EXPECT_TRUE(trail->points().empty()) << "no streak from where the last flight ended";
    }

    // Each balance flies to its own counter: the icon the main panel shows it by.
    engine::World& w = p.world();
    for (auto [counter, icon] : {std::pair{overlay->fly_end_chips.get(), "icon_chips"},
                                 std::pair{overlay->fly_end_money.get(), "icon_money"},
                                 std::pair{overlay->fly_end_yuanbao.get(), "icon_gold"}}) {
        engine::GameObject* shown = engine::GameObject::Find(std::string(kMain) + icon);
        ASSERT_TRUE(counter && shown) << icon;
        const engine::Vector2 a = sizzle::ScreenPointOf(w, counter);
        const engine::Vector2 b = sizzle::ScreenPointOf(w, shown->transform());
        EXPECT_NEAR(a.x, b.x, 0.5f) << icon;
        EXPECT_NEAR(a.y, b.y, 0.5f) << icon;
    }

    // The scatter near the start is visible: tens of pixels, within each picture's distance.
    p.Run(coins[0]->move_time + 0.02);
    float widest = 0;
    for (const auto& coin : coins) {
        const float d = Distance(coin->transform()->position(), expected);
        EXPECT_LE(d, coin->distance / 100.0f * std::sqrt(2.0f) + 0.5f);
        widest = std::max(widest, d);
    }
    EXPECT_GE(widest, 20.0f) << "the coins scatter visibly";
    for (const auto& coin : coins) {
        ASSERT_FALSE(coin->trailRenderer->points().empty());
        const engine::Vector3 first = coin->trailRenderer->points().front().position;
        EXPECT_LT(Distance(first, expected), coin->distance / 100.0f * 1.5f)
            << "the trail starts near the pile";
    }

    // The first coin lands on its counter; the "+N" shows under it and rises visibly.
    sizzle::FloatTextEffect* text = overlay->float_chips.get();
    ASSERT_TRUE(p.RunUntil([&] { return text->gameObject()->activeSelf(); }, 3));
    const engine::Vector3 textStart = text->transform()->position();
    const engine::Vector3 counterAt = overlay->fly_end_chips->position();
    EXPECT_LT(textStart.y, counterAt.y) << "under its counter";
    EXPECT_LT(std::abs(textStart.x - counterAt.x), 150.0f) << "beside its own counter";
    p.Run(text->move_time + 0.02);
    EXPECT_GE(text->transform()->position().y - textStart.y, 30.0f) << "the amount rises visibly";
}

TEST(PlayFeedback, TheMainPanelCountsTheAutomaticServiceDown) {
    ASSERT_EQ(ThePackage().error, "");
    Playing s;
    ASSERT_TRUE(s.ok);
    Phone& p = s.p;
    sizzle::KController* k = sizzle::KController::instance();
    ASSERT_NE(k, nullptr) << "the scene carries the controller";
    EXPECT_EQ(k->isInitialized, 1) << "the scripts started it";
    const std::string label = std::string(kMain) + "txt_auto_server";
    EXPECT_EQ(Phone::TextOf(label), "自动服务");

    ASSERT_TRUE(TapBoost(p, std::string(kMain) + "btn_auto_server"));
    ASSERT_TRUE(p.RunUntil([&] { return Countdown(Phone::TextOf(label)) > 0; }, 20)) << Phone::TextOf(label);
    const int first = Countdown(Phone::TextOf(label));
    EXPECT_GE(first, 590);
    EXPECT_LE(first, 600);
    p.Run(5);
    const int later = Countdown(Phone::TextOf(label));
    EXPECT_GE(first - later, 4);
    EXPECT_LE(first - later, 6);
}

TEST(PlayFeedback, BoostsAreGrantedOnTheServersAnswerAndStopAtItsDailyCount) {
    ASSERT_EQ(ThePackage().error, "");
    Playing s;
    ASSERT_TRUE(s.ok);
    Phone& p = s.p;
    devserver::Server& server = *s.server;
    auto* api = sizzle::HttpAPIManager::Instance();
    auto answered = [&](int n) {
        return server.RequestCount("ad/other") == n && api->OpenRequests().empty();
    };
    const auto* player = p.sync().PlayerGameInfo();
    ASSERT_NE(player, nullptr);
    const int autoLeft = player->daily_auto;
    ASSERT_GT(autoLeft, 0);

    // The first automatic service waits for the server: nothing runs while its answer is held.
    server.SetFault(devserver::Fault::Stall, 1, 1.0, "ad/other");
    ASSERT_TRUE(TapBoost(p, std::string(kMain) + "btn_auto_server"));
    ASSERT_TRUE(p.RunUntil([&] { return !api->OpenRequests().empty() && !p.phone->rewardedPlaying(); }, 20));
    EXPECT_FALSE(p.map->IsAutoServer()) << "not before the server paid";
    ASSERT_TRUE(p.RunUntil([&] { return answered(1); }, 30));
    EXPECT_TRUE(p.map->IsAutoServer());
    server.ClearFaults();

    // The rest of the day's count.
    for (int n = 2; n <= autoLeft; ++n) {
        ASSERT_TRUE(TapBoost(p, std::string(kMain) + "btn_auto_server"));
        ASSERT_TRUE(p.RunUntil([&] { return answered(n); }, 30)) << n;
    }
    EXPECT_EQ(p.sync().PlayerGameInfo()->daily_auto, 0) << "the server's count reached the synced state";

    // Used up: the tip, and no video is offered.
    const size_t videos = p.phone->record().rewardTips.size();
    ASSERT_TRUE(TapBoost(p, std::string(kMain) + "btn_auto_server"));
    p.Run(3);
    EXPECT_EQ(Tip(), kLimitTip);
    EXPECT_EQ(p.phone->record().rewardTips.size(), videos);
    EXPECT_EQ(server.RequestCount("ad/other"), autoLeft);

    // A synced state behind the server's (the boosts used on another phone): the video plays, the
    // server refuses, the tip shows and no automatic service is added.
    p.sync().PlayerGameInfo()->daily_auto = 2;
    const int64_t endBefore = sizzle::GameData::AutoServerEndTime();
    if (auto* overlay = sizzle::EffectPanel::instance()) overlay->txt_tips->text = "";
    ASSERT_TRUE(TapBoost(p, std::string(kMain) + "btn_auto_server"));
    ASSERT_TRUE(p.RunUntil([&] { return answered(autoLeft + 1); }, 30));
    EXPECT_EQ(p.phone->record().rewardTips.size(), videos + 1);
    EXPECT_EQ(Tip(), kLimitTip);
    EXPECT_EQ(sizzle::GameData::AutoServerEndTime(), endBefore) << "the refused service is not granted";

    // The double income button says when its count is used up, from the synced state.
    const std::string doubleText = std::string(kMain) + "btn_double/Text";
    EXPECT_EQ(Phone::TextOf(doubleText), "双倍收益");
    const int doubleLeft = p.sync().PlayerGameInfo()->daily_double;
    for (int n = 1; n <= doubleLeft; ++n) {
        ASSERT_TRUE(TapBoost(p, std::string(kMain) + "btn_double"));
        ASSERT_TRUE(p.RunUntil([&] { return answered(autoLeft + 1 + n); }, 30)) << n;
    }
    EXPECT_EQ(Phone::TextOf(doubleText), "今日已达上限");
    // The one refusal asked for above names its cause; nothing else went wrong.
    for (const auto& line : p.world().log().Errors())
        EXPECT_NE(line.find("ad/other: code 1201"), std::string::npos) << line;
}

// A sync that dismisses the chef at work and hires another: the order goes back to the counter
// and the new chef serves the guest. A sync whose cook_status is not a list changes no chef.
TEST(PlayFeedback, AChefDismissedWhileCookingGivesTheOrderToAnother) {
    ASSERT_EQ(ThePackage().error, "");
    Playing s;
    ASSERT_TRUE(s.ok);
    Phone& p = s.p;
    sizzle::ChefController* cook = nullptr;
    ASSERT_TRUE(p.Play(
        [&] {
            for (auto& ref : p.roles().list_chef)
                if (ref && ref->LogicStatus() == sizzle::CharacterStatus::cook) cook = ref.get();
            return cook != nullptr;
        },
        60, /*collect=*/false));
    const int customer = cook->chef_order->customer_id;
    const int other = cook->role_id == 0 ? 1 : 0;
    const nlohmann::ordered_json* last = p.sync().jsonData_msg();
    ASSERT_NE(last, nullptr);
    Json message = *last;

    message["game_info"]["cook_status"] = nullptr;
    p.sync().SyncData(message.dump());
    EXPECT_TRUE(cook->gameObject()->activeSelf()) << "a cook_status that is not a list changes no chef";
    EXPECT_EQ(cook->LogicStatus(), sizzle::CharacterStatus::cook);

    Json levels = Json::array({0, 0, 0, 0});
    levels[static_cast<size_t>(other)] = 1;
    message["game_info"]["cook_status"] = levels;
    p.sync().SyncData(message.dump());
    EXPECT_FALSE(cook->gameObject()->activeSelf());
    auto order = std::find_if(p.map->list_orders.begin(), p.map->list_orders.end(),
                              [&](const sizzle::Order& o) { return o.customer_id == customer; });
    ASSERT_NE(order, p.map->list_orders.end());
    EXPECT_NE(order->chef_id, cook->role_id) << "released";
    sizzle::CustomerController* guest = nullptr;
    for (auto* c : p.customers())
        if (c->role_id == customer) guest = c;
    ASSERT_NE(guest, nullptr);
    EXPECT_TRUE(p.RunUntil([&] { return guest->LogicStatus() == sizzle::CharacterStatus::eat; }, 90))
        << "the other chef serves the guest";
}

}  // namespace
}  // namespace e2e
