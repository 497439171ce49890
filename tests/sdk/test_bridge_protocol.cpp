// The bridge protocol: inbound messages parsed and dispatched to their events or to the generic
// callback, malformed messages dropped, the outbound call shapes and their argument and result
// texts, and the free-reward keys.
#include <gtest/gtest.h>

#include "engine/audio.h"
#include "sdk/zr_utils.h"
#include "tests/sdk/sdk_world.h"

using sdktest::SdkWorld;
using sizzle::ZRUtils;

namespace {

// Subscribes to every event and records what each one got, as "Event(args)".
struct EventLog {
    // Kept in order of arrival, so a test can check both how many events were raised and which
    // came last.
    std::vector<std::string> got;
    // The handlers hold a pointer to this object. It must stay where it is, and no message may be
    // delivered after it has gone.
    EventLog() {
        // Three makers for the three shapes of event: value, key and tag for rewarded videos;
        // value and tag for interstitials and clicks; the value alone for the rest.
        auto reward = [this](const char* name) {
            return [this, name](const std::string& v, const std::string& key, int tag) {
                got.push_back(std::string(name) + "(" + v + "|" + key + "|" + std::to_string(tag) + ")");
            };
        };
        auto inter = [this](const char* name) {
            return [this, name](const std::string& v, int tag) {
                got.push_back(std::string(name) + "(" + v + "|" + std::to_string(tag) + ")");
            };
        };
        auto one = [this](const char* name) {
            return [this, name](const std::string& v) { got.push_back(std::string(name) + "(" + v + ")"); };
        };
        ZRUtils::OnGetFreeRewardVideoStart() += reward("Start");
        ZRUtils::OnGetFreeRewardVideoClose() += reward("Close");
        ZRUtils::OnGetFreeRewardVideoCallback() += reward("Reward");
        ZRUtils::OnInterstitialVideoShow() += inter("InterShow");
        ZRUtils::OnInterstitialVideoClose() += inter("InterClose");
        ZRUtils::OnAdClick() += inter("Click");
        ZRUtils::OnSplshVideoShow() += one("Splash");
        ZRUtils::OnNativeVideoShow() += one("Native");
        ZRUtils::OnBindWxSuccessCallback() += one("WxOk");
        ZRUtils::OnBindWxFailCallback() += one("WxFail");
    }
};

}  // namespace

TEST(BridgeInbound, EachHandledActionRaisesItsEventWithTagAndValue) {
    SdkWorld w;
    w.App();
    EventLog log;
    std::vector<std::string> generic;
    // No native class is installed here, so the call itself goes nowhere, but the callback is
    // stored all the same. It would catch any message that wrongly falls through.
    ZRUtils::CallAction_Void_Callback(
        1, 0, "", [&](int tag, const std::string& v) { generic.push_back(std::to_string(tag) + ":" + v); });
    // A message is tag, value and action, split at #$#. The first case gives tag 7, the JSON text
    // and 108, which raises InterShow. Events with only a value drop the tag, and the key is empty
    // because no free-reward video was asked for.
    const std::pair<const char*, const char*> cases[] = {
        {"7#$#{\"network_firm_id\":15}#$#108", "InterShow({\"network_firm_id\":15}|7)"},
        {"3#$#v#$#109", "InterClose(v|3)"},
        {"1#$#s#$#110", "Splash(s)"},
        {"4#$#n#$#124", "Native(n)"},
        {"0#$#code#$#133", "WxOk(code)"},
        {"0#$#why#$#137", "WxFail(why)"},
        {"3#$#c#$#138", "Click(c|3)"},
        {"2#$#r#$#103", "Start(r||2)"},
        {"2#$#r#$#105", "Reward(r||2)"},
        {"0#$##$#104", "Close(||0)"},
    };
    for (auto& [msg, want] : cases) {
        log.got.clear();
        w.Deliver(msg);
        ASSERT_EQ(log.got.size(), 1u) << msg;
        EXPECT_EQ(log.got[0], want) << msg;
    }
    EXPECT_TRUE(generic.empty()) << "handled actions never reach the generic callback";
}

TEST(BridgeInbound, RewardedStartAndCloseSwitchTheMasterVolume) {
    SdkWorld w;
    w.App();
    // Starts from full volume, so the 0 below can only come from the start message.
    engine::AudioListener::volume(1);
    w.Deliver("2#$#{}#$#103");
    EXPECT_EQ(engine::AudioListener::volume(), 0.f);
    w.Deliver("0#$##$#104");
    EXPECT_EQ(engine::AudioListener::volume(), 1.f);
}

TEST(BridgeInbound, UnhandledActionsGoToTheLatestGenericCallbackOnly) {
    SdkWorld w;
    w.App();
    EventLog log;
    // Without a generic callback an unassigned action is simply dropped.
    w.Deliver("5#$#abc#$#999");
    EXPECT_TRUE(log.got.empty());

    // Both callbacks are registered in turn with tags 5 and 6, and the messages below carry tag 5.
    // They still go to the second, so the latest registration decides and not the tag.
    std::vector<std::string> first, second;
    ZRUtils::CallAction_Void_Callback(
        1, 5, "", [&](int t, const std::string& v) { first.push_back(std::to_string(t) + v); });
    ZRUtils::CallAction_Void_Callback(
        1, 6, "", [&](int t, const std::string& v) { second.push_back(std::to_string(t) + v); });
    w.Deliver("5#$#abc#$#999");
    w.Deliver("5#$#banner#$#114");  // the banner display is not an event
    EXPECT_TRUE(first.empty()) << "a later callback-shaped call replaces the earlier callback";
    // Each entry is the tag followed by the value: tag 5 and abc make 5abc.
    EXPECT_EQ(second, (std::vector<std::string>{"5abc", "5banner"}));
    EXPECT_TRUE(log.got.empty());

    // A callback-shaped call without a callback clears it.
    ZRUtils::CallAction_Void_Callback(1, 7, "", nullptr);
    w.Deliver("5#$#abc#$#999");
    // Still the two entries from before, so the message after clearing went to nobody.
    EXPECT_EQ(second.size(), 2u);
}

TEST(BridgeInbound, MalformedMessagesAreDroppedWithoutAnyEffect) {
    SdkWorld w;
    w.App();
    EventLog log;
    std::vector<std::string> generic;
    ZRUtils::CallAction_Void_Callback(
        1, 0, "", [&](int t, const std::string& v) { generic.push_back(std::to_string(t) + v); });
    struct Case {
        const char* text;
        bool logged;  // a parse error line (not for a wrong piece count)
    };
    // A message must split into exactly three pieces; any other count is dropped without a log
    // line. With three pieces, tag and action must each be a whole 32-bit decimal number, or the
    // parse error is logged. So 2147483648 fails, being one above the largest value, and #$##$#
    // fails because its three pieces are empty.
    const Case cases[] = {
        {"", false},
        {"108", false},
        {"7#$#108", false},
        {"7#$#a#$#b#$#108", false},
        {"7#$#{\"k\":\"x#$#y\"}#$#108", false},  // the separator inside the value
        {"#$##$#", true},
        {"x#$#v#$#108", true},
        {"7#$#v#$#1o8", true},
        {"7.5#$#v#$#108", true},
        {"7#$#v#$#108.0", true},
        {"2147483648#$#v#$#108", true},
        {"7#$#v#$#-2147483649", true},
        {"+-7#$#v#$#108", true},
        {"7#$#v#$#0x6c", true},
        {"7 7#$#v#$#108", true},
        {"7#$#v#$#", true},
    };
    for (auto& c : cases) {
        // Without this, an error line from an earlier case would make a silent drop look logged.
        w.w->log().ClearCaptured();
        w.Deliver(c.text);
        EXPECT_TRUE(log.got.empty()) << c.text;
        EXPECT_TRUE(generic.empty()) << c.text;
        EXPECT_EQ(w.LogHas("SDK消息解析失败"), c.logged) << c.text;
        EXPECT_FALSE(w.LogHas("{\"k\"")) << "message values are never logged: " << c.text;
    }
    // The same parser accepts the forms the SDK may write around a number.
    w.Deliver(" 7 #$#v#$#+108");
    // Spaces around the tag and a plus sign before the action are accepted, so this reads as tag 7
    // and action 108.
    EXPECT_EQ(log.got, (std::vector<std::string>{"InterShow(v|7)"}));
    // The lowest 32-bit value is still in range; one less was refused above.
    w.Deliver("-2147483648#$#v#$#109");
    EXPECT_EQ(log.got.back(), "InterClose(v|-2147483648)");
}

TEST(BridgeInbound, ValuesKeepEveryByteAndTheObjectForwardsOnly) {
    SdkWorld w;
    auto* app = w.App();
    // The object was created under another name, so the component renames it. Deliver depends on
    // this, since it addresses messages to that name.
    EXPECT_EQ(app->gameObject()->name(), "_ZRLibraryVexa_");
    EventLog log;
    // The length is given because a plain literal would end at the zero byte. The value also holds
    // #$ without the closing #, which must not be taken for a separator.
    std::string odd = std::string("a\0b", 3) + "#$\xff\n{";
    w.Deliver("0#$#" + odd + "#$#133");
    ASSERT_EQ(log.got.size(), 1u);
    EXPECT_EQ(log.got[0], "WxOk(" + odd + ")");
    // Straight through the component as well.
    app->Native_Callback("4#$#n#$#124");
    EXPECT_EQ(log.got.back(), "Native(n)");
}

TEST(BridgeInbound, HandledActionWithoutSubscriberIsSwallowed) {
    SdkWorld w;
    w.App();
    int generic = 0;
    ZRUtils::CallAction_Void_Callback(1, 0, "", [&](int, const std::string&) { ++generic; });
    for (int action : {103, 104, 105, 108, 109, 110, 124, 133, 137, 138}) {
        // The result says whether the bridge knows the action, not whether anyone listened. That
        // is what keeps a known action without a subscriber away from the generic callback.
        EXPECT_TRUE(ZRUtils::HandleActionCallback(0, "", action)) << action;
        w.Deliver("0#$#x#$#" + std::to_string(action));
    }
    EXPECT_EQ(generic, 0);
    for (int action : {0, 1, 100, 106, 114, 139, 999, -1})
        EXPECT_FALSE(ZRUtils::HandleActionCallback(0, "", action)) << action;
}

TEST(BridgeFreeRewardKeys, TheRewardMessageUnlocksTheLatestKeyOnly) {
    SdkWorld w;
    w.App();
    std::vector<std::string> keys;
    ZRUtils::OnGetFreeRewardVideoClose() +=
        [&](const std::string&, const std::string& key, int) { keys.push_back(key); };
    // A close before any free-reward request still raises the event, with an empty key. It becomes
    // the first entry in keys.
    w.Deliver("0#$##$#104");
    ZRUtils::PlayGetFreeRewardVideo("chest");
    EXPECT_EQ(ZRUtils::GetLastRewardVideoLockKey(), "chest");
    // Asking for the video only remembers the key. It is unlocked by the reward message, 105, and
    // not by the request or by the close.
    EXPECT_FALSE(ZRUtils::IsGetFreeUnlocked("chest"));
    w.Deliver("2#$#{}#$#105");
    w.Deliver("2#$#{}#$#104");
    EXPECT_TRUE(ZRUtils::IsGetFreeUnlocked("chest"));
    EXPECT_EQ(keys, (std::vector<std::string>{"", "chest"}));

    // Watching for the key again locks it until its own reward message.
    ZRUtils::PlayGetFreeRewardVideo("spin");
    // The bridge remembers one key at a time. Asking for chest after spin replaces it, so the next
    // reward unlocks chest and spin stays locked.
    ZRUtils::PlayGetFreeRewardVideo("chest");
    EXPECT_FALSE(ZRUtils::IsGetFreeUnlocked("chest"));
    EXPECT_FALSE(ZRUtils::IsGetFreeUnlocked("spin"));
    EXPECT_FALSE(ZRUtils::IsGetFreeUnlocked("never"));
    w.Deliver("2#$#{}#$#105");
    EXPECT_TRUE(ZRUtils::IsGetFreeUnlocked("chest"));
    EXPECT_FALSE(ZRUtils::IsGetFreeUnlocked("spin"));
    ZRUtils::ClearGetFreeUnlocked();
    EXPECT_FALSE(ZRUtils::IsGetFreeUnlocked("chest"));
}

TEST(BridgeOutbound, EntryPointsCallTheNativeClassWithTheirArguments) {
    SdkWorld w;
    auto fake = sdktest::InstallFakeSdk(w.world());
    // Scripts the reply to action 1. Actions without a scripted reply return an empty value.
    fake->answers[1] = std::string("com.vexa.sizzlewick");
    ZRUtils::CallAction_Void(19, "copied");
    ZRUtils::CallAction_Void_Callback(2, 42, "p", [](int, const std::string&) {});
    EXPECT_EQ(ZRUtils::CallAction_Retstr(1, ""), "com.vexa.sizzlewick");
    ASSERT_EQ(fake->calls.size(), 3u);
    EXPECT_EQ(fake->calls[0].method, "android_callaction_void");
    EXPECT_EQ(fake->calls[1].method, "android_callaction_void_callback");
    // The callback form passes the tag as its second argument, between the action and the text.
    EXPECT_EQ(std::get<int>(fake->calls[1].args.at(1)), 42);
    EXPECT_EQ(fake->calls[2].method, "android_callaction_retstring");
    for (auto& c : fake->calls)
        EXPECT_TRUE(std::holds_alternative<int>(c.args.at(0))) << "action as 32-bit int";
}

TEST(BridgeOutbound, TypedOperationsSendTheirActionAndArgumentText) {
    SdkWorld w;
    auto fake = sdktest::InstallFakeSdk(w.world());
    fake->answers[1] = std::string("own.pkg");
    struct Case {
        std::function<void()> call;
        int action;
        std::string param;
    };
    // Shows how arguments become one text: mail parts are joined with |, unit ids with ;, a flag
    // becomes Y or N, and a fraction keeps just the digits it needs, as in 0.25. The vibration
    // length lies above the 32-bit range, so it must stay a 64-bit number until it is written out.
    const Case cases[] = {
        {[] { ZRUtils::Vibrate(9000000000LL); }, 3, "9000000000"},
        {[] { ZRUtils::SendMail("raw"); }, 4, "raw"},
        {[] { ZRUtils::SendMail("a@b.c", "Hi", "Body text"); }, 4, "a@b.c|Hi|Body text"},
        {[] { ZRUtils::SetClipText("link"); }, 19, "link"},
        {[] { ZRUtils::GotoMarketDetail("other.pkg"); }, 18, "other.pkg"},
        {[] { ZRUtils::SetUserID("100001"); }, 99, "100001"},
        {[] { ZRUtils::InitADSDK("r1", "i1", "-1", "-1", "-1", "h1"); }, 100, "r1;i1;-1;-1;-1;h1"},
        {[] { ZRUtils::PlayRewardVideo("double income"); }, 102, "double income"},
        {[] { ZRUtils::SetBannerAD(true); }, 112, "Y"},
        {[] { ZRUtils::SetBannerAD(false); }, 112, "N"},
        {[] { ZRUtils::PlayNativeAD(0.25f); }, 122, "0.25"},
        {[] { ZRUtils::PlayNativeAD(0.7708333f); }, 122, "0.7708333"},
        {[] { ZRUtils::SendEvent("Game_enter"); }, 134, "Game_enter"},
        {[] { ZRUtils::PlayHalfInterAD(); }, 142, ""},
        {[] { ZRUtils::WxLogin(); }, 132, ""},
    };
    for (auto& c : cases) {
        fake->calls.clear();
        c.call();
        ASSERT_EQ(fake->calls.size(), 1u) << c.action;
        EXPECT_EQ(fake->calls[0].method, "android_callaction_void") << c.action;
        EXPECT_EQ(fake->calls[0].action(), c.action);
        EXPECT_EQ(fake->calls[0].param(), c.param) << c.action;
    }
    // An empty package name is replaced by the own one, asked first.
    fake->calls.clear();
    // The own package name comes from action 1, which the fake answers with own.pkg. That makes
    // two calls: the question, then action 18 with the answer.
    ZRUtils::GotoMarketDetail("");
    ASSERT_EQ(fake->calls.size(), 2u);
    EXPECT_EQ(fake->calls[0].action(), 1);
    EXPECT_EQ(fake->calls[0].method, "android_callaction_retstring");
    EXPECT_EQ(fake->calls[1].action(), 18);
    EXPECT_EQ(fake->calls[1].param(), "own.pkg");
}

TEST(BridgeOutbound, YesIsExactlyUpperCaseY) {
    SdkWorld w;
    auto fake = sdktest::InstallFakeSdk(w.world());
    // Only the exact text Y counts. Other case, a leading space, a longer word, an empty reply and
    // the non-text values true and 1 all read as no.
    const std::pair<engine::native::Value, bool> cases[] = {
        {std::string("Y"), true},
        {std::string("y"), false},
        {std::string("yes"), false},
        {std::string("YES"), false},
        {std::string(""), false},
        {std::string(" Y"), false},
        {std::string("N"), false},
        {std::monostate{}, false},
        {true, false},
        {1, false},
    };
    for (auto& [answer, yes] : cases) {
        // The same reply is given to all nine questions, so each check below is tried with every
        // form of answer.
        for (int action : {2, 6, 94, 101, 106, 115, 125, 131, 141}) fake->answers[action] = answer;
        std::string shown = engine::native::ToString(answer);
        EXPECT_EQ(ZRUtils::IsNetworkAvailable(), yes) << shown;
        EXPECT_EQ(ZRUtils::IsGAIDGot(), yes) << shown;
        EXPECT_EQ(ZRUtils::IsOpenNotication(), yes) << shown;
        EXPECT_EQ(ZRUtils::IsRewardVideoReady(), yes) << shown;
        EXPECT_EQ(ZRUtils::IsInterADReady(), yes) << shown;
        EXPECT_EQ(ZRUtils::IsBannerADReady(), yes) << shown;
        EXPECT_EQ(ZRUtils::IsNativeReady(), yes) << shown;
        EXPECT_EQ(ZRUtils::IsWxInstalled(), yes) << shown;
        EXPECT_EQ(ZRUtils::IsHalfInterADReady(), yes) << shown;
    }
    // A text result that is not a text reads as empty.
    fake->answers[139] = 5;
    EXPECT_EQ(ZRUtils::GetAliSecurity(), "");
}

TEST(BridgeOutbound, NotchIsAskedOnlyOnAndroid) {
    SdkWorld w;
    auto fake = sdktest::InstallFakeSdk(w.world());
    fake->answers[15] = std::string("Y");
    EXPECT_TRUE(ZRUtils::HasNotchInScreen());
    w->SetPlatform(engine::Platform::Desktop);
    // The scripted Y stays in place, so the false below comes from the platform check. The emptied
    // list shows that the native side was not asked at all.
    fake->calls.clear();
    EXPECT_FALSE(ZRUtils::HasNotchInScreen());
    EXPECT_TRUE(fake->calls.empty());
}

TEST(BridgeOutbound, WithoutTheNativeClassCallsReportAnErrorAndReadAsNothing) {
    SdkWorld w;
    std::string error;
    // Neither a phone nor a fake is installed, so the class lookup fails. The call returns false
    // and the error text names the class.
    EXPECT_FALSE(ZRUtils::CallAction_Void(134, "x", &error));
    EXPECT_NE(error.find("com.zr.base.ZRLibraryAndroidVexa"), std::string::npos);
    // Emptied so that the second call has to write its own error.
    error.clear();
    EXPECT_EQ(ZRUtils::CallAction_Retstr(1, "", &error), "");
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ZRUtils::IsRewardVideoReady());
    // The callback is stored even though the call itself cannot be made.
    ZRUtils::CallAction_Void_Callback(
        1, 3, "", [](int, const std::string&) {}, &error);
    EXPECT_TRUE(static_cast<bool>(ZRUtils::last_callback_delegate()));
}

TEST(BridgeOutbound, WorldsDoNotShareBridgeState) {
    SdkWorld a;
    int gotA = 0;
    // The subscription belongs to world a, which is current at this point; the counter would
    // reveal a message leaking in from b.
    ZRUtils::OnInterstitialVideoShow() += [&](const std::string&, int) { ++gotA; };
    ZRUtils::PlayGetFreeRewardVideo("a-key");
    {
        SdkWorld b;  // current while it lives
        EXPECT_TRUE(ZRUtils::OnInterstitialVideoShow().empty());
        EXPECT_EQ(ZRUtils::GetLastRewardVideoLockKey(), "");
        b.App();
        // A valid interstitial message, handled wholly inside b. If subscriptions were shared,
        // gotA would become 1.
        b.Deliver("3#$#v#$#108");
    }
    // World b was the current one until it ended, so a is made current again before its state is
    // read.
    engine::World::Scope scope(a.world());
    EXPECT_EQ(gotA, 0);
    EXPECT_EQ(ZRUtils::GetLastRewardVideoLockKey(), "a-key");
}
