/*
 * Gates advert requests with per-placement locks and turns the SDK's messages into rewards and
 * revenue reports. A rewarded video runs through PlayRewardVideo, then the reward message, which
 * only marks it complete, then the close message, which pays the stored callback; ids and flags in
 * the per-World State sort out late and repeated messages. Interstitials with a placement of their
 * own take its lock when the show starts and give it up on the impression or the close. The
 * impression handlers parse the record, convert its revenue to exact decimal text and send it on;
 * an unreadable record costs the report, not the reward.
 */
#include "sdk/ad_manager.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "base/constants_tool.h"
#include "base/game_tool.h"
#include "base/hooks.h"
#include "engine/log.h"
#include "engine/per_world.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "net/common_server_api.h"
#include "net/http_api_manager.h"
#include "sdk/analytics.h"
#include "sdk/zr_utils.h"

namespace sizzle {
namespace {

constexpr float kLockRelease = 0.2f;

bool OnAndroid() {
    engine::World* w = engine::World::Current();
    return w && w->platform() == engine::Platform::Android;
}

bool OnDevelopmentHost() {
    engine::World* w = engine::World::Current();
    return w && w->isEditor();
}

// The impression id of an SDK message's record ("" when the message carries none).
std::string VideoId(const std::string& value) {
    if (value.empty()) return "";
    // Parsing runs with exceptions off, so broken JSON gives a discarded value that fails the
    // object test below and ends as "", like a record whose id is a number.
    auto j = nlohmann::json::parse(value, nullptr, false);
    if (!j.is_object()) return "";
    auto it = j.find("id");
    return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// Whether a message with impression id `id` belongs to a video other than the one showing.
bool OtherVideo(const AdManager::State& s, const std::string& id) {
    // Without an id a message cannot be told apart and counts as the current video's;
    // OnAppForeground depends on this when it closes with an empty value.
    if (id.empty()) return false;
    for (const std::string& closed : s.closedVideoIds)
        if (closed == id) return true;
    // With "a" showing, "b" is foreign. While rewardVideoId is still empty, an id not among the
    // closed ones is let through, so that the first reward message can name the video.
    return s.rewardShowing && !s.rewardVideoId.empty() && id != s.rewardVideoId;
}

void ReleaseInterLock(ADType type, float after) {
    if (type == ADType::None) return;
    GameTool::DelayNoUpdateAction([type] { AdManager::state().interADLock.erase(type); }, after);
}

bool Holds(const std::map<ADType, bool>& locks, ADType type) {
    return locks.count(type) > 0;
}
bool Locked(const std::map<ADType, bool>& locks, ADType type) {
    auto it = locks.find(type);
    return it != locks.end() && it->second;
}

// One impression or click record, read for a report: the parsed record, its network name and its
// revenue as converted text. The readers below say in `error` what was wrong with a record.
struct Impression {
    TopOnAdInfo info;
    std::string network;
    std::string revenue;
};

std::string InfoLine(const TopOnAdInfo& info) {
    return info.network_placement_id + "_" + info.GetNetworkNmae() + "_" + info.publisher_revenue;
}

// `error` must point to a string: it is written on failure and left alone on success, which lets
// the close handler test it for emptiness after both steps.
std::optional<TopOnAdInfo> ParseRecord(const std::string& value, std::string* error) {
    std::optional<TopOnAdInfo> info = TopOnAdInfo::Parse(value);
    if (!info) *error = "impression record is not a JSON object";
    return info;
}

std::optional<std::string> RevenueText(const std::string& raw, std::string* error) {
    std::optional<Decimal> d = AdManager::ChangeDataToD(raw);
    if (!d) {
        *error = "revenue is not a number: " + raw;
        return std::nullopt;
    }
    return d->ToString();
}

std::optional<Impression> FromRecord(const TopOnAdInfo& info, std::string* error) {
    std::optional<std::string> revenue = RevenueText(info.publisher_revenue, error);
    if (!revenue) return std::nullopt;
    return Impression{info, info.GetNetworkNmae(), *revenue};
}

std::optional<Impression> ReadImpression(const std::string& value, std::string* error) {
    std::optional<TopOnAdInfo> info = ParseRecord(value, error);
    if (!info) return std::nullopt;
    return FromRecord(*info, error);
}

// Parses an impression for a report, logging `label` with its three fields on the way.
std::optional<Impression> ReadLogged(const std::string& value, const char* label) {
    std::string error;
    std::optional<TopOnAdInfo> info = ParseRecord(value, &error);
    if (!info) return std::nullopt;
    // Logged before the revenue is converted, so a record refused for its revenue, such as "abc",
    // still shows up in the log.
    Debuger::Log(label + InfoLine(*info));
    return FromRecord(*info, &error);
}

void UploadWorth(ADType type, const Impression& imp) {
    if (auto* api = CommonServerAPI::Instance())
        api->adWordthUpload(ADTypeText(type), imp.info.network_placement_id, imp.network, imp.revenue);
}

// The game server's report; false when there is no game server client to send it.
bool ReportToGameServer(bool splash, ADType type, const Impression& imp) {
    HttpAPIManager* api = HttpAPIManager::Instance();
    if (!api) return false;
    // The network comes before the placement id here, the reverse of adWordthUpload and
    // adClickUpLoad. All four arguments are strings, so the types do not reveal a swap.
    if (splash)
        api->ReportAdWorth_Splash(ADTypeText(type), imp.network, imp.info.network_placement_id, imp.revenue);
    else
        api->ReportAdWorth_Inter(ADTypeText(type), imp.network, imp.info.network_placement_id, imp.revenue);
    return true;
}

}  // namespace

AdManager::State& AdManager::state() {
    return engine::PerWorld<State>();
}

// ------------------------------------------------------------------ rewarded video

bool AdManager::RewardVideoReady() {
    return OnAndroid() ? ZRUtils::IsRewardVideoReady() : true;
}

bool AdManager::PlayRewardVideo(ADType type, AdCallBack action, const std::string& tips) {
    State& s = state();
    s.adType = type;
    if (Locked(s.mADlock, type)) return false;
    if (OnDevelopmentHost() || ConstantsTool::IsIgnoreAD()) {
        // Granted at once with whatever the State holds: the values of the last reported video or
        // of SetAdInfo, or at first "Default", "Default", "1" and "user_data".
        if (action) action(s.ad_source, s.network_id, s.reven, s.userData);
        return true;
    }
    if (!RewardVideoReady()) {
        GameTool::SendEvent(EventReportManager::event_AD_not_ready);
        Hooks::Current().ShowTips("视频还未加载完成，请稍后再试。");
        return false;
    }
    s.OnRewardVideoClose = std::move(action);
    // RewardVideoReady is true off Android, so such a request ends here: the callback is stored,
    // but the clock is untouched and no lock is taken.
    if (!OnAndroid()) return false;
    // What the previous video left is cleared before the SDK is asked: an old isComplete would pay
    // for an unwatched video, and an old rewardClosed would make this one's close look like a
    // repeat.
    s.isComplete = false;
    s.rewardShowing = true;
    s.rewardClosed = false;
    s.rewardVideoId.clear();
    engine::Time::timeScale(0);
    ZRUtils::PlayRewardVideo(tips);
    s.mADlock[type] = true;
    return true;
}

void AdManager::OnAndroidRewardVideoComplete(const std::string& value, const std::string&, int) {
    State& s = state();
    const std::string id = VideoId(value);
    if (OtherVideo(s, id)) {
        Debuger::Log(">>>>>reward message of another rewarded video ignored");
        return;
    }
    // The first reward message with an id binds it to the showing video; from then on OtherVideo
    // turns away messages that carry a different one.
    if (s.rewardShowing && s.rewardVideoId.empty()) s.rewardVideoId = id;
    // Nothing is paid here. The close handler reads this flag, so the reward waits until the video
    // is closed.
    s.isComplete = true;
}

void AdManager::OnAndroidRewardVideoClose(const std::string& value, const std::string&, int) {
    State& s = state();
    Debuger::Log("关闭激励广告!");
    const std::string id = VideoId(value);
    if (OtherVideo(s, id)) {
        // A late or repeated close of an earlier video: the one showing now goes on.
        Debuger::Log(">>>>>close of another rewarded video ignored");
        // With no video showing, nothing needs the clock stopped, so it is set running; during a
        // video it must stay at 0.
        if (!s.rewardShowing) engine::Time::timeScale(1);
        return;
    }
    if (s.rewardClosed) {
        // The SDK repeated the close of a video already handled: its reward ran once.
        Debuger::Log(">>>>>repeated close of a rewarded video ignored");
        engine::Time::timeScale(1);
        return;
    }
    // The message's id and the one bound earlier are equal when both are known, so such a close
    // adds two entries, and the 32 kept can cover as few as 16 videos.
    for (const std::string& closed : {id, s.rewardVideoId})
        if (!closed.empty()) s.closedVideoIds.push_back(closed);
    while (s.closedVideoIds.size() > kClosedVideosKept) s.closedVideoIds.pop_front();
    s.rewardShowing = false;
    s.rewardClosed = true;
    if (Holds(s.mADlock, s.adType)) {
        GameTool::DelayNoUpdateAction([] { state().mADlock.erase(state().adType); }, kLockRelease);
    }
    if (s.isComplete) {
        std::string error;
        std::optional<TopOnAdInfo> info = ParseRecord(value, &error);
        // An unreadable record does not cancel the reward: the report is skipped and the callback
        // gets the values stored before. When only the revenue is bad, network and placement are
        // already the new ones while reven and userData stay old.
        if (info) {
            Debuger::Log("激励广告信息:" + InfoLine(*info));
            s.ad_source = info->GetNetworkNmae();
            s.network_id = info->network_placement_id;
            if (std::optional<std::string> revenue = RevenueText(info->publisher_revenue, &error)) {
                s.reven = *revenue;
                s.userData = info->reward_custom_data;
                UploadWorth(s.adType, Impression{*info, s.ad_source, s.reven});
            }
        }
        if (!error.empty()) Debuger::Log("激励广告上报失败! error" + error);
        // A copy: the callback may start the next video, which replaces the stored one.
        AdCallBack callback = s.OnRewardVideoClose;
        if (callback) callback(s.ad_source, s.network_id, s.reven, s.userData);
    } else {
        Hooks::Current().ShowTips("广告未正常播放完成");
        switch (s.adType) {
            case ADType::GodMoneyAD:
            case ADType::PublicityAD:
            case ADType::RoyalWinAD:
            case ADType::SurpriseHongBaoAD:
            case ADType::SuperHongBaoAD:
                Util::CallMethod("TikoMainPanel", "OpenCacheADBtn", static_cast<int>(s.adType));
                break;
            default:
                break;
        }
    }
    engine::Time::timeScale(1);
}

void AdManager::OnAppForeground() {
    if (!state().rewardShowing) return;
    GameTool::DelayAction(
        [] {
            State& s = state();
            if (!s.rewardShowing) return;
            Debuger::Log(
                ">>>>>no close message of the rewarded video after the return to the foreground: "
                "counted as closed without reward");
            // Dropping isComplete makes this close pay nothing even if the reward message had
            // come. The close handler then sets rewardClosed, so the SDK's own close, arriving
            // before another video starts, is ignored as a repeat or by its id.
            s.isComplete = false;
            OnAndroidRewardVideoClose("", "", 0);
        },
        kForegroundCloseGrace);
}

void AdManager::SetAdInfo(const std::string& networkId, const std::string& adsource,
                          const std::string& value) {
    State& s = state();
    s.network_id = networkId;
    s.ad_source = adsource;
    s.reven = value;
}

std::optional<Decimal> AdManager::ChangeDataToD(const std::string& strData) {
    if (strData.find('E') != std::string::npos) return Decimal::ParseFloat(strData);
    return Decimal::ParseNumber(strData);
}

// ------------------------------------------------------------------ interstitials

void AdManager::ShowInter(ADType type) {
    State& s = state();
    // Set before the checks, so even a refused request becomes the placement that OnAdClick uses
    // for tag 3, and OnInterVideoShow too while interPlaying is None.
    s.currentInterAdType = type;
    if (Locked(s.interADLock, type)) return;
    if (!ZRUtils::IsInterADReady()) {
        Debuger::Log(">>>>>>>>>插屏播放失败！广告未准备好");
        return;
    }
    if (!OnAndroid()) return;
    Debuger::Log(">>>>>>>>>插屏播放！");
    s.interShowIng = true;
    s.interADLock[type] = true;
    s.interPlaying = type;
    ZRUtils::PlayInterAD();
}

bool AdManager::TryShowHalfInter(ADType type, int perent, float delay) {
    State& s = state();
    engine::World* w = engine::World::Current();
    if (!w) return false;
    // With perent 30, a draw of 29 goes on and 30 is refused. Drawing first means a lost draw
    // leaves currentInterAdType as it was.
    if (w->random().Range(0, 100) >= perent) return false;
    if (Holds(s.mADlock, s.adType)) return false;
    s.currentInterAdType = type;
    if (Locked(s.interADLock, type)) return false;
    if (!ZRUtils::IsHalfInterADReady()) {
        Debuger::Log(">>>>>>>>>半屏插屏播放失败！广告未准备好");
        return false;
    }
    if (!OnAndroid()) return true;
    // The placement is this request's own: a later request may move currentInterAdType meanwhile.
    GameTool::DelayNoUpdateAction(
        [type] {
            State& st = state();
            Debuger::Log(">>>>>>>>>半屏插屏播放！");
            st.interShowIng = true;
            st.interADLock[type] = true;
            st.interPlaying = type;
            ZRUtils::PlayHalfInterAD();
        },
        delay);
    return true;
}

void AdManager::OnInterVideoShow(const std::string& value, int) {
    State& s = state();
    Debuger::Log("展示插屏（包含半屏插屏）");
    // The impression is the playing placement's (none known: the last one asked for).
    const ADType type = s.interPlaying != ADType::None ? s.interPlaying : s.currentInterAdType;
    // The release is scheduled before the record is read, so a malformed impression cannot keep
    // the placement locked.
    if (Holds(s.interADLock, type)) ReleaseInterLock(type, kLockRelease);
    std::optional<Impression> imp = ReadLogged(value, "插屏信息:");
    if (!imp) {
        Debuger::Log("插屏上报失败");
        return;
    }
    UploadWorth(type, *imp);
    if (!ReportToGameServer(false, type, *imp)) Debuger::Log("插屏上报失败");
}

void AdManager::OnInterVideoClose(const std::string&, int) {
    State& s = state();
    s.interShowIng = false;
    // A close ends the placement's show, an impression or not (a failed show sends only this).
    if (s.interPlaying != ADType::None && Holds(s.interADLock, s.interPlaying))
        ReleaseInterLock(s.interPlaying, 0);
    s.interPlaying = ADType::None;
}

// ------------------------------------------------------------------ native and splash

void AdManager::OnNativeVideoShow(const std::string& value) {
    std::optional<Impression> imp = ReadLogged(value, "原生信息:");
    if (!imp) {
        Debuger::Log("原生上报失败");
        return;
    }
    UploadWorth(ADType::NativeAD, *imp);
}

void AdManager::OnSplashVideoShow(const std::string& value) {
    std::optional<Impression> imp = ReadLogged(value, "开屏信息:");
    if (!imp) {
        Debuger::Log("开屏上报失败");
        return;
    }
    UploadWorth(ADType::SplashAD, *imp);
    if (!ReportToGameServer(true, ADType::SplashAD, *imp)) Debuger::Log("开屏上报失败");
}

void AdManager::OnAdClick(const std::string& value, int tag) {
    State& s = state();
    ADType type;
    // The tag picks the placement to report: 1 is splash, 3 the interstitial last asked for, 4
    // native, and other values the latest rewarded request.
    switch (tag) {
        case 1:
            type = ADType::SplashAD;
            break;
        case 3:
            type = s.currentInterAdType;
            break;
        case 4:
            type = ADType::NativeAD;
            break;
        default:
            type = s.adType;
            break;
    }
    Debuger::Log("点击tag:" + std::to_string(tag));
    Debuger::Log("点击数据:" + value);
    std::string error;
    std::optional<Impression> imp = ReadImpression(value, &error);
    if (!imp) {
        Debuger::Log("点击上报失败");
        return;
    }
    if (auto* api = CommonServerAPI::Instance())
        api->adClickUpLoad(ADTypeText(type), imp->info.network_placement_id, imp->network, imp->revenue);
}

// ------------------------------------------------------------------ native advert slots

float AdManager::GetPosY(float y) {
    // Both branches give 0.5 - y / 1920: 480 becomes 0.25, 0 becomes 0.5 and -480 becomes 0.75.
    // Nothing is clamped, so 1000 gives a value just below 0.
    if (y > 0) return (960 - y) / 1920;
    return y / -1920 + 0.5f;
}

void AdManager::TryShowNative(float y) {
    State& s = state();
    // nativePlayed allows one native advert until HideNative clears it. ShowNativeOrInter does not
    // touch the flag, so HideNative takes no notice of adverts shown from there.
    if (ZRUtils::IsNativeReady() && !s.nativePlayed) {
        s.nativePlayed = true;
        ZRUtils::PlayNativeAD(GetPosY(y));
    }
}

void AdManager::HideNative() {
    State& s = state();
    if (s.nativePlayed) {
        s.nativePlayed = false;
        ZRUtils::DestroyNativeAD();
    }
}

void AdManager::ShowNativeOrInter(float y) {
    State& s = state();
    bool nativeReady = ZRUtils::IsNativeReady();
    bool interReady = ZRUtils::IsInterADReady();
    if (nativeReady && interReady) {
        // The two kinds take turns when both are ready. nextIsNative starts false, so the
        // interstitial goes first and flips it to true, and the next such call shows the native
        // advert.
        if (s.nextIsNative) {
            ZRUtils::PlayNativeAD(GetPosY(y));
        } else {
            s.interShowIng = true;
            ZRUtils::PlayInterAD();
        }
        s.nextIsNative = !s.nextIsNative;
        s.isPlayedAD = true;
    } else if (interReady) {
        ZRUtils::PlayInterAD();
        s.nextIsNative = true;
        s.interShowIng = true;
        s.isPlayedAD = true;
    } else if (nativeReady) {
        s.nextIsNative = false;
        s.isPlayedAD = true;
        ZRUtils::PlayNativeAD(GetPosY(y));
    }
}

void AdManager::HideNativeOrInter() {
    State& s = state();
    // nextIsNative at false means the last advert was native. It is also false before anything was
    // shown, which is why isPlayedAD is tested too.
    if (s.isPlayedAD && !s.nextIsNative) ZRUtils::DestroyNativeAD();
}

}  // namespace sizzle
