// SDK set-up: the notification channel and the three daily reminders, the advertising identifier,
// the persistent notification, crash reporting, the event wiring, the messaging-app login
// hand-off, the advert SDK start, the device queries for scripts and the attribution SDK.
#include <gtest/gtest.h>

#include "base/hooks.h"
#include "base/settings.h"
#include "engine/world.h"
#include "sdk/native_tool.h"
#include "sdk/sdk_manager.h"
#include "storage/game_data.h"
#include "tests/sdk/sdk_world.h"

using sdktest::SdkWorld;
using sizzle::SDKManager;
using sizzle::ZRUtils;

namespace {

// 2026-01-01 in Asia/Shanghai (UTC+8) at the given local time, as Unix seconds.
double Local(int h, int m, int s) {
    // 1767225600 is midnight UTC on that date. Taking off 8 hours gives midnight in Shanghai,
    // 1767196800, so Local(9, 0, 0) is 1767229200, or 01:00 UTC.
    return 1767225600.0 - 8 * 3600 + h * 3600 + m * 60 + s;
}

// Returns the options by value so that Started can pass them to its base class, fixing the clock
// before any set-up code reads it.
sizzle::testing::TestWorldOptions StartingAt(double unix) {
    sizzle::testing::TestWorldOptions o;
    o.startUnixTime = unix;
    return o;
}

// A world in which SDK set-up has already happened. The order matters: the world first, then the
// phone, then Setup, then one frame so that the manager's first run is over. Tests that must
// prepare something before Setup, or look at the state before that frame, use a plain SdkWorld
// instead.
struct Started : SdkWorld {
    explicit Started(double unix, platform::Profile p = {})
        : SdkWorld(StartingAt(unix)), phone(Phone(std::move(p))) {
        mgr = SDKManager::Instance();
        mgr->Setup();
        Frame();
    }
    // at() throws for an id that is not scheduled, so a missing reminder fails the test instead of
    // adding an empty entry.
    const platform::SimulatedNotifications::Scheduled& At(int id) {
        return phone.notifications().scheduled().at(id);
    }
    platform::SimulatedPhone& phone;
    SDKManager* mgr = nullptr;
};

}  // namespace

// The reminders belong to 12:30, 18:30 and 21:00 local time. Only hour and minute are replaced,
// the seconds of the start time stay, and a result that is not later than now moves on by 86400
// seconds.
TEST(SdkReminders, EachFiresAtItsNextLocalTimeKeepingTheSecondsOfNow) {
    struct Case {
        double start;
        double r1, r2, r3;  // expected fire times of 20001..20003
    };
    // From 12:29:40 the first reminder is 12:30:40, one minute ahead. From 12:30:10 it would be
    // 12:30:10, which is now, so it goes to the next day while the other two stay today. The
    // 21:00:00 start checks the same boundary for the last reminder.
    const Case cases[] = {
        {Local(12, 29, 40), Local(12, 30, 40), Local(18, 30, 40), Local(21, 0, 40)},
        {Local(12, 30, 10), Local(12, 30, 10) + 86400, Local(18, 30, 10), Local(21, 0, 10)},
        {Local(23, 0, 0), Local(12, 30, 0) + 86400, Local(18, 30, 0) + 86400, Local(21, 0, 0) + 86400},
        {Local(0, 0, 5), Local(12, 30, 5), Local(18, 30, 5), Local(21, 0, 5)},
        {Local(21, 0, 0), Local(12, 30, 0) + 86400, Local(18, 30, 0) + 86400, Local(21, 0, 0) + 86400},
    };
    for (auto& c : cases) {
        Started w(c.start);
        ASSERT_EQ(w.phone.notifications().scheduled().size(), 3u);
        EXPECT_DOUBLE_EQ(w.At(20001).notification.fireTime, c.r1) << c.start;
        EXPECT_DOUBLE_EQ(w.At(20002).notification.fireTime, c.r2) << c.start;
        EXPECT_DOUBLE_EQ(w.At(20003).notification.fireTime, c.r3) << c.start;
    }
}

TEST(SdkReminders, TheChannelAndTheRemindersCarryTheirTexts) {
    Started w(Local(9, 0, 0));
    auto& channels = w.phone.notifications().channels();
    ASSERT_EQ(channels.size(), 1u);
    const platform::NotificationChannel& ch = channels.at("tiko");
    EXPECT_EQ(ch.name, "Sizzlewick");
    EXPECT_EQ(ch.description, "推送通知");
    EXPECT_EQ(ch.importance, platform::Importance::High);
    // One expectation covers four flags: it fails as soon as one of them is set.
    EXPECT_FALSE(ch.canBypassDnd || ch.canShowBadge || ch.enableLights || ch.enableVibration);
    EXPECT_TRUE(ch.vibrationPattern.empty());
    EXPECT_EQ(ch.lockScreenVisibility, 0);

    const std::tuple<int, const char*, const char*> texts[] = {
        {20001, "经营返现到账啦!", "已经接待一大波顾客，红包直提至微信!"},
        {20002, "晚餐来吃烧烤吧", "烧烤摊已准备就绪，快点来就餐吧!"},
        {20003, "获得100元提现额度", "已获得100元提现额度，快来经营你的烧烤摊吧!"},
    };
    for (auto& [id, title, text] : texts) {
        auto& s = w.At(id);
        EXPECT_EQ(s.channel, "tiko");
        EXPECT_EQ(s.notification.title, title);
        EXPECT_EQ(s.notification.text, text);
        EXPECT_EQ(s.notification.smallIcon, "icon_0");
        EXPECT_EQ(s.notification.largeIcon, "icon_1");
        EXPECT_EQ(s.notification.group, "TIKO");
        // 86400 seconds is one day, so a single scheduled entry keeps returning daily.
        EXPECT_DOUBLE_EQ(s.notification.repeatInterval, 86400);
    }
    // A received notification is only logged.
    EXPECT_TRUE(w.phone.notifications().Fire(20002));
    EXPECT_TRUE(w.LogHas("20002"));
}

// Set-up clears what is scheduled before adding its own three. Without the clearing, the stray id
// 7 would survive the second start.
TEST(SdkReminders, TwoStartsInADayKeepExactlyThreeReminders) {
    Started w(Local(10, 0, 0));
    platform::Notification stray;
    stray.title = "old";
    w.phone.notifications().SendNotificationWithExplicitID(stray, "tiko", 7);
    // One hour takes the clock from 10:00 to 11:00, still before 12:30, so the first reminder is
    // expected on the same day after rescheduling.
    w.Run(3600);
    w.mgr->InitNotification();  // the next start
    auto& scheduled = w.phone.notifications().scheduled();
    ASSERT_EQ(scheduled.size(), 3u);
    // The entries are ordered by id, so with a size of three, a first id of 20001 and a last of
    // 20003 leave room only for 20002.
    EXPECT_EQ(scheduled.begin()->first, 20001);
    EXPECT_EQ(scheduled.rbegin()->first, 20003);
    // One clearing per start: Setup made the first, the direct call the second.
    EXPECT_EQ(w.phone.notifications().cancelAllCount(), 2);
    // Frame times add up to a hair more than an hour; the fraction of now is kept.
    EXPECT_NEAR(w.At(20001).notification.fireTime, Local(12, 30, 0), 0.05);
}

// The identifier arrives asynchronously. It is still empty after Setup and one frame, and stored
// within a second. If the platform stays silent, the value from an earlier run must be kept.
TEST(SdkSetup, CreationStoresTheAdvertisingIdWhenThePlatformAnswers) {
    {
        Started w(Local(9, 0, 0));
        EXPECT_EQ(sizzle::GameData::PlayerIDFA(), "") << "the answer comes later";
        w.Run(1);
        EXPECT_EQ(sizzle::GameData::PlayerIDFA(), w.phone.profile().advertising_id);
        EXPECT_EQ(sizzle::NativeTool::GetIDFA(), w.phone.profile().advertising_id);
    }
    platform::Profile silent;
    silent.advertising_id_answers = false;
    SdkWorld w(StartingAt(Local(9, 0, 0)));
    // Stored before Setup, which Started would not allow because its constructor already runs it.
    sizzle::GameData::PlayerIDFA("earlier-id");
    w.Phone(silent);
    SDKManager::Instance()->Setup();
    w.Run(5);
    EXPECT_EQ(sizzle::GameData::PlayerIDFA(), "earlier-id");
}

TEST(SdkSetup, PersistentNotificationAndCrashReportingStart) {
    Started w(Local(9, 0, 0));
    auto& r = w.phone.record();
    EXPECT_EQ(r.immortalInstances, 1);
    EXPECT_EQ(r.immortalInits, 1);
    EXPECT_EQ(r.immortalStarts, 1);
    // Setup already started the notification once, so this second start raises only the start
    // count, from 1 to 2.
    sizzle::ImmortalNotification::StartNotification();
    EXPECT_EQ(r.immortalInstances, 1) << "fetched once per run";
    EXPECT_EQ(r.immortalInits, 1);
    EXPECT_EQ(r.immortalStarts, 2);

    EXPECT_TRUE(w.LogHas(">>>>>开始初始化bugly"));
    EXPECT_FALSE(w.phone.crashAgent().debugMode());
    EXPECT_EQ(w.phone.crashAgent().appId(), "0a1b2c3d4e");
    EXPECT_TRUE(w.phone.crashAgent().handlerEnabled());
}

// Uses a plain SdkWorld because Started runs a frame, and the handlers are attached in that first
// frame.
TEST(SdkSetup, EventsAreWiredOnceWhenTheManagerFirstRuns) {
    SdkWorld w;
    w.Phone();
    SDKManager::Instance()->Setup();
    EXPECT_TRUE(ZRUtils::OnGetFreeRewardVideoClose().empty()) << "wired when it first runs, not at creation";
    w.Frame();
    // The start event gets no handler even after wiring, unlike the nine events below.
    EXPECT_TRUE(ZRUtils::OnGetFreeRewardVideoStart().empty());
    for (size_t n :
         {ZRUtils::OnGetFreeRewardVideoClose().size(), ZRUtils::OnGetFreeRewardVideoCallback().size(),
          ZRUtils::OnInterstitialVideoShow().size(), ZRUtils::OnInterstitialVideoClose().size(),
          ZRUtils::OnNativeVideoShow().size(), ZRUtils::OnSplshVideoShow().size(),
          ZRUtils::OnBindWxSuccessCallback().size(), ZRUtils::OnBindWxFailCallback().size(),
          ZRUtils::OnAdClick().size()})
        EXPECT_EQ(n, 1u);
    // Binding again must not add a second handler, or one advert click would be handled twice.
    SDKManager::Instance()->BindEvent();
    EXPECT_EQ(ZRUtils::OnAdClick().size(), 1u);
    EXPECT_EQ(SDKManager::Instance(), SDKManager::Instance());
}

TEST(SdkLogin, TheLoginCodeGoesToTheScriptsAndNeverToTheLog) {
    platform::Profile p;
    p.wx_login_code = "CODE0123456789abcdefCODE01234567";
    Started w(Local(9, 0, 0), p);
    w.App();
    ASSERT_TRUE(ZRUtils::IsWxInstalled());
    ZRUtils::WxLogin();
    // The login answer comes later, so the world runs until the script call appears, for at most 5
    // seconds.
    ASSERT_TRUE(w->RunUntil([&] { return w.scripts.Count("HttpLogin.WXLogin") == 1; }, 5));
    auto* call = w.scripts.Last("HttpLogin.WXLogin");
    ASSERT_EQ(call->args.size(), 1u);
    EXPECT_EQ(std::get<std::string>(call->args[0]), p.wx_login_code);
    EXPECT_TRUE(w.LogHas("微信sdk返回成功"));
    // Searching for the first eight characters also catches a log line that holds only a shortened
    // code.
    for (auto& line : w->log().Lines()) EXPECT_EQ(line.find("CODE0123"), std::string::npos) << line;

    w.phone.profile().wx_login_succeeds = false;
    ZRUtils::WxLogin();
    ASSERT_TRUE(w->RunUntil([&] { return w.HasTip("微信登录失败"); }, 5));
    // The count is still the 1 from the successful login: a failure shows a tip and calls no
    // script.
    EXPECT_EQ(w.scripts.Count("HttpLogin.WXLogin"), 1u);
}

TEST(SdkLogin, TheEditorUsesTheDevelopmentTestCode) {
    engine::WorldOptions o;
    o.isEditor = true;
    engine::World editor(o);
    engine::World::Scope scope(editor);
    sizzle::testing::RecordingScriptHost scripts;
    // Set before the callback runs. In the editor this value replaces the code passed in, so
    // "device-code" must not reach the scripts.
    sizzle::Settings::Current().SetString("WxTestCode", "TESTabcdefghijklmnopqrstuvwxyz12");
    SDKManager::Instance()->WxLoginSuccessCallBack("device-code");
    auto* call = scripts.Last("HttpLogin.WXLogin");
    ASSERT_TRUE(call);
    EXPECT_EQ(std::get<std::string>(call->args[0]), "TESTabcdefghijklmnopqrstuvwxyz12");
}

TEST(SdkSetup, TheAdvertSdkStartsWithBannerNativeAndSplashOff) {
    Started w(Local(9, 0, 0));
    SDKManager::InitADSDK("a", "b", "c");
    EXPECT_TRUE(w.LogHas("初始化广告sdk！"));
    // The comparison is by position: the three arguments land in the first, second and last slots,
    // and "-1" fills the three between them.
    EXPECT_EQ(w.phone.record().adUnitIds, (std::vector<std::string>{"a", "b", "-1", "-1", "-1", "c"}));
}

TEST(NativeToolQueries, AnswerFromThePhoneAndFallBackQuietly) {
    {
        platform::Profile p;
        p.device_unique_id = "dev-42";
        p.has_notch = true;
        p.network_available = false;
        Started w(Local(9, 0, 0), p);
        // The identifier is the phone's device id behind a fixed prefix. Without a phone, the same
        // prefix is followed by "headless", as checked at the end.
        EXPECT_EQ(sizzle::NativeTool::GetUDID(), "mpvon2_dev-42");
        EXPECT_EQ(sizzle::NativeTool::GetPackageName(), p.package_name);
        EXPECT_EQ(sizzle::NativeTool::GetTimeZone(), p.time_zone);
        EXPECT_EQ(sizzle::NativeTool::GetLanguage(), p.language);
        EXPECT_EQ(sizzle::NativeTool::GetDeviceInfo(), p.device_info);
        EXPECT_TRUE(sizzle::NativeTool::HasNotchInScreen());
        EXPECT_FALSE(sizzle::NativeTool::IsNetworkAvailable());
        // The duration goes in as a number and reaches the phone as text.
        sizzle::NativeTool::Vibrate(250);
        EXPECT_EQ(w.phone.record().vibrations, (std::vector<std::string>{"250"}));
        // The server clients ask through the same queries.
        EXPECT_EQ(sizzle::Hooks::Current().GetUDID(), "mpvon2_dev-42");
        EXPECT_EQ(sizzle::Hooks::Current().GetPackageName(), p.package_name);
        EXPECT_EQ(sizzle::Hooks::Current().GetOAID(), p.oaid);
    }
    SdkWorld bare;  // no phone at all
    EXPECT_EQ(sizzle::NativeTool::GetUDID(), "mpvon2_headless");
    EXPECT_EQ(sizzle::NativeTool::GetPackageName(), "");
    EXPECT_FALSE(sizzle::NativeTool::IsNetworkAvailable());
}

TEST(Attribution, InitReportsTheLoginAndAsksTheConfigurationOnceInitialised) {
    Started w(Local(9, 0, 0));
    auto& s = sizzle::Settings::Current();
    // The settings must be in place before the initialisation, which passes them on as arguments
    // of init.
    s.SetString("zorn_attribution_url", "http://127.0.0.1:9/attr");
    s.SetString("zorn_attribution_app_key", "ABCDEFGH12345678");
    s.SetString("zorn_attribution_secret", "0123456789abcdef0123456789abcdef");
    sizzle::AndroidNative::InitZornAttribution();
    w.Frame();
    w.Frame();
    // A reference, not a copy, so calls made further down show up in it too.
    auto& calls = w.phone.record().attribution;
    // Stops the test here if calls are missing, since the indexing below would otherwise read past
    // the end.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "setApiResponseListener(com.zorn.attribution.ApiResponseListener)");
    EXPECT_EQ(calls[1],
              "init(, http://127.0.0.1:9/attr, ABCDEFGH12345678, 0123456789abcdef0123456789abcdef, "
              "com.zorn.attribution.SdkInitializedListener)");
    // Login and configuration follow init in this order.
    EXPECT_EQ(calls[2], "reportLogin()");
    EXPECT_EQ(calls[3], "getConfiguration(zorn_compete)");
    sizzle::AndroidNative::ZornAttrbutionAdReport(3001, "{}");
    EXPECT_EQ(calls.back(), "reportImpression(3001, {})");

    w->SetPlatform(engine::Platform::IOS);
    // Taken after the platform switch. Neither call below may add an entry, so the size must stay
    // the same.
    size_t before = calls.size();
    sizzle::AndroidNative::ZornAttributionLogin();
    sizzle::AndroidNative::InitZornAttribution();
    EXPECT_EQ(calls.size(), before) << "nothing off Android";
}
