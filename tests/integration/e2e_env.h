// The world of the end-to-end flows: assets/ packed once per test binary by the pack tool (signed
// with a key made for the run), a devserver in this process on loopback serving that package as
// its hot-update folder, and phones: Worlds on a data folder of their own with the simulated
// native SDK, booted from the game's first scene as the player builds it (BuildGameScene: the
// boot's entry object, the application object the SDK posts to, the loading panel, the effects
// overlay, the message box, the native panel stack with the invite controller and its panels, the
// debug panel and the restaurant). Everything after that is the game's own doing; the
// tests only step the virtual clock and tap what a player would tap.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "apps/devserver/devserver.h"
#include "apps/pack/pack.h"
#include "apps/sizzlewick/game_scene.h"
#include "base/settings.h"
#include "boot/boot.h"
#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/registry.h"
#include "engine/template.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "invite/register_invite.h"
#include "platform/simulated_phone.h"
#include "scripting/app_facade.h"
#include "scripting/game_manager.h"
#include "scripting/lua_state.h"
#include "sdk/register_ios.h"
#include "sdk/register_sdk.h"
#include "sdk/zr_application.h"
#include "simulation/chef_controller.h"
#include "simulation/customer_controller.h"
#include "simulation/customer_order_btn.h"
#include "simulation/map_manager.h"
#include "simulation/register_simulation.h"
#include "simulation/role_manager.h"
#include "simulation/sync_manager.h"
#include "simulation/table_controller.h"
#include "simulation/table_manager.h"
#include "storage/game_data.h"
#include "storage/local_data_tool.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/test_world.h"
#include "ui/register_ui.h"
#include "ui/register_widgets.h"
#include "ui/ui_hooks.h"

namespace e2e {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;

inline const std::string kSource = SIZZLE_SOURCE_DIR;
inline const std::string kSettings = kSource + "/assets/settings/dev.toml";

// The game's assets packed once for the whole binary: the package a phone installs and the
// server's copy of it under HotUpdate/1/.
struct Package {
    std::string dir;         // the installed package (the phone's streaming assets)
    std::string serverRoot;  // the file server's root
    std::string publicKeyHex;
    std::string error;  // non-empty: the pack tool failed
};

inline const Package& ThePackage() {
    static TempDir tmp;
    static const Package package = [] {
        Package p;
        const std::string root = tmp.path();
        p.dir = root + "/package";
        p.serverRoot = root + "/server";
        const auto key = engine::GenerateSigningKey();
        const std::string keyFile = root + "/update-sign.key";
        if (!engine::WriteFileAtomic(keyFile, key.secretKeyHex)) {
            p.error = "cannot write " + keyFile;
            return p;
        }
        pack::Options o;
        o.assetsDir = kSource + "/assets";
        o.outDir = p.dir;
        o.signKeyFile = keyFile;
        o.updateRoot = p.serverRoot;
        pack::Report report;
        if (!pack::BuildPackage(o, report, &p.error)) return p;
        p.publicKeyHex = report.publicKeyHex;
        return p;
    }();
    return package;
}

// The phone as a player's: adverts short enough for a test, no process-wide crash handler.
inline platform::Profile PlayerPhone() {
    platform::Profile p;
    p.crash_handler = false;
    p.rewarded.show_latency = 0.2;
    p.rewarded.play_seconds = 2;
    p.splash.ready = false;
    return p;
}

// One phone: a World on its data folder, booted against `server`.
class Phone {
public:
    Phone(devserver::Server& server, const std::string& dataRoot, double startUnixTime,
          platform::Profile profile = PlayerPhone()) {
        const Package& pkg = ThePackage();
        sizzle::testing::TestWorldOptions o;
        o.dataRoot = dataRoot;
        o.packageDir = pkg.dir;
        o.startUnixTime = startUnixTime;
        tw = std::make_unique<TestWorld>(o);
        engine::World& w = tw->world();

        sizzle::Settings& s = sizzle::Settings::Current();
        std::string error;
        EXPECT_TRUE(s.LoadFile(kSettings, &error)) << error;
        s.SetString("server_url_release", server.GameBaseUrl());
        s.SetString("server_url_debug", server.GameBaseUrl());
        s.SetString("general_base_url_android", server.GeneralBaseUrl());
        s.SetString("WebUrl", server.UpdateUrl());
        s.SetString("update_public_key", pkg.publicKeyHex);

        phone = &platform::InstallSimulatedPhone(w, std::move(profile));
        // The first scene as the player builds it: the boot's entry object and canvas, the
        // application object the SDK posts to, the panels and the restaurant.
        scene = sizzle::player::BuildGameScene(w, kSource, /*startSdk=*/true);
        EXPECT_TRUE(scene.ok) << scene.error;
        map = scene.map;
        EXPECT_NE(map, nullptr) << "the restaurant scene has no map manager";
    }

    engine::World& world() { return tw->world(); }

    // Steps frames of 1/60 s of virtual time until `pred` holds; false after `seconds`.
    bool RunUntil(const std::function<bool()>& pred, double seconds) {
        return world().RunUntil(pred, seconds);
    }
    void Run(double seconds) { world().RunFor(seconds); }
    bool LogHas(const std::string& needle) const { return tw->LogHas(needle); }
    size_t LogCount(const std::string& needle) const { return tw->LogCount(needle); }

    // --- what the player sees ---
    static bool Shows(const std::string& path) {
        engine::GameObject* g = engine::GameObject::Find(path);
        return g && g->activeInHierarchy();
    }
    static std::string TextOf(const std::string& path) {
        engine::GameObject* g = engine::GameObject::Find(path);
        auto* t = g ? g->GetComponent<engine::Text>() : nullptr;
        return t ? t->text : "<no text at " + path + ">";
    }
    static bool Clickable(const std::string& path) {
        engine::GameObject* g = engine::GameObject::Find(path);
        auto* b = g ? g->GetComponent<engine::Button>() : nullptr;
        return b && g->activeInHierarchy() && b->interactable;
    }
    static constexpr const char* kLoginButton = "LoadPanel/LoadingPanel/WxLogin";
    static constexpr const char* kLoadingScreen = "LoadPanel/LoadingPanel";
    static constexpr const char* kLoadLog = "LoadPanel/LoadingPanel/Log";
    static constexpr const char* kMsgBox = "CommonMsgBox/Panel";
    static constexpr const char* kMsgTitle = "CommonMsgBox/Panel/Dialog/Title";
    static constexpr const char* kMsgDes = "CommonMsgBox/Panel/Dialog/Des";
    static constexpr const char* kMsgConfirm = "CommonMsgBox/Panel/Dialog/Confirm";

    // The scripts' state, read from the running Lua state.
    template <class T>
    std::optional<T> Lua(const std::string& expr) {
        auto* state = world().Find<sizzle::LuaState>();
        if (!state || !state->L()) return std::nullopt;
        return sizzle::testing::CheckExpr<T>(state->L(), expr);
    }
    std::string RunLua(const std::string& code) {
        auto* state = world().Find<sizzle::LuaState>();
        if (!state) return "no Lua state";
        return sizzle::testing::RunLua(*state, code);
    }

    bool Booted() { return sizzle::GameManager::Initialized(); }

    // Counts the calls the system makes into the named script functions from now on (the
    // functions stay the scripts' own; each is wrapped by a counter). Needs the scripts loaded.
    std::string CountScriptCalls(const std::vector<std::string>& dotted) {
        std::string code = "E2E = E2E or {calls = {}}\n";
        for (const auto& d : dotted) {
            const auto dot = d.find('.');
            code += "do local m = _G['" + d.substr(0, dot) + "']; local f = m['" + d.substr(dot + 1) +
                    "']; m['" + d.substr(dot + 1) + "'] = function(...) E2E.calls['" + d +
                    "'] = (E2E.calls['" + d + "'] or 0) + 1; return f(...) end end\n";
        }
        return RunLua(code);
    }
    int ScriptCalls(const std::string& dotted) {
        return Lua<int>("E2E and E2E.calls['" + dotted + "'] or 0").value_or(-1);
    }

    // The login screen after the boot: the loading bar has completed and the messaging-app
    // login button waits for the player.
    bool ReachLoginScreen(double seconds = 30) {
        return RunUntil([&] { return Booted() && Clickable(kLoginButton); }, seconds);
    }
    // From the login screen: the player taps the login button; true once the restaurant plays.
    bool LogInWithMessagingApp(double seconds = 30) {
        if (!Clickable(kLoginButton) || !engine::ClickButton(kLoginButton)) return false;
        return RunUntil([&] { return Playing(); }, seconds);
    }
    bool Playing() { return map && map->mainStatus == sizzle::GameMapStatus::Play; }

    // --- the restaurant ---
    sizzle::RoleManager& roles() { return *map->mgr_role; }
    sizzle::TableManager& tables() { return *map->mgr_table; }
    sizzle::SyncManager& sync() { return *map->mgr_syncData; }
    std::vector<sizzle::CustomerController*> customers() {
        std::vector<sizzle::CustomerController*> r;
        for (auto& c : roles().list_customer)
            if (c) r.push_back(c.get());
        return r;
    }
    std::string UserId() { return sync().UserID(); }
    bool HasCustomer(int id) {
        for (auto* c : customers())
            if (c->role_id == id) return true;
        return false;
    }
    // Guests seated at table `i` since its last cleaning, as stored.
    static int TableProcess(int i) {
        return sizzle::LocalDataTool::GetInt("table_process_" + std::to_string(i), 0);
    }
    sizzle::TableController* Table(int i) {
        return tables().table_controllers.at(static_cast<size_t>(i)).get();
    }

    // A player's finger: taps every order button that shows; how many were tapped.
    int TapOrders() {
        int n = 0;
        for (auto* c : customers())
            if (c->IsOrderBtnShowing() && c->btn_order && c->btn_order->btn_order &&
                c->btn_order->btn_order->Click())
                ++n;
        return n;
    }
    // Taps the first money pile that shows; the table index and side, or -1.
    int TapPile() {
        auto& ctrls = tables().table_controllers;
        for (size_t i = 0; i < ctrls.size(); ++i) {
            sizzle::TableController* t = ctrls[i].get();
            if (!t || !t->gameObject()->activeInHierarchy()) continue;
            if (t->btn_money_left && t->btn_money_left->gameObject()->activeInHierarchy() &&
                t->btn_money_left->Click())
                return static_cast<int>(i * 2);
            if (t->btn_money_right && t->btn_money_right->gameObject()->activeInHierarchy() &&
                t->btn_money_right->Click())
                return static_cast<int>(i * 2 + 1);
        }
        return -1;
    }
    bool PileShows() {
        for (auto& ref : tables().table_controllers) {
            sizzle::TableController* t = ref.get();
            if (!t || !t->gameObject()->activeInHierarchy()) continue;
            if ((t->btn_money_left && t->btn_money_left->gameObject()->activeInHierarchy()) ||
                (t->btn_money_right && t->btn_money_right->gameObject()->activeInHierarchy()))
                return true;
        }
        return false;
    }
    // Plays for up to `seconds`: every half second taps the order buttons and, when `collect`,
    // one pile; stops as soon as `until` holds.
    bool Play(const std::function<bool()>& until, double seconds, bool collect = true) {
        int frame = 0;
        return RunUntil(
            [&] {
                if (until()) return true;
                if (++frame % 30 == 0) {
                    TapOrders();
                    if (collect) TapPile();
                }
                return false;
            },
            seconds);
    }

    std::unique_ptr<TestWorld> tw;
    platform::SimulatedPhone* phone = nullptr;
    sizzle::GameMapManager* map = nullptr;
    sizzle::player::GameScene scene;
};

// What the server holds for the user (its answer's data object); null when unknown.
inline Json ServerUser(const devserver::Server& server, const std::string& userId) {
    const std::string text = server.UserState(userId);
    return text.empty() ? Json() : Json::parse(text);
}
// The ids of a customer list of the server's game state ("natural_customer", "ad_customer", ...).
inline std::vector<int> CustomerIds(const Json& user, const char* list) {
    std::vector<int> ids;
    if (user.is_object() && user.contains("game_info") && user["game_info"].contains(list))
        for (const auto& c : user["game_info"][list]) ids.push_back(c["id"].get<int>());
    return ids;
}
inline bool Contains(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// A devserver of the test's own (fresh store) serving the shared package.
inline std::unique_ptr<devserver::Server> StartServer() {
    const Package& pkg = ThePackage();
    devserver::Options o;
    o.settings_path = kSettings;
    o.files_root = pkg.serverRoot;
    auto server = std::make_unique<devserver::Server>(o);
    std::string error;
    EXPECT_TRUE(server->Start(&error)) << error;
    return server;
}

}  // namespace e2e
