// Small native-side helpers: NativeTool (the device queries the scripts may call), the
// persistent notification of the maker's notification library, the crash-reporting start-up and
// the maker's attribution SDK. A query the native side cannot answer reads as the empty text / no.
#pragma once
#include <cstdint>
#include <string>

namespace engine {
class World;
}

namespace sizzle {

class NativeTool {
public:
    static std::string GetTimeZone();
    static std::string GetLanguage();
    // The build's device-id prefix followed by the engine's unique device identifier ("headless"
    // when the platform has none).
    static std::string GetUDID();
    // The stored advertising identifier (PlayerIDFA).
    static std::string GetIDFA();
    static std::string GetPackageName();
    static void SetMopubAdsUnitId(const std::string& reward, const std::string& inters);
    static bool IsNetworkAvailable();
    static bool HasNotchInScreen();
    static std::string GetDeviceInfo();
    static void Vibrate(int64_t time);
    // Opens an address with the phone's system URL opener (a browser, the mail program).
    static void OpenURL(const std::string& url);
    // The operating system's name and version as the phone reports it at start.
    static std::string OperatingSystem();

    // Fills the hooks the native side answers: the URL opener, the device queries of the server clients
    // (device id, package name, identifiers) and their analytics sends. The boot calls it (InstallGameHooks),
    // so every request of the run carries the same identifiers.
    static void InstallHooks(engine::World& w);
};

// The persistent notification ("cn.vexa.zorn2.immortalNotification"): the instance is fetched
// and initialised once per run, then each start switches the notification on.
class ImmortalNotification {
public:
    static constexpr const char* kClass = "cn.vexa.zorn2.immortalNotification";
    static void StartNotification();
};

class BuglyTools {
public:
    // Debug mode off, the build's crash-reporting app id, and the handler for fatal errors.
    static void Init();
};

// The maker's attribution SDK ("com.zorn.attribution.ZornAttribution"); nothing off Android.
// Its two listeners are registered on the native bridge under their interface names and passed
// to the SDK by name.
class AndroidNative {
public:
    static constexpr const char* kClass = "com.zorn.attribution.ZornAttribution";
    static constexpr const char* kResponseListener = "com.zorn.attribution.ApiResponseListener";
    static constexpr const char* kInitializedListener = "com.zorn.attribution.SdkInitializedListener";
    static constexpr const char* kConfigKey = "zorn_compete";

    static void InitZornAttribution();
    static void ZornAttributionLogin();
    static void ZornAttributionConfig();
    static void ZornAttrbutionAdReport(int type, const std::string& impressionData);
};

}  // namespace sizzle
