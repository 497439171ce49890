/*
 * Answers device queries and drives the notification, crash-reporting and attribution libraries.
 * Some queries are thin forwards to ZRUtils; the device id, the operating system and URL opening
 * go through the platform layer, and the advertising id comes from stored data. InstallHooks puts
 * part of them into the World's Hooks, where other code can call them. Attribution runs as a
 * chain: InitZornAttribution registers two listeners and starts the SDK, whose "onInitialized"
 * call then triggers the login report and the configuration request. Without a current World the
 * bridge calls made here are skipped.
 */
#include "sdk/native_tool.h"

#include "base/constants_tool.h"
#include "base/game_tool.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "engine/log.h"
#include "engine/native.h"
#include "engine/world.h"
#include "platform/device.h"
#include "platform/url_opener.h"
#include "sdk/analytics.h"
#include "sdk/zr_utils.h"
#include "storage/game_data.h"

namespace sizzle {

// ------------------------------------------------------------------ NativeTool

std::string NativeTool::GetTimeZone() {
    return ZRUtils::GetTimeZone();
}
std::string NativeTool::GetLanguage() {
    return ZRUtils::GetLanguage();
}

// Covers both a missing device and an empty identifier; runs in either state share one id, the
// prefix plus "headless".
std::string NativeTool::GetUDID() {
    platform::Device* d = platform::Device::Current();
    std::string id = d ? d->deviceUniqueIdentifier : "";
    return ConstantsTool::PackageNameKey() + (id.empty() ? "headless" : id);
}

std::string NativeTool::GetIDFA() {
    return GameData::PlayerIDFA();
}
std::string NativeTool::GetPackageName() {
    return ZRUtils::GetPackageName();
}
void NativeTool::SetMopubAdsUnitId(const std::string&, const std::string&) {}
bool NativeTool::IsNetworkAvailable() {
    return ZRUtils::IsNetworkAvailable();
}
bool NativeTool::HasNotchInScreen() {
    return ZRUtils::HasNotchInScreen();
}
std::string NativeTool::GetDeviceInfo() {
    return ZRUtils::GetDeviceInfo();
}
void NativeTool::Vibrate(int64_t time) {
    ZRUtils::Vibrate(time);
}

void NativeTool::OpenURL(const std::string& url) {
    engine::World* w = engine::World::Current();
    // The opener belongs to a World, so without a current one the request is dropped.
    if (!w) return;
    platform::UrlOpener::Of(*w).Open(url);
}

std::string NativeTool::OperatingSystem() {
    const platform::Device* d = platform::Device::Current();
    return d ? d->operatingSystem : std::string();
}

void NativeTool::InstallHooks(engine::World& w) {
    Hooks& h = w.Get<Hooks>();
    h.GetUDID = [] { return GetUDID(); };
    h.GetPackageName = [] { return GetPackageName(); };
    h.GetOAID = [] { return ZRUtils::GetOAID(); };
    h.GetIMEI = [] { return ZRUtils::GetIemi(); };
    h.GetMac = [] { return ZRUtils::GetMac(); };
    h.GetAndroidID = [] { return ZRUtils::GetAndroidID(); };
    // What the engine reports about the device, as the phone gives it at start.
    engine::World* world = &w;
    // These three read the device of the captured World, not Device::Current(), so they do not
    // depend on which World is current when called. The raw pointer fits because the hooks are
    // stored in that same World.
    h.DeviceName = [world] { return platform::Device::Of(*world).deviceName; };
    h.OperatingSystem = [world] { return platform::Device::Of(*world).operatingSystem; };
    h.SystemLanguage = [world] { return platform::Device::Of(*world).systemLanguage; };
    h.SendEvent = [](const std::string& name) { EventReportManager::Upload(name); };
    h.OpenURL = [world](const std::string& url) {
        // OpenURL looks up the current World and does nothing without one, so the captured World
        // is made current for this call.
        engine::World::Scope scope(*world);
        OpenURL(url);
    };
}

// ------------------------------------------------------------------ ImmortalNotification

namespace {
// Kept per World; fetched records that the instance was asked for, whatever came back.
struct ImmortalState {
    bool fetched = false;
    engine::native::Value instance;
};
}  // namespace

void ImmortalNotification::StartNotification() {
    engine::World* w = engine::World::Current();
    if (!w) return;
    auto& s = w->Get<ImmortalState>();
    engine::native::Bridge& bridge = w->native();
    if (!s.fetched) {
        // Set before the bridge calls, so a fetch that yields nothing is not repeated; later
        // starts pass on whatever was stored.
        s.fetched = true;
        s.instance = bridge.CallStatic(kClass, "GetInstance", {});
        bridge.CallStatic(kClass, "initialization", {s.instance, GameTool::Current()});
    }
    bridge.CallStatic(kClass, "startSentNotification", {s.instance});
}

// ------------------------------------------------------------------ BuglyTools

void BuglyTools::Init() {
    Debuger::Log(">>>>>开始初始化bugly");
    platform::Device* d = platform::Device::Current();
    // The crash agent is optional. Where there is one, debug mode is set before initialisation and
    // the handler is enabled after it.
    if (!d || !d->crashAgent) return;
    d->crashAgent->ConfigDebugMode(false);
    d->crashAgent->InitWithAppId(ConstantsTool::BuglyAppId());
    d->crashAgent->EnableExceptionHandler();
}

// ------------------------------------------------------------------ AndroidNative

namespace {

// Fills w with the current World and tells whether the Android calls apply there. After a false
// result w may be null, so callers use it only after true.
bool OnAndroid(engine::World*& w) {
    w = engine::World::Current();
    return w && w->platform() == engine::Platform::Android;
}

// The response listener: every answer is ignored.
class ApiResponseListener final : public engine::native::JavaClass {
public:
    engine::native::Value CallStatic(const std::string&, const std::vector<engine::native::Value>&) override {
        return std::monostate{};
    }
};

// The initialised listener: report the login, then fetch the configuration.
class SdkInitializedListener final : public engine::native::JavaClass {
public:
    // Listener calls arrive here by method name; any name but "onInitialized" is answered with an
    // empty value and no action. Both follow-up calls check World and platform again themselves.
    engine::native::Value CallStatic(const std::string& method,
                                     const std::vector<engine::native::Value>&) override {
        if (method == "onInitialized") {
            AndroidNative::ZornAttributionLogin();
            AndroidNative::ZornAttributionConfig();
        }
        return std::monostate{};
    }
};

}  // namespace

// The SDK receives the listeners as names, so both classes are registered before a call mentions
// them. The response listener is set before "init", so it is in place for whatever "init" sets
// off.
void AndroidNative::InitZornAttribution() {
    engine::World* w;
    if (!OnAndroid(w)) return;
    engine::native::Bridge& bridge = w->native();
    bridge.RegisterClass(kResponseListener, std::make_shared<ApiResponseListener>());
    bridge.RegisterClass(kInitializedListener, std::make_shared<SdkInitializedListener>());
    const Settings& s = Settings::Current();
    bridge.CallStatic(kClass, "setApiResponseListener", {std::string(kResponseListener)});
    bridge.CallStatic(
        kClass, "init",
        {GameTool::Current(), s.GetString("zorn_attribution_url"), s.GetString("zorn_attribution_app_key"),
         s.GetString("zorn_attribution_secret"), std::string(kInitializedListener)});
}

void AndroidNative::ZornAttributionLogin() {
    engine::World* w;
    if (OnAndroid(w)) w->native().CallStatic(kClass, "reportLogin", {});
}

void AndroidNative::ZornAttributionConfig() {
    engine::World* w;
    if (OnAndroid(w)) w->native().CallStatic(kClass, "getConfiguration", {std::string(kConfigKey)});
}

// The type travels as decimal text, so 2 is passed as "2"; the impression text goes through
// unchanged.
void AndroidNative::ZornAttrbutionAdReport(int type, const std::string& impressionData) {
    engine::World* w;
    if (OnAndroid(w))
        w->native().CallStatic(kClass, "reportImpression", {std::to_string(type), impressionData});
}

}  // namespace sizzle
