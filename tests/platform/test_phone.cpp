// The simulated phone through the native bridge only: what each class answers, the advert
// messages it posts back and when, failures, the share, persistent-notification and attribution
// classes, the notification scheduler, the pause broadcast, and the [phone] settings section.
#include <gtest/gtest.h>

#include <any>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/native.h"
#include "engine/world.h"
#include "platform/device.h"
#include "platform/simulated_phone.h"
#include "tests/support/test_world.h"

using engine::native::Value;
using platform::Profile;
using platform::SimulatedPhone;
using sizzle::testing::TestWorld;

namespace {

// Drives a simulated phone through static calls on the native bridge and checks its return values,
// the messages it posts and the side effects it records. The Phone fixture installs the simulator
// in a TestWorld and places an Inbox on the object that receives its messages; Ret and Void make
// the calls, and Inbox decodes what comes back. Delayed results arrive as the world is run
// forward, so a test calls, runs for some seconds and then looks. record() tells what the calls
// did, while profile() is live and may be changed in the middle of a test. The notification
// scheduler and the Profile parsing and identity tests need no world.
constexpr const char* kSdk = "com.zr.base.ZRLibraryAndroidVexa";

// The object the SDK posts to; keeps each message with the phone time it arrived.
class Inbox : public engine::Component {
public:
    // The time is unscaled, so it keeps advancing while the game's time scale is 0.
    struct Msg {
        int tag;
        std::string value;
        int action;
        double at;
    };
    void Awake() override {
        // The payload must hold a std::string; any other type makes any_cast throw.
        OnMessage("Native_Callback", [this](const std::any& a) {
            const std::string& t = std::any_cast<const std::string&>(a);
            // A message reads tag#$#value#$#action. For "77#$#abc#$#1", p1 is 2 and p2 is 8, so
            // the value is the 3 characters from 5 and the action starts at 11. A value containing
            // the separator would be cut there, and stoi throws when the tag or action does not
            // begin with a number.
            size_t p1 = t.find("#$#"), p2 = t.find("#$#", p1 + 3);
            got.push_back({std::stoi(t.substr(0, p1)), t.substr(p1 + 3, p2 - p1 - 3),
                           std::stoi(t.substr(p2 + 3)), world()->time().unscaledTime});
        });
        // Keeps the flags in order of arrival: true for going to the background, false for coming
        // back.
        OnMessage("OnApplicationPause",
                  [this](const std::any& a) { pauses.push_back(std::any_cast<bool>(a)); });
    }
    // Reduces the messages to their action numbers in order of arrival, so a test can compare a
    // whole sequence and catch extra or missing messages.
    std::vector<int> Actions() const {
        std::vector<int> r;
        for (auto& m : got) r.push_back(m.action);
        return r;
    }
    std::vector<Msg> got;
    std::vector<bool> pauses;
};

struct Phone {
    // `adsSetUp`: the advert SDK counts as set up from the start, as the advert tests want it.
    explicit Phone(Profile p = {}, bool adsSetUp = true) {
        // Forced off whatever the profile says. The device still offers a crash agent, as
        // FacilitiesAndThePauseBroadcast checks.
        p.crash_handler = false;
        // The two flags are joined by "or", so passing adsSetUp as false does not undo a profile
        // that asks for set-up itself.
        p.ads_set_up_at_start = p.ads_set_up_at_start || adsSetUp;
        // The profile was passed by value, so this move leaves the test's own copy intact for use
        // as expected values.
        phone = &platform::InstallSimulatedPhone(w.world(), std::move(p));
        // The object's name is the address the simulator posts to; under another name the inbox
        // would stay empty.
        inbox = engine::GameObject::Create("_ZRLibraryVexa_")->AddComponent<Inbox>();
    }
    // An empty string is ambiguous: an unknown action, an answer that is empty and a call that
    // failed all give it. A test that must tell them apart looks at the log as well.
    std::string Ret(int action, const std::string& param = "") {
        return engine::native::ToString(
            w->native().CallStatic(kSdk, "android_callaction_retstring", {action, param}));
    }
    // The result is dropped, so the effect has to be read from the record, the inbox or the log.
    void Void(int action, const std::string& param = "") {
        w->native().CallStatic(kSdk, "android_callaction_void", {action, param});
    }
    TestWorld w;
    // Not owned here. Installing another phone in the same world does not update this pointer, so
    // AReplacedPhoneFallsSilent looks the new one up.
    SimulatedPhone* phone = nullptr;
    Inbox* inbox = nullptr;
};

}  // namespace

TEST(PhoneSdk, ALongRunKeepsOnlyTheRecentActionsAndEvents) {
    Phone ph(Profile{});
    // Three times the kept amount is enough to force trimming. The list may grow to twice that
    // amount, which allows old entries to be dropped in batches, but the newest must be last.
    const int n = 3 * static_cast<int>(SimulatedPhone::kKeptRecords);
    for (int i = 0; i < n; ++i) ph.Void(134, "event" + std::to_string(i));
    const auto& r = ph.phone->record();
    EXPECT_LE(r.events.size(), 2 * SimulatedPhone::kKeptRecords);
    EXPECT_GE(r.events.size(), SimulatedPhone::kKeptRecords);
    EXPECT_EQ(r.events.back(), "event" + std::to_string(n - 1));
    // Each call adds to both lists, so the action list needs the same bound as the events.
    EXPECT_LE(r.actions.size(), 2 * SimulatedPhone::kKeptRecords);
    EXPECT_EQ(r.actions.back(), 134);
}

TEST(PhoneSdk, QueriesAnswerFromTheProfile) {
    Profile p;
    p.package_name = "com.example.grill";
    p.network_available = false;
    p.has_notch = true;
    // Keyed by action number; an entry here replaces the answer the phone would otherwise give.
    p.answers[17] = "en";
    Phone ph(p);
    EXPECT_EQ(ph.Ret(1), "com.example.grill");
    EXPECT_EQ(ph.Ret(2), "N");
    EXPECT_EQ(ph.Ret(15), "Y");
    EXPECT_EQ(ph.Ret(17), "en") << "an answer override wins";
    EXPECT_EQ(ph.Ret(11), p.device_info);
    EXPECT_EQ(ph.Ret(98), p.oaid);
    EXPECT_EQ(ph.Ret(96), "");
    EXPECT_EQ(ph.Ret(500), "") << "unknown actions answer empty";
    EXPECT_EQ(ph.Ret(131), "Y");
    // The profile is live.
    ph.phone->profile().network_available = true;
    EXPECT_EQ(ph.Ret(2), "Y");
    // Each query is recorded in call order, including the unknown 500 and the repeated 2.
    EXPECT_EQ(ph.phone->record().actions, (std::vector<int>{1, 2, 15, 17, 11, 98, 96, 500, 131, 2}));
}

TEST(PhoneSdk, SlowAnswersArriveAfterTheirLatency) {
    Profile p;
    p.gaid_latency = 2;
    p.risk_token_after = 5;
    Phone ph(p);
    EXPECT_EQ(ph.Ret(6), "N");
    EXPECT_EQ(ph.Ret(8), "");
    // Asked for at time 0 with a latency of 2: at 1 s the answer is still "N", and at 2.5 s both
    // the flag and the id are there.
    ph.Void(5);
    ph.w.Run(1);
    EXPECT_EQ(ph.Ret(6), "N");
    ph.w.Run(1.5);
    EXPECT_EQ(ph.Ret(6), "Y");
    EXPECT_EQ(ph.Ret(8), p.gaid);
    EXPECT_EQ(ph.Ret(139), "") << "no risk token yet";
    // Brings the clock to 5.5 s, past the 5 s after which the risk token exists.
    ph.w.Run(3);
    EXPECT_EQ(ph.Ret(139), p.risk_token);
}

TEST(PhoneSdk, VoidActionsAreRecorded) {
    Phone ph;
    ph.Void(3, "200");
    ph.Void(4, "a@b|t|c");
    ph.Void(18, "pkg");
    ph.Void(19, "clip");
    ph.Void(99, "100001");
    ph.Void(100, "r;i;-1;-1;-1;h");
    ph.Void(134, "Game_enter");
    ph.Void(93);
    ph.Void(22);
    ph.Void(136);
    ph.Void(777, "ignored");
    auto& r = ph.phone->record();
    EXPECT_EQ(r.vibrations, (std::vector<std::string>{"200"}));
    EXPECT_EQ(r.mails, (std::vector<std::string>{"a@b|t|c"}));
    EXPECT_EQ(r.marketOpens, (std::vector<std::string>{"pkg"}));
    EXPECT_EQ(r.clipboard, "clip");
    EXPECT_EQ(r.userId, "100001");
    // The split keeps the "-1" entries, because a unit id is known by its position: the fifth one,
    // for instance, is the splash id.
    EXPECT_EQ(r.adUnitIds, (std::vector<std::string>{"r", "i", "-1", "-1", "-1", "h"}));
    EXPECT_EQ(r.events, (std::vector<std::string>{"Game_enter"}));
    EXPECT_EQ(r.permissionRequests, 1);
    EXPECT_EQ(r.rateRequests, 1);
    EXPECT_EQ(r.staticNotifications, 1);
    EXPECT_EQ(ph.Ret(94), "Y");
}

TEST(PhoneSdk, FailuresAndBadCallsAreRaisedOnTheNativeSide) {
    Profile p;
    p.failing_actions = {101, 134};
    Phone ph(p);
    EXPECT_EQ(ph.Ret(101), "") << "the bridge logs the failure and gives nothing";
    EXPECT_TRUE(ph.w.LogHas("action 101 failed"));
    ph.Void(134, "x");
    // A failing action has no effect at all, so the event is not recorded either.
    EXPECT_TRUE(ph.phone->record().events.empty());
    auto& bridge = ph.w->native();
    // In turn: no arguments, an action given as text, a number where the parameter text belongs, a
    // tag given as text, and a method that does not exist.
    const std::vector<std::pair<std::string, std::vector<Value>>> bad = {
        {"android_callaction_void", {}},
        {"android_callaction_void", {std::string("1"), std::string("")}},
        {"android_callaction_retstring", {1, 2}},
        {"android_callaction_void_callback", {1, std::string("tag"), std::string("")}},
        {"no_such_method", {1, std::string("")}},
    };
    for (auto& [method, args] : bad) {
        // Cleared before each call, so the error found below comes from this call and not from an
        // earlier one.
        ph.w->log().ClearCaptured();
        EXPECT_TRUE(std::holds_alternative<std::monostate>(bridge.CallStatic(kSdk, method, args))) << method;
        EXPECT_FALSE(ph.w->log().Errors().empty()) << method;
    }
}

TEST(PhoneSdk, ACallbackShapedCallIsAnsweredUnderItsTag) {
    Phone ph;
    // The arguments are action, tag and parameter. The answer does not come back as a return value
    // but as a message carrying the caller's tag, so two calls can be told apart.
    ph.w->native().CallStatic(kSdk, "android_callaction_void_callback", {1, 77, std::string("")});
    ph.w->native().CallStatic(kSdk, "android_callaction_void_callback", {3, 78, std::string("100")});
    ph.w.Run(0.5);
    ASSERT_EQ(ph.inbox->got.size(), 2u);
    EXPECT_EQ(ph.inbox->got[0].tag, 77);
    EXPECT_EQ(ph.inbox->got[0].value, ph.phone->profile().package_name);
    EXPECT_EQ(ph.inbox->got[0].action, 1);
    EXPECT_EQ(ph.inbox->got[1].tag, 78);
    // An action with nothing to answer is still acknowledged, with an empty value, and its effect
    // takes place.
    EXPECT_EQ(ph.inbox->got[1].value, "");
    EXPECT_EQ(ph.phone->record().vibrations, (std::vector<std::string>{"100"}));
}

TEST(PhoneAds, ARewardedVideoStartsPaysAndClosesOnThePhoneClock) {
    Profile p;
    p.rewarded.show_latency = 0.5;
    p.rewarded.play_seconds = 10;
    p.rewarded.click = true;
    Phone ph(p);
    EXPECT_EQ(ph.Ret(101), "Y");
    ph.Void(102, "tips");
    engine::Time::timeScale(0);  // the game pauses; the phone's clock runs on
    ph.w.Run(12);
    // Start, click, reward, close. The reward comes before the close, so a game acting on the
    // close already knows whether the video paid.
    EXPECT_EQ(ph.inbox->Actions(), (std::vector<int>{103, 138, 105, 104}));
    for (auto& m : ph.inbox->got) EXPECT_EQ(m.tag, SimulatedPhone::kTagRewarded);
    EXPECT_NEAR(ph.inbox->got[0].at, 0.5, 0.05);
    // The reward falls at the 0.5 s show latency plus the 10 s of play.
    EXPECT_NEAR(ph.inbox->got[2].at, 10.5, 0.05);
    EXPECT_GT(ph.inbox->got[3].at, ph.inbox->got[2].at);
    EXPECT_FALSE(ph.phone->rewardedPlaying());

    auto imp = nlohmann::json::parse(ph.inbox->got[0].value);
    EXPECT_EQ(imp["network_firm_id"], 15);
    EXPECT_EQ(imp["network_placement_id"], "945712300");
    EXPECT_TRUE(imp["publisher_revenue"].is_number()) << "the mediation layer sends revenue as a number";
    EXPECT_EQ(imp["reward_custom_data"], "sizzle_reward");
    EXPECT_EQ(imp["adunit_format"], "RewardedVideo");
    // Looks at the raw text because parsing would hide a change of notation: 1.23e-2 would parse
    // to the same number.
    EXPECT_NE(ph.inbox->got[0].value.find("\"publisher_revenue\":0.0123"), std::string::npos)
        << "literal kept";
}

TEST(PhoneAds, BeforeTheSdkSetUpNoFormatIsReadyAndEveryPlayIsRefused) {
    Profile p;
    // Action 100 below also shows the splash when it is ready, and its message would then join the
    // sequence compared at the end.
    p.splash.ready = false;
    Phone ph(p, /*adsSetUp=*/false);
    for (int query : {101, 106, 115, 125, 141}) EXPECT_EQ(ph.Ret(query), "N") << "query " << query;
    ph.Void(102, "tips");  // rewarded
    ph.Void(107);          // interstitial
    ph.Void(142);          // half-screen
    ph.Void(122, "0;0");   // native
    ph.Void(112, "Y");     // banner
    ph.w.Run(20);
    // The rewarded video answers with 104, the interstitial and the half-screen with 109 each. The
    // native ad and the banner stay silent, yet all five count as refused.
    EXPECT_EQ(ph.inbox->Actions(), (std::vector<int>{104, 109, 109})) << "only closes, no start, no reward";
    EXPECT_FALSE(ph.phone->rewardedPlaying());
    EXPECT_EQ(ph.phone->record().refusedBeforeSetUp, 5);
    EXPECT_FALSE(ph.phone->record().bannerShown);
    // The attempt is noted even though the video was refused; a negative setUpAt stands for a
    // set-up that has not happened.
    ASSERT_TRUE(ph.phone->record().firstVideoAt.has_value());
    EXPECT_LT(ph.phone->record().setUpAt, 0) << "never set up";

    // The game gives the SDK its user id, then sets it up: from then on videos play and pay.
    ph.inbox->got.clear();
    // The user id has to come first, because userIdAtSetUp holds the id known at the moment action
    // 100 arrives.
    ph.Void(99, "100042");
    ph.Void(100, "r1;i1;-1;-1;-1;h1");
    EXPECT_EQ(ph.phone->record().userIdAtSetUp, "100042");
    // The world has already run for 20 s, so a set-up time below that would not be the time of
    // this call.
    EXPECT_GE(ph.phone->record().setUpAt, 20);
    EXPECT_EQ(ph.Ret(101), "Y");
    ph.Void(102, "tips");
    ph.w.Run(20);
    EXPECT_EQ(ph.inbox->Actions(), (std::vector<int>{103, 105, 104}));
    EXPECT_EQ(ph.phone->record().refusedBeforeSetUp, 5);
}

TEST(PhoneAds, EarlyCloseFailureAndReloadShapeTheMessages) {
    Profile p;
    p.rewarded.complete = false;
    // With complete off, the video closes after 2 s of play and the reward message 105 is left
    // out.
    p.rewarded.early_close_seconds = 2;
    p.rewarded.reload_seconds = 30;
    Phone ph(p);
    ph.Void(102, "t");
    ph.w.Run(5);
    EXPECT_EQ(ph.inbox->Actions(), (std::vector<int>{103, 104}));
    EXPECT_EQ(ph.Ret(101), "N") << "reloading";
    ph.inbox->got.clear();
    ph.Void(102, "t");  // played while not ready: only a close comes back
    ph.w.Run(2);
    ASSERT_EQ(ph.inbox->Actions(), (std::vector<int>{104}));
    // Nothing was shown, so there is no impression to describe and the close carries an empty
    // value.
    EXPECT_EQ(ph.inbox->got[0].value, "");
    // The clock is now at 37 s. The first video closed within the first 5, so its 30 s reload is
    // over.
    ph.w.Run(30);
    EXPECT_EQ(ph.Ret(101), "Y");

    ph.inbox->got.clear();
    // Unlike the unready case above, the query has just answered "Y"; the failure appears only
    // when the video is played, as a close without a start.
    ph.phone->profile().rewarded.fail_to_play = true;
    ph.Void(102, "t");
    ph.w.Run(2);
    EXPECT_EQ(ph.inbox->Actions(), (std::vector<int>{104}));
}

TEST(PhoneAds, OtherFormatsPostTheirShowCloseAndClickMessages) {
    Profile p;
    p.interstitial.play_seconds = 2;
    p.interstitial.click = true;
    p.half_interstitial.play_seconds = 1;
    p.native_ad.click = true;
    p.splash.click = true;
    p.splash.revenue_as_text = true;
    Phone ph(p);
    struct Case {
        int action;
        std::string param;
        std::vector<int> actions;
        int tag;
        const char* format;
    };
    // The half-screen shares its tag and its 108 and 109 messages with the interstitial, so only
    // adunit_format tells them apart. The splash must stay last, because the checks after the loop
    // read its message from the inbox.
    const Case cases[] = {
        {107, "", {108, 138, 109}, SimulatedPhone::kTagInter, "Interstitial"},
        {142, "", {108, 109}, SimulatedPhone::kTagInter, "HalfInterstitial"},
        {122, "0.25", {124, 138}, SimulatedPhone::kTagNative, "Native"},
        {112, "Y", {114}, SimulatedPhone::kTagBanner, "Banner"},
        {100, "r;i;b;n;s;h", {110, 138}, SimulatedPhone::kTagSplash, "Splash"},
    };
    for (auto& c : cases) {
        ph.inbox->got.clear();
        ph.Void(c.action, c.param);
        // Long enough for the longest format here, the interstitial with its 2 s of play, to
        // close.
        ph.w.Run(4);
        EXPECT_EQ(ph.inbox->Actions(), c.actions) << c.action;
        for (auto& m : ph.inbox->got) {
            EXPECT_EQ(m.tag, c.tag) << c.action;
            // With exceptions off, broken JSON gives a discarded value that is not an object, so
            // the assertion below reports it instead of a throw ending the test.
            auto imp = nlohmann::json::parse(m.value, nullptr, false);
            ASSERT_TRUE(imp.is_object()) << c.action;
            EXPECT_EQ(imp["adunit_format"], c.format);
        }
    }
    // The splash shows once per run, with the splash unit id given at the start.
    auto splash = nlohmann::json::parse(ph.inbox->got[0].value);
    EXPECT_EQ(splash["adunit_id"], "s");
    // revenue_as_text was set for the splash only; the rewarded video sends its revenue as a
    // number.
    EXPECT_TRUE(splash["publisher_revenue"].is_string());
    ph.inbox->got.clear();
    // The repeated set-up call would post 110 and 138 again if the splash were not limited to one
    // showing.
    ph.Void(100, "r;i;b;n;s;h");
    ph.w.Run(3);
    EXPECT_TRUE(ph.inbox->got.empty());
    // Hidden banners and unready formats post nothing.
    ph.Void(112, "N");
    ph.phone->profile().native_ad.ready = false;
    ph.Void(122, "0.5");
    ph.w.Run(3);
    EXPECT_TRUE(ph.inbox->got.empty());
    EXPECT_EQ(ph.Ret(125), "N");
}

TEST(PhoneLogin, TheMessagingAppAnswersWithACodeOrAReason) {
    struct Case {
        bool installed, succeeds;
        int action;
        std::string value;
    };
    Profile base;
    // The last case has the login set to succeed but the app missing: the missing app decides, and
    // the reason is a fixed text rather than the profile's.
    const Case cases[] = {
        {true, true, 133, base.wx_login_code},
        {true, false, 137, base.wx_fail_reason},
        {false, true, 137, "ERR_NOT_INSTALLED"},
    };
    for (auto& c : cases) {
        Profile p;
        p.wx_installed = c.installed;
        p.wx_login_succeeds = c.succeeds;
        Phone ph(p);
        ph.Void(132);
        // The answer is still out at 0.5 s and must have arrived by 1.5 s.
        ph.w.Run(0.5);
        EXPECT_TRUE(ph.inbox->got.empty()) << "after its latency";
        ph.w.Run(1);
        ASSERT_EQ(ph.inbox->got.size(), 1u);
        EXPECT_EQ(ph.inbox->got[0].action, c.action);
        EXPECT_EQ(ph.inbox->got[0].value, c.value);
        EXPECT_EQ(ph.Ret(131), c.installed ? "Y" : "N");
    }
}

TEST(PhoneClasses, ShareImmortalAndAttribution) {
    Phone ph;
    auto& b = ph.w->native();
    // An empty value fills the activity argument, which these calls accept.
    Value activity = std::monostate{};
    b.CallStatic("com.share.tool.ShareTools", "setClipText",
                 {activity, std::string("https://x/invite/AB12")});
    EXPECT_EQ(
        engine::native::ToString(b.CallStatic("com.share.tool.ShareTools", "isFilePermission", {activity})),
        "Y");
    b.CallStatic("com.share.tool.ShareTools", "scanFile", {activity, std::string("/sdcard/DCIM/Game/a.png")});
    b.CallStatic("com.share.tool.ShareTools", "jump2Wx", {activity});
    b.CallStatic("com.share.tool.ShareTools", "jump2QQ", {activity});
    // A reference, so the counts checked further down include calls made after this line.
    auto& r = ph.phone->record();
    EXPECT_EQ(r.clipboard, "https://x/invite/AB12");
    EXPECT_EQ(r.scannedFiles.size(), 1u);
    EXPECT_EQ(r.wxOpens, 1);
    EXPECT_EQ(r.qqOpens, 1);

    // The persistent notification: an instance, initialised, then started.
    const char* imm = "cn.vexa.zorn2.immortalNotification";
    ph.w->log().ClearCaptured();
    Value none = std::string("not-an-instance");
    b.CallStatic(imm, "startSentNotification", {none});
    EXPECT_FALSE(ph.w->log().Errors().empty()) << "no instance yet";
    Value inst = b.CallStatic(imm, "GetInstance", {});
    // Asking again gives the same instance, which is why immortalInstances is still 1 below.
    EXPECT_EQ(engine::native::ToString(b.CallStatic(imm, "GetInstance", {})), engine::native::ToString(inst));
    // Starting an instance that has not been initialised is not counted; the same call counts
    // after initialization.
    b.CallStatic(imm, "startSentNotification", {inst});
    EXPECT_EQ(r.immortalStarts, 0) << "not initialised";
    b.CallStatic(imm, "initialization", {inst, activity});
    b.CallStatic(imm, "startSentNotification", {inst});
    EXPECT_EQ(r.immortalInstances, 1);
    EXPECT_EQ(r.immortalStarts, 1);

    // Attribution: listeners are classes on the bridge, called back next frame.
    struct Listener : engine::native::JavaClass {
        std::vector<std::string> got;
        // Notes the method name and, when there is one, its first argument, as in
        // "onApiResponse:reportLogin".
        Value CallStatic(const std::string& m, const std::vector<Value>& a) override {
            got.push_back(m + (a.empty() ? "" : ":" + engine::native::ToString(a[0])));
            return std::monostate{};
        }
    };
    // Shared with the bridge, so the test can still read what each listener received after
    // registering it.
    auto resp = std::make_shared<Listener>(), init = std::make_shared<Listener>();
    b.RegisterClass("test.Response", resp);
    b.RegisterClass("test.Init", init);
    const char* attr = "com.zorn.attribution.ZornAttribution";
    // Listeners are passed by class name, so they have to be registered on the bridge under that
    // name for the call back to find them.
    b.CallStatic(attr, "setApiResponseListener", {std::string("test.Response")});
    b.CallStatic(attr, "init",
                 {activity, std::string("u"), std::string("k"), std::string("s"), std::string("test.Init")});
    b.CallStatic(attr, "reportLogin", {});
    EXPECT_TRUE(init->got.empty()) << "on the next frame";
    ph.w.Frame();
    EXPECT_EQ(init->got, (std::vector<std::string>{"onInitialized"}));
    EXPECT_EQ(resp->got, (std::vector<std::string>{"onApiResponse:reportLogin"}));
    ph.w->log().ClearCaptured();
    // Missing arguments are logged as an error, as with the SDK class.
    b.CallStatic(attr, "init", {activity});
    EXPECT_FALSE(ph.w->log().Errors().empty());
}

TEST(PhoneNotifications, ExplicitIdsReplaceAndCancelAllEmpties) {
    platform::SimulatedNotifications n;
    platform::Notification a, b;
    a.title = "a";
    b.title = "b";
    // The last argument is the id. The second send under id 1 replaces the first, so three sends
    // leave two entries and "b" under id 1.
    n.SendNotificationWithExplicitID(a, "tiko", 1);
    n.SendNotificationWithExplicitID(b, "tiko", 1);
    n.SendNotificationWithExplicitID(a, "other", 2);
    ASSERT_EQ(n.scheduled().size(), 2u);
    EXPECT_EQ(n.scheduled().at(1).notification.title, "b");
    std::vector<int> received;
    n.OnNotificationReceived([&](const platform::ReceivedNotification& r) { received.push_back(r.id); });
    // Fire delivers a scheduled id to the listener and gives true; for the unknown id 3 it gives
    // false and the listener hears nothing.
    EXPECT_TRUE(n.Fire(2));
    EXPECT_FALSE(n.Fire(3));
    EXPECT_EQ(received, (std::vector<int>{2}));
    n.CancelAllNotifications();
    EXPECT_TRUE(n.scheduled().empty());
}

TEST(PhoneDevice, FacilitiesAndThePauseBroadcast) {
    Profile p;
    p.device_unique_id = "uniq-1";
    p.advertising_id_latency = 1;
    Phone ph(p);
    auto& d = platform::Device::Of(ph.w.world());
    EXPECT_EQ(d.deviceUniqueIdentifier, "uniq-1");
    EXPECT_EQ(d.deviceName, p.device_name);
    EXPECT_EQ(d.operatingSystem, p.operating_system);
    EXPECT_EQ(d.systemLanguage, "ChineseSimplified");
    ASSERT_TRUE(d.notifications);
    ASSERT_TRUE(d.crashAgent);
    std::string got;
    d.requestAdvertisingIdentifier([&](const std::string& id, bool, const std::string&) { got = id; });
    // The identifier takes 1 s: nothing at 0.5 s, delivered by 1.5 s.
    ph.w.Run(0.5);
    EXPECT_EQ(got, "");
    ph.w.Run(1);
    EXPECT_EQ(got, p.advertising_id);

    // Placed under the first inbox to show that the broadcast reaches nested objects, and reaches
    // them once: a second delivery would make the lists below longer.
    auto* child = engine::GameObject::Create("child", ph.inbox->transform())->AddComponent<Inbox>();
    auto* asleep = engine::GameObject::Create("asleep")->AddComponent<Inbox>();
    // Inactive objects are left out of the broadcast, so this inbox must stay empty.
    asleep->gameObject()->SetActive(false);
    ph.phone->GoToBackground();
    ph.phone->BringToForeground();
    EXPECT_EQ(ph.inbox->pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(child->pauses, (std::vector<bool>{true, false}));
    EXPECT_TRUE(asleep->pauses.empty());
}

TEST(PhoneDevice, AReplacedPhoneFallsSilent) {
    Profile p;
    p.rewarded.show_latency = 1;
    Phone ph(p);
    ph.Void(102, "t");
    // The video was asked for but its 1 s latency has not passed, so its messages are still
    // pending when the phone is replaced.
    platform::InstallSimulatedPhone(ph.w.world(), Profile{});
    ph.w.Run(30);
    EXPECT_TRUE(ph.inbox->got.empty()) << "the first phone's video never reports";
    // The new phone starts with a record of its own; the earlier request is not carried over.
    EXPECT_EQ(platform::FindSimulatedPhone(ph.w.world())->record().rewardTips.size(), 0u);
}

TEST(PhoneProfile, ReadsThePhoneSectionOfASettingsFile) {
    // IsTest sits outside [phone] and is passed over. The keys of answers are text here and become
    // action numbers, and [phone.native] fills native_ad.
    const char* text = R"(
IsTest = true
[phone]
package_name = "com.example"
network_available = false
device_name = "Pixel 7"
operating_system = "Android OS 13 / API-33"
system_language = "English"
gaid_latency = 2
failing_actions = [101, 134]
answers = { "17" = "en", "131" = "N" }
[phone.rewarded]
ready = false
play_seconds = 4.5
network_firm_id = 8
publisher_revenue = "1.23E-05"
[phone.native]
click = true
)";
    Profile p;
    std::string error;
    ASSERT_TRUE(Profile::FromToml(text, &p, &error)) << error;
    EXPECT_EQ(p.package_name, "com.example");
    EXPECT_FALSE(p.network_available);
    EXPECT_EQ(p.device_name, "Pixel 7");
    EXPECT_EQ(p.operating_system, "Android OS 13 / API-33");
    EXPECT_EQ(p.system_language, "English");
    EXPECT_EQ(p.gaid_latency, 2);
    EXPECT_EQ(p.failing_actions, (std::set<int>{101, 134}));
    EXPECT_EQ(p.answers.at(17), "en");
    EXPECT_EQ(p.answers.at(131), "N");
    EXPECT_FALSE(p.rewarded.ready);
    EXPECT_EQ(p.rewarded.play_seconds, 4.5);
    EXPECT_EQ(p.rewarded.network_firm_id, 8);
    // Kept as text, so the exponent form survives unchanged.
    EXPECT_EQ(p.rewarded.publisher_revenue, "1.23E-05");
    EXPECT_TRUE(p.native_ad.click);
    EXPECT_TRUE(p.interstitial.ready) << "untouched keys keep their defaults";

    Profile untouched;
    ASSERT_TRUE(Profile::FromToml("IsTest = true\n", &untouched, &error)) << "no [phone] section is fine";
    EXPECT_EQ(untouched.package_name, Profile{}.package_name);
}

TEST(PhoneProfile, BrokenSectionsAreRefusedNamingTheKeyAndChangeNothing) {
    // Covers wrong types, a negative latency, a key that is not a number, sections that are not
    // tables and text that does not parse. 3000000000 is above the largest 32-bit int, 2147483647,
    // and must be refused rather than wrapped. Keys of a nested section are named with their
    // section in front.
    const std::pair<const char*, const char*> cases[] = {
        {"[phone]\nnetwork_available = \"yes\"\n", "network_available"},
        {"[phone]\ngaid_latency = -1\n", "gaid_latency"},
        {"[phone]\ngaid_latency = \"2\"\n", "gaid_latency"},
        {"[phone]\nfailing_actions = [\"101\"]\n", "failing_actions"},
        {"[phone]\nfailing_actions = 101\n", "failing_actions"},
        {"[phone]\nanswers = { \"x\" = \"en\" }\n", "answers"},
        {"[phone]\nanswers = { \"17\" = 5 }\n", "answers"},
        {"[phone.rewarded]\nnetwork_firm_id = 3000000000\n", "rewarded.network_firm_id"},
        {"[phone]\nrewarded = 5\n", "rewarded"},
        {"phone = 5\n", "[phone]"},
        {"[phone\nx=1", "malformed"},
        {"[phone]\npackage_name = \"a\"\npackage_name = \"b\"\n", "malformed"},
    };
    for (auto& [text, key] : cases) {
        Profile p;
        // Differs from the default, so the check below catches both a partly applied section and a
        // profile reset on failure.
        p.package_name = "kept";
        std::string error;
        EXPECT_FALSE(Profile::FromToml(text, &p, &error)) << text;
        EXPECT_NE(error.find(key), std::string::npos) << text << " -> " << error;
        EXPECT_EQ(p.package_name, "kept") << text;
    }
    Profile p;
    std::string error;
    // A file that cannot be opened is reported in the same way as bad content: false with an error
    // text.
    EXPECT_FALSE(Profile::FromFile("/nonexistent/phone.toml", &p, &error));
    EXPECT_FALSE(error.empty());
}

TEST(PhoneProfile, AnIdentityOfItsOwnDerivesFromTheDeviceName) {
    // The fields that identify a phone, gathered in a fixed order so that two profiles can be
    // compared one by one.
    auto fields = [](const Profile& p) {
        return std::vector<std::string>{p.wx_login_code, p.device_unique_id, p.android_id, p.uuid,
                                        p.gaid,          p.advertising_id,   p.oaid,       p.appsflyer_id};
    };
    Profile a, again, b, plain;
    a.OwnIdentity("c000001");
    again.OwnIdentity("c000001");
    b.OwnIdentity("c000002");
    EXPECT_EQ(fields(a), fields(again)) << "the same name is the same phone";
    const auto fa = fields(a), fb = fields(b), fp = fields(plain);
    // Compared field by field, since comparing whole lists would pass as soon as one field
    // differed. Each must differ between the two names and from the default in plain.
    for (size_t i = 0; i < fa.size(); ++i) {
        EXPECT_NE(fa[i], fb[i]) << "field " << i << " is shared by two devices";
        EXPECT_NE(fa[i], fp[i]) << "field " << i << " kept the default";
    }
    // The shapes the game and the servers expect: a 32-character code, ids of the usual lengths.
    EXPECT_EQ(a.wx_login_code.size(), 32u);
    EXPECT_EQ(a.device_unique_id.size(), plain.device_unique_id.size());
    EXPECT_EQ(a.android_id.size(), plain.android_id.size());
    EXPECT_EQ(a.uuid.size(), plain.uuid.size());
    // Two fields for the same identifier, so they have to agree.
    EXPECT_EQ(a.gaid, a.advertising_id);
    // Many names, no two login codes alike.
    std::set<std::string> codes;
    for (int k = 0; k < 5000; ++k) {
        Profile p;
        p.OwnIdentity("c" + std::to_string(k));
        codes.insert(p.wx_login_code);
    }
    // A set drops duplicates, so a single repeated code would leave fewer than 5000.
    EXPECT_EQ(codes.size(), 5000u);
}
