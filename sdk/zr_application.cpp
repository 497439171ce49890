/*
 * Receives the native layer's texts and the engine's pause messages on one lasting object and
 * passes them on. Awake connects the message handlers, then claims the World's single instance
 * slot in AppState, which also holds the two events and the requested display settings. Going to
 * the background records a timestamp; coming back informs the server client and the adverts, then
 * compares the time away with the reconnect limit.
 */
#include "sdk/zr_application.h"

#include <any>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "engine/log.h"
#include "engine/per_world.h"
#include "engine/world.h"
#include "net/http_api_manager.h"
#include "sdk/ad_manager.h"
#include "sdk/native_tool.h"
#include "sdk/zr_utils.h"
#include "storage/game_data.h"

namespace sizzle {
namespace {

struct AppState {
    engine::Ref<ZRApplication> s_instance;
    engine::Event<> onApplicationDidEnterBackground;
    engine::Event<> onApplicationWillEnterForeground;
    int frameRate = -1;  // -1: the engine's default
    bool neverSleep = false;
};

AppState& S() {
    return engine::PerWorld<AppState>();
}

}  // namespace

ZRApplication* ZRApplication::AppInstance() {
    return S().s_instance.get();
}
engine::Event<>& ZRApplication::onApplicationDidEnterBackground() {
    return S().onApplicationDidEnterBackground;
}
engine::Event<>& ZRApplication::onApplicationWillEnterForeground() {
    return S().onApplicationWillEnterForeground;
}
int ZRApplication::RequestedFrameRate() {
    return S().frameRate;
}
bool ZRApplication::RequestedNeverSleep() {
    return S().neverSleep;
}

void ZRApplication::Awake() {
    // The pointer form of any_cast yields null for another type, so a message with an unexpected
    // payload is dropped instead of throwing.
    OnMessage(ZRUtils::kCallbackMethod, [this](const std::any& a) {
        if (auto* text = std::any_cast<std::string>(&a)) Native_Callback(*text);
    });
    OnMessage("OnApplicationPause", [this](const std::any& a) {
        if (auto* paused = std::any_cast<bool>(&a)) OnApplicationPause(*paused);
    });
    SuperOnAwake();
}

void ZRApplication::SuperOnAwake() {
    gameObject()->name(ZRUtils::kObjectName);
    AppState& s = S();
    // A second instance leaves here with created_ still false, so OnApplicationPause ignores its
    // messages and the first one keeps the slot.
    if (s.s_instance && s.s_instance.get() != this) {
        engine::LogError("ZRApplication: there can be only one instance of the application object");
        return;
    }
    // First run: CreateTime, PassdayTime and LoginDays = 1; later runs roll the day over.
    GameData::FirstRunCheck();
    s.frameRate = 60;
    s.neverSleep = true;
    // Starting value for a resume with no pause before it: the time away then counts from
    // creation.
    appPauseTime = GameTool::GetTimestamp();
    s.s_instance = this;
    engine::DontDestroyOnLoad(gameObject());
    created_ = true;
}

void ZRApplication::Start() {
    SuperOnStart();
}
void ZRApplication::SuperOnStart() {
    OnApplicationStart();
}
void ZRApplication::LateUpdate() {
    SuperLateUpdate();
}

void ZRApplication::OnDestroy() {
    AppState& s = S();
    // Only the slot's holder clears it, so destroying a rejected duplicate leaves the registered
    // instance in place.
    if (s.s_instance.get() == this) s.s_instance.reset();
}

void ZRApplication::Native_Callback(const std::string& param) {
    ZRUtils::Native_Callback(param);
}

void ZRApplication::OnApplicationPause(bool paused) {
    if (!created_) return;
    if (paused) {
        Debuger::Log(">>>>>程序进入后台~");
        if (auto* api = HttpAPIManager::Instance()) api->AppLeave();
        appPauseTime = GameTool::GetTimestamp();
        return;
    }
    Debuger::Log(">>>>>程序回到前台~");
    if (auto* api = HttpAPIManager::Instance()) api->AppEnter();
    AdManager::OnAppForeground();
    // Zero means no time was recorded, so there is nothing to measure from.
    if (appPauseTime == 0) return;
    int64_t now = GameTool::GetTimestamp();
    Debuger::Log(">>>>>在后台停留时间：" + std::to_string(now - appPauseTime));
    // Reaching the limit exactly already counts. Moving appPauseTime to now keeps a repeated
    // resume message from prompting again for the same absence.
    if (now >= appPauseTime + kLostConnectSeconds) {
        appPauseTime = now;
        Debuger::Log(">>>>>后台超过30分钟，提示用户重连");
        Hooks::Current().LostConnect();
    }
}

void ZRApplication::ApplicationDidEnterBackground() {
    auto& e = onApplicationDidEnterBackground();
    if (!e.empty()) e();
}

void ZRApplication::ApplicationWillEnterForeground() {
    auto& e = onApplicationWillEnterForeground();
    if (!e.empty()) e();
}

}  // namespace sizzle
