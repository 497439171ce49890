// AdManager: decides whether an advert may be shown, asks the native SDK to show it, stops the
// game clock while a rewarded video plays, turns the SDK's impression and click messages into
// revenue reports (general back-end and game server) and hands the reward of a finished rewarded
// video to the game action that asked for it.
//
// All state is the current World's; the class needs no instance. The handlers are wired to the
// bridge's events by SDKManager::BindEvent.
#pragma once
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "engine/object.h"
#include "sdk/ad_types.h"
#include "sdk/decimal.h"

namespace sizzle {

class AdManager : public engine::Component {
public:
    // --- state (the current World's) ---
    struct State {
        std::string network_id = "Default";
        std::string ad_source = "Default";
        std::string reven = "1";
        std::string userData = "user_data";
        bool isComplete = false;
        ADType adType = ADType::None;
        std::map<ADType, bool> mADlock;
        AdCallBack OnRewardVideoClose;
        ADType currentInterAdType = ADType::None;
        std::map<ADType, bool> interADLock;
        bool interShowIng = false;
        bool nextIsNative = false;
        bool isPlayedAD = false;
        bool nativePlayed = false;
        // A rewarded video was started and its close has not been handled yet.
        bool rewardShowing = false;
        // The close of the latest video has been handled: a repeated close pays nothing.
        bool rewardClosed = false;
        // The SDK's impression id of the video showing now ("" until its reward message), and
        // the ids of the videos closed lately: a close or reward message applies only to its
        // own video, so a late repeat of an earlier video's close never ends the next one.
        std::string rewardVideoId;
        std::deque<std::string> closedVideoIds;
        // The placement the SDK is playing an interstitial for (None when none): its lock is
        // released on the impression, the close and a failed show (a close without impression).
        ADType interPlaying = ADType::None;
    };
    static constexpr size_t kClosedVideosKept = 32;
    static State& state();

    // --- requests ---
    // True when the request was accepted: a video is starting, or the reward was granted at once
    // (development host or the ignore-adverts flag).
    static bool PlayRewardVideo(ADType type, AdCallBack action, const std::string& tips);
    static bool RewardVideoReady();
    static void ShowInter(ADType type);
    // `perent` is the chance in percent; true when an advert is going to be shown.
    static bool TryShowHalfInter(ADType type, int perent, float delay);
    static void SetAdInfo(const std::string& networkId, const std::string& adsource,
                          const std::string& value);

    // --- revenue text ---
    // The revenue as an exact decimal: exponent form when the text holds an upper-case "E",
    // otherwise a plain number. None when it does not parse (a lower-case "e" included).
    static std::optional<Decimal> ChangeDataToD(const std::string& strData);

    // --- native advert slots ---
    static void ShowNativeOrInter(float y);
    static void HideNativeOrInter();
    static void TryShowNative(float y);
    static void HideNative();
    // A layout height (1920 high, 0 at the centre, up positive) as a fraction of the screen from
    // the top.
    static float GetPosY(float y);

    // --- handlers of the bridge's events ---
    static void OnAndroidRewardVideoComplete(const std::string& value, const std::string& getFreeLockKey,
                                             int tag);
    static void OnAndroidRewardVideoClose(const std::string& value, const std::string& getFreeLockKey,
                                          int tag);
    static void OnInterVideoShow(const std::string& value, int tag);
    static void OnInterVideoClose(const std::string& value, int tag);
    static void OnNativeVideoShow(const std::string& value);
    static void OnSplashVideoShow(const std::string& value);
    static void OnAdClick(const std::string& value, int tag);
    // The app is back in the foreground. A rewarded video whose close message has not come
    // within a short grace time after that is counted as closed without reward, so a lost close
    // never leaves the game paused for ever.
    static void OnAppForeground();
    static constexpr float kForegroundCloseGrace = 3.f;  // real seconds

    const char* TypeName() const override { return "AdManager"; }
};

}  // namespace sizzle
