// The simulated phone: the native classes the game calls through the World's native bridge,
// registered under their real class names, plus the phone facilities of platform/device.h.
//
//   "com.zr.base.ZRLibraryAndroidVexa"     the maker's SDK: device queries, vibrate, mail,
//                                          clipboard, messaging-app login, analytics, risk token
//                                          and the advert mediation (rewarded, interstitial,
//                                          half-screen, native, banner, splash)
//   "com.share.tool.ShareTools"            the share class
//   "cn.vexa.zorn2.immortalNotification"   the persistent notification
//   "com.zorn.attribution.ZornAttribution" the attribution SDK
//
// Adverts play on the phone's own clock (the World's unscaled time, which runs while the game's
// time scale is 0) and answer with "tag#$#value#$#action" messages to "_ZRLibraryVexa_", the
// value being an impression record shaped like the mediation layer's. Advert tags: 1 splash,
// 2 rewarded, 3 interstitial and half-screen, 4 native, 5 banner.
//
// Instance methods of a native object (the persistent notification) are reached as static calls
// with the object's handle as the first argument; a script-side listener (attribution) is a class
// the caller registers on the bridge, passed by its name.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/crash_agent.h"
#include "platform/notifications.h"
#include "platform/phone_profile.h"

namespace engine {
class World;
}

namespace platform {

class SimulatedPhone {
public:
    static constexpr const char* kSdkClass = "com.zr.base.ZRLibraryAndroidVexa";
    static constexpr const char* kShareClass = "com.share.tool.ShareTools";
    static constexpr const char* kImmortalClass = "cn.vexa.zorn2.immortalNotification";
    static constexpr const char* kAttributionClass = "com.zorn.attribution.ZornAttribution";
    static constexpr const char* kReceiver = "_ZRLibraryVexa_";
    enum AdTag { kTagSplash = 1, kTagRewarded = 2, kTagInter = 3, kTagNative = 4, kTagBanner = 5 };

    SimulatedPhone(engine::World& w, Profile profile);
    ~SimulatedPhone();
    SimulatedPhone(const SimulatedPhone&) = delete;
    SimulatedPhone& operator=(const SimulatedPhone&) = delete;

    // The behaviour; changes take effect from the next call.
    Profile& profile() { return profile_; }
    engine::World& world() { return world_; }

    // --- what the game asked for (test API) ---
    // The action and analytics records keep their most recent kKeptRecords entries or more (a
    // long run sends millions).
    static constexpr size_t kKeptRecords = 1024;
    struct Record {
        std::vector<int> actions;              // the action numbers received, in order
        std::vector<std::string> events;       // analytics names (134)
        std::vector<std::string> vibrations;   // action 3 arguments
        std::vector<std::string> mails;        // action 4 arguments
        std::string clipboard;                 // action 19 and the share class
        std::vector<std::string> marketOpens;  // action 18 arguments
        std::string userId;                    // action 99
        std::vector<std::string> adUnitIds;    // action 100, split on ";"
        int adSdkInits = 0;
        std::string userIdAtSetUp;           // the user id the SDK held at its first set-up ("" when none)
        double setUpAt = -1;                 // phone seconds of the first set-up (-1: never)
        std::optional<double> firstVideoAt;  // phone seconds of the first rewarded play request
        int refusedBeforeSetUp = 0;          // play and show requests refused before the set-up
        int rateRequests = 0, permissionRequests = 0, staticNotifications = 0;
        std::vector<std::string> rewardTips;  // action 102 arguments
        int interPlays = 0, halfInterPlays = 0, nativeShows = 0, nativeDestroys = 0, nativeLoads = 0;
        std::vector<std::string> nativePositions;  // action 122 arguments
        int bannerLoads = 0, bannerDestroys = 0;
        bool bannerShown = false;
        int wxLogins = 0;
        // Share class.
        std::vector<std::string> scannedFiles;
        int qqOpens = 0, wxOpens = 0;
        // Persistent notification.
        int immortalInstances = 0, immortalInits = 0, immortalStarts = 0;
        // Attribution: "method(arg, …)" per call.
        std::vector<std::string> attribution;
    };
    const Record& record() const { return record_; }
    void ClearRecord() { record_ = Record{}; }

    SimulatedNotifications& notifications() { return *notifications_; }
    FileCrashAgent& crashAgent() { return *crashAgent_; }

    // --- driving the phone ---
    // A raw inbound message (delivered next frame), and the three-field form.
    void Post(const std::string& text);
    void Post(int tag, const std::string& value, int action);
    // The impression record the mediation layer would attach for this format.
    std::string ImpressionJson(const AdFormatProfile& format, const char* adFormat) const;
    // The app goes to the background / comes back ("OnApplicationPause" to every active object).
    void GoToBackground();
    void BringToForeground();
    // A rewarded video is on screen (between its start and its close).
    bool rewardedPlaying() const { return rewardedPlaying_; }

    // --- used by the native classes ---
    double Now() const;  // phone seconds (the World's unscaled time)
    void After(double seconds, std::function<void()> fn);
    Record& mutableRecord() { return record_; }
    bool FormatReady(const AdFormatProfile& f, double notReadyUntil) const;
    // The advert SDK has been set up (action 100), or the profile says it is from the start.
    bool adsSetUp() const;
    // Before the set-up: counts the refused request and says so.
    bool RefuseBeforeSetUp();
    void PlayRewarded();
    void PlayInterstitial(bool half);
    void ShowNative();
    void ShowBanner(bool on);
    void StartSplash();
    void StartWxLogin();
    void StartGaid();
    bool gaidGot() const { return gaidGot_; }
    double installedAt() const { return installedAt_; }
    double rewardedNotReadyUntil = 0, interNotReadyUntil = 0, halfNotReadyUntil = 0, nativeNotReadyUntil = 0;

private:
    engine::World& world_;
    Profile profile_;
    Record record_;
    std::shared_ptr<SimulatedNotifications> notifications_;
    std::shared_ptr<FileCrashAgent> crashAgent_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool rewardedPlaying_ = false;
    mutable unsigned impressions_ = 0;
    bool gaidGot_ = false;
    double installedAt_ = 0;
};

// Registers the phone's classes on `w`'s native bridge and fills `w`'s phone facilities. A second
// call replaces the first phone. The phone lives as long as the World.
SimulatedPhone& InstallSimulatedPhone(engine::World& w, Profile profile = {});
// The World's phone, or nullptr.
SimulatedPhone* FindSimulatedPhone(engine::World& w);

}  // namespace platform
