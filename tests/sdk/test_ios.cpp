// The iOS receivers: messages by operation name as the iOS layer would send them, impression
// texts good and broken, the first-instance rule, and the outbound operations with their values
// and payload forms.
#include <gtest/gtest.h>

#include <any>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/native.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "sdk/ad_manager.h"
#include "sdk/ios_ads_manager.h"
#include "sdk/ios_tool.h"
#include "sdk/register_ios.h"
#include "tests/support/test_world.h"

namespace {

using engine::GameObject;
using sizzle::AdManager;
using sizzle::VexaiOSAdsManager;
using sizzle::VexaiOSTool;
using sizzle::testing::TestWorld;

// Messages find their target by object name, so the object must be created under the same name
// that Send uses.
constexpr const char* kReceiver = "VexaiOSAdsManager";

// The world is a member and is therefore complete before the constructor body registers and
// creates anything in it. The ads pointer does not own the component, which belongs to its game
// object.
struct IosWorld {
    IosWorld() {
        sizzle::RegisterIosComponents();
        ads = GameObject::Create(kReceiver)->AddComponent<VexaiOSAdsManager>();
    }
    // As the iOS layer sends it: by object and operation name, delivered next frame.
    void Send(const std::string& method, const std::string& text = "") {
        w->native().SendMessage(kReceiver, method, text);
        w.Frame();
    }
    TestWorld w;
    VexaiOSAdsManager* ads;
};

// The text is split at each # into source, placement and revenue. The receiver keeps the three
// pieces and copies them to the advert manager's state, so both places are checked.
TEST(VexaiOSAdsManager, RewardedImpressionIsStoredAndHandedToTheAdvertManager) {
    IosWorld s;
    s.Send("MopubRewardedDidTrackImpression", "Admob#123#0.01");
    EXPECT_EQ(s.ads->adSource, "Admob");
    EXPECT_EQ(s.ads->networkId, "123");
    EXPECT_EQ(s.ads->reven, "0.01");
    EXPECT_EQ(AdManager::state().ad_source, "Admob");
    EXPECT_EQ(AdManager::state().network_id, "123");
    EXPECT_EQ(AdManager::state().reven, "0.01");
    // Send returns nothing, so an operation name that nobody handles would show up through this
    // log line.
    EXPECT_FALSE(s.w.LogHas("has no receiver"));
}

TEST(VexaiOSAdsManager, ImpressionTexts) {
    struct Case {
        const char* text;
        bool taken;
        const char* source;
        const char* placement;
        const char* revenue;
    };
    // Three pieces are the least that is taken. "##" splits into three empty ones and is stored as
    // such, while "Admob#123" has two and is refused whole, without keeping the source it does
    // contain.
    const Case cases[] = {
        {"Admob#123#0.01", true, "Admob", "123", "0.01"},
        {"Pangle#p-9#1.2E-05#extra", true, "Pangle", "p-9", "1.2E-05"},  // later pieces ignored
        {"##", true, "", "", ""},
        {"穿山甲Pangle#945#0.5", true, "穿山甲Pangle", "945", "0.5"},
        {"Admob#123", false, "", "", ""},
        {"Admob", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const Case& c : cases) {
        // A new world for every row puts both sets of values back to their start; otherwise a
        // refused row would see what the row before it had stored.
        IosWorld s;
        s.Send("MopubRewardedDidTrackImpression", c.text);
        if (c.taken) {
            EXPECT_EQ(s.ads->adSource, c.source) << c.text;
            EXPECT_EQ(s.ads->networkId, c.placement) << c.text;
            EXPECT_EQ(s.ads->reven, c.revenue) << c.text;
            EXPECT_EQ(AdManager::state().network_id, c.placement) << c.text;
        } else {
            // Nothing changes: the receiver's own start values and the advert manager's.
            EXPECT_EQ(s.ads->adSource, "Default") << c.text;
            EXPECT_EQ(s.ads->networkId, "Default") << c.text;
            EXPECT_EQ(s.ads->reven, "0") << c.text;
            EXPECT_EQ(AdManager::state().network_id, "Default") << c.text;
            // The two start values differ, "0" in the receiver and "1" in the advert manager, so a
            // refused text that still copied the receiver's value would be noticed.
            EXPECT_EQ(AdManager::state().reven, "1") << c.text;
        }
    }
}

TEST(VexaiOSAdsManager, InterstitialImpressionIsLoggedAndKeptOnly) {
    IosWorld s;
    s.Send("MopubInterDidTrackImpression", "Mintegral#55#0.2");
    EXPECT_TRUE(s.w.LogHas("插屏展示数据Mintegral#55#0.2"));
    EXPECT_EQ(s.ads->adSource, "Mintegral");
    EXPECT_EQ(s.ads->reven, "0.2");
    // Unlike the rewarded operation, this one stops at the receiver's own fields, so an
    // interstitial cannot replace the rewarded impression held by the advert manager.
    EXPECT_EQ(AdManager::state().network_id, "Default") << "not passed on";
    s.Send("MopubInterDidTrackImpression", "broken");
    EXPECT_EQ(s.ads->adSource, "Mintegral") << "a short text keeps what was there";
}

TEST(VexaiOSAdsManager, RewardFlagsAndZorn) {
    IosWorld s;
    s.Send("MopubRewardedShouldReward");
    EXPECT_TRUE(s.ads->isComplete);
    // Starting a video resets the flag; a reward left from the previous video would otherwise
    // count for the next one.
    VexaiOSAdsManager::OnPlayRewardedAds(false);
    EXPECT_FALSE(s.ads->isComplete) << "cleared before the next video";
    s.Send("ZornRewardedDidEndPlay", "ignored text");
    EXPECT_TRUE(s.ads->isComplete);

    // The value 9 is neither the start value nor the expected one, so the "0" below must have been
    // written by the message.
    AdManager::state().reven = "9";
    // This message carries no impression text; the receiver fills in a fixed source, placement and
    // zero revenue instead.
    s.Send("ZornRewardedDidStartPlay");
    EXPECT_EQ(AdManager::state().network_id, "zorn_network");
    EXPECT_EQ(AdManager::state().ad_source, "zorn");
    EXPECT_EQ(AdManager::state().reven, "0");
}

TEST(VexaiOSAdsManager, QuietMessagesAreTakenAndChangeNothing) {
    IosWorld s;
    // The loop below covers whatever the list holds, so the fixed count is what reveals an
    // operation dropped from it.
    ASSERT_EQ(VexaiOSAdsManager::QuietMessages().size(), 13u);
    // The text is a well-formed impression, so a quiet operation that parsed it by mistake would
    // change adSource to Admob.
    for (const std::string& name : VexaiOSAdsManager::QuietMessages()) s.Send(name, "Admob#1#2");
    EXPECT_FALSE(s.w.LogHas("has no receiver"));
    EXPECT_FALSE(s.ads->isComplete);
    EXPECT_EQ(s.ads->adSource, "Default");
    EXPECT_EQ(AdManager::state().network_id, "Default");
    // A message whose argument is not a text reads as an empty one.
    EXPECT_TRUE(s.ads->gameObject()->SendMessage("MopubRewardedDidTrackImpression", std::any(42)));
    // An empty text has fewer than three pieces, so the int argument ends in the same refusal as a
    // short impression.
    EXPECT_EQ(s.ads->adSource, "Default");
}

TEST(VexaiOSAdsManager, KeepsTheFirstInstanceAcrossSceneLoads) {
    IosWorld s;
    auto* second = GameObject::Create("SecondReceiver")->AddComponent<VexaiOSAdsManager>();
    // The reference is taken while the component still exists. After the frame the raw pointer may
    // dangle, whereas the Ref tests false once its object is destroyed.
    engine::Ref<GameObject> secondGo = second->gameObject();
    s.w.Frame();
    EXPECT_FALSE(secondGo) << "a later instance destroys its own object";
    EXPECT_EQ(VexaiOSAdsManager::sInstance(), s.ads);
    s.w->ClearScene();
    s.w.Frame();
    ASSERT_EQ(VexaiOSAdsManager::sInstance(), s.ads) << "the object survives a scene load";
    // The survivor must also still be reachable by its object name, since that is how the iOS
    // layer addresses it.
    s.Send("MopubRewardedShouldReward");
    EXPECT_TRUE(s.ads->isComplete);

    auto* tool = GameObject::Create("VexaiOSTool")->AddComponent<VexaiOSTool>();
    engine::Ref<GameObject> otherTool =
        GameObject::Create("Other")->AddComponent<VexaiOSTool>()->gameObject();
    s.w->ClearScene();
    s.w.Frame();
    EXPECT_FALSE(otherTool);
    EXPECT_EQ(VexaiOSTool::sInstance(), tool);
}

TEST(VexaiOSAdsManager, OutboundOperationsAnswerAtOnce) {
    IosWorld s;
    EXPECT_FALSE(VexaiOSAdsManager::OnIsRewardReaday());
    EXPECT_EQ(VexaiOSAdsManager::OnGetOrganic(), "");
    EXPECT_EQ(VexaiOSTool::OnGetiOSUDID(), "");
    EXPECT_EQ(VexaiOSTool::OnGetTimeZone(), "");
    EXPECT_FALSE(VexaiOSTool::OnisFullSecreen());

    // The ids contain a quote, a slash and a backslash, so the payload must escape them to be read
    // back unchanged.
    const std::string mopub = VexaiOSAdsManager::MopubPayload("r\"1", "i/2", "n\\3");
    const auto j = nlohmann::ordered_json::parse(mopub);
    EXPECT_EQ(j.size(), 3u);
    EXPECT_EQ(j.at("reward_id"), "r\"1");
    EXPECT_EQ(j.at("inter_id"), "i/2");
    EXPECT_EQ(j.at("native_id"), "n\\3");
    // Position 2 follows the opening brace and quote, so reward_id is the first key. A container
    // that sorts its keys would have put inter_id there.
    EXPECT_EQ(mopub.find("reward_id"), 2u) << "keys in their order";
    // The JSON library throws by default when it writes a text that is not valid UTF-8, so such
    // bytes need handling before or during the dump.
    EXPECT_NO_THROW(nlohmann::json::parse(VexaiOSAdsManager::MopubPayload("\xff", "", "")))
        << "bytes that are no UTF-8 still make a payload";
    EXPECT_EQ(VexaiOSAdsManager::ZornPayload("key1", "s3cr3t"), "key1#s3cr3t");

    // Nothing goes anywhere: no native call, no log line with the secret.
    s.w->native().RecordCalls(true);
    // Recording is already on at this point, and the frame after these calls gives anything queued
    // a chance to show up before the checks.
    VexaiOSAdsManager::OnInitialMopub("r", "i", "n");
    VexaiOSAdsManager::OnInitialZorn("key1", "s3cr3t");
    VexaiOSAdsManager::OnLoadAllAds();
    VexaiOSTool::OnTrackEvent("e");
    VexaiOSTool::OnExitApp();
    s.w.Frame();
    EXPECT_TRUE(s.w->native().calls().empty());
    EXPECT_FALSE(s.w.LogHas("s3cr3t"));
    EXPECT_FALSE(s.w->quitRequested());
}

TEST(IosRegistration, BothReceiversAreMadeByClassName) {
    // Registration must be repeatable, because every IosWorld in the same process registers again.
    sizzle::RegisterIosComponents();
    sizzle::RegisterIosComponents();
    for (const char* name : {"VexaiOSAdsManager", "VexaiOSTool"}) {
        auto c = engine::ComponentRegistry::Create(name);
        ASSERT_NE(c, nullptr) << name;
        // The type name must equal the name used for the lookup, so that a component can be made
        // again from what it reports.
        EXPECT_STREQ(c->TypeName(), name);
    }
}

}  // namespace
