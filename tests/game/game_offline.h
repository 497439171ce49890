// The offline game-facade fixture: a restaurant, the effects overlay and the simulated phone with
// no servers, and what the facade showed. Shared by the facade tests and its binding test.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/constants_tool.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "engine/ui.h"
#include "game/game_map_mgr_extension.h"
#include "lua/binding.h"
#include "net/http_api_manager.h"
#include "platform/simulated_phone.h"
#include "platform/url_opener.h"
#include "scripting/lua_state.h"
#include "scripting/scripting_hooks.h"
#include "sdk/ad_manager.h"
#include "sdk/native_tool.h"
#include "sdk/sdk_manager.h"
#include "sdk/zr_application.h"
#include "simulation/map_manager.h"
#include "simulation/sync_manager.h"
#include "simulation/table_manager.h"
#include "storage/game_data.h"
#include "tests/fixtures/restaurant_scene.h"
#include "tests/support/recording_host.h"
#include "tests/support/servers.h"
#include "tests/support/test_world.h"
#include "ui/effect_panel.h"
#include "ui/register_ui.h"
#include "ui/ui_hooks.h"

using namespace sizzle;
using Json = nlohmann::ordered_json;
using Ext = GameMapMgrExtension;

namespace game_offline {

struct Shown {
    int type = 0;
    std::string main, yuanbao, hongbao;
    bool operator==(const Shown&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << "{" << s.type << ", " << s.main << ", " << s.yuanbao << ", " << s.hongbao << "}";
}
using Flights = std::vector<std::pair<int, int>>;  // (balance type, amount)

// The hooks the boot fills, but the script bindings (a layer above the facade).
inline void InstallFacadeHooks(engine::World& w) {
    NativeTool::InstallHooks(w);
    GameMapManager::InstallHooks(w);
    InstallScriptingHooks(w);
    InstallUiHooks(w);
}

inline platform::Profile QuickPhone() {
    platform::Profile p;
    p.crash_handler = false;
    p.rewarded.show_latency = 0.1;
    p.rewarded.play_seconds = 1;
    p.half_interstitial.play_seconds = 1;
    p.splash.ready = false;
    return p;
}

// The restaurant with the phone, the SDK set-up and the overlay; no game server (the server
// addresses are a loopback port nothing listens on). Feedback of the facade is recorded in order
// in `trace`, together with the analytics events as they are sent.
class Offline {
public:
    explicit Offline(platform::Profile profile = QuickPhone()) {
        std::string error;
        EXPECT_TRUE(Settings::Current().LoadDefault(SIZZLE_SOURCE_DIR, &error)) << error;
        sizzle::testing::PointServersAt(sizzle::testing::kNoGameServer, sizzle::testing::kNoGeneralServer);
        map = fixtures::LoadRestaurant(&error);
        EXPECT_NE(map, nullptr) << error;
        RegisterUiComponents();
        EXPECT_TRUE(tw->Get<engine::TemplateLibrary>().Add(
            "ui/effect_panel", fixtures::ReadText(fixtures::SourcePath("assets/scenes/ui/effect_panel.json")),
            &error))
            << error;
        engine::Instantiate("ui/effect_panel");
        // The facade's advert actions on their own: the SDK counts as set up already.
        profile.ads_set_up_at_start = true;
        phone = &platform::InstallSimulatedPhone(tw.world(), std::move(profile));
        engine::GameObject::Create("ApplicationRoot")->AddComponent<ZRApplication>();
        SDKManager::Instance()->Setup();
        tw.Frame();

        InstallFacadeHooks(tw.world());
        auto& f = Hooks::Current();
        f.ShowTips = [this](const std::string& t) {
            tips.push_back(t);
            trace.push_back("tip " + t);
            EffectPanel::ShowTips(t);
        };
        f.ShowImageTips = [this](int type, const std::string& m, const std::string& y, const std::string& h) {
            images.push_back({type, m, y, h});
            trace.push_back("image " + m);
            EffectPanel::ShowImageTips(type, m, y, h);
        };
        f.FlyBalance = [this](int type, engine::Transform*, int64_t wide) {
            const int amount = static_cast<int>(wide);
            flights.emplace_back(type, amount);
            trace.push_back("fly " + std::to_string(type) + " " + std::to_string(amount));
        };
        tw->log().AddListener([this](engine::LogLevel, const std::string& line) {
            const std::string mark = ">>>>>上传事件打点: ";
            if (line.rfind(mark, 0) == 0) trace.push_back("event " + line.substr(mark.size()));
        });
        login = Json::parse(fixtures::CannedLogin());
        configs = Json::parse(fixtures::CannedConfigs());
        // The canned player is at the customer cap; most tests want room for more.
        Json& ads = login["game_info"]["ad_customer"];
        ads.erase(ads.begin() + 20, ads.end());
    }

    void Start() { Ext::InitGameMap(login.dump(), configs.dump()); }
    Json& GameInfo() { return login["game_info"]; }
    SyncManager& sync() { return *map->mgr_syncData; }
    const std::vector<std::string>& events() const { return phone->record().events; }
    bool HasEvent(const std::string& e) const { return std::count(events().begin(), events().end(), e) > 0; }
    size_t Asked(int action) const {
        const auto& a = phone->record().actions;
        return static_cast<size_t>(std::count(a.begin(), a.end(), action));
    }
    const sizzle::testing::RecordingScriptHost::Entry* Call(const std::string& name) const {
        return scripts.Last(name);
    }
    // Runs until the rewarded video has closed and its purpose's lock is gone.
    void FinishVideo() {
        ASSERT_TRUE(
            tw->RunUntil([&] { return !phone->rewardedPlaying() && engine::Time::timeScale() == 1.f; }, 30));
        tw.Run(0.3);
    }

    sizzle::testing::TestWorld tw;
    sizzle::testing::RecordingScriptHost scripts;
    GameMapManager* map = nullptr;
    platform::SimulatedPhone* phone = nullptr;
    Json login, configs;
    std::vector<std::string> tips, trace;
    // The addresses the phone was asked to open.
    const std::vector<std::string>& opened() { return platform::UrlOpener::Of(tw.world()).Opened(); }
    std::vector<Shown> images;
    Flights flights;
};

inline int64_t IntArg(const sizzle::testing::RecordingScriptHost::Entry* call) {
    return call && !call->args.empty() ? std::get<int64_t>(call->args.at(0)) : -1;
}

}  // namespace game_offline
