// The net tests' world: a TestWorld whose settings point at a devserver started in-process on
// loopback, a recording script host, and hooks that record what the clients ask of the game
// above them (prompts, boot continuation, tips, synced-state hand-overs).
#pragma once
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/devserver/devserver.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "engine/object.h"
#include "events/notification_center.h"
#include "net/http_api_manager.h"
#include "storage/game_data.h"
#include "tests/support/recording_host.h"
#include "tests/support/servers.h"
#include "tests/support/test_world.h"

namespace nettest {

using json = nlohmann::ordered_json;
using sizzle::Hooks;
using sizzle::HttpAPIManager;
using sizzle::HttpModule::APIRequest;

inline std::string SettingsPath() {
    return std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml";
}

// Records every notification posted under the names it observes.
class Observer : public engine::Component {
public:
    void Watch(const std::string& name) {
        OnMessage(name, [this, name](const std::any& arg) {
            const auto* n = std::any_cast<sizzle::Notification>(&arg);
            posts.push_back({name, n ? n->data : std::any{}});
        });
        sizzle::NotificationExtansion::AddObserver(this, name);
    }
    size_t Count(const std::string& name) const {
        size_t c = 0;
        for (auto& p : posts) c += p.first == name;
        return c;
    }
    std::vector<std::pair<std::string, std::any>> posts;
};

struct Box {
    std::string des, title;
    std::function<void()> confirm, close;
};

// Starts a devserver (unless told not to) and a client world pointed at it.
class NetEnv {
public:
    struct Options {
        bool startServer = true;
        devserver::Options server;
        // Overrides the client's signing key (a wrong key is refused by the server).
        std::string clientAuthKey;
    };

    static Options Offline() {
        Options o;
        o.startServer = false;
        return o;
    }
    static Options WithClientKey(std::string key) {
        Options o;
        o.clientAuthKey = std::move(key);
        return o;
    }
    static Options WithServer(devserver::Options server) {
        Options o;
        o.server = std::move(server);
        return o;
    }

    NetEnv() : NetEnv(Options{}) {}
    explicit NetEnv(Options o) {
        if (o.startServer) {
            if (o.server.settings_path.empty() && o.server.keys.auth_key.empty())
                o.server.settings_path = SettingsPath();
            server = std::make_unique<devserver::Server>(o.server);
            std::string error;
            started = server->Start(&error);
            EXPECT_TRUE(started) << error;
        }
        std::string error;
        EXPECT_TRUE(sizzle::Settings::Current().LoadFile(SettingsPath(), &error)) << error;
        // Without a server every address is a loopback port nothing listens on.
        std::string game = server ? server->GameBaseUrl() : sizzle::testing::kNoGameServer;
        std::string general = server ? server->GeneralBaseUrl() : sizzle::testing::kNoGeneralServer;
        sizzle::testing::PointServersAt(game, general);
        if (!o.clientAuthKey.empty()) sizzle::Settings::Current().SetString("AuthKey", o.clientAuthKey);

        Hooks& h = Hooks::Current();
        h.LostConnect = [this] { ++lostConnect; };
        h.StartUp = [this] { ++startUp; };
        h.ShowMessageBox = [this](const std::string& des, const std::string& title,
                                  std::function<void()> confirm, std::function<void()> close) {
            boxes.push_back({des, title, confirm, close});
        };
        h.OpenURL = [this](const std::string& url) { opened.push_back(url); };
        h.ShowTips = [this](const std::string& text) { tips.push_back(text); };
        HttpAPIManager::ServerDataArrived() += [this](const std::string& text) { synced.push_back(text); };
        h.SendEvent = [this](const std::string& name) { events.push_back(name); };
        h.RefreshLoginTimes = [this] { return boundaries; };
        h.GetUDID = [] { return std::string("mpvon2_net-test-device"); };
        h.SystemLanguage = [] { return std::string("ChineseSimplified"); };
        h.GetPackageName = [] { return std::string("com.sizzlewick.dev"); };

        observer = engine::GameObject::Create("observer")->AddComponent<Observer>();
    }

    engine::World& world() { return tw.world(); }

    // Steps frames until `pred` holds (up to `seconds` of frame time, about as much real time).
    bool RunUntil(const std::function<bool()>& pred, double seconds = 15) {
        return world().RunUntil(pred, seconds);
    }

    // The game server client, created as at boot (its creation sends the version check); the
    // check's answer is awaited.
    HttpAPIManager* CreateManager() {
        auto* go = engine::GameObject::Create("GameManager");
        HttpAPIManager* mgr = go->AddComponent<HttpAPIManager>();
        EXPECT_TRUE(RunUntil([&] { return mgr->OpenRequests().empty(); })) << "version check unanswered";
        return mgr;
    }

    // Sends a request made by the client (unless it is on its way) and steps until it is done;
    // the answer's "data" on success, else the failure code and text when a failure callback ran.
    struct Outcome {
        bool done = false, success = false;
        json data;
        int64_t code = 0;
        std::string text;
    };
    Outcome Await(const std::shared_ptr<APIRequest>& req, int timeout = 10) {
        auto out = std::make_shared<Outcome>();
        req->AddSuccessedHandler([out](const json& d) {
            out->done = out->success = true;
            out->data = d;
        });
        req->AddFailedHandler([out](int64_t code, const std::string& text) {
            out->done = true;
            out->code = code;
            out->text = text;
        });
        if (!req->InFlight()) req->Send(timeout);
        // The request is done when a callback ran or its last attempt finished (answers the
        // policy swallows call nothing).
        RunUntil([&] { return out->done || !req->InFlight(); }, timeout * 4 + 5);
        return *out;
    }

    // Logs in with a messaging-app code through the client, as the scripts do, and stores the
    // token; gives the login data.
    json Login(HttpAPIManager& mgr, const std::string& code = "wx-code-1") {
        auto req = mgr.CreateRequest("user/wx_login", HttpAPIManager::method_post);
        req->useAuth = false;
        req->AddParam("code", code);
        mgr.AddLoginParams(*req);
        Outcome o = Await(req);
        EXPECT_TRUE(o.success) << o.code << " " << o.text;
        if (o.success) sizzle::GameData::PlayerAuth(o.data["token"].get<std::string>());
        return o.data;
    }

    sizzle::testing::TestWorld tw;
    sizzle::testing::RecordingScriptHost host;
    std::unique_ptr<devserver::Server> server;
    bool started = false;
    Observer* observer = nullptr;

    int lostConnect = 0, startUp = 0;
    std::vector<Box> boxes;
    std::vector<std::string> opened, tips, synced, events;
    std::vector<int64_t> boundaries;
};

}  // namespace nettest
