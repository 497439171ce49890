/*
 * Turns typed requests into numbered actions for the native SDK, and the SDK's posted messages
 * back into events. An operation packs its arguments into one text and goes out through
 * CallAction_Void or CallAction_Retstr, which look up the bridge anew on each call. Answers posted
 * later enter at Native_Callback, which splits and parses them; HandleActionCallback raises the
 * matching event, and an action it does not know goes to the stored generic callback. Both
 * directions share BridgeState: PlayGetFreeRewardVideo has to note a key there before the reward
 * message arrives, because that message carries no key of its own.
 */
#include "sdk/zr_utils.h"

#include <charconv>
#include <limits>
#include <memory>

#include "base/game_tool.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/native.h"
#include "engine/per_world.h"
#include "engine/world.h"

namespace sizzle {
namespace {

// What ZRUtils keeps, one set per World.
struct BridgeState {
    // A single slot: each callback-shaped call overwrites it, so its holder has to tell answers
    // apart by the tag.
    ZRUtils::OnActionCallbackDelegate last_callback_delegate;
    // False from the moment a key is noted, true once a reward message arrives; a key that is
    // absent counts as locked.
    std::map<std::string, bool> s_getFreeUnlockedMap;
    // The key that the next reward message unlocks. It stays set after the reward and after
    // ClearGetFreeUnlocked.
    std::string s_lastWatchGetFreeLockKey;
    ZRUtils::RewardVideoEvent OnGetFreeRewardVideoStart;
    ZRUtils::RewardVideoEvent OnGetFreeRewardVideoClose;
    ZRUtils::RewardVideoEvent OnGetFreeRewardVideoCallback;
    ZRUtils::InterstitialVideoEvent OnInterstitialVideoShow;
    ZRUtils::InterstitialVideoEvent OnInterstitialVideoClose;
    // Raised by action 110, the splash end, although the name says show.
    ZRUtils::NativeVideoEvent OnSplshVideoShow;
    ZRUtils::NativeVideoEvent OnNativeVideoShow;
    ZRUtils::InterstitialVideoEvent OnAdClick;
    ZRUtils::BindWxEvent OnBindWxSuccessCallback;
    ZRUtils::BindWxEvent OnBindWxFailCallback;
};

// Looked up on each use instead of being kept in a static, so the events and keys always belong to
// the World that is current at that moment.
BridgeState& S() {
    return engine::PerWorld<BridgeState>();
}

// The native class of the current World's bridge; nullptr (and `error`) when there is none.
engine::native::Bridge* NativeBridge(std::string* error) {
    engine::World* w = engine::World::Current();
    if (w && w->native().FindClass(ZRUtils::kNativeClass)) return &w->native();
    if (error) *error = std::string("java class ") + ZRUtils::kNativeClass + " not found";
    return nullptr;
}

// A decimal 32-bit integer the way the SDK writes it: blanks around, an optional sign, digits.
bool ParseInt32(std::string_view text, int* out) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // std::from_chars accepts a minus but no plus, so the plus is taken off here; the check after
    // it keeps "+-5" from passing as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') return false;
    }
    if (text.empty()) return false;
    int v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Both tests are needed: `ec` reports missing digits and overflow, while the end pointer
    // catches trailing text, since from_chars stops quietly at the first character that is not a
    // digit.
    if (ec != std::errc() || ptr != text.data() + text.size()) return false;
    *out = v;
    return true;
}

// Keeps empty parts, so the count is always the number of separators plus one: "7#$##$#105" gives
// "7", "" and "105", and an empty text gives one empty part. `sep` must not be empty, or the
// search would never advance.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

}  // namespace

// Native_Callback uses the first entry only. As a vector it is built during static initialization,
// so no message may be parsed before that is done.
const std::vector<std::string> ZRUtils::ACTION_MESSAGE_SEPARATOR = {"#$#"};

// This and the accessors below return the stored event itself, not a copy, so a handler added
// through them is the one HandleActionCallback reaches.
ZRUtils::RewardVideoEvent& ZRUtils::OnGetFreeRewardVideoStart() {
    return S().OnGetFreeRewardVideoStart;
}
ZRUtils::RewardVideoEvent& ZRUtils::OnGetFreeRewardVideoClose() {
    return S().OnGetFreeRewardVideoClose;
}
ZRUtils::RewardVideoEvent& ZRUtils::OnGetFreeRewardVideoCallback() {
    return S().OnGetFreeRewardVideoCallback;
}
ZRUtils::InterstitialVideoEvent& ZRUtils::OnInterstitialVideoShow() {
    return S().OnInterstitialVideoShow;
}
ZRUtils::InterstitialVideoEvent& ZRUtils::OnInterstitialVideoClose() {
    return S().OnInterstitialVideoClose;
}
ZRUtils::NativeVideoEvent& ZRUtils::OnSplshVideoShow() {
    return S().OnSplshVideoShow;
}
ZRUtils::NativeVideoEvent& ZRUtils::OnNativeVideoShow() {
    return S().OnNativeVideoShow;
}
ZRUtils::InterstitialVideoEvent& ZRUtils::OnAdClick() {
    return S().OnAdClick;
}
ZRUtils::BindWxEvent& ZRUtils::OnBindWxSuccessCallback() {
    return S().OnBindWxSuccessCallback;
}
ZRUtils::BindWxEvent& ZRUtils::OnBindWxFailCallback() {
    return S().OnBindWxFailCallback;
}

// The reference is to the slot, so its content changes with the next CallAction_Void_Callback;
// copy it to keep the present callback.
const ZRUtils::OnActionCallbackDelegate& ZRUtils::last_callback_delegate() {
    return S().last_callback_delegate;
}

// ------------------------------------------------------------------ entry points

bool ZRUtils::CallAction_Void(int actiontype, const std::string& param, std::string* error) {
    auto* bridge = NativeBridge(error);
    if (!bridge) return false;
    bridge->CallStatic(kNativeClass, kMethodVoid, {actiontype, param});
    return true;
}

bool ZRUtils::CallAction_Void_Callback(int actiontype, int callbackTag, const std::string& param,
                                       OnActionCallbackDelegate callbackDelegate, std::string* error) {
    // Stored before the native call, so that an answer posted while the call is still running
    // already finds it. It therefore replaces the previous callback even when the bridge turns out
    // to be missing and the result is false.
    S().last_callback_delegate = std::move(callbackDelegate);
    auto* bridge = NativeBridge(error);
    if (!bridge) return false;
    bridge->CallStatic(kNativeClass, kMethodVoidCallback, {actiontype, callbackTag, param});
    return true;
}

// Empty stands for a missing bridge, a result that is not text and a text that really is empty;
// `error` singles out the first. Through IsYes all three read as no.
std::string ZRUtils::CallAction_Retstr(int actiontype, const std::string& param, std::string* error) {
    auto* bridge = NativeBridge(error);
    if (!bridge) return {};
    engine::native::Value v = bridge->CallStatic(kNativeClass, kMethodRetstr, {actiontype, param});
    // Only a text is a result; "no string at all" reads as empty.
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

// ------------------------------------------------------------------ typed operations

std::string ZRUtils::GetPackageName() {
    return CallAction_Retstr(ACTION_RETSTR_GET_PACKAGENAME, "");
}
bool ZRUtils::IsNetworkAvailable() {
    return IsYes(CallAction_Retstr(ACTION_RETSTR_CHECK_NETWORK_AVAILABLE, ""));
}
// Despite CALLBACK in the action's name, this uses the plain void entry point, so the stored
// generic callback is left alone.
void ZRUtils::Vibrate(int64_t time) {
    CallAction_Void(ACTION_VOID_CALLBACK_VIBRATE, std::to_string(time));
}
void ZRUtils::SendMail(const std::string& param) {
    CallAction_Void(ACTION_VOID_SENDMAIL, param);
}
void ZRUtils::SendMail(const std::string& toAddress, const std::string& title, const std::string& content) {
    // The three parts are joined without escaping: "to", "Hi" and "Text" become "to|Hi|Text".
    SendMail(toAddress + "|" + title + "|" + content);
}
void ZRUtils::TryGetGAID() {
    CallAction_Void(ACTION_VOID_TRY_GET_GAID, "");
}
bool ZRUtils::IsGAIDGot() {
    return IsYes(CallAction_Retstr(ACTION_RETSTR_IS_GAID_GOT, ""));
}
std::string ZRUtils::GetGAID() {
    return CallAction_Retstr(ACTION_RETSTR_GET_GAID, "");
}
std::string ZRUtils::GetAppsFlyerId() {
    return CallAction_Retstr(ACTION_RETSTR_GET_APPFLYER_ID, "");
}
std::string ZRUtils::GetUUID() {
    return CallAction_Retstr(ACTION_RETSTR_GET_UUID, "");
}
std::string ZRUtils::GetDeviceInfo() {
    return CallAction_Retstr(ACTION_RETSTR_GET_DEVICE_INFO, "");
}
std::string ZRUtils::GetVersionCode() {
    return CallAction_Retstr(ACTION_RETSTR_GET_VERSION_CODE, "");
}
std::string ZRUtils::GetVersionName() {
    return CallAction_Retstr(ACTION_RETSTR_GET_VERSION_NAME, "");
}
bool ZRUtils::HasNotchInScreen() {
    engine::World* w = engine::World::Current();
    // The platform is checked before the bridge, so a native class registered on another platform
    // is not asked.
    if (!w || w->platform() != engine::Platform::Android) return false;
    return IsYes(CallAction_Retstr(ACTION_RETSTR_HAS_NOTCH_IN_SCREEN, ""));
}
std::string ZRUtils::GetTimeZone() {
    return CallAction_Retstr(ACTION_RETSTR_GET_TIME_ZONE, "");
}
std::string ZRUtils::GetLanguage() {
    return CallAction_Retstr(ACTION_RETSTR_GET_LANGUAGE, "");
}
void ZRUtils::GotoMarketDetail(const std::string& appPkg) {
    // The empty case makes two native calls: the first fetches the own package name, the second
    // opens the page with it.
    CallAction_Void(ACTION_VOID_GOTO_MARKET_DETAIL, appPkg.empty() ? GetPackageName() : appPkg);
}
void ZRUtils::SetClipText(const std::string& textStr) {
    CallAction_Void(ACTION_VOID_SET_CLIP_TEXT, textStr);
}
std::string ZRUtils::GetSystemVersion() {
    return CallAction_Retstr(ACTION_RETSTR_GET_SYSTEM_VERSION, "");
}
void ZRUtils::NativeRate() {
    CallAction_Void(ACTION_Rate, "");
}
void ZRUtils::OpenNoticationPermission() {
    CallAction_Void(ACTION_VOID_OPEN_NOTIFICATION, "");
}
bool ZRUtils::IsOpenNotication() {
    return IsYes(CallAction_Retstr(ACTION_RETSTR_NOTIFICATION_IS_OPEN, ""));
}
std::string ZRUtils::GetAndroidID() {
    return CallAction_Retstr(ACTION_RETSTR_GET_AID, "");
}
std::string ZRUtils::GetIemi() {
    return CallAction_Retstr(ACTION_RETSTR_GET_IEMI, "");
}
std::string ZRUtils::GetMac() {
    return CallAction_Retstr(ACTION_RETSTR_GET_MAC, "");
}
std::string ZRUtils::GetOAID() {
    return CallAction_Retstr(ACTION_RETSTR_GET_OAID, "");
}
void ZRUtils::SetUserID(const std::string& userid) {
    CallAction_Void(ACTION_VOID_SET_USER_ID, userid);
}
// Position alone tells the six ids apart, so their order is fixed and an unused one still keeps
// its place: with no banner id the text reads "r;i;;n;s;h".
void ZRUtils::InitADSDK(const std::string& reward, const std::string& inter, const std::string& banner,
                        const std::string& native, const std::string& splash, const std::string& halfInter,
                        std::string* error) {
    CallAction_Void(ACTION_VOID_INIT_AD_SDK,
                    reward + ";" + inter + ";" + banner + ";" + native + ";" + splash + ";" + halfInter,
                    error);
}
bool ZRUtils::IsRewardVideoReady() {
    return IsYes(CallAction_Retstr(ACTION_RETSTR_HAS_REWARDED, ""));
}
void ZRUtils::PlayRewardVideo(const std::string& tips) {
    CallAction_Void(ACTION_VOID_PLAY_REWARD, tips);
}
bool ZRUtils::IsInterADReady() {
    return IsYes(CallAction_Retstr(ACTION_RETSTR_IS_INTER_READY, ""));
}
void ZRUtils::PlayInterAD() {
    CallAction_Void(ACTION_VOID_PLAY_INTER_AD, "");
}
void ZRUtils::LoadBannerAD() {
    CallAction_Void(ACTION_VOID_LOAD_BANNER_AD, "");
}
void ZRUtils::SetBannerAD(bool state) {
    // The same "Y" that IsYes expects in the other direction.
    CallAction_Void(ACTION_VOID_SET_BANNER_AD, state ? "Y" : "N");
}
void ZRUtils::DestroyBannerAD() {
    CallAction_Void(ACTION_VOID_DES_BANNER_AD, "");
}
bool ZRUtils::IsBannerADReady() {
    return IsYes(CallAction_Retstr(ACTION_RETSTR_IS_BANNER_READY, ""));
}
void ZRUtils::LoadNativeAD() {
    CallAction_Void(ACTION_VOID_LOAD_NATIVE_AD, "");
}
void ZRUtils::PlayNativeAD(float screenPos) {
    CallAction_Void(ACTION_VOID_SHOW_NATIVE_AD, FloatText(screenPos));
}
void ZRUtils::DestroyNativeAD() {
    CallAction_Void(ACTION_VOID_DES_NATIVE_AD, "");
}
bool ZRUtils::IsNativeReady() {
    return IsYes(CallAction_Retstr(ACTION_RETSTR_IS_NATIVE_READY, ""));
}
bool ZRUtils::IsWxInstalled() {
    return IsYes(CallAction_Retstr(ACTION_RETSTR_WX_INSTALLED, ""));
}
void ZRUtils::WxLogin() {
    CallAction_Void(ACTION_VOID_LOGIN_WX, "");
}
void ZRUtils::SendEvent(const std::string& name, std::string* error) {
    CallAction_Void(ACTION_RANGERS_SEND_EVENT, name, error);
}
void ZRUtils::OpenStaticNotication() {
    CallAction_Void(ACTION_VOID_OPEN_STATIC_NOTIFICATION, "");
}
std::string ZRUtils::GetAliSecurity() {
    return CallAction_Retstr(ACTION_RETSTR_SECURITY_SESSION, "");
}
bool ZRUtils::IsHalfInterADReady() {
    return IsYes(CallAction_Retstr(ACTION_RETSTR_IS_HALF_INTER_READY, ""));
}
void ZRUtils::PlayHalfInterAD() {
    CallAction_Void(ACTION_VOID_PLAY_HALF_INTER_AD, "");
}

std::string ZRUtils::FloatText(float v) {
    char buf[64];
    // std::to_chars ignores the locale, so the decimal separator is a point on every device. In
    // fixed form the largest float takes 39 digits and the tiniest ones under fifty characters, so
    // the buffer holds any value.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

// ------------------------------------------------------------------ inbound

void ZRUtils::Native_Callback(const std::string& param) {
    std::vector<std::string> parts = Split(param, ACTION_MESSAGE_SEPARATOR.front());
    // Anything but three parts is dropped without a log entry, including a message whose value
    // contains the separator itself.
    if (parts.size() != 3) return;
    int tag = 0, action = 0;
    // The value is never logged: a login message carries the authorisation code.
    if (!ParseInt32(parts[0], &tag)) {
        Debuger::LogError(">>>>>SDK消息解析失败: tag不是整数");
        return;
    }
    if (!ParseInt32(parts[2], &action)) {
        Debuger::LogError(">>>>>SDK消息解析失败: action不是整数");
        return;
    }
    const std::string& value = parts[1];
    // An action known to the dispatcher ends here even when its event has no subscribers; the
    // generic callback does not see it.
    if (HandleActionCallback(tag, value, action)) return;
    // A copy: the callback may make the next callback-shaped call and replace itself.
    OnActionCallbackDelegate generic = S().last_callback_delegate;
    // Calling an empty std::function throws, and the slot is empty until a callback-shaped call
    // has filled it.
    if (generic) generic(tag, value);
}

// In the three reward-video cases the key is passed as a fresh copy, so a subscriber that calls
// PlayGetFreeRewardVideo for its next video does not change the key that later subscribers
// receive.
bool ZRUtils::HandleActionCallback(int tag, const std::string& value, int action) {
    BridgeState& s = S();
    // The key is read after the work before raising, so a subscriber sees the state the
    // message left.
    switch (action) {
        case ACTION_VOID_CALLBACK_VIDEO_START:
            // Volume is set before the event here and on close, so a subscriber that sets a level
            // of its own has the last word.
            engine::AudioListener::volume(0);
            s.OnGetFreeRewardVideoStart(value, std::string(s.s_lastWatchGetFreeLockKey), tag);
            return true;
        case ACTION_VOID_CALLBACK_VIDEO_CLOSE:
            engine::AudioListener::volume(1);
            s.OnGetFreeRewardVideoClose(value, std::string(s.s_lastWatchGetFreeLockKey), tag);
            return true;
        case ACTION_VOID_CALLBACK_VIDEO_REWARD:
            // Unlocked before the event, so IsGetFreeUnlocked already answers yes inside a
            // subscriber.
            s.s_getFreeUnlockedMap[s.s_lastWatchGetFreeLockKey] = true;
            s.OnGetFreeRewardVideoCallback(value, std::string(s.s_lastWatchGetFreeLockKey), tag);
            return true;
        case ACTION_VOID_CALLBACK_INTER_START:
            s.OnInterstitialVideoShow(value, tag);
            return true;
        case ACTION_VOID_CALLBACK_INTER_END:
            s.OnInterstitialVideoClose(value, tag);
            return true;
        case ACTION_VOID_CALLBACK_SPLASH_END:
            s.OnSplshVideoShow(value);
            return true;
        case ACTION_VOID_CALLBACK_NATIVE_DISPLAY:
            s.OnNativeVideoShow(value);
            return true;
        case ACTION_VOID_CALLBACK_WX_SUCCESS_LOGIN:
            s.OnBindWxSuccessCallback(value);
            return true;
        case ACTION_VOID_CALLBACK_WX_FAIL_LOGIN:
            s.OnBindWxFailCallback(value);
            return true;
        case ACTION_VOID_CALLBACK_AD_CLICK:
            s.OnAdClick(value, tag);
            return true;
        // Other numbers, such as 114 for the banner display, are left to the generic callback.
        default:
            return false;
    }
}

// ------------------------------------------------------------------ free-reward keys

void ZRUtils::PlayGetFreeRewardVideo(const std::string& getFreeLockKey) {
    BridgeState& s = S();
    s.s_lastWatchGetFreeLockKey = getFreeLockKey;
    s.s_getFreeUnlockedMap[getFreeLockKey] = false;
}

bool ZRUtils::IsGetFreeUnlocked(const std::string& getFreeLockKey) {
    BridgeState& s = S();
    // Uses find because operator[] would add an entry for every key merely asked about.
    auto it = s.s_getFreeUnlockedMap.find(getFreeLockKey);
    return it != s.s_getFreeUnlockedMap.end() && it->second;
}

void ZRUtils::ClearGetFreeUnlocked() {
    // The last key is kept, so a reward message arriving afterwards enters that key again as
    // unlocked.
    S().s_getFreeUnlockedMap.clear();
}

std::string ZRUtils::GetLastRewardVideoLockKey() {
    return S().s_lastWatchGetFreeLockKey;
}

// GameTool's device-model notch check, asked over the bridge.
bool GameTool::IsSpecialNotchInScreen() {
    // Without a bridge the device text is empty, and the overload is asked with that.
    return IsSpecialNotchInScreen(ZRUtils::GetDeviceInfo());
}

}  // namespace sizzle
