// The advert manager against the simulated phone: rewarded locks, pause and reward callback,
// the immediate-reward path, readiness failures, broken impression records, interstitial and
// half-screen locks and chances, and the native advert slots.
#include <gtest/gtest.h>

#include "base/constants_tool.h"
#include "engine/world.h"
#include "sdk/ad_manager.h"
#include "sdk/sdk_manager.h"
#include "tests/sdk/sdk_world.h"

using sdktest::SdkWorld;
using sizzle::AdManager;
using sizzle::ADType;

namespace {

// Drives the static advert calls against a simulated phone and checks three sides of each: what
// the phone was asked, which texts reached the reward callback, and the manager's own locks and
// flags. Except for the position arithmetic, the tests build an Ads world, which installs the
// phone, creates the object that receives its messages, runs the set-up and steps one frame. An
// advert is then started and the world is stepped until its messages arrive. A rewarded video sets
// the shared clock scale to 0 and its close sets it back to 1, so locks and delays counted in game
// time stand still while it plays.
struct Reward {
    std::string name, id, reven, userData;
};

// A world with the phone, the application object and the SDK set-up wired.
struct Ads : SdkWorld {
    // The base world is complete before the phone reference is bound, so Phone has a world to
    // install into. The application object must exist before the first message, because messages
    // are addressed to an object by name.
    explicit Ads(platform::Profile p = Quick()) : phone(Phone(std::move(p))) {
        App();
        sizzle::SDKManager::Instance()->Setup();
        Frame();
    }
    static platform::Profile Quick() {
        platform::Profile p;
        p.rewarded.show_latency = 0.1;
        p.rewarded.play_seconds = 2;
        p.rewarded.early_close_seconds = 1;
        p.interstitial.play_seconds = 2;
        p.half_interstitial.play_seconds = 2;
        // With the splash off, its impression cannot mix into the records and logs that the tests
        // examine.
        p.splash.ready = false;
        return p;
    }
    // The callback keeps a pointer to this world, so it may fire only while the world lives. Each
    // payment appends one entry, which lets tests read the size of rewards as the number of
    // payments.
    sizzle::AdCallBack Collect() {
        return
            [this](const std::string& n, const std::string& i, const std::string& r, const std::string& u) {
                rewards.push_back({n, i, r, u});
            };
    }
    // The limit of s seconds turns an advert that never closes into a failed check instead of an
    // endless loop, so callers have to test the result.
    bool RunUntil(const std::function<bool()>& pred, double s = 30) { return world().RunUntil(pred, s); }
    // Runs until the current rewarded video has closed and the game clock runs again.
    void FinishVideo() {
        // Both conditions matter: the video can be off the screen before its close message has
        // been handled and the clock restored. A failed ASSERT_TRUE leaves only this helper; the
        // test is marked failed but runs on.
        ASSERT_TRUE(RunUntil([&] { return !phone.rewardedPlaying() && engine::Time::timeScale() == 1.f; }));
    }
    platform::SimulatedPhone& phone;
    std::vector<Reward> rewards;
};

}  // namespace

TEST(AdManagerRewarded, AVideoPausesTheGameLocksItsPurposeAndPaysOnce) {
    Ads a;
    EXPECT_TRUE(AdManager::PlayRewardVideo(ADType::CustomerAd, a.Collect(), "call customers"));
    // The pause is set inside the request itself, since no frame has run yet. The 0.1 s before the
    // video appears therefore costs no game time either.
    EXPECT_EQ(engine::Time::timeScale(), 0.f);
    EXPECT_EQ(a.phone.record().rewardTips, (std::vector<std::string>{"call customers"}));
    EXPECT_FALSE(AdManager::PlayRewardVideo(ADType::CustomerAd, a.Collect(), "again"))
        << "locked while it plays";
    a.FinishVideo();
    ASSERT_EQ(a.rewards.size(), 1u);
    // Quick leaves the phone's default rewarded record as it is, so these texts prove that the
    // record was parsed. Had parsing failed, the name and id would read Default, as in the
    // broken-record test.
    EXPECT_EQ(a.rewards[0].name, "穿山甲Pangle");
    EXPECT_EQ(a.rewards[0].id, "945712300");
    EXPECT_EQ(a.rewards[0].reven, "0.0123");
    EXPECT_EQ(a.rewards[0].userData, "sizzle_reward");
    EXPECT_TRUE(a.LogHas("关闭激励广告!"));
    EXPECT_TRUE(a.LogHas("激励广告信息:945712300_穿山甲Pangle_0.0123"));

    // Locked until 0.2 s of game time after the close.
    EXPECT_FALSE(AdManager::PlayRewardVideo(ADType::CustomerAd, a.Collect(), "x"));
    // 0.25 s passes the 0.2 s lock with a little to spare. The total of two rewards below also
    // shows that the refused requests paid nothing.
    a.Run(0.25);
    EXPECT_TRUE(AdManager::PlayRewardVideo(ADType::CustomerAd, a.Collect(), "x"));
    a.FinishVideo();
    EXPECT_EQ(a.rewards.size(), 2u);
}

TEST(AdManagerRewarded, AnEarlyCloseAfterAPaidVideoGivesTheTipAndNoReward) {
    Ads a;
    // One paid video comes first, so a later unfinished one could be caught paying with a callback
    // or result left over from it: the count would rise above 1.
    ASSERT_TRUE(AdManager::PlayRewardVideo(ADType::DoubleAD, a.Collect(), "double"));
    a.FinishVideo();
    ASSERT_EQ(a.rewards.size(), 1u);
    a.Run(0.3);

    a.phone.profile().rewarded.complete = false;
    // The flag tells whether an unfinished video of that purpose also makes the script call. The
    // first five do, the last two give only the tip.
    for (auto [type, cached] : {std::pair{ADType::GodMoneyAD, true},
                                {ADType::PublicityAD, true},
                                {ADType::RoyalWinAD, true},
                                {ADType::SurpriseHongBaoAD, true},
                                {ADType::SuperHongBaoAD, true},
                                {ADType::CleanTableAD, false},
                                {ADType::LuckyHongBaoAD, false}}) {
        // Tips and script calls pile up over the loop, so both are emptied to make sure that what
        // is found below came from this pass.
        a.tips.clear();
        a.scripts.calls.clear();
        ASSERT_TRUE(AdManager::PlayRewardVideo(type, a.Collect(), "t")) << static_cast<int>(type);
        a.FinishVideo();
        EXPECT_EQ(a.rewards.size(), 1u) << "no callback for an unfinished video";
        EXPECT_TRUE(a.HasTip("广告未正常播放完成"));
        auto* call = a.scripts.Last("TikoMainPanel.OpenCacheADBtn");
        EXPECT_EQ(call != nullptr, cached) << static_cast<int>(type);
        if (call) {
            // The purpose reaches the script as a 64-bit integer. std::get must name that exact
            // type, as asking for int would throw.
            EXPECT_EQ(std::get<int64_t>(call->args.at(0)), static_cast<int>(type));
        }
        // Waits out the 0.2 s lock after the close, so the next request is not refused for this
        // one's sake.
        a.Run(0.3);
    }
}

TEST(AdManagerRewarded, TheImmediateRewardPathSkipsTheVideo) {
    {
        Ads a;
        sizzle::ConstantsTool::IsIgnoreAD(true);
        EXPECT_TRUE(AdManager::PlayRewardVideo(ADType::AutoServerAd, a.Collect(), "t"));
        // No frame has run, so the callback fired inside the request. No video has been seen in
        // this world, so the reward carries the starting texts: Default, Default, 1 and user_data.
        ASSERT_EQ(a.rewards.size(), 1u);
        EXPECT_EQ(a.rewards[0].name, "Default");
        EXPECT_EQ(a.rewards[0].id, "Default");
        EXPECT_EQ(a.rewards[0].reven, "1");
        EXPECT_EQ(a.rewards[0].userData, "user_data");
        EXPECT_EQ(engine::Time::timeScale(), 1.f);
        EXPECT_TRUE(a.phone.record().rewardTips.empty());
        EXPECT_TRUE(AdManager::PlayRewardVideo(ADType::AutoServerAd, nullptr, "t"))
            << "no lock, no callback needed";

        // After a real video the flag pays with that video's texts.
        sizzle::ConstantsTool::IsIgnoreAD(false);
        ASSERT_TRUE(AdManager::PlayRewardVideo(ADType::CleanTableAD, a.Collect(), "t"));
        a.FinishVideo();
        a.Run(0.3);  // the purpose's lock ends first
        sizzle::ConstantsTool::IsIgnoreAD(true);
        a.rewards.clear();
        EXPECT_TRUE(AdManager::PlayRewardVideo(ADType::CleanTableAD, a.Collect(), "t"));
        ASSERT_EQ(a.rewards.size(), 1u);
        EXPECT_EQ(a.rewards[0].name, "穿山甲Pangle");
    }
    // On a development host (the editor) as well.
    engine::WorldOptions o;
    o.isEditor = true;
    engine::World editor(o);
    // The static calls act on the current world, so the scope is what makes AdManager see
    // isEditor. This world has no phone installed, which shows that the path needs none.
    engine::World::Scope scope(editor);
    int paid = 0;
    EXPECT_TRUE(AdManager::PlayRewardVideo(
        ADType::CustomerAd, [&](auto&, auto&, auto&, auto&) { ++paid; }, "t"));
    EXPECT_EQ(paid, 1);
}

TEST(AdManagerRewarded, NotReadyFailsWithTheEventAndTheTip) {
    platform::Profile p = Ads::Quick();
    p.rewarded.ready = false;
    Ads a(p);
    EXPECT_FALSE(AdManager::PlayRewardVideo(ADType::CustomerAd, a.Collect(), "t"));
    // The complete event list is compared, so this also shows that the set-up sent no event of its
    // own.
    EXPECT_EQ(a.phone.record().events, (std::vector<std::string>{"Ad_not_ready"}));
    EXPECT_TRUE(a.HasTip("视频还未加载完成，请稍后再试。"));
    EXPECT_EQ(engine::Time::timeScale(), 1.f);
    // A refusal must leave no lock behind; otherwise the purpose would stay blocked with no close
    // message to release it.
    EXPECT_FALSE(AdManager::state().mADlock.count(ADType::CustomerAd));
    EXPECT_TRUE(a.phone.record().rewardTips.empty());
}

TEST(AdManagerRewarded, OffAndroidTheRequestIsRefusedAfterStoringTheCallback) {
    Ads a;
    a->SetPlatform(engine::Platform::Desktop);
    // Ties the empty action list below to the calls made after the platform change.
    a.phone.ClearRecord();
    EXPECT_TRUE(AdManager::RewardVideoReady()) << "ready without asking";
    EXPECT_FALSE(AdManager::PlayRewardVideo(ADType::CustomerAd, a.Collect(), "t"));
    EXPECT_TRUE(a.phone.record().actions.empty());
    // The callback is stored before the platform is checked, so a false result does not mean that
    // the state is untouched.
    EXPECT_TRUE(static_cast<bool>(AdManager::state().OnRewardVideoClose));
    EXPECT_EQ(engine::Time::timeScale(), 1.f);
}

TEST(AdManagerRewarded, ABrokenRecordStillPaysWithTheStoredTexts) {
    struct Case {
        std::string value;
        std::string name, id, reven;  // what the callback gets
    };
    // The first three values give no object to read from, so every text keeps its starting value.
    // In the last, firm id 18 yields the name NONE, and without a revenue field the revenue stays
    // 1.
    const Case cases[] = {
        {"garbage", "Default", "Default", "1"},
        {"", "Default", "Default", "1"},
        {"[1]", "Default", "Default", "1"},
        // Parsed, but the revenue does not convert: name and id are taken, the revenue is not.
        {R"({"network_firm_id":2,"network_placement_id":"p9","publisher_revenue":"1.2e-05"})", "Admob", "p9",
         "1"},
        {R"({"network_firm_id":18,"network_placement_id":"p9"})", "NONE", "p9", "1"},
    };
    for (auto& c : cases) {
        // Each record gets a world of its own, so no case leans on the texts or locks left by
        // another.
        platform::Profile p = Ads::Quick();
        p.rewarded.show_latency = 1000;  // the phone stays silent; the test posts the messages
        Ads a(p);
        ASSERT_TRUE(AdManager::PlayRewardVideo(ADType::CustomerAd, a.Collect(), "t"));
        // The message splits into tag 2, the record and action 105, the reward. It has to come
        // before 104, the close, because a close with no reward before it gives the tip instead of
        // a payment.
        a.Deliver("2#$#" + c.value + "#$#105");
        a.Deliver("2#$#" + c.value + "#$#104");
        ASSERT_EQ(a.rewards.size(), 1u) << c.value;
        EXPECT_EQ(a.rewards[0].name, c.name) << c.value;
        EXPECT_EQ(a.rewards[0].id, c.id) << c.value;
        EXPECT_EQ(a.rewards[0].reven, c.reven) << c.value;
        EXPECT_EQ(a.rewards[0].userData, "user_data") << c.value;
        // Reporting and paying are separate: the failed report is logged, yet the player has
        // received the reward and the clock runs again.
        EXPECT_TRUE(a.LogHas("激励广告上报失败! error")) << c.value;
        EXPECT_EQ(engine::Time::timeScale(), 1.f);
    }
}

TEST(AdManagerRewarded, AStrayCloseWithoutAVideoOnlyRestoresTheClock) {
    Ads a;
    // Stops the clock by hand to stand in for a pause. The message below is tag 2, an empty value
    // and action 104, and with no reward before it the close counts as unfinished.
    engine::Time::timeScale(0);
    a.Deliver("2#$##$#104");
    EXPECT_EQ(engine::Time::timeScale(), 1.f);
    EXPECT_TRUE(a.HasTip("广告未正常播放完成"));
    EXPECT_TRUE(a.rewards.empty());
}

// The SDK's close message is outside input: a repeated one must not pay again, and a missing one
// must not leave the game paused for ever once the player is back in the game.
TEST(AdManagerRewarded, ARepeatedCloseDoesNotPayAgain) {
    Ads a;
    ASSERT_TRUE(AdManager::PlayRewardVideo(ADType::CustomerAd, a.Collect(), "t"));
    a.FinishVideo();
    ASSERT_EQ(a.rewards.size(), 1u);
    a.tips.clear();
    a.Deliver("2#$##$#104");
    a.Deliver("2#$##$#104");
    a.Run(0.5);
    EXPECT_EQ(a.rewards.size(), 1u) << "the reward of one video runs once";
    EXPECT_FALSE(a.HasTip("广告未正常播放完成"));
    EXPECT_EQ(engine::Time::timeScale(), 1.f);
}

TEST(AdManagerRewarded, AVideoWhoseCloseNeverComesIsClosedWithoutRewardBackInTheForeground) {
    platform::Profile p = Ads::Quick();
    p.rewarded.play_seconds = 60;  // the close comes far too late
    Ads a(p);
    ASSERT_TRUE(AdManager::PlayRewardVideo(ADType::CustomerAd, a.Collect(), "t"));
    a.Run(1);
    ASSERT_TRUE(a.phone.rewardedPlaying());
    a.phone.GoToBackground();
    a.Run(0.5);
    a.phone.BringToForeground();
    a.Run(AdManager::kForegroundCloseGrace - 1);
    EXPECT_EQ(engine::Time::timeScale(), 0.f) << "a close that arrives just after the return still counts";
    a.Run(1.5);
    EXPECT_EQ(engine::Time::timeScale(), 1.f) << "the game runs again";
    EXPECT_TRUE(a.HasTip("广告未正常播放完成"));
    EXPECT_TRUE(a.rewards.empty());
    // The late close (with its reward message) is a repeat now.
    ASSERT_TRUE(a.RunUntil([&] { return !a.phone.rewardedPlaying(); }, 90));
    a.Run(0.5);
    EXPECT_TRUE(a.rewards.empty());

    // A close that comes within the grace time pays as usual.
    a.phone.profile().rewarded.play_seconds = 2;
    ASSERT_TRUE(AdManager::PlayRewardVideo(ADType::DoubleAD, a.Collect(), "t"));
    a.Run(1);
    a.phone.GoToBackground();
    a.phone.BringToForeground();
    a.FinishVideo();
    a.Run(AdManager::kForegroundCloseGrace + 1);
    EXPECT_EQ(a.rewards.size(), 1u);
}

TEST(AdManagerInterstitial, ARequestLocksItsPlacementUntilShortlyAfterTheImpression) {
    Ads a;
    AdManager::ShowInter(ADType::InterAD_Redeem);
    EXPECT_TRUE(a.LogHas(">>>>>>>>>插屏播放！"));
    EXPECT_EQ(a.phone.record().interPlays, 1);
    EXPECT_TRUE(AdManager::state().interShowIng);
    AdManager::ShowInter(ADType::InterAD_Redeem);
    EXPECT_EQ(a.phone.record().interPlays, 1) << "locked";
    ASSERT_TRUE(a.RunUntil([&] { return a.LogHas("展示插屏（包含半屏插屏）"); }));
    // The placement lock and the on-screen flag end at different times. The lock is gone 0.25 s
    // after the impression, while the advert plays for 2 s and so keeps interShowIng set.
    a.Run(0.25);
    EXPECT_FALSE(AdManager::state().interADLock.count(ADType::InterAD_Redeem));
    EXPECT_TRUE(AdManager::state().interShowIng) << "still on screen";
    ASSERT_TRUE(a.RunUntil([&] { return !AdManager::state().interShowIng; }));

    a.phone.profile().interstitial.ready = false;
    // Readiness is read when the request is made, so changing the live profile is enough. A
    // placement not used before rules out a lock as the reason for the refusal.
    AdManager::ShowInter(ADType::InterAD_ClockInRedeem);
    EXPECT_TRUE(a.LogHas(">>>>>>>>>插屏播放失败！广告未准备好"));
    EXPECT_EQ(a.phone.record().interPlays, 1);
}

TEST(AdManagerHalfInter, TheChanceDecidesFirstThenLocksAndReadiness) {
    Ads a;
    for (int i = 0; i < 200; ++i) ASSERT_FALSE(AdManager::TryShowHalfInter(ADType::HalfAD_LevelUp, 0, 0));
    EXPECT_EQ(a.phone.record().actions.size(), 0u) << "0 never gets as far as asking";
    int shown = 0;
    // Draws are random and a shown advert can lock the placement against later tries, so only
    // bounds are checked. At 50 percent, 400 misses in a row have a chance of 1 in 2^400, so the
    // lower bound holds in practice.
    for (int i = 0; i < 400; ++i) shown += AdManager::TryShowHalfInter(ADType::HalfAD_Buy, 50, 0);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 400);
}

TEST(AdManagerHalfInter, WithFullChanceOnlyLocksAndReadinessMatter) {
    Ads a;
    // Shown after the delay, on the game clock.
    EXPECT_TRUE(AdManager::TryShowHalfInter(ADType::HalfAD_LevelUPReward, 100, 1.0f));
    // A true result means that the show is scheduled. With a delay of 1 s nothing has been played
    // yet.
    EXPECT_EQ(a.phone.record().halfInterPlays, 0);
    engine::Time::timeScale(0);
    a.Run(2);
    EXPECT_EQ(a.phone.record().halfInterPlays, 0) << "the delay waits while the game is paused";
    engine::Time::timeScale(1);
    // The 2 s spent paused counted for nothing, so the whole 1.0 s delay still has to pass; 1.1 s
    // covers it.
    a.Run(1.1);
    EXPECT_EQ(a.phone.record().halfInterPlays, 1);
    EXPECT_TRUE(a.LogHas(">>>>>>>>>半屏插屏播放！"));
    EXPECT_TRUE(AdManager::state().interADLock[ADType::HalfAD_LevelUPReward]);
    EXPECT_FALSE(AdManager::TryShowHalfInter(ADType::HalfAD_LevelUPReward, 100, 0)) << "placement locked";
    ASSERT_TRUE(a.RunUntil([&] { return !AdManager::state().interShowIng; }));
    EXPECT_TRUE(AdManager::TryShowHalfInter(ADType::HalfAD_LevelUPReward, 100, 0));

    // A rewarded video not yet released blocks it.
    ASSERT_TRUE(AdManager::PlayRewardVideo(ADType::CustomerAd, nullptr, "t"));
    // HalfAD_DailyTask has not been requested before, so only the rewarded video can be the reason
    // for this refusal.
    EXPECT_FALSE(AdManager::TryShowHalfInter(ADType::HalfAD_DailyTask, 100, 0));
    a.FinishVideo();
    EXPECT_FALSE(AdManager::TryShowHalfInter(ADType::HalfAD_DailyTask, 100, 0))
        << "until 0.2 s after the close";
    a.Run(0.25);
    EXPECT_TRUE(AdManager::TryShowHalfInter(ADType::HalfAD_DailyTask, 100, 0));

    a.phone.profile().half_interstitial.ready = false;
    EXPECT_FALSE(AdManager::TryShowHalfInter(ADType::HalfAD_Redeem, 100, 0));
    EXPECT_TRUE(a.LogHas(">>>>>>>>>半屏插屏播放失败！广告未准备好"));

    // Off Android: a yes without a show.
    a.phone.profile().half_interstitial.ready = true;
    a->SetPlatform(engine::Platform::Desktop);
    // Earlier steps have already played half-screen adverts, so the check compares with the count
    // at this point and not with zero.
    int before = a.phone.record().halfInterPlays;
    EXPECT_TRUE(AdManager::TryShowHalfInter(ADType::HalfAD_ShopMgr, 100, 0));
    a.Run(1);
    EXPECT_EQ(a.phone.record().halfInterPlays, before);
}

TEST(AdManagerNative, PositionsAreFractionsOfTheScreenFromTheTop) {
    // The cases fit 0.5 - y / 1920, with y counted upwards from the middle of the screen: 480
    // gives 0.5 - 0.25 = 0.25, and -960 gives 1, the bottom edge.
    const std::pair<float, float> cases[] = {{480, 0.25f}, {-480, 0.75f}, {0, 0.5f}, {960, 0.f}, {-960, 1.f}};
    for (auto [y, frac] : cases) EXPECT_FLOAT_EQ(AdManager::GetPosY(y), frac) << y;
}

TEST(AdManagerNative, SlotsAlternateBetweenNativeAndInterstitial) {
    Ads a;
    // A reference to the live record, so the counts below follow each call without being fetched
    // again.
    auto& r = a.phone.record();
    AdManager::ShowNativeOrInter(480);  // both ready, nextIsNative false: interstitial
    EXPECT_EQ(r.interPlays, 1);
    EXPECT_EQ(r.nativeShows, 0);
    AdManager::HideNativeOrInter();
    EXPECT_EQ(r.nativeDestroys, 0) << "the last filling was the interstitial";
    AdManager::ShowNativeOrInter(480);  // now the native advert
    EXPECT_EQ(r.nativeShows, 1);
    EXPECT_EQ(r.nativePositions.back(), "0.25");
    AdManager::HideNativeOrInter();
    EXPECT_EQ(r.nativeDestroys, 1);

    a.phone.profile().native_ad.ready = false;
    AdManager::ShowNativeOrInter(0);  // only the interstitial
    EXPECT_EQ(r.interPlays, 2);
    // Whichever kind was shown last sets the flag, even when it was the only one ready: an
    // interstitial makes the native advert next, and a native advert makes the interstitial next.
    EXPECT_TRUE(AdManager::state().nextIsNative);
    a.phone.profile().native_ad.ready = true;
    a.phone.profile().interstitial.ready = false;
    AdManager::ShowNativeOrInter(-480);  // only the native advert
    EXPECT_EQ(r.nativePositions.back(), "0.75");
    EXPECT_FALSE(AdManager::state().nextIsNative);
    a.phone.profile().native_ad.ready = false;
    AdManager::ShowNativeOrInter(0);  // neither: nothing
    // Two of each in total: one by turns and one because the other kind was not ready. The last
    // call adds to neither.
    EXPECT_EQ(r.nativeShows, 2);
    EXPECT_EQ(r.interPlays, 2);
}

TEST(AdManagerNative, TheNativeOnlySlotShowsOnceUntilHidden) {
    Ads a;
    auto& r = a.phone.record();
    AdManager::TryShowNative(0);
    AdManager::TryShowNative(0);
    EXPECT_EQ(r.nativeShows, 1);
    AdManager::HideNative();
    AdManager::HideNative();
    // Hiding twice destroys once, because the second call finds nothing on show. The slot is free
    // again afterwards, so below only readiness holds the count at 1.
    EXPECT_EQ(r.nativeDestroys, 1);
    a.phone.profile().native_ad.ready = false;
    AdManager::TryShowNative(0);
    EXPECT_EQ(r.nativeShows, 1);
}

// Each rewarded video has its own identity (the SDK's impression id): a late repeat of an earlier
// video's close, arriving while the next video plays, neither ends that video early nor keeps
// its real close from paying.
TEST(AdManagerRewarded, ALateCloseOfAnEarlierVideoDoesNotEndTheNextOne) {
    Ads a;
    ASSERT_TRUE(AdManager::PlayRewardVideo(ADType::CustomerAd, a.Collect(), "first"));
    a.FinishVideo();
    ASSERT_EQ(a.rewards.size(), 1u);
    ASSERT_FALSE(AdManager::state().closedVideoIds.empty());
    const std::string first = AdManager::state().closedVideoIds.back();
    a.Run(0.25);

    a.phone.profile().rewarded.play_seconds = 5;
    ASSERT_TRUE(AdManager::PlayRewardVideo(ADType::DoubleAD, a.Collect(), "second"));
    a.Run(0.5);
    for (const char* action : {"105", "104"})  // the earlier video's reward and close, repeated
        a.Deliver("2#$#{\"id\":\"" + first + "\",\"network_firm_id\":15}#$#" + action);
    EXPECT_EQ(engine::Time::timeScale(), 0.f) << "the second video still plays";
    EXPECT_TRUE(AdManager::state().rewardShowing);
    EXPECT_EQ(a.rewards.size(), 1u);
    EXPECT_FALSE(a.HasTip("广告未正常播放完成"));
    a.FinishVideo();
    EXPECT_EQ(a.rewards.size(), 2u) << "the fully watched second video pays";
}

// An interstitial's lock belongs to the placement that plays: a failed show (a close without an
// impression) releases it so the placement plays again, and a half-screen request made meanwhile
// neither takes the release nor loses its own lock.
TEST(AdManagerInterstitial, TheLockIsThePlayingPlacementsAndAFailureReleasesIt) {
    Ads a;
    a.phone.profile().interstitial.fail_to_play = true;
    AdManager::ShowInter(ADType::InterAD_Redeem);
    EXPECT_EQ(a.phone.record().interPlays, 1);
    ASSERT_TRUE(a.RunUntil([&] { return !AdManager::state().interShowIng; }));
    a.Run(0.1);
    EXPECT_FALSE(AdManager::state().interADLock.count(ADType::InterAD_Redeem)) << "released after a failure";
    a.phone.profile().interstitial.fail_to_play = false;
    AdManager::ShowInter(ADType::InterAD_Redeem);
    EXPECT_EQ(a.phone.record().interPlays, 2) << "the placement plays again";

    // A half-screen request before the full-screen impression: the impression releases the
    // full-screen placement, and the half-screen one is locked only once it plays.
    ASSERT_TRUE(AdManager::TryShowHalfInter(ADType::HalfAD_Buy, 100, 5.f));
    ASSERT_TRUE(a.RunUntil([&] { return a.LogHas("展示插屏（包含半屏插屏）"); }));
    a.Run(0.25);
    EXPECT_FALSE(AdManager::state().interADLock.count(ADType::InterAD_Redeem));
    EXPECT_FALSE(AdManager::state().interADLock.count(ADType::HalfAD_Buy));
    ASSERT_TRUE(a.RunUntil([&] { return a.phone.record().halfInterPlays == 1; }));
    EXPECT_TRUE(AdManager::state().interADLock[ADType::HalfAD_Buy]);
    ASSERT_TRUE(a.RunUntil([&] { return !AdManager::state().interShowIng; }));
    a.Run(0.3);
    EXPECT_FALSE(AdManager::state().interADLock.count(ADType::HalfAD_Buy));
    EXPECT_TRUE(AdManager::TryShowHalfInter(ADType::HalfAD_Buy, 100, 0));
}
