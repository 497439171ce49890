// A test World for the advert and SDK code: development settings loaded, tips and lost-connection
// prompts captured, named script calls recorded, and helpers for the application object and the
// simulated phone.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "base/settings.h"
#include "engine/native.h"
#include "platform/simulated_phone.h"
#include "sdk/native_tool.h"
#include "sdk/zr_application.h"
#include "sdk/zr_utils.h"
#include "tests/support/recording_host.h"
#include "tests/support/servers.h"
#include "tests/support/test_world.h"

namespace sdktest {

class SdkWorld {
public:
    explicit SdkWorld(sizzle::testing::TestWorldOptions o = {}) : w(o) {
        std::string error;
        EXPECT_TRUE(sizzle::Settings::Current().LoadDefault(SIZZLE_SOURCE_DIR, &error)) << error;
        // Reports go nowhere unless a test starts a server: a loopback port nothing listens on.
        PointServersAt(sizzle::testing::kNoGameServer, sizzle::testing::kNoGeneralServer);
        // The device queries and event uploads the native side answers, as the boot fills them.
        sizzle::NativeTool::InstallHooks(w.world());
        sizzle::Hooks::Current().ShowTips = [this](const std::string& t) { tips.push_back(t); };
        sizzle::Hooks::Current().LostConnect = [this] { ++lostConnects; };
    }

    void PointServersAt(const std::string& game, const std::string& general) {
        sizzle::testing::PointServersAt(game, general);
    }

    engine::World& world() { return w.world(); }
    engine::World* operator->() { return &w.world(); }

    platform::SimulatedPhone& Phone(platform::Profile p = {}) {
        p.crash_handler = false;  // never touch the test process's signal handlers
        // These tests try the advert manager on its own: the SDK counts as set up already.
        p.ads_set_up_at_start = true;
        return platform::InstallSimulatedPhone(w.world(), std::move(p));
    }
    // The application object the SDK posts to.
    sizzle::ZRApplication* App() {
        return engine::GameObject::Create("ApplicationRoot")->AddComponent<sizzle::ZRApplication>();
    }
    // Delivers `text` as the SDK would and runs the frame that hands it over.
    void Deliver(const std::string& text) {
        w->native().SendMessage(sizzle::ZRUtils::kObjectName, sizzle::ZRUtils::kCallbackMethod, text);
        w.Frame();
    }

    bool HasTip(const std::string& t) const { return std::find(tips.begin(), tips.end(), t) != tips.end(); }
    bool LogHas(const std::string& s) const { return w.LogHas(s); }
    size_t LogCount(const std::string& s) const { return w.LogCount(s); }
    void Frame(float dt = 1.0f / 60.0f) { w.Frame(dt); }
    void Run(double seconds) { w.Run(seconds); }

    sizzle::testing::TestWorld w;
    sizzle::testing::RecordingScriptHost scripts;
    std::vector<std::string> tips;
    int lostConnects = 0;
};

// A native class that records the SDK calls and answers a scripted value.
class FakeSdk : public engine::native::JavaClass {
public:
    struct Call {
        std::string method;
        std::vector<engine::native::Value> args;
        int action() const { return std::get<int>(args.at(0)); }
        std::string param() const { return engine::native::ToString(args.back()); }
    };
    engine::native::Value CallStatic(const std::string& method,
                                     const std::vector<engine::native::Value>& args) override {
        calls.push_back({method, args});
        if (method == "android_callaction_retstring") {
            int action = std::get<int>(args.at(0));
            auto it = answers.find(action);
            if (it == answers.end()) return std::monostate{};
            return it->second;
        }
        return std::monostate{};
    }
    std::map<int, engine::native::Value> answers;
    std::vector<Call> calls;
};

inline std::shared_ptr<FakeSdk> InstallFakeSdk(engine::World& w) {
    auto fake = std::make_shared<FakeSdk>();
    w.native().RegisterClass(sizzle::ZRUtils::kNativeClass, fake);
    return fake;
}

}  // namespace sdktest
