/*
 * Prepares notifications, crash reporting and event wiring as the manager comes up, and turns
 * messaging-app login results into a script call or a tip. Awake handles the advertising id and
 * the notifications; Start follows with crash reporting and BindEvent. From then on bridge events
 * go straight to AdManager's static handlers or, for the login, through a guarded handle back to
 * this object. Scheduling needs a current device with a notification service and is skipped
 * without one.
 */
#include "sdk/sdk_manager.h"

#include <cmath>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "base/timezone.h"
#include "engine/log.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "platform/device.h"
#include "sdk/ad_manager.h"
#include "sdk/native_tool.h"
#include "sdk/zr_utils.h"
#include "storage/game_data.h"

namespace sizzle {
namespace {

// One daily reminder, its hour and minute in local time. The id is fixed per entry, so each run
// schedules the same reminder under the same id.
struct Reminder {
    int hour, minute;
    const char* title;
    const char* text;
    int id;
};

constexpr Reminder kReminders[] = {
    {12, 30, "经营返现到账啦!", "已经接待一大波顾客，红包直提至微信!", 20001},
    {18, 30, "晚餐来吃烧烤吧", "烧烤摊已准备就绪，快点来就餐吧!", 20002},
    {21, 0, "获得100元提现额度", "已获得100元提现额度，快来经营你的烧烤摊吧!", 20003},
};

// A login code as it may appear in the log: never the code itself.
std::string MaskedCode(const std::string& code) {
    return code.empty() ? "(empty)" : "***";
}

}  // namespace

void SDKManager::Awake() {
    // The callback captures nothing, so an answer that comes late does not depend on this object
    // still existing.
    if (platform::Device* d = platform::Device::Current(); d && d->requestAdvertisingIdentifier) {
        // Stored whatever the tracking flag or error say.
        d->requestAdvertisingIdentifier(
            [](const std::string& id, bool, const std::string&) { GameData::PlayerIDFA(id); });
    }
    InitNotification();
    ImmortalNotification::StartNotification();
}

void SDKManager::Start() {
    BuglyTools::Init();
    BindEvent();
}

void SDKManager::InitNotification() {
    platform::Device* d = platform::Device::Current();
    if (!d || !d->notifications) return;
    platform::LocalNotifications& n = *d->notifications;
    // Cancelling comes first: after the loop below it would remove the reminders just scheduled.
    // The channel is likewise registered before the loop, because each reminder refers to it by
    // kChannelId.
    n.CancelAllNotifications();
    platform::NotificationChannel channel;
    channel.id = kChannelId;
    channel.name = "Sizzlewick";
    channel.description = "推送通知";
    channel.importance = platform::Importance::High;
    channel.canBypassDnd = channel.canShowBadge = channel.enableLights = channel.enableVibration = false;
    channel.lockScreenVisibility = 0;
    n.RegisterNotificationChannel(channel);
    n.OnNotificationReceived([](const platform::ReceivedNotification& r) {
        Debuger::Log(">>>>>收到通知: " + std::to_string(r.id) + " " + r.title + " " + r.text + " " +
                     r.channel);
    });
    for (const Reminder& r : kReminders) SendNotication(r.hour, r.minute, r.title, r.text, r.id);
}

// Shifts the present instant by the gap between the wanted and the local clock time. At 10:15:40
// local, 12:30 gives 2 × 3600 + 15 × 60 = 8100 seconds, so it fires at 12:30:40 today. At 19:00,
// 18:30 gives -1800; adding 86400 leaves 84600, which is 18:30 tomorrow.
void SDKManager::SendNotication(int hour, int minute, const std::string& title, const std::string& text,
                                int id) {
    engine::World* w = world();
    platform::Device* d = platform::Device::Current();
    if (!w || !d || !d->notifications) return;
    double now = w->WallClock();
    auto zone = FindTimeZone(w->timeZone());
    int64_t whole = static_cast<int64_t>(std::floor(now));
    // An unknown zone counts as offset 0, so hour and minute are then read on the unshifted wall
    // clock.
    int32_t offset = zone ? zone->OffsetAt(whole) : 0;
    DateTime local = CivilFromSeconds(whole + offset);
    // Moved by whole hours and minutes from now, so the seconds of now stay.
    double fire = now + (hour - local.hour) * 3600.0 + (minute - local.minute) * 60.0;
    // Hour and minute are compared as one number, 18:30 as 1830. Equality counts as past: at
    // 12:30:20 the 12:30 reminder moves to tomorrow instead of firing at once.
    if (local.hour * 100 + local.minute >= hour * 100 + minute) fire += 86400.0;
    platform::Notification n;
    n.title = title;
    n.text = text;
    n.smallIcon = "icon_0";
    n.largeIcon = "icon_1";
    n.fireTime = fire;
    n.repeatInterval = 86400.0;
    n.group = kGroup;
    d->notifications->SendNotificationWithExplicitID(n, kChannelId, id);
}

void SDKManager::BindEvent() {
    // Handlers are added with +=, so a second pass would make each of them run twice per event.
    if (bound_) return;
    bound_ = true;
    ZRUtils::OnGetFreeRewardVideoClose() += AdManager::OnAndroidRewardVideoClose;
    ZRUtils::OnGetFreeRewardVideoCallback() += AdManager::OnAndroidRewardVideoComplete;
    ZRUtils::OnInterstitialVideoShow() += AdManager::OnInterVideoShow;
    ZRUtils::OnInterstitialVideoClose() += AdManager::OnInterVideoClose;
    ZRUtils::OnNativeVideoShow() += AdManager::OnNativeVideoShow;
    ZRUtils::OnSplshVideoShow() += AdManager::OnSplashVideoShow;
    // The manager lives as long as the World, like the events; the handle guards the rest.
    engine::Ref<SDKManager> self(this);
    ZRUtils::OnBindWxSuccessCallback() += [self](const std::string& value) {
        if (SDKManager* m = self.get()) m->WxLoginSuccessCallBack(value);
    };
    ZRUtils::OnBindWxFailCallback() += [self](const std::string& value) {
        if (SDKManager* m = self.get()) m->WxLoginFailCallBack(value);
    };
    ZRUtils::OnAdClick() += AdManager::OnAdClick;
}

void SDKManager::WxLoginSuccessCallBack(const std::string& value) {
    std::string code = value;
    engine::World* w = world();
    // In the editor a non-empty WxTestCode setting replaces the received code; elsewhere the value
    // goes on unchanged.
    if (w && w->isEditor()) {
        std::string test = Settings::Current().GetString("WxTestCode");
        if (!test.empty()) code = test;
    }
    // The log gets only the masked form, while the script's WXLogin receives the full code.
    Debuger::Log("微信sdk返回成功" + MaskedCode(code));
    Util::CallMethod("HttpLogin", "WXLogin", code);
}

// The native failure text is ignored; the player sees a fixed tip instead.
void SDKManager::WxLoginFailCallBack(const std::string&) {
    Hooks::Current().ShowTips("微信登录失败");
}

void SDKManager::InitADSDK(const std::string& reward, const std::string& inter,
                           const std::string& halfInter) {
    Debuger::Log("初始化广告sdk！");
    ZRUtils::InitADSDK(reward, inter, "-1", "-1", "-1", halfInter);
}

}  // namespace sizzle
