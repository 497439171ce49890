// ZRUtils: the bridge to the maker's native Android SDK. Outbound, one of three static entry
// points of "com.zr.base.ZRLibraryAndroidVexa" is called with a numbered action and one text
// argument; inbound, the SDK posts "tag#$#value#$#action" to the object "_ZRLibraryVexa_", which
// hands it to Native_Callback here: the message is parsed and raised as one of ten events, or
// handed to the generic callback of the latest callback-shaped call.
//
// Everything the class keeps (events, the generic callback, the free-reward keys) belongs to the
// current World. The typed operations are one-line compositions of the entry points and return at
// once. A call the native side cannot take (no native class: not running on Android) does
// nothing and reads as the empty text / no; the entry points report that through `error`.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/event.h"

namespace sizzle {

class ZRUtils {
public:
    static constexpr const char* kNativeClass = "com.zr.base.ZRLibraryAndroidVexa";
    static constexpr const char* kMethodVoid = "android_callaction_void";
    static constexpr const char* kMethodVoidCallback = "android_callaction_void_callback";
    static constexpr const char* kMethodRetstr = "android_callaction_retstring";
    // The scene object the SDK posts to, and the message it posts.
    static constexpr const char* kObjectName = "_ZRLibraryVexa_";
    static constexpr const char* kCallbackMethod = "Native_Callback";

    // --- the action table ---
    static constexpr int ACTION_RETSTR_GET_PACKAGENAME = 1;
    static constexpr int ACTION_RETSTR_CHECK_NETWORK_AVAILABLE = 2;
    static constexpr int ACTION_VOID_CALLBACK_VIBRATE = 3;
    static constexpr int ACTION_VOID_SENDMAIL = 4;
    static constexpr int ACTION_VOID_TRY_GET_GAID = 5;
    static constexpr int ACTION_RETSTR_IS_GAID_GOT = 6;
    static constexpr int ACTION_RETSTR_GET_GAID = 8;
    static constexpr int ACTION_RETSTR_GET_APPFLYER_ID = 9;
    static constexpr int ACTION_RETSTR_GET_UUID = 10;
    static constexpr int ACTION_RETSTR_GET_DEVICE_INFO = 11;
    static constexpr int ACTION_RETSTR_GET_VERSION_CODE = 12;
    static constexpr int ACTION_RETSTR_GET_VERSION_NAME = 13;
    static constexpr int ACTION_RETSTR_GET_APPFLYER_CONVER_DATA = 14;
    static constexpr int ACTION_RETSTR_HAS_NOTCH_IN_SCREEN = 15;
    static constexpr int ACTION_RETSTR_GET_TIME_ZONE = 16;
    static constexpr int ACTION_RETSTR_GET_LANGUAGE = 17;
    static constexpr int ACTION_VOID_GOTO_MARKET_DETAIL = 18;
    static constexpr int ACTION_VOID_SET_CLIP_TEXT = 19;
    static constexpr int ACTION_VOID_APPLE_REVIEW = 20;
    static constexpr int ACTION_RETSTR_GET_SYSTEM_VERSION = 21;
    static constexpr int ACTION_Rate = 22;
    static constexpr int ACTION_VOID_OPEN_NOTIFICATION = 93;
    static constexpr int ACTION_RETSTR_NOTIFICATION_IS_OPEN = 94;
    static constexpr int ACTION_RETSTR_GET_AID = 95;
    static constexpr int ACTION_RETSTR_GET_IEMI = 96;
    static constexpr int ACTION_RETSTR_GET_MAC = 97;
    static constexpr int ACTION_RETSTR_GET_OAID = 98;
    static constexpr int ACTION_VOID_SET_USER_ID = 99;
    static constexpr int ACTION_VOID_INIT_AD_SDK = 100;
    static constexpr int ACTION_RETSTR_HAS_REWARDED = 101;
    static constexpr int ACTION_VOID_PLAY_REWARD = 102;
    static constexpr int ACTION_VOID_CALLBACK_VIDEO_START = 103;
    static constexpr int ACTION_VOID_CALLBACK_VIDEO_CLOSE = 104;
    static constexpr int ACTION_VOID_CALLBACK_VIDEO_REWARD = 105;
    static constexpr int ACTION_RETSTR_IS_INTER_READY = 106;
    static constexpr int ACTION_VOID_PLAY_INTER_AD = 107;
    static constexpr int ACTION_VOID_CALLBACK_INTER_START = 108;
    static constexpr int ACTION_VOID_CALLBACK_INTER_END = 109;
    static constexpr int ACTION_VOID_CALLBACK_SPLASH_END = 110;
    static constexpr int ACTION_VOID_LOAD_BANNER_AD = 111;
    static constexpr int ACTION_VOID_SET_BANNER_AD = 112;
    static constexpr int ACTION_VOID_DES_BANNER_AD = 113;
    static constexpr int ACTION_VOID_CALLBACK_BANNER_DISPLAY = 114;
    static constexpr int ACTION_RETSTR_IS_BANNER_READY = 115;
    static constexpr int ACTION_VOID_LOAD_NATIVE_AD = 121;
    static constexpr int ACTION_VOID_SHOW_NATIVE_AD = 122;
    static constexpr int ACTION_VOID_DES_NATIVE_AD = 123;
    static constexpr int ACTION_VOID_CALLBACK_NATIVE_DISPLAY = 124;
    static constexpr int ACTION_RETSTR_IS_NATIVE_READY = 125;
    static constexpr int ACTION_RETSTR_WX_INSTALLED = 131;
    static constexpr int ACTION_VOID_LOGIN_WX = 132;
    static constexpr int ACTION_VOID_CALLBACK_WX_SUCCESS_LOGIN = 133;
    static constexpr int ACTION_RANGERS_SEND_EVENT = 134;
    static constexpr int ACTION_RANGERS_SEND_VALUE = 135;
    static constexpr int ACTION_VOID_OPEN_STATIC_NOTIFICATION = 136;
    static constexpr int ACTION_VOID_CALLBACK_WX_FAIL_LOGIN = 137;
    static constexpr int ACTION_VOID_CALLBACK_AD_CLICK = 138;
    static constexpr int ACTION_RETSTR_SECURITY_SESSION = 139;
    static constexpr int ACTION_RETSTR_IS_HALF_INTER_READY = 141;
    static constexpr int ACTION_VOID_PLAY_HALF_INTER_AD = 142;

    // --- callback shapes ---
    using RewardVideoCallbackDelegate =
        std::function<void(const std::string& value, const std::string& getFreeLockKey, int tag)>;
    using InterstitialVideoCallbackDelegate = std::function<void(const std::string& value, int tag)>;
    using NativeVideoCallbackDelegate = std::function<void(const std::string& value)>;
    using BindWxCallBackDelegate = std::function<void(const std::string& value)>;
    using OnActionCallbackDelegate = std::function<void(int callbackTag, const std::string& callbackValue)>;

    using RewardVideoEvent = engine::Event<const std::string&, const std::string&, int>;
    using InterstitialVideoEvent = engine::Event<const std::string&, int>;
    using NativeVideoEvent = engine::Event<const std::string&>;
    using BindWxEvent = engine::Event<const std::string&>;

    // The separator of inbound messages.
    static const std::vector<std::string> ACTION_MESSAGE_SEPARATOR;

    // --- events of the current World ---
    static RewardVideoEvent& OnGetFreeRewardVideoStart();       // 103
    static RewardVideoEvent& OnGetFreeRewardVideoClose();       // 104
    static RewardVideoEvent& OnGetFreeRewardVideoCallback();    // 105
    static InterstitialVideoEvent& OnInterstitialVideoShow();   // 108
    static InterstitialVideoEvent& OnInterstitialVideoClose();  // 109
    static NativeVideoEvent& OnSplshVideoShow();                // 110
    static NativeVideoEvent& OnNativeVideoShow();               // 124
    static InterstitialVideoEvent& OnAdClick();                 // 138
    static BindWxEvent& OnBindWxSuccessCallback();              // 133
    static BindWxEvent& OnBindWxFailCallback();                 // 137

    // The generic callback given with the latest callback-shaped call (empty: none).
    static const OnActionCallbackDelegate& last_callback_delegate();

    // --- the three entry points ---
    // `error` (optional) is set, and the call does nothing, when the native class is missing.
    static bool CallAction_Void(int actiontype, const std::string& param, std::string* error = nullptr);
    static bool CallAction_Void_Callback(int actiontype, int callbackTag, const std::string& param,
                                         OnActionCallbackDelegate callbackDelegate,
                                         std::string* error = nullptr);
    static std::string CallAction_Retstr(int actiontype, const std::string& param,
                                         std::string* error = nullptr);
    // A yes/no result: yes exactly when the text is "Y".
    static bool IsYes(const std::string& result) { return result == "Y"; }

    // --- typed operations ---
    static std::string GetPackageName();
    static bool IsNetworkAvailable();
    static void Vibrate(int64_t time);
    static void SendMail(const std::string& param);
    static void SendMail(const std::string& toAddress, const std::string& title, const std::string& content);
    static void TryGetGAID();
    static bool IsGAIDGot();
    static std::string GetGAID();
    static std::string GetAppsFlyerId();
    static std::string GetUUID();
    static std::string GetDeviceInfo();
    static std::string GetVersionCode();
    static std::string GetVersionName();
    // No without a call when not running on Android.
    static bool HasNotchInScreen();
    static std::string GetTimeZone();
    static std::string GetLanguage();
    // An empty package name is replaced by the own one (action 1).
    static void GotoMarketDetail(const std::string& appPkg);
    static void SetClipText(const std::string& textStr);
    static std::string GetSystemVersion();
    static void NativeRate();
    static void OpenNoticationPermission();
    static bool IsOpenNotication();
    static std::string GetAndroidID();
    static std::string GetIemi();
    static std::string GetMac();
    static std::string GetOAID();
    static void SetUserID(const std::string& userid);
    static void InitADSDK(const std::string& reward, const std::string& inter, const std::string& banner,
                          const std::string& native, const std::string& splash, const std::string& halfInter,
                          std::string* error = nullptr);
    static bool IsRewardVideoReady();
    static void PlayRewardVideo(const std::string& tips);
    static bool IsInterADReady();
    static void PlayInterAD();
    static void LoadBannerAD();
    static void SetBannerAD(bool state);
    static void DestroyBannerAD();
    static bool IsBannerADReady();
    static void LoadNativeAD();
    static void PlayNativeAD(float screenPos);
    static void DestroyNativeAD();
    static bool IsNativeReady();
    static bool IsWxInstalled();
    static void WxLogin();
    static void SendEvent(const std::string& name, std::string* error = nullptr);
    static void OpenStaticNotication();
    static std::string GetAliSecurity();
    static bool IsHalfInterADReady();
    static void PlayHalfInterAD();

    // --- inbound ---
    static void Native_Callback(const std::string& param);
    // True when the action is one of the dispatcher's own (then it is not passed on).
    static bool HandleActionCallback(int tag, const std::string& value, int action);

    // --- free-reward keys ---
    static void PlayGetFreeRewardVideo(const std::string& getFreeLockKey);
    static bool IsGetFreeUnlocked(const std::string& getFreeLockKey);
    static void ClearGetFreeUnlocked();
    static std::string GetLastRewardVideoLockKey();

    // A 32-bit float as plain decimal text, the shortest that reads back as the same float
    // ("0.25", "0.7708333"; never an exponent).
    static std::string FloatText(float v);
};

}  // namespace sizzle
