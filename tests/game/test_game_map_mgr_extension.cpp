// The script-facing game facade against the simulated phone, the restaurant scene and the
// effects overlay, without a game server: decoration checks, the half-screen pacing, the
// special characters' checks and events, rewarded requests that are refused or paid at once,
// the reward replies (broken ones included), the support mail, the waiting-customer count (its Lua
// binding is tested with the script tests). The flows that need the game server are in the _flows file.
#include "platform/device.h"
#include "tests/game/game_offline.h"

using namespace game_offline;

// ------------------------------------------------------------------ decorations

TEST(GameMapMgrExtensionProps, TypeIsCheckedBeforeLevelAndOnlyValidOnesArePlaced) {
    // The accepted types run from 0 to 15 and the levels from 1 to 10, and the cases sit on and
    // just past those limits. In 16/0 both values are wrong and the type tip is expected, which
    // fixes the order of the checks.
    struct Case {
        int id, level;
        const char* tip;  // nullptr: placed
    } cases[] = {
        {16, 1, Ext::kTipBadPropType},
        {-1, 5, Ext::kTipBadPropType},
        {16, 0, Ext::kTipBadPropType},
        {0, 0, Ext::kTipBadPropLevel},
        {3, 11, Ext::kTipBadPropLevel},
        {15, 10, nullptr},
        {0, 1, nullptr},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh restaurant, so a decoration placed by one cannot hide a failure
        // in the next.
        Offline o;
        o.Start();
        // A copy taken before the call; a reference would follow the change and make the
        // comparison below meaningless.
        const std::vector<int> before = o.sync().propCache.decorate_status;
        Ext::UseProp(c.id, c.level);
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.level));
        if (c.tip) {
            EXPECT_EQ(o.tips, std::vector<std::string>{c.tip});
            EXPECT_EQ(o.sync().propCache.decorate_status, before) << "nothing placed";
        } else {
            EXPECT_TRUE(o.tips.empty());
            EXPECT_EQ(o.sync().GetPropLevel(c.id), c.level);
            EXPECT_EQ(GameData::PropCacheData().decorate_status.at(static_cast<size_t>(c.id)), c.level)
                << "stored";
        }
    }
}

// ------------------------------------------------------------------ half-screen pacing

TEST(GameMapMgrExtensionAdverts, HalfScreenChancesGrowByFifteenPerMissAndResetOnAShow) {
    platform::Profile p = QuickPhone();
    // With no advert ready, each request for a real placement counts as a miss and raises the
    // chance of its group.
    p.half_interstitial.ready = false;
    Offline o(p);
    // Seven misses at 15 each give 7 * 15 = 105, which is past 100 and so makes the later show
    // certain.
    for (int i = 0; i < 7; ++i) Ext::PlayHalfAd(2003);
    EXPECT_EQ(Ext::pacing().OpenSubPanel, 105);
    EXPECT_EQ(Ext::pacing().GetReward, 0) << "groups are counted apart";
    // Ids 2012 and 2009 share one counter, so a miss from each gives 15 + 15 = 30.
    Ext::PlayHalfAd(2012);
    Ext::PlayHalfAd(2009);
    EXPECT_EQ(Ext::pacing().GetReward, 30);
    // Three misses leave this group at 40, not at the 3 * 15 = 45 that the step alone would give.
    for (int i = 0; i < 3; ++i) Ext::PlayHalfAd(2008);
    EXPECT_EQ(Ext::pacing().BuyOrUpgrade, 40);

    // The count is taken before the three ids below and compared afterwards. An unchanged count
    // shows that none of them reached the phone, and the sub-panel chance must stay put as well.
    const size_t asked = o.Asked(141);
    Ext::PlayHalfAd(2007);
    Ext::PlayHalfAd(2013);
    Ext::PlayHalfAd(1001);
    EXPECT_EQ(o.Asked(141), asked) << "no placement of its own: nothing is requested";
    EXPECT_EQ(Ext::pacing().OpenSubPanel, 105);

    // Ready now: a chance of 105 always passes, the show follows a second later, the group starts
    // over, and its next request never shows.
    o.phone->profile().half_interstitial.ready = true;
    // This id belongs to the same group as 2003, so it uses the 105 built up above. The counter
    // returns to 0 at the request, before the delayed show has played.
    Ext::PlayHalfAd(2001);
    EXPECT_EQ(Ext::pacing().OpenSubPanel, 0);
    EXPECT_EQ(o.phone->record().halfInterPlays, 0);
    o.tw.Run(1.1);
    EXPECT_EQ(o.phone->record().halfInterPlays, 1);
    // Lets the advert that is playing come to its end before the next request.
    o.tw.Run(2);
    // The chance is 0 at this point, so the request misses and raises the group to 15.
    Ext::PlayHalfAd(2006);
    EXPECT_EQ(Ext::pacing().OpenSubPanel, 15);
    // Waiting longer than the one-second delay matters: a show started by mistake would have been
    // counted by now.
    o.tw.Run(1.5);
    EXPECT_EQ(o.phone->record().halfInterPlays, 1);
}

// ------------------------------------------------------------------ special characters

TEST(GameMapMgrExtensionAdverts, SpecialCharacterRequestsNameTheirEventsByTheGivenId) {
    // The event carries the id as it was given, while the cached-advert button may carry another.
    // Id 1 without a ready video logs Star_AD_fail_1 but offers 1006. Ids 7 and 0 fail even with a
    // video ready and fall back to 1004.
    struct Case {
        int id;
        bool ready;
        const char* tipOfVideo;  // nullptr: no video requested
        const char* event;
        int cached;  // -1: no cached-advert button
    } cases[] = {
        {1, true, "观看完整视频,可获得大量红包", "Star_AD_watch_1", -1},
        {1006, true, "观看完整视频,可获得大量红包", "Star_AD_watch_1006", -1},
        {2, true, "观看完整视频,可获得大量金钱", "Star_AD_watch_2", -1},
        {1005, true, "观看完整视频,可招揽大量客人", "Star_AD_watch_1005", -1},
        {1, false, nullptr, "Star_AD_fail_1", 1006},
        {1004, false, nullptr, "Star_AD_fail_1004", 1004},
        {3, false, nullptr, "Star_AD_fail_3", 1005},
        {7, true, nullptr, "Star_AD_fail_7", 1004},
        {0, true, nullptr, "Star_AD_fail_0", 1004},
    };
    for (const Case& c : cases) {
        platform::Profile p = QuickPhone();
        p.rewarded.ready = c.ready;
        Offline o(p);
        o.Start();
        SCOPED_TRACE(c.id);
        Ext::RequestUseADProps(c.id);
        const auto& asked = o.phone->record().rewardTips;
        if (c.tipOfVideo)
            EXPECT_EQ(asked, std::vector<std::string>{c.tipOfVideo});
        else
            EXPECT_TRUE(asked.empty());
        EXPECT_EQ(o.events().back(), c.event);
        // IntArg gives -1 when the script was not called, which is how the table says that no
        // button was offered.
        EXPECT_EQ(IntArg(o.Call("TikoMainPanel.OpenCacheADBtn")), c.cached);
    }
}

TEST(GameMapMgrExtensionAdverts, AFullRestaurantStopsCustomerVideosBeforeAnyEvent) {
    Offline o;
    o.GameInfo()["next_publicity"] = 300;  // the customer cap counts the next publicity
    o.Start();
    ASSERT_TRUE(o.sync().IsCustomerMax());
    // Counted after the start, so events sent while the map was set up do not disturb the
    // comparison.
    const size_t events = o.events().size();
    Ext::RequestUseADProps(3);
    Ext::RequestUseADProps(1005);
    Ext::RequestAdCustomer();
    // One tip for each of the three requests. The checks below show that each stopped before a
    // video, an event, a cached-advert button or a customer count.
    EXPECT_EQ(o.tips, std::vector<std::string>(3, Ext::kTipCustomerFull));
    EXPECT_TRUE(o.phone->record().rewardTips.empty());
    EXPECT_EQ(o.events().size(), events);
    EXPECT_EQ(o.Call("TikoMainPanel.OpenCacheADBtn"), nullptr);
    EXPECT_EQ(GameData::ADCustomerCount(), 0);

    // The other characters are not capped.
    Ext::RequestUseADProps(1);
    EXPECT_EQ(o.phone->record().rewardTips.size(), 1u);
}

TEST(GameMapMgrExtensionAdverts, RefusedScriptVideosReportByTheirPurpose) {
    platform::Profile p = QuickPhone();
    p.rewarded.ready = false;
    Offline o(p);
    int paid = 0;
    // The generic parameters accept the four advert texts without naming them. A refused video
    // must not pay, so the shared counter has to stay at 0 to the end.
    auto pay = [&](auto&, auto&, auto&, auto&) { ++paid; };
    Ext::PlayRewardAD(1012, "d", pay);
    EXPECT_EQ(o.events().back(), "Coin_AD_fail");
    // This check must come before the request for 1016. That one calls the same script function,
    // and the recorder keeps its calls.
    EXPECT_EQ(o.Call("TikoMainPanel.OpenCacheADBtn"), nullptr);
    Ext::PlayRewardAD(1016, "d", pay);
    EXPECT_EQ(o.events().back(), "Ad_not_ready") << "only the advert manager's own event";
    // Purpose 1016 is offered again under its own id, whereas 1012 above only reported its
    // failure.
    EXPECT_EQ(IntArg(o.Call("TikoMainPanel.OpenCacheADBtn")), 1016);
    Ext::RequestCleanTable(0);
    EXPECT_EQ(o.events().back(), "Clean_AD_fail");
    Ext::RequestIncom(true, [&](bool) { ++paid; });
    EXPECT_EQ(o.events().back(), "IdleIncome_AD_fail");
    EXPECT_EQ(paid, 0);
}

TEST(GameMapMgrExtensionAdverts, AScriptVideoHandsTheFourAdvertTextsToTheScript) {
    Offline o;
    std::vector<std::string> got;
    // The callback runs when the video has finished, not at the request. The watch event and the
    // tip are therefore checked first, and the four texts after FinishVideo.
    Ext::PlayRewardAD(
        1010, "立即购买",
        [&](const std::string& n, const std::string& i, const std::string& r, const std::string& u) {
            got = {n, i, r, u};
        });
    EXPECT_EQ(o.events().back(), "Coin_AD_watch");
    EXPECT_EQ(o.phone->record().rewardTips, std::vector<std::string>{"立即购买"});
    o.FinishVideo();
    EXPECT_EQ(got, (std::vector<std::string>{"穿山甲Pangle", "945712300", "0.0123", "sizzle_reward"}));
    // The empty callback must be tested before use, because calling an empty std::function throws.
    Ext::PlayRewardAD(1013, "d", nullptr);  // no script function: nothing to call
    o.FinishVideo();
}

TEST(GameMapMgrExtensionAdverts, IgnoredAdvertsPayInsideTheRequestBeforeItsEvents) {
    Offline o;
    o.Start();
    ConstantsTool::IsIgnoreAD(true);
    Table& table = o.map->mgr_table->tables.at(0);
    // The table is made dirty first, otherwise the 0 checked below would prove nothing.
    table.process(15);
    o.trace.clear();
    Ext::RequestCleanTable(0);
    EXPECT_EQ(table.process(), 0) << "cleaned at once";
    // The tip comes before the watch event because the reward is paid inside the request, which
    // sends its event only after that returns.
    EXPECT_EQ(o.trace, (std::vector<std::string>{"tip 桌子干净了", "event Clean_AD_watch"}));

    o.trace.clear();
    Ext::BeginAutoServer();
    EXPECT_FALSE(o.map->IsAutoServer()) << "the automatic service waits for the server's answer";
    Ext::RequestAdCustomer();
    EXPECT_EQ(GameData::ADCustomerCount(), 1) << "counted without waiting for the server";
    Ext::RequestUseADProps(2);
    // Three boosts were requested, yet the trace holds a single entry. The automatic service and
    // the advert customer left neither a tip nor an event of their own.
    EXPECT_EQ(o.trace, std::vector<std::string>{"event Star_AD_watch_2"});
}

// The synced state's daily counts (what is left today) decide whether a boost offers its video.
TEST(GameMapMgrExtensionAdverts, ABoostWhoseDailyCountIsUsedUpOffersNoVideo) {
    struct Case {
        const char* key;
        void (*boost)();
        int left;
        bool video;
    } cases[] = {{"daily_auto", Ext::BeginAutoServer, 0, false},
                 {"daily_auto", Ext::BeginAutoServer, 1, true},
                 {"daily_double", Ext::BeginDoubleReward, 0, false},
                 {"daily_double", Ext::BeginDoubleReward, 3, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.key) + " " + std::to_string(k.left));
        Offline o;
        // The count must be changed before Start, which turns the login JSON into text and hands
        // it to the facade.
        o.GameInfo()[k.key] = k.left;
        o.Start();
        const size_t videos = o.phone->record().rewardTips.size();
        k.boost();
        // The request adds one video when a use is left and none at 0, where the tip about the
        // daily limit appears instead.
        EXPECT_EQ(o.phone->record().rewardTips.size(), videos + (k.video ? 1 : 0));
        EXPECT_EQ(o.tips, k.video ? std::vector<std::string>{}
                                  : std::vector<std::string>{"今日次数已用完，请明天再来"});
        // The video is played to its end so that the boost gets as far as it can. Even then the
        // service stays off, since only a server answer may switch it on.
        if (k.video) o.FinishVideo();
        EXPECT_FALSE(o.map->IsAutoServer()) << "no server answered: nothing granted";
    }
}

TEST(GameMapMgrExtensionAdverts, TheAdvertSdkStartsWithThePlayersId) {
    Offline o;
    // The map has no player yet, so the SDK starts with an empty user id. The call after Start
    // must replace it with the player's.
    Ext::InitADSDK("v0", "i0", "h0");
    EXPECT_EQ(o.phone->record().userId, "") << "no player before the map has one";
    o.Start();
    Ext::InitADSDK("video_A", "inter_A", "half_A");
    EXPECT_EQ(o.phone->record().userId, "100001");
    // The three given ids land in the first, second and last of six slots, and the slots between
    // are filled with "-1".
    EXPECT_EQ(o.phone->record().adUnitIds,
              (std::vector<std::string>{"video_A", "inter_A", "-1", "-1", "-1", "half_A"}));
}

// ------------------------------------------------------------------ reward replies

TEST(GameMapMgrExtensionReplies, BoostDisplayShowsOnlyWhatTheReplyHolds) {
    // Amounts are read leniently: the text "7" counts as 7 and 12.5 is cut to 12. Arrays, objects,
    // null, zero and negative amounts count as absent, so they fly nothing and leave their text
    // empty. In the first case type 1 with 30 flies {1, 30} and shows "+30", while the 2 coins fly
    // {3, 2} and show "+2".
    struct Case {
        const char* data;
        Flights flights;
        Shown shown;
    } cases[] = {
        {R"({"reward_type": 1, "reward_amount": 30, "reward_bring_coins": 2})",
         {{1, 30}, {3, 2}},
         {0, "+15", "+2", "+30"}},
        {R"({"reward_type": 2, "reward_amount": 30})", {}, {0, "+15", "", ""}},
        {R"({"reward_type": 1, "reward_amount": 0, "reward_bring_coins": -4})", {}, {0, "+15", "", ""}},
        {R"({"reward_type": "1", "reward_amount": 12.5, "reward_bring_coins": "7"})",
         {{1, 12}, {3, 7}},
         {0, "+15", "+7", "+12"}},
        {R"({"reward_type": [1], "reward_amount": {"a": 3}, "reward_bring_coins": null})",
         {},
         {0, "+15", "", ""}},
        {R"({})", {}, {0, "+15", "", ""}},
        {R"([1, 30, 2])", {}, {0, "+15", "", ""}},
        {R"("reward")", {}, {0, "+15", "", ""}},
        {R"(null)", {}, {0, "+15", "", ""}},
    };
    for (const Case& c : cases) {
        Offline o;
        Ext::ShowRewardDisplay(ImgTipsType::customer, "+15", Json::parse(c.data));
        EXPECT_EQ(o.flights, c.flights) << c.data;
        // The main text is passed in by the caller, so "+15" appears even when the reply is not an
        // object at all.
        EXPECT_EQ(o.images, std::vector<Shown>{c.shown}) << c.data;
    }
}

TEST(GameMapMgrExtensionReplies, OtherRewardsFlyTheirOwnBalance) {
    {
        Offline o;  // a cleaned table paying gold with gold on top flies gold twice
        Ext::ShowCleanTableReward(
            Json::parse(R"({"reward_type": 3, "reward_amount": 5, "reward_bring_coins": 4})"));
        EXPECT_EQ(o.flights, (Flights{{3, 5}, {3, 4}}));
        EXPECT_EQ(o.images, (std::vector<Shown>{{1, "+5", "+4", ""}}));
        // Without an amount the picture tip is still shown, but with empty texts.
        Ext::ShowCleanTableReward(Json::parse(R"({"reward_type": 2})"));
        EXPECT_EQ(o.images.back(), (Shown{1, "", "", ""}));
    }
    // The reply's reward type is not the balance type here: type 3 with 8 flies balance 2, while
    // type 1 keeps its number. Compare the cleaned table above, where type 3 flies balance 3.
    for (auto [data, flights] : {std::pair{R"({"reward_type": 1, "reward_amount": 8})", Flights{{1, 8}}},
                                 {R"({"reward_type": 3, "reward_amount": 8})", Flights{{2, 8}}},
                                 {R"({"reward_type": 1})", Flights{}},
                                 {R"("x")", Flights{}}}) {
        Offline o;
        Ext::ShowLuckyVideoReward(Json::parse(data), [&] { o.trace.push_back("action"); });
        EXPECT_EQ(o.flights, flights) << data;
        EXPECT_EQ(o.trace.back(), "action") << "the script function runs after the tip";
        EXPECT_EQ(o.tips, std::vector<std::string>{Ext::kTipLuckyVideo});
    }
    {
        Offline o;
        Ext::ShowSpecialReward(ADType::RoyalWinAD, 45, Json::parse(R"({"reward_bring_coins": 3})"));
        Ext::ShowSpecialReward(ADType::GodMoneyAD, 600,
                               Json::parse(R"({"reward_type": 2, "reward_amount": 600})"));
        Ext::ShowSpecialReward(ADType::PublicityAD, 16, Json::parse("[]"));
        // The order is part of the contract: for the first character the bonus coins fly, then the
        // picture appears, then the 45 flies. The amount shown is the second argument, and the
        // other two characters fly nothing.
        EXPECT_EQ(o.trace,
                  (std::vector<std::string>{"fly 3 3", "image +45", "fly 1 45", "image +600", "image +16"}));
        EXPECT_EQ(o.images,
                  (std::vector<Shown>{{1, "+45", "+3", ""}, {2, "+600", "", ""}, {0, "+16", "", ""}}));
        // Each special reward closes its own character's panel. The list covers all recorded
        // script calls, so an extra call would fail the test as well.
        std::vector<std::string> closed;
        for (auto& c : o.scripts.calls) closed.push_back(c.name());
        EXPECT_EQ(closed, (std::vector<std::string>{"TikoSpecialCharacterWinePanel.CloseUI",
                                                    "TikoSpecialCharacterRichManPanel.CloseUI",
                                                    "TikoSpecialCharacterHappyLionPanel.CloseUI"}));
    }
}

TEST(GameMapMgrExtensionReplies, TheOverlayShowsThePictureTipAndBalanceFlights) {
    Offline o;
    // The fixture's own hook for balance flights only records them. Installing the UI hooks again
    // replaces it, otherwise no flight would reach the overlay.
    InstallUiHooks(engine::World::Current() ? *engine::World::Current()
                                            : o.tw.world());  // straight to the overlay
    EffectPanel* panel = EffectPanel::instance();
    ASSERT_NE(panel, nullptr);
    Ext::ShowRewardDisplay(
        ImgTipsType::autoServer, "+600秒",
        Json::parse(R"({"reward_type": 1, "reward_amount": 30, "reward_bring_coins": 2})"));
    EXPECT_TRUE(panel->panel_img_tips->gameObject()->activeSelf());
    EXPECT_EQ(panel->txt_img_tips->text, "+600秒");
    EXPECT_EQ(panel->txt_tips_hongbao_amount->text, "+30");
    EXPECT_EQ(panel->txt_tips_yuanbao_amount->text, "+2");
    // Balance type 1 moves the money images and type 3 the yuanbao images, so the chips must stay
    // hidden.
    EXPECT_TRUE(panel->list_flyImageEffects_money.at(0)->gameObject()->activeSelf());
    EXPECT_TRUE(panel->list_flyImageEffects_yuanbao.at(0)->gameObject()->activeSelf());
    EXPECT_FALSE(panel->list_flyImageEffects_chips.at(0)->gameObject()->activeSelf());
    Ext::PlayFlyBalance(4, 10);
    Ext::PlayFlyBalance(0, 10);
    EXPECT_FALSE(panel->list_flyImageEffects_chips.at(0)->gameObject()->activeSelf())
        << "other types fly nothing";
    Ext::ShowTips("一条提示");
    EXPECT_EQ(panel->txt_tips->text, "一条提示");
}

// ------------------------------------------------------------------ map facade

TEST(GameMapMgrExtensionMap, WaitingCustomersCountTheHeldOnesBeforeAnyIsOnTheMap) {
    // This must come before the fixture is built, because constructing it creates a World.
    EXPECT_EQ(Ext::GetQueueRoleAmount(), 0) << "no World";
    Offline o;
    EXPECT_EQ(Ext::GetQueueRoleAmount(), 0) << "no player data yet";
    // Both lists are replaced before the start so that the sum is known: 3 advert customers and 2
    // free ones make 5.
    o.GameInfo()["ad_customer"] = Json::parse(R"([{"id": 7001}, {"id": 7002}, {"id": 7003}])");
    o.GameInfo()["free_customer"] = Json::parse(R"([{"id": 8001}, {"id": 8002}])");
    o.Start();
    EXPECT_EQ(Ext::GetQueueRoleAmount(), 5);
    // The moved customer leaves the free list, so the count becomes 3 + 1 = 4.
    Ext::MoveFreeCustomer(8001);
    EXPECT_EQ(Ext::GetQueueRoleAmount(), 4) << "a moved free customer is no longer in the player data";
    EXPECT_EQ(o.sync().customerCache.freeCustomers.size(), 1u);
}

TEST(GameMapMgrExtensionMap, ShortcutsWithoutAMapDoNothing) {
    // There is a World but no restaurant in it, so each shortcut has to notice the missing map and
    // return. Only InitGameMap is expected to log.
    sizzle::testing::TestWorld tw;
    sizzle::testing::RecordingScriptHost scripts;
    Ext::SyncServerData(R"({"game_info": {}})");
    Ext::MoveFreeCustomer(1);
    Ext::UseProp(1, 1);
    Ext::SpecialRoleLeave();
    Ext::ShowInvite();
    Ext::ShowInviteTips();
    Ext::InitGameMap("{}", "{}");
    EXPECT_FALSE(Ext::IsAutoOpenCleanTable());
    EXPECT_TRUE(tw.LogHas("InitGameMap"));
}

TEST(GameMapMgrExtensionMail, ContactUsOpensAnEscapedMailUri) {
    platform::Profile p = QuickPhone();
    p.device_info = "Xiaomi M2012K11AC";
    Offline o(p);
    o.Start();
    // Set after the fixture is built, because its constructor loads the default settings.
    Settings::Current().SetString(Ext::kSupportMailSetting, "help@sizzlewick.dev");
    platform::Device::Of(*engine::World::Current()).operatingSystem = "Android OS 12 / API-31";
    // The version contains a space and a percent sign on purpose. They must become %20 and %25,
    // otherwise a mail program would read the sign as the start of an escape.
    Ext::ContactUs("1.2.0 50%");
    ASSERT_EQ(o.opened().size(), 1u);
    // Chinese text is escaped as its UTF-8 bytes and line breaks as %0D%0A, while the slash and
    // the colon stay as they are.
    EXPECT_EQ(o.opened()[0],
              "mailto:help@sizzlewick.dev?subject=%E4%BD%A0%E5%A5%BD%EF%BC%8CSizzlewick%EF%BC%81"
              "&body=%E8%AE%BE%E5%A4%87:Xiaomi%20M2012K11AC"
              "%0D%0A%E7%B3%BB%E7%BB%9F:Android%20OS%2012%20/%20API-31"
              "%0D%0A%E7%94%A8%E6%88%B7%E7%BC%96%E5%8F%B7:100001"
              "%0D%0A%E7%89%88%E6%9C%AC%E5%8F%B7:1.2.0%2050%25");
}

// Start replies are server answers handed on by the scripts: broken ones must leave the facade usable.
TEST(GameMapMgrExtensionMap, BrokenStartRepliesLeaveTheFacadeUsable) {
    // The pairs go from text that does not parse, through valid JSON of the wrong shape, to an
    // object without game_info, a game_info that is a number, and empty strings.
    for (auto [loginText, cfgText] : {std::pair{"not json", "{"},
                                      {"[]", "[1]"},
                                      {R"({"user_id": 5})", "{}"},
                                      {R"({"game_info": 3})", "null"},
                                      {"", ""}}) {
        Offline o;
        Ext::InitGameMap(loginText, cfgText);
        // Running on for some seconds lets work that the broken start may have scheduled come due
        // before the facade is used.
        o.tw.Run(3);
        // Nothing is compared here. The test passes if these calls and the frames after them
        // neither throw nor crash.
        Ext::RequestAdCustomer();
        Ext::GetQueueRoleAmount();
        Ext::UseProp(1, 2);
        o.tw.Run(2);
    }
}
