// Advert reports reaching the servers: a rewarded video end to end through the simulated phone
// (pause, messages, reward, worth upload at the general back-end, clock back), and the
// impression and click reports of the other formats — against an in-process devserver.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apps/devserver/devserver.h"
#include "engine/world.h"
#include "net/http_api_manager.h"
#include "sdk/ad_manager.h"
#include "sdk/sdk_manager.h"
#include "tests/sdk/sdk_world.h"

using sizzle::AdManager;
using sizzle::ADType;
using json = nlohmann::ordered_json;

namespace {

// Follows advert reports from the simulated phone to a server running in the same process.
// ServerAds starts that server, points the client at it, then installs the phone and runs the
// set-up; tests trigger an advert or deliver a raw message and step the world until the record
// arrives. Worth and click uploads go to the general back-end, and splash and interstitial
// impressions also go to the game server, which needs the client made by GameClient. Uploads take
// time, so a test waits for a record count before reading the latest record, and runs on for a
// while before claiming that nothing was sent.
struct Reward {
    std::string name, id, reven, userData;
};

// A client world wired to a devserver on loopback, with the phone, the application object and
// the SDK set-up; the game server client is added on request.
struct ServerAds : sdktest::SdkWorld {
    // The order counts: the server must be running before its addresses can be asked for, and the
    // client must be pointed at them before the set-up runs, or requests would go to the dead port
    // the base world chose.
    explicit ServerAds(platform::Profile p) {
        devserver::Options o;
        o.settings_path = std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml";
        server = std::make_unique<devserver::Server>(o);
        std::string error;
        // Google Test does not allow fatal assertions in a constructor, so the outcome is kept in
        // started for each test to assert on.
        started = server->Start(&error);
        EXPECT_TRUE(started) << error;
        PointServersAt(server->GameBaseUrl(), server->GeneralBaseUrl());
        phone = &Phone(std::move(p));
        App();
        sizzle::SDKManager::Instance()->Setup();
        Frame();
    }
    sizzle::HttpAPIManager* GameClient() {
        auto* mgr = engine::GameObject::Create("GameManager")->AddComponent<sizzle::HttpAPIManager>();
        // Lets the requests the client makes on starting finish first, so they do not overlap with
        // those under test. The game object owns the component; the returned pointer must not be
        // deleted.
        EXPECT_TRUE(RunUntil([&] { return mgr->OpenRequests().empty(); }));
        return mgr;
    }
    bool RunUntil(const std::function<bool()>& pred, double s = 30) { return world().RunUntil(pred, s); }
    json Record(const std::string& path) {
        std::string text = server->LastGeneralRecord(path);
        // No record yet gives a null json value, since parsing an empty text would throw. Only the
        // latest record can be read, so wait for its count first.
        return text.empty() ? json() : json::parse(text);
    }
    // n is the total since the server started, not the number of new records.
    bool WaitRecords(const std::string& path, int n) {
        return RunUntil([&] { return server->GeneralRecordCount(path) >= n; });
    }

    std::unique_ptr<devserver::Server> server;
    bool started = false;
    // A pointer and not a reference, because the phone is installed only in the constructor body,
    // after the servers are known. The world owns the phone.
    platform::SimulatedPhone* phone = nullptr;
};

platform::Profile Quick() {
    platform::Profile p;
    p.rewarded.show_latency = 0.2;
    p.rewarded.play_seconds = 3;
    p.rewarded.early_close_seconds = 1;
    p.interstitial.play_seconds = 1;
    p.half_interstitial.play_seconds = 1;
    // With the splash off, the first worth record belongs to the advert a test starts itself.
    p.splash.ready = false;
    return p;
}

}  // namespace

TEST(RewardedEndToEnd, AFinishedVideoPaysWithItsImpressionAndReportsItsWorth) {
    platform::Profile p = Quick();
    p.rewarded.network_firm_id = 8;
    p.rewarded.network_placement_id = "tx-7788";
    // The exponent form is written out before it is passed on: 1.23E-05 is 1.23 / 100000, so both
    // the callback and the upload get 0.0000123.
    p.rewarded.publisher_revenue = "1.23E-05";
    p.rewarded.reward_custom_data = "uid=100001";
    ServerAds w(p);
    ASSERT_TRUE(w.started);

    std::vector<Reward> rewards;
    std::vector<float> scaleAtStart;
    sizzle::ZRUtils::OnGetFreeRewardVideoStart() += [&](const std::string&, const std::string&, int) {
        scaleAtStart.push_back(engine::Time::timeScale());
    };
    ASSERT_TRUE(AdManager::PlayRewardVideo(
        ADType::CustomerAd,
        [&](const std::string& n, const std::string& i, const std::string& r, const std::string& u) {
            rewards.push_back({n, i, r, u});
            EXPECT_EQ(engine::Time::timeScale(), 0.f) << "the reward comes while the game is still paused";
        },
        "召唤一大波顾客"));
    EXPECT_EQ(engine::Time::timeScale(), 0.f);
    double gameTimeAtStart = w->time().time;

    ASSERT_TRUE(w.RunUntil([&] { return !rewards.empty(); }));
    EXPECT_EQ(scaleAtStart, (std::vector<float>{0.f}));
    EXPECT_DOUBLE_EQ(w->time().time, gameTimeAtStart) << "no game time passes while the video plays";
    ASSERT_EQ(rewards.size(), 1u);
    EXPECT_EQ(rewards[0].name, "腾讯广告");
    EXPECT_EQ(rewards[0].id, "tx-7788");
    EXPECT_EQ(rewards[0].reven, "0.0000123");
    EXPECT_EQ(rewards[0].userData, "uid=100001");
    // The callback saw a scale of 0 and here it is 1, so the clock is restored after the callback
    // returns, within the same frame.
    EXPECT_EQ(engine::Time::timeScale(), 1.f);

    // The upload crosses a loopback connection, so it can arrive some frames after the reward.
    ASSERT_TRUE(w.WaitRecords("/api/ad_worth", 1));
    json worth = w.Record("/api/ad_worth");
    EXPECT_EQ(worth["type"], "1001");
    EXPECT_EQ(worth["network_id"], "tx-7788");
    EXPECT_EQ(worth["ad_source"], "腾讯广告");
    EXPECT_EQ(worth["revenue"], "0.0000123");
    EXPECT_EQ(worth["bundle_id"], "com.vexa.sizzlewick");
    EXPECT_EQ(worth["af_id"], "mpvon2_" + w.phone->profile().device_unique_id);
}

TEST(RewardedEndToEnd, AVideoClosedEarlyGivesTheTipAndNoCallbackOrReport) {
    platform::Profile p = Quick();
    p.rewarded.complete = false;
    ServerAds w(p);
    ASSERT_TRUE(w.started);
    int paid = 0;
    ASSERT_TRUE(AdManager::PlayRewardVideo(
        ADType::RoyalWinAD, [&](auto&, auto&, auto&, auto&) { ++paid; }, "t"));
    // No reward will come to wait for, so the clock is watched instead. It stands at 0 from the
    // request on, so the condition cannot hold too early.
    ASSERT_TRUE(w.RunUntil([&] { return engine::Time::timeScale() == 1.f; }));
    // Gives a wrongly sent report one second to arrive; without it the zero count below would
    // prove little.
    w.Run(1);
    EXPECT_EQ(paid, 0);
    EXPECT_TRUE(w.HasTip("广告未正常播放完成"));
    EXPECT_EQ(w.server->GeneralRecordCount("/api/ad_worth"), 0);
    EXPECT_EQ(w.scripts.Count("TikoMainPanel.OpenCacheADBtn"), 1u);
}

TEST(AdReports, ImpressionsOfEveryFormatReachBothServers) {
    platform::Profile p = Quick();
    p.interstitial.network_firm_id = 2;
    p.interstitial.network_placement_id = "ca-app-pub-1/2";
    p.interstitial.publisher_revenue = "0.0123";
    p.interstitial.revenue_as_text = true;
    p.native_ad.publisher_revenue = "1.5E-05";
    p.splash.ready = true;
    p.splash.network_firm_id = 28;
    p.splash.publisher_revenue = "0.50";
    ServerAds w(p);
    ASSERT_TRUE(w.started);
    // Needed before the first impression, as the splash and interstitial reports to the game
    // server go through this client.
    w.GameClient();
    sizzle::SDKManager::InitADSDK("video-unit", "inter-unit", "half-unit");  // the SDK shows its splash

    ASSERT_TRUE(w.WaitRecords("/api/ad_worth", 1));
    json splash = w.Record("/api/ad_worth");
    EXPECT_EQ(splash["type"], "3000");
    EXPECT_EQ(splash["ad_source"], "快手");
    // A revenue without an exponent keeps its text, trailing zero included. The native one further
    // down, 1.5E-05, is written out as 0.000015.
    EXPECT_EQ(splash["revenue"], "0.50");
    EXPECT_TRUE(w.RunUntil([&] { return w.server->RequestCount("ad/screen") == 1; }));

    AdManager::ShowInter(ADType::InterAD_SevenDaysRedeem);
    // Worth records add up over the test: the splash is the first, the interstitial the second and
    // the native advert the third.
    ASSERT_TRUE(w.WaitRecords("/api/ad_worth", 2));
    json inter = w.Record("/api/ad_worth");
    EXPECT_EQ(inter["type"], "4003");
    EXPECT_EQ(inter["network_id"], "ca-app-pub-1/2");
    EXPECT_EQ(inter["ad_source"], "Admob");
    EXPECT_EQ(inter["revenue"], "0.0123");
    EXPECT_TRUE(w.RunUntil([&] { return w.server->RequestCount("ad/inter") == 1; }));
    EXPECT_TRUE(w.LogHas("插屏信息:ca-app-pub-1/2_Admob_0.0123"));

    AdManager::TryShowNative(100);
    ASSERT_TRUE(w.WaitRecords("/api/ad_worth", 3));
    json native = w.Record("/api/ad_worth");
    EXPECT_EQ(native["type"], "3002");
    EXPECT_EQ(native["revenue"], "0.000015");
    EXPECT_EQ(w.server->RequestCount("ad/inter"), 1) << "native impressions go to the general back-end only";
}

TEST(AdReports, ClickTagsNameTheFormat) {
    ServerAds w(Quick());
    ASSERT_TRUE(w.started);
    // One and the same record serves every tag, so differences in the reported type come from the
    // tag and the manager's state, not from the record.
    std::string imp = w.phone->ImpressionJson(w.phone->profile().half_interstitial, "HalfInterstitial");
    ASSERT_TRUE(AdManager::TryShowHalfInter(ADType::HalfAD_LevelUPReward, 100, 0));
    // Sets the purpose that rewarded clicks report. Tag 2 gives its type, 1007, and so do tags 0
    // and 9, which stand for no other format here.
    AdManager::state().adType = ADType::LuckyVideoAD;
    const std::pair<int, const char*> cases[] = {{3, "2009"}, {2, "1007"}, {1, "3000"},
                                                 {4, "3002"}, {0, "1007"}, {9, "1007"}};
    int n = 0;
    for (auto [tag, type] : cases) {
        w.Deliver(std::to_string(tag) + "#$#" + imp + "#$#138");
        // Waiting for exactly one more record each time makes sure that Record below reads this
        // pass's click and not the one before.
        ASSERT_TRUE(w.WaitRecords("/api/ad_click", ++n)) << tag;
        EXPECT_EQ(w.Record("/api/ad_click")["type"], type) << "tag " << tag;
        EXPECT_TRUE(w.LogHas("点击tag:" + std::to_string(tag)));
    }
    EXPECT_TRUE(w.RunUntil([&] { return w.LogHas("广告点击返回:"); }));
}

TEST(AdReports, BrokenRecordsAreNotReportedAndSayWhichReportFailed) {
    ServerAds w(Quick());
    ASSERT_TRUE(w.started);
    w.GameClient();
    // In turn: empty, not JSON, an array instead of an object, no placement id, no revenue, and a
    // revenue that is no number. Each has to stop all four reports.
    const char* records[] = {"",
                             "nope",
                             "[]",
                             R"({"publisher_revenue":"1.2e-05"})",
                             R"({"network_firm_id":3})",
                             R"({"publisher_revenue":"x","network_placement_id":"p"})"};
    for (const char* rec : records) {
        // The same four lines are expected for every record, so lines from the pass before must
        // not satisfy the checks.
        w.w->log().ClearCaptured();
        w.Deliver(std::string("3#$#") + rec + "#$#108");
        w.Deliver(std::string("4#$#") + rec + "#$#124");
        w.Deliver(std::string("1#$#") + rec + "#$#110");
        w.Deliver(std::string("2#$#") + rec + "#$#138");
        EXPECT_TRUE(w.LogHas("插屏上报失败")) << rec;
        EXPECT_TRUE(w.LogHas("原生上报失败")) << rec;
        EXPECT_TRUE(w.LogHas("开屏上报失败")) << rec;
        EXPECT_TRUE(w.LogHas("点击上报失败")) << rec;
    }
    // Allows a report sent by mistake to reach the server before the counts are compared with
    // zero.
    w.Run(1);
    EXPECT_EQ(w.server->GeneralRecordCount("/api/ad_worth"), 0);
    EXPECT_EQ(w.server->GeneralRecordCount("/api/ad_click"), 0);
    EXPECT_EQ(w.server->RequestCount("ad/inter"), 0);
    EXPECT_EQ(w.server->RequestCount("ad/screen"), 0);
}

TEST(AdReports, WithoutTheGameServerClientTheInterstitialReportCountsAsFailed) {
    ServerAds w(Quick());
    ASSERT_TRUE(w.started);
    std::string imp = w.phone->ImpressionJson(w.phone->profile().interstitial, "Interstitial");
    // GameClient is not called here, so the game server half cannot be sent. That failure is
    // logged within this one frame, while the worth upload already under way still needs a wait.
    w.Deliver("3#$#" + imp + "#$#108");
    EXPECT_TRUE(w.LogHas("插屏上报失败"));
    ASSERT_TRUE(w.WaitRecords("/api/ad_worth", 1)) << "the worth upload goes first";
}
