// The game facade against the in-process devserver and the simulated phone: the game start with
// its ten steps (device record once per user, login every start, risk token with its retry on
// the scaled clock), and rewarded actions whose reward requests reach the game server and whose
// answers reach the synced state and the overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/devserver/devserver.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "engine/ui.h"
#include "game/game_map_mgr_extension.h"
#include "invite/invite_controller.h"
#include "net/http_api_manager.h"
#include "platform/simulated_phone.h"
#include "sdk/sdk_manager.h"
#include "sdk/zr_application.h"
#include "simulation/customer_controller.h"
#include "simulation/role_manager.h"
#include "simulation/sync_manager.h"
#include "storage/game_data.h"
#include "storage/local_data_tool.h"
#include "tests/fixtures/restaurant_scene.h"
#include "tests/game/game_offline.h"
#include "tests/support/recording_host.h"
#include "tests/support/servers.h"
#include "tests/support/test_world.h"
#include "ui/effect_panel.h"
#include "ui/load_panel.h"
#include "ui/register_ui.h"
#include "ui/ui_hooks.h"

using namespace sizzle;
using Json = nlohmann::ordered_json;
using Ext = GameMapMgrExtension;

namespace {

// One ShowImageTips call as the facade made it. The defaulted equality lets a test compare the
// whole list of calls at once, so an extra or missing tip fails as well as a wrong text.
struct Shown {
    int type = 0;
    std::string main, yuanbao, hongbao;
    bool operator==(const Shown&) const = default;
};

// Asked() looks for this number in the phone's action record, so it has to equal the action the
// facade sends; otherwise every count in the risk token test stays 0.
constexpr int kAskRiskToken = 139;

// A client World pointed at a devserver of its own: the restaurant, the overlay and the loading
// panel from their scene data, the phone with the SDK set-up, the game server client after its
// version check, and the facade's feedback recorded on its way to the overlay.
class Online {
public:
    // Builds the environment in dependency order: the server runs before its URLs are read, the
    // settings are loaded before they are redirected to it, and the panels exist before the facade
    // can show anything. A constructor cannot use ASSERT, so a failed step is only recorded and
    // construction goes on.
    explicit Online(platform::Profile phoneProfile = Quick()) {
        devserver::Options so;
        so.settings_path = std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml";
        server = std::make_unique<devserver::Server>(so);
        std::string error;
        EXPECT_TRUE(server->Start(&error)) << error;
        EXPECT_TRUE(Settings::Current().LoadDefault(SIZZLE_SOURCE_DIR, &error)) << error;
        sizzle::testing::PointServersAt(server->GameBaseUrl(), server->GeneralBaseUrl());

        map = fixtures::LoadRestaurant(&error);
        EXPECT_NE(map, nullptr) << error;
        RegisterUiComponents();
        auto& lib = tw->Get<engine::TemplateLibrary>();
        for (const char* name : {"effect_panel", "load_panel", "common_msg_box"}) {
            const std::string path = fixtures::SourcePath(std::string("assets/scenes/ui/") + name + ".json");
            EXPECT_TRUE(lib.Add(std::string("ui/") + name, fixtures::ReadText(path), &error)) << error;
            engine::Instantiate(std::string("ui/") + name);
        }
        // The facade's advert actions on their own: the SDK counts as set up already.
        phoneProfile.ads_set_up_at_start = true;
        // The profile is moved away here; later changes go through phone->profile(), as the risk
        // token test does.
        phone = &platform::InstallSimulatedPhone(tw.world(), std::move(phoneProfile));
        engine::GameObject::Create("ApplicationRoot")->AddComponent<ZRApplication>();
        SDKManager::Instance()->Setup();
        game_offline::InstallFacadeHooks(tw.world());
        tw.Frame();

        // These two replace hooks after InstallFacadeHooks, so the recording versions stay in
        // force. ShowImageTips still passes the call on, which keeps the overlay's text checkable,
        // while FlyBalance only records. Both lambdas hold this, so the object must stay at its
        // address while hooks can fire.
        auto& f = Hooks::Current();
        f.ShowImageTips = [this](int type, const std::string& m, const std::string& y, const std::string& h) {
            images.push_back({type, m, y, h});
            EffectPanel::ShowImageTips(type, m, y, h);
        };
        f.FlyBalance = [this](int type, engine::Transform*, int64_t amount) {
            flights.emplace_back(type, static_cast<int>(amount));
        };

        api = engine::GameObject::Create("GameManager")->AddComponent<HttpAPIManager>();
        EXPECT_TRUE(RunUntil([&] { return api->OpenRequests().empty(); })) << "version check unanswered";
    }

    // Returned by value so a test can alter its own copy before handing it to the constructor.
    // With a latency of 0.1 and one second of play, a video ends well inside the 30 seconds
    // FinishVideo allows.
    static platform::Profile Quick() {
        platform::Profile p;
        p.crash_handler = false;
        p.rewarded.show_latency = 0.1;
        p.rewarded.play_seconds = 1;
        p.splash.ready = false;
        return p;
    }

    bool RunUntil(const std::function<bool()>& pred, double seconds = 15) {
        return tw->RunUntil(pred, seconds);
    }

    // Sends the request and steps until its success callback ran; its data (null on failure).
    Json Await(const HttpAPIManager::RequestPtr& req) {
        // Shared with the handler because an answer may arrive after this method has given up
        // waiting; a reference to a local would then dangle. The optional tells "no answer yet"
        // from an answer that is JSON null.
        auto out = std::make_shared<std::optional<Json>>();
        req->AddSuccessedHandler([out](const Json& d) { *out = d; });
        if (!req->InFlight()) req->Send(10);
        // A request that fails also ends the wait, without using up the time limit and without
        // failing this check. Callers must therefore look at the returned data, as Start does with
        // contains(), which is false on null.
        EXPECT_TRUE(RunUntil([&] { return out->has_value() || !req->InFlight(); })) << req->api;
        return out->value_or(Json());
    }
    // The scripts' messaging-app login and configuration fetch, then the game start.
    void Start(const std::string& code = "wx-code-1") {
        auto req = api->CreateRequest("user/wx_login", HttpAPIManager::method_post);
        // The login is what yields the token, so this request must not depend on one.
        req->useAuth = false;
        req->AddParam("code", code);
        api->AddLoginParams(*req);
        login = Await(req);
        ASSERT_TRUE(login.contains("token"));
        // The token has to be stored before the next request, which keeps its default useAuth
        // setting.
        GameData::PlayerAuth(login["token"].get<std::string>());
        configs = Await(api->CreateRequest("configs", HttpAPIManager::method_get));
        ASSERT_TRUE(configs.contains("refresh"));
        // Kept as text because it serves as the key for the server's UserState and as the prefix
        // of the device flag.
        userId = std::to_string(login["user_id"].get<int64_t>());
        Ext::InitGameMap(login.dump(), configs.dump());
    }
    // The map cleaned as after a lost connection, then the same start again.
    void Restart() {
        // Reuses the stored login and configs, so no new account or token comes into play and any
        // further record on the server stems from InitGameMap itself.
        map->CleanGame();
        Ext::InitGameMap(login.dump(), configs.dump());
    }
    void FinishVideo() {
        // Both conditions are needed: the game is paused from the moment the video is requested,
        // so waiting for time scale 1 keeps this from returning before the video has opened. A
        // failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(
            RunUntil([&] { return !phone->rewardedPlaying() && engine::Time::timeScale() == 1.f; }, 30));
    }
    bool HasEvent(const std::string& e) const {
        const auto& ev = phone->record().events;
        return std::find(ev.begin(), ev.end(), e) != ev.end();
    }
    // Counts over the whole record since construction, so tests compare running totals and not the
    // asks since the last check.
    size_t Asked(int action) const {
        const auto& a = phone->record().actions;
        return static_cast<size_t>(std::count(a.begin(), a.end(), action));
    }
    SyncManager& sync() { return *map->mgr_syncData; }
    // Parses a fresh snapshot on each call; a copy kept by a test does not follow later changes on
    // the server.
    Json ServerUser() const { return Json::parse(server->UserState(userId)); }

    // Members are destroyed in reverse order, so the server outlives the world whose clients talk
    // to it.
    std::unique_ptr<devserver::Server> server;
    sizzle::testing::TestWorld tw;
    sizzle::testing::RecordingScriptHost scripts;
    // These three are plain pointers set by the constructor and never deleted here.
    GameMapManager* map = nullptr;
    platform::SimulatedPhone* phone = nullptr;
    HttpAPIManager* api = nullptr;
    Json login, configs;
    std::string userId;
    std::vector<Shown> images;
    std::vector<std::pair<int, int>> flights;
};

}  // namespace

// ------------------------------------------------------------------ game start

TEST(GameMapMgrExtensionStart, TheStartRunsItsStepsAndRecordsTheDeviceOncePerUser) {
    Online o;
    o.Start();
    EXPECT_EQ(o.map->mainStatus, GameMapStatus::Play);
    EXPECT_EQ(o.api->State(), static_cast<int>(HttpModule::APIState::config)) << "day-boundary refresh on";
    ASSERT_NE(LoadPanel::instance(), nullptr);
    EXPECT_FALSE(LoadPanel::instance()->loadingPanel->activeSelf()) << "loading panel closed";
    EXPECT_TRUE(o.HasEvent("Game_enter"));
    EXPECT_TRUE(LocalDataTool::GetBool(o.userId + "Device"));
    // The records arrive independently, so all are awaited together. The log lines are part of the
    // condition because the server can count a request before the client has handled its answer.
    ASSERT_TRUE(o.RunUntil([&] {
        return o.server->GeneralRecordCount("/api/device") == 1 &&
               o.server->GeneralRecordCount("/api/login") == 1 &&
               o.server->RequestCount("ali/security") == 1 && o.tw.LogHas("设备上传返回") &&
               o.tw.LogHas("通用后台登陆返回:");
    }));
    // The wait matched only the start of each log line; the full text is checked here, so a wrong
    // answer code shows up as such and not as a timeout.
    EXPECT_TRUE(o.tw.LogHas("设备上传返回200-ok"));
    EXPECT_TRUE(o.tw.LogHas("通用后台登陆返回:200-ok"));
    EXPECT_NE(o.server->LastGeneralRecord("/api/device").find(o.userId), std::string::npos)
        << "the record carries the synced user id";
    EXPECT_TRUE(o.RunUntil([&] { return !o.map->mgr_role->list_customer.empty(); }, 10))
        << "customers arrive";

    // The same player starts again: login again, no second device record.
    o.Restart();
    ASSERT_TRUE(o.RunUntil([&] { return o.server->GeneralRecordCount("/api/login") == 2; }));
    // Gives an unwanted second device record time to arrive before its absence is checked.
    o.tw.Run(1);
    EXPECT_EQ(o.server->GeneralRecordCount("/api/device"), 1);
    EXPECT_EQ(o.map->mainStatus, GameMapStatus::Play);

    // Another account on this device has a flag of its own.
    const std::string first = o.userId;
    o.map->CleanGame();
    o.Start("wx-code-2");
    // If both codes led to the same account, its device flag would already be set and the count
    // below could never reach 2.
    ASSERT_NE(o.userId, first);
    EXPECT_TRUE(o.RunUntil([&] { return o.server->GeneralRecordCount("/api/device") == 2; }));
    EXPECT_NE(o.server->LastGeneralRecord("/api/device").find(o.userId), std::string::npos);
}

// The running total of asks tells the story: 1 at the start, 2 after 3.1 seconds, still 2 through
// the pause, 3 from the direct call, 4 after resuming, and no more once a token was sent.
TEST(GameMapMgrExtensionStart, TheRiskTokenIsAskedForEveryThreeSecondsOfGameTime) {
    platform::Profile p = Online::Quick();
    p.risk_token_after = 1e9;  // the SDK has no token until the test says so
    Online o(p);
    o.Start();
    EXPECT_EQ(o.Asked(kAskRiskToken), 1u);
    o.tw.Run(3.1);
    EXPECT_EQ(o.Asked(kAskRiskToken), 2u);

    // Ten unscaled seconds would hold three retries, so an unchanged total shows that the retry
    // follows scaled time.
    engine::Time::timeScale(0);
    o.tw.Run(10);
    EXPECT_EQ(o.Asked(kAskRiskToken), 2u) << "the retry waits while the game is paused";
    Ext::SendAliSecurity();  // a new start while the token is missing replaces the pending ask
    EXPECT_EQ(o.Asked(kAskRiskToken), 3u);
    // The token is available from here on, but nothing is sent: only the next ask would pick it
    // up, and that ask is held by the pause.
    o.phone->profile().risk_token_after = 0;
    o.tw.Run(5);
    EXPECT_EQ(o.server->RequestCount("ali/security"), 0);

    engine::Time::timeScale(1);
    // Had the ask from before the pause survived beside the new one, both would fire in this
    // interval and the total would be 5.
    o.tw.Run(3.1);
    EXPECT_EQ(o.Asked(kAskRiskToken), 4u) << "one pending ask, not two";
    EXPECT_TRUE(o.RunUntil([&] { return o.server->RequestCount("ali/security") == 1; }));
    // Long enough for two more intervals, so a retry loop that had not stopped would show.
    o.tw.Run(7);
    EXPECT_EQ(o.Asked(kAskRiskToken), 4u) << "no asking once the token went out";
    EXPECT_EQ(o.server->RequestCount("ali/security"), 1);
}

TEST(GameMapMgrExtensionStart, InviteTipsAskTheInviteController) {
    Online o;
    o.Start();
    Ext::ShowInviteTips();  // no controller in the scene yet: nothing is asked
    engine::GameObject::Create("InviteController")->AddComponent<InviteController>();
    Ext::ShowInviteTips();
    EXPECT_TRUE(o.RunUntil([&] { return o.server->RequestCount("custom_invite/info") == 1; }));
}

// ------------------------------------------------------------------ rewarded actions

TEST(GameMapMgrExtensionRewards, AnAdvertCustomerVideoBringsFifteenCustomersIntoTheSyncedState) {
    Online o;
    o.Start();
    o.tw.Run(0.5);
    const size_t before = o.sync().PlayerGameInfo()->ad_customer.size();
    // Starting from an empty list means the fifteen found later all come from this one video.
    ASSERT_EQ(before, 0u);

    Ext::RequestAdCustomer();
    EXPECT_EQ(o.phone->record().rewardTips, std::vector<std::string>{"观看完整视频,可招揽大量客人"});
    EXPECT_EQ(engine::Time::timeScale(), 0.f) << "the game waits for the video";
    o.FinishVideo();
    EXPECT_EQ(GameData::ADCustomerCount(), 1);
    ASSERT_TRUE(o.RunUntil([&] { return !o.images.empty(); }));
    EXPECT_EQ(o.server->RequestCount("game/customer"), 1);
    EXPECT_EQ(o.images, (std::vector<Shown>{{static_cast<int>(ImgTipsType::customer), "+15", "", ""}}));
    EXPECT_EQ(EffectPanel::instance()->txt_img_tips->text, "+15");

    // The answer's game state was merged: fifteen advert customers, listed by the server or
    // already brought on.
    const Json server = o.ServerUser()["game_info"];
    // Fatal on a mismatch because element 0 is read further down.
    ASSERT_EQ(server["ad_customer"].size(), 15u);
    EXPECT_EQ(server["daily_customer_ad"], 1);
    auto advertCustomersOnTheMap = [&] {
        size_t n = 0;
        for (auto& item : o.sync().customerCache.customers) n += item.way == SyncManager::kWayGranted;
        return n;
    };
    // Frames have passed since the answer, so the split is not fixed: 15 listed and 0 on the map
    // is as good as 13 and 2. Only the sum is stable.
    EXPECT_EQ(o.sync().PlayerGameInfo()->ad_customer.size() + advertCustomersOnTheMap(), 15u);
    const int firstAdvertId = server["ad_customer"][0]["id"];
    EXPECT_TRUE(o.RunUntil([&] { return o.map->mgr_role->IsCreatedCustomer(firstAdvertId); }, 20))
        << "advert customers walk in";
}

TEST(GameMapMgrExtensionRewards, TheRoyalWinePaysItsCapturedValueAndClosesItsPanelLast) {
    Online o;
    o.Start();
    // Read before the video, since the answer may replace the synced state and with it the next
    // value. For a wine of 50 the test expects the tip "+50", the flight {1, 50} and a balance of
    // 50.
    const int wine = o.sync().PlayerGameInfo()->next_royal_wine;
    ASSERT_GT(wine, 0);
    Ext::RequestUseADProps(1);
    EXPECT_TRUE(o.HasEvent("Star_AD_watch_1"));
    o.FinishVideo();
    // Closing the panel is the last step, so once it is seen the tips and flights are complete and
    // can be compared as whole lists.
    ASSERT_TRUE(o.RunUntil([&] { return o.scripts.Count("TikoSpecialCharacterWinePanel.CloseUI") == 1; }));
    EXPECT_EQ(o.server->RequestCount("ad/other"), 1);
    EXPECT_EQ(
        o.images,
        (std::vector<Shown>{{static_cast<int>(ImgTipsType::money), "+" + std::to_string(wine), "", ""}}));
    EXPECT_EQ(o.flights, (std::vector<std::pair<int, int>>{{1, wine}}));
    EXPECT_EQ(o.scripts.calls.back().name(), "TikoSpecialCharacterWinePanel.CloseUI");
    // The balance equals the wine alone, which holds only because a new account starts without
    // money.
    EXPECT_FLOAT_EQ(GameData::Money(), static_cast<float>(wine)) << "the answer's balance stored";
    EXPECT_EQ(o.ServerUser()["balance"]["money"], static_cast<double>(wine));
}

TEST(GameMapMgrExtensionRewards, IdleIncomeWithAndWithoutTheVideo) {
    Online o;
    o.Start();
    std::vector<bool> results;
    // Holds a reference to results, which is destroyed before the environment, so both answers are
    // awaited before the test ends.
    auto collect = [&](bool doubled) { results.push_back(doubled); };

    Ext::RequestIncom(false, collect);
    EXPECT_TRUE(o.HasEvent("IdleIncome_award"));
    // Has to come before the second request, because the list of tips is cumulative.
    EXPECT_TRUE(o.phone->record().rewardTips.empty()) << "no advert for the plain income";
    ASSERT_TRUE(o.RunUntil([&] { return results.size() == 1; }));

    Ext::RequestIncom(true, collect);
    EXPECT_TRUE(o.HasEvent("IdleIncome_AD_watch"));
    EXPECT_EQ(o.phone->record().rewardTips, std::vector<std::string>{"观看完整视频,可获得双倍收益"});
    o.FinishVideo();
    ASSERT_TRUE(o.RunUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    // Both variants use the same endpoint; they differ in the advert beforehand and in the flag
    // handed to the callback.
    EXPECT_EQ(o.server->RequestCount("game/income"), 2);
}
