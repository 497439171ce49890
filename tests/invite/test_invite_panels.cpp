// The invite panels built from their scene data: the task panel's balance, large task, small
// tasks, friend rows and invite slots; the referral home screen's texts, withdrawal notice and
// one-time help; the friend records; the history lists. Records are handed to the controller as
// the server would send them.
#include <gtest/gtest.h>

#include <regex>

#include "engine/tween.h"
#include "invite/invite_history_panel.h"
#include "invite/invite_new_panel.h"
#include "invite/invite_panel.h"
#include "invite/invite_record_panel.h"
#include "storage/local_data_tool.h"
#include "tests/invite/invite_world.h"

using namespace sizzle;
using invitetest::Friend;
using invitetest::InviteWorld;
using invitetest::json;
using invitetest::Record;

// Compares the loaded scene with what the panels need: the world must log no errors, the manager
// must hold its panels, and each path gathered below must resolve. The paths are plain strings, so
// an object renamed or moved in the scene has to be changed here as well.
TEST(InviteScene, LoadsCleanAndHasEveryElementThePanelsUse) {
    InviteWorld u;
    // The part after << is evaluated just when the check fails, so front() is not called on an
    // empty error list.
    EXPECT_TRUE(u.world().log().Errors().empty()) << u.world().log().Errors().front();
    UIManager* m = u.manager();
    // ASSERT leaves the test on a null manager; EXPECT would carry on into the loop below, which
    // goes through m.
    ASSERT_NE(m, nullptr);
    // The braced list holds the addresses of eight members, and a range-for over such a list needs
    // them to share one type. Each is tested for being set, so one missing panel does not hide
    // another.
    for (auto* r :
         {&m->inviteNewPanel, &m->inviteRHistoryPanel, &m->inviteRedeemPanel, &m->inviteRSuccessPanel,
          &m->inviteHelpPanel, &m->inviteSharePanel, &m->inviteTipsPanel, &m->inviteRecordPanel})
        EXPECT_TRUE(*r);
    ASSERT_NE(u.controller(), nullptr);
    // Each path begins with the name of a panel. Find has to reach inactive objects too: the task
    // panel tests use it to get at InvitePanel in order to open it.
    std::vector<std::string> paths = {
        "InviteNewPanel/Content/top/img_mbg/text_mtips",
        "InviteNewPanel/Content/mid/text_tcj",
        "InviteNewPanel/Content/mid/text_rmb",
        "InviteNewPanel/Content/mid/invite_success/text_count",
        "InviteNewPanel/Content/mid/invite_ing/text_count",
        "InviteNewPanel/Content/bottom/bg/btn_invite",
        "InviteNewPanel/Content/mid/btn_redeem",
        "InviteNewPanel/Content/mid/btn_history",
        "InviteNewPanel/Content/top/btn_back",
        "InviteNewPanel/Content/top/btn_help",
        "InviteRecordPanel/Bg/list_bg/tab1",
        "InviteRecordPanel/Bg/list_bg/tab_disable_1",
        "InviteRecordPanel/Bg/list_bg/tab2",
        "InviteRecordPanel/Bg/list_bg/tab_disable_2",
        "InviteRecordPanel/Bg/list_bg/success_list/success_view/Viewport/Content/Item",
        "InviteRecordPanel/Bg/list_bg/ing_list/ing_view/Viewport/Content/Item",
        "InviteRecordPanel/Bg/top/btn_close",
        "InviteRedeemPanel/Bg/btn_close",
        "InviteRedeemPanel/Bg/btn_redeem",
        "InviteRedeemPanel/Bg/btn_history",
        "InviteRedeemPanel/Bg/top/money/text_money",
        "InviteRedeemPanel/Bg/top/text_rmb",
        "InviteRSuccessPanel/Bg/Image/text_amount",
        "InviteRSuccessPanel/Bg/btn_invite",
        "InviteRSuccessPanel/Bg/btn_close",
        "InviteRHistoryPanel/Bg/list_bg/pay_list/pay_view/Viewport/Content/Item",
        "InviteRHistoryPanel/Bg/list_bg/redeem_list/redeem_view/Viewport/Content/Item",
        "InviteRHistoryPanel/Bg/top/btn_close",
        "InviteTipsPanel/Content/btn_invite",
        "InviteTipsPanel/Content/btn_close",
        "InviteHelpPanel/Content/btn_close",
        "InviteSharePanel/Tips/Content/btn_close",
        "InviteSharePanel/Tips/Content/btn_wx",
        "InviteSharePanel/Tips/Content/btn_qq",
        "InviteSharePanel/Content/share_img/avatar",
        "InviteSharePanel/Content/share_img/qrcode",
        "InviteSharePanel/Content/share_qrcode",
        "InviteSharePanel/Content/share_url/text_url",
        "InviteSharePanel/Content/share_url/btn_copy",
        "InviteSharePanel/Content/btn_share",
        "InviteSharePanel/Content/btn_cancel",
        "InvitePanel/top/large_task/text_desc",
        "InvitePanel/top/large_task/text_reward",
        "InvitePanel/top/large_task/text_invite_process",
        "InvitePanel/top/large_task/image_bar",
        "InvitePanel/top/large_task/btn_invite_now",
        "InvitePanel/top/large_task/btn_redeem_now",
        "InvitePanel/mid/text_money",
        "InvitePanel/mid/text_rmb",
        "InvitePanel/mid/btn_redeem",
        "InvitePanel/mid/btn_history",
        "InvitePanel/bottom/list_zytc/ScrollView/Viewport/Content/Item/obj_active/text_ljtx",
        "InvitePanel/bottom/list_zytc/ScrollView/Viewport/Content/Item/not_active",
        "InvitePanel/bottom/tab1",
        "InvitePanel/bottom/tab2",
        "InvitePanel/top/btn_back",
        "InvitePanel/top/btn_help"};
    for (int i = 1; i <= 6; ++i)
        paths.push_back("InviteRedeemPanel/Bg/mid/Items/item_" + std::to_string(i) + "/text_amount");
    // These four buttons count from 0, btn_0 to btn_3, while the other numbered objects count from
    // 1.
    for (int i = 0; i < 4; ++i) paths.push_back("InviteSharePanel/Content/btn_" + std::to_string(i));
    // Five slots with three children each add 15 paths, for example
    // InvitePanel/mid/invite_item_3/img_avatar.
    for (int i = 1; i <= 5; ++i)
        for (const char* leaf : {"btn_invite", "img_avatar", "text_desc"})
            paths.push_back("InvitePanel/mid/invite_item_" + std::to_string(i) + "/" + leaf);
    for (int i = 1; i <= 4; ++i)
        for (const char* leaf : {"text_title", "text_amount", "btn_redeem", "btn_no"})
            paths.push_back("InvitePanel/bottom/list_yqtx/Item_" + std::to_string(i) + "/" + leaf);
    // EXPECT with the path in its message lets one run list every object that is missing, not just
    // the first.
    for (const std::string& p : paths) EXPECT_NE(u.Find(p), nullptr) << p;
}

// ------------------------------------------------------------------ task panel

class TaskPanel : public ::testing::Test {
protected:
    // Sets the task configuration before a panel is opened, so the texts and limits checked below
    // don't depend on outside settings. Tests may still change it before calling Open, as the one
    // without a target does.
    void SetUp() override {
        c = u.controller();
        // Target first, then reward: five successful invites earn 20 yuan.
        c->config.large_task = {5, 20};
        // The key chooses the row and the pair is the friend count and the reward in yuan. Key 3
        // is left out on purpose of the checks: "4" must land in Item_4, not move up into Item_3.
        c->config.small_task = {{"1", {1, 0.5f}}, {"2", {3, 1.5f}}, {"4", {1000, 10}}};
    }
    // Shows the panel with `record` stored first, as when it opens after a fetch.
    InvitePanel* Open(const json& record) {
        // The record has to be stored before the panel is activated, because the panel is built
        // from the controller's data as it opens. The frame that follows lets the panel's first
        // update run before a test looks at it.
        c->OnFetchInfo(Record(record));
        u.Find("InvitePanel")->SetActive(true);
        u.Frame();
        return u.Get<InvitePanel>("InvitePanel");
    }
    // Belongs to the fixture, which gtest creates anew for each test, so every test gets its own
    // world, already built when SetUp asks it for the controller.
    InviteWorld u;
    // Borrowed from the world; null until SetUp has run.
    InviteController* c = nullptr;
};

TEST_F(TaskPanel, BalanceInPointsAndYuan) {
    Open({});
    // The answer of the panel's own fetch.
    c->OnFetchInfo(Record({{"invite_cash", 1.23456}}));
    EXPECT_EQ(u.TextAt("InvitePanel/mid/text_money"), "12,346");
    EXPECT_EQ(u.TextAt("InvitePanel/mid/text_rmb"), "约1.235元");
    // A second record reaches the panel while it is open, so the texts must be refreshed in place,
    // without closing and reopening.
    c->OnFetchInfo(Record({{"invite_cash", 250.0}}));
    EXPECT_EQ(u.TextAt("InvitePanel/mid/text_money"), "2,500,000");
    EXPECT_EQ(u.TextAt("InvitePanel/mid/text_rmb"), "约250.000元");
}

// Progress counts up to the target and no further. With a target of 5, seven successes read 5/5
// with 0 remaining and a full bar of 420; two read 2/5 with 3 remaining and 420 * 2 / 5 = 168. At
// the target the redeem button replaces the invite button.
TEST_F(TaskPanel, LargeTaskProgressIsCappedAtTheTarget) {
    struct Case {
        int success;
        std::string progress, remaining;
        float bar;
        bool redeemShown;
    };
    // The capped case comes first, so the later ones also show that a panel already open goes back
    // to a shorter bar and swaps its buttons again.
    for (const Case& k :
         {Case{7, "5/5", "0", 420, true}, Case{2, "2/5", "3", 168, false}, Case{0, "0/5", "5", 0, false}}) {
        SCOPED_TRACE(k.success);
        c->OnFetchInfo(Record({{"invite_success", k.success}}));
        // Needed on the first round alone: that record is stored before the panel opens, the later
        // ones arrive while it is shown.
        if (!u.Shown("InvitePanel")) u.Find("InvitePanel")->SetActive(true);
        EXPECT_EQ(u.TextAt("InvitePanel/top/large_task/text_invite_process"), k.progress);
        EXPECT_EQ(u.TextAt("InvitePanel/top/large_task/text_desc"),
                  "再邀请<color=#FF0000>" + k.remaining + "</color>名赚友即可获得现金奖励");
        EXPECT_EQ(u.TextAt("InvitePanel/top/large_task/text_reward"), "20元");
        EXPECT_FLOAT_EQ(u.Find("InvitePanel/top/large_task/image_bar")->rectTransform()->sizeDelta().x,
                        k.bar);
        // Progress changes the width; the height has to stay at 32.
        EXPECT_FLOAT_EQ(u.Find("InvitePanel/top/large_task/image_bar")->rectTransform()->sizeDelta().y, 32);
        EXPECT_EQ(u.Shown("InvitePanel/top/large_task/btn_redeem_now"), k.redeemShown);
        EXPECT_EQ(u.Shown("InvitePanel/top/large_task/btn_invite_now"), !k.redeemShown);
        // The cap is applied to the controller's own record and not just to the text: after a
        // fetch of 7 the stored count is 5. Code that reads invite_success later therefore sees
        // the capped number.
        EXPECT_EQ(c->GetInviteData()->custom_invite.invite_success, std::min(k.success, 5)) << "written back";
    }
    c->OnFetchInfo(Record({{"task_claim_large", 1}}));
    EXPECT_FALSE(u.Shown("InvitePanel/top/large_task")) << "a claimed large task is hidden";
}

// A target of 0 would make the progress 0 / 0. The panel must treat the task as reached instead:
// full bar of 420 and the redeem button.
TEST_F(TaskPanel, LargeTaskWithoutTargetShowsAFullBar) {
    c->config.large_task = {0, 1};
    Open({{"invite_success", 0}});
    EXPECT_FLOAT_EQ(u.Find("InvitePanel/top/large_task/image_bar")->rectTransform()->sizeDelta().x, 420);
    EXPECT_TRUE(u.Shown("InvitePanel/top/large_task/btn_redeem_now"));
}

// Rows go from the highest activation state to the lowest, so the friends sent as 0, 1, 2 come out
// as 2, 1, 0, and the row numbers follow the sorted order. State 2 shares the active background
// with state 1 but shows neither of the two state blocks; state 0 shows its progress.
TEST_F(TaskPanel, FriendRowsSortedByActivationWithTheirTexts) {
    InvitePanel* p = Open({{"invites", {Friend("a", 0, "零"), Friend("b", 1, "一"), Friend("c", 2, "二")}}});
    // Opens the friends list. Rows are checked with activeInHierarchy, which is false for as long
    // as a parent is hidden, and the panel starts on the other tab.
    p->OnClickTab(false);
    ASSERT_EQ(p->friends_pool.size(), 3u);
    struct Row {
        std::string num, name, background;
        bool active, notActive;
    };
    const std::vector<Row> want = {{"1", "二", "invite_row_active", false, false},
                                   {"2", "一", "invite_row_active", true, false},
                                   {"3", "零", "invite_row_idle", false, true}};
    for (size_t i = 0; i < want.size(); ++i) {
        engine::GameObject* row = p->friends_pool[i].get();
        // Reads the text whether or not the object is visible. That matters for the first row,
        // whose obj_active block is hidden although its texts are filled in.
        auto text = [&](const char* path) {
            return row->transform()->Find(path)->gameObject()->GetComponent<engine::Text>()->text;
        };
        auto shown = [&](const char* path) {
            return row->transform()->Find(path)->gameObject()->activeInHierarchy();
        };
        SCOPED_TRACE(want[i].name);
        EXPECT_TRUE(row->activeInHierarchy());
        EXPECT_EQ(text("text_num"), want[i].num);
        EXPECT_EQ(text("text_name"), want[i].name);
        EXPECT_EQ(row->GetComponent<engine::Image>()->spriteName, want[i].background);
        EXPECT_EQ(shown("obj_active"), want[i].active);
        EXPECT_EQ(shown("not_active"), want[i].notActive);
        // Chosen by background rather than by the active flag, so the texts of state 2 are checked
        // along with those of state 1.
        if (want[i].background == "invite_row_active") {
            EXPECT_EQ(text("obj_active/text_txj"), "1.300");
            EXPECT_EQ(text("obj_active/text_ljtx"), "2次");
        } else {
            EXPECT_EQ(text("not_active"), "激活进度：12/30");
        }
    }
    // A shorter list hides the surplus pooled rows.
    c->OnFetchInfo(Record({{"invites", {Friend("d", 1)}}}));
    // The pool still holds three rows after a list of one: surplus rows are deactivated and kept,
    // so the pool's size says nothing about how many friends are shown.
    EXPECT_TRUE(p->friends_pool[0]->activeInHierarchy());
    EXPECT_FALSE(p->friends_pool[1]->activeInHierarchy());
    EXPECT_FALSE(p->friends_pool[2]->activeInHierarchy());
}

// Slots are filled from the front by friends whose state is 1. The friend in state 0 takes no
// slot, so the second slot keeps its invite button and shows no avatar.
TEST_F(TaskPanel, OnlySucceededFriendsFillInviteSlots) {
    Open({{"invite_success", 1}, {"invites", {Friend("a", 1, "先到"), Friend("b", 0, "后到")}}});
    EXPECT_FALSE(u.Shown("InvitePanel/mid/invite_item_1/btn_invite"));
    EXPECT_TRUE(u.Shown("InvitePanel/mid/invite_item_1/img_avatar"));
    EXPECT_EQ(u.TextAt("InvitePanel/mid/invite_item_1/text_desc"), "先到");
    EXPECT_TRUE(u.Shown("InvitePanel/mid/invite_item_2/btn_invite"));
    EXPECT_FALSE(u.Shown("InvitePanel/mid/invite_item_2/img_avatar"));
}

// With one success, task 1 is already claimed and shows btn_no, while task 2 needs three friends
// and answers a claim with a tip. Titles group thousands (1,000) and rewards keep one decimal
// (0.5, 10.0).
TEST_F(TaskPanel, SmallTasksShowTheirStateAndAnUnmetClaimSaysWhy) {
    InvitePanel* p = Open({{"invite_success", 1}, {"task_claim_small", {{"1", 1}}}});
    EXPECT_EQ(u.TextAt("InvitePanel/bottom/list_yqtx/Item_1/text_title"), "拥有赚友1人");
    EXPECT_EQ(u.TextAt("InvitePanel/bottom/list_yqtx/Item_1/text_amount"), "0.5元");
    EXPECT_TRUE(u.Shown("InvitePanel/bottom/list_yqtx/Item_1/btn_no"));
    EXPECT_FALSE(u.Shown("InvitePanel/bottom/list_yqtx/Item_1/btn_redeem"));
    EXPECT_EQ(u.TextAt("InvitePanel/bottom/list_yqtx/Item_4/text_title"), "拥有赚友1,000人");
    EXPECT_EQ(u.TextAt("InvitePanel/bottom/list_yqtx/Item_4/text_amount"), "10.0元");
    EXPECT_EQ(u.TextAt("InvitePanel/bottom/list_yqtx/Item_3/text_title"), "") << "no task 3 configured";

    // Leaves the task tab and comes back before claiming, so the claim button must still work
    // after the tabs have been switched.
    u.Find("InvitePanel/bottom/tab2")->GetComponent<engine::Button>()->Click();  // friends tab
    u.Find("InvitePanel/bottom/tab1")->GetComponent<engine::Button>()->Click();
    ASSERT_TRUE(u.Click("InvitePanel/bottom/list_yqtx/Item_2/btn_redeem"));
    EXPECT_EQ(u.Tip(), "未满足提现条件");
    // A refused claim must not leave the panel blocked, or "back" would stop working.
    EXPECT_FALSE(p->Block());

    // A met claim has nothing to answer it: the panel never waits and "back" still works.
    c->OnFetchInfo(Record({{"invite_success", 3}}));
    // The list has been built more than once by now. If a rebuild added its listener to the old
    // one, the count would grow and a single click would run the claim several times.
    EXPECT_EQ(
        u.Get<engine::Button>("InvitePanel/bottom/list_yqtx/Item_2/btn_redeem")->onClick.ListenerCount(), 1u)
        << "rebuilding replaces the claim action";
    std::string tip = u.Tip();
    ASSERT_TRUE(u.Click("InvitePanel/bottom/list_yqtx/Item_2/btn_redeem"));
    p->ClaimLargeTask();
    EXPECT_FALSE(p->Block());
    EXPECT_EQ(u.Tip(), tip) << "a met claim is no refusal";
}

// Selecting a tab swaps both the list and the two tab sprites, and selecting the current tab again
// must do nothing. The second half checks the pulse of the invite button, which has to run on
// unscaled time.
TEST_F(TaskPanel, TabsSwitchOnceAndTheInviteButtonPulsesWhilePaused) {
    InvitePanel* p = Open({});
    EXPECT_TRUE(u.Shown("InvitePanel/bottom/list_yqtx"));
    EXPECT_FALSE(u.Shown("InvitePanel/bottom/list_zytc"));
    p->OnClickTab(false);
    EXPECT_FALSE(u.Shown("InvitePanel/bottom/list_yqtx"));
    EXPECT_TRUE(u.Shown("InvitePanel/bottom/list_zytc"));
    EXPECT_EQ(u.Get<engine::Image>("InvitePanel/bottom/tab2")->spriteName, "invite_tab_on");
    EXPECT_EQ(u.Get<engine::Image>("InvitePanel/bottom/tab1")->spriteName, "invite_tab_off");
    // Plants two marks that a repeated switch would wipe out: a sprite name the panel does not use
    // and a list that should be hidden. Both must survive the second call.
    u.Get<engine::Image>("InvitePanel/bottom/tab2")->spriteName = "touched";
    u.Find("InvitePanel/bottom/list_yqtx")->SetActive(true);
    p->OnClickTab(false);
    EXPECT_EQ(u.Get<engine::Image>("InvitePanel/bottom/tab2")->spriteName, "touched")
        << "second select changes nothing";
    EXPECT_TRUE(u.Shown("InvitePanel/bottom/list_yqtx"));

    // With the time scale at 0 a tween on game time would stand still. The button must still grow
    // to 1.1 in 0.4 s and shrink back to 1.0 in the next 0.4 s; the tolerance leaves room for the
    // frame that Open has already run.
    engine::Time::timeScale(0);
    engine::Transform* b = u.Find("InvitePanel/top/large_task/btn_invite_now")->transform();
    u.Run(0.4);
    EXPECT_NEAR(b->localScale().x, 1.1f, 0.01f);
    u.Run(0.4);
    EXPECT_NEAR(b->localScale().x, 1.0f, 0.01f);
}

// ------------------------------------------------------------------ referral home screen

TEST(HomeScreen, BalanceTextsAndCounts) {
    struct Case {
        double cash;
        std::string points, yuan;
    };
    for (const Case& k : {Case{150.5, "1,505,000", "约151元"}, Case{1.5, "15,000", "约1.500元"},
                          Case{1.23456, "12,346", "约1.235元"}, Case{99.9996, "999,996", "约100.000元"},
                          Case{1234.5, "12,345,000", "约1,235元"}, Case{0, "0", "约0.000元"}}) {
        SCOPED_TRACE(k.cash);
        InviteWorld u;
        u.manager()->ShowInvite();
        // Sent after the screen is open, so the texts must follow a late answer. Friends 1 and 3
        // are the successes; the other count is friend 2, not yet activated, plus friend 4, not
        // yet registered, which makes 2 as well.
        u.controller()->OnFetchInfo(Record({{"invite_cash", k.cash},
                                            {"invites", {Friend("1", 1), Friend("2", 0), Friend("3", 1)}},
                                            {"invites_not_register", {Friend("4", 0)}}}));
        EXPECT_EQ(u.TextAt("InviteNewPanel/Content/mid/text_tcj"), k.points);
        EXPECT_EQ(u.TextAt("InviteNewPanel/Content/mid/text_rmb"), k.yuan);
        EXPECT_EQ(u.TextAt("InviteNewPanel/Content/mid/invite_success/text_count"), "2");
        EXPECT_EQ(u.TextAt("InviteNewPanel/Content/mid/invite_ing/text_count"), "2");
    }
}

// The yuan text is placed behind the points text with a gap of 20: -120 + 260 + 20 = 160, at the
// same height. It depends on the width of the points text, so it has to be placed after that width
// is known.
TEST(HomeScreen, YuanTextFollowsThePointsTextAtTheEndOfTheFrame) {
    InviteWorld u;
    u.manager()->ShowInvite();
    // Lets the opening finish first, so that nothing still running moves the texts after the test
    // has placed them.
    u.Settle();
    auto* tcj = u.Find("InviteNewPanel/Content/mid/text_tcj")->rectTransform();
    auto* rmb = u.Find("InviteNewPanel/Content/mid/text_rmb")->rectTransform();
    tcj->anchoredPosition({-120, 117.2f});
    tcj->sizeDelta({260, 72});
    u.controller()->OnFetchInfo(Record({{"invite_cash", 3.0}}));
    // The move happens at the end of the frame; without this call the yuan text would still be at
    // its old position.
    u.Frame();
    EXPECT_FLOAT_EQ(rmb->anchoredPosition().x, -120 + 260 + 20);
    EXPECT_FLOAT_EQ(rmb->anchoredPosition().y, 117.2f);
}

TEST(HomeScreen, WithdrawalNoticeEveryMinuteOfRealTime) {
    InviteWorld u;
    // Marks the first visit as done, so the help does not open by itself and the home screen stays
    // on top until Back is called.
    LocalDataTool::SetInt(InviteNewPanel::kFirstEnterKey, 1);
    u.manager()->ShowInvite();
    u.Frame();
    // Groups 1 to 5 are month, day, hour, minute and second, group 6 is the piece of nickname and
    // group 7 the amount, limited to six values. The checks below use these numbers, so a new
    // group in front would shift them.
    const std::regex shape(
        R"(^(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)玩家(.+)xxx提成金提现 <color=#FFF700FF>(5|10|20|30|50|100)元</color>$)");
    std::string first = u.TextAt("InviteNewPanel/Content/top/img_mbg/text_mtips");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(first, m, shape)) << first;
    // size() counts bytes, and a common Chinese character takes three in UTF-8.
    EXPECT_EQ(m[6].str().size(), 3u) << "one character of a nickname";
    // Made up between 300 s and a day ago: the world starts 2026-01-01 08:00 local.
    EXPECT_EQ(m[1].str() + "-" + m[2].str(), m[1] == "12" ? "12-31" : "01-01");

    engine::Time::timeScale(0);  // the notice keeps running while the game is paused
    // Collects the notices seen so far; insert reports false for a repeated one, which makes each
    // minute's text prove that it is new.
    std::set<std::string> seen = {first};
    for (int minute = 0; minute < 3; ++minute) {
        // 58.5 s stays short of the minute even with the frame already run, and the 1.5 s after it
        // completes 60 s. Each round thus moves exactly one minute and the check does not drift.
        u.Run(58.5);
        EXPECT_EQ(seen.count(u.TextAt("InviteNewPanel/Content/top/img_mbg/text_mtips")), 1u)
            << "not before the minute";
        u.Run(1.5);
        std::string now = u.TextAt("InviteNewPanel/Content/top/img_mbg/text_mtips");
        EXPECT_TRUE(std::regex_match(now, shape)) << now;
        EXPECT_TRUE(seen.insert(now).second) << "a new notice each minute";
    }
    // Hidden, the screen stops making notices.
    UIManager::Back(false);
    std::string last = u.TextAt("InviteNewPanel/Content/top/img_mbg/text_mtips");
    // More than two intervals, so a timer left running would have changed the text.
    u.Run(130);
    EXPECT_EQ(u.TextAt("InviteNewPanel/Content/top/img_mbg/text_mtips"), last);
}

// The help waits a moment after the screen opens: still closed after 0.2 s, open by 0.4 s. Opening
// it stores the flag, and the second visit must stay without help although it runs for a full
// second.
TEST(HomeScreen, HelpOpensByItselfOnlyTheFirstTime) {
    InviteWorld u;
    u.manager()->ShowInvite();
    u.Run(0.2);
    EXPECT_FALSE(u.Shown("InviteHelpPanel"));
    u.Run(0.2);
    EXPECT_TRUE(u.Shown("InviteHelpPanel"));
    // The default of -1 tells a stored 1 apart from a key that was not written.
    EXPECT_EQ(LocalDataTool::GetInt(InviteNewPanel::kFirstEnterKey, -1), 1);
    ASSERT_TRUE(u.Click("InviteHelpPanel/Content/btn_close"));
    u.Settle();
    EXPECT_FALSE(u.Shown("InviteHelpPanel"));
    ASSERT_TRUE(u.Click("InviteNewPanel/Content/top/btn_back"));
    u.Settle();
    // The page stack must be empty before the second ShowInvite, so that it is a real reopening
    // and not a call on a screen that is still there.
    EXPECT_TRUE(u.manager()->mPages.empty());
    u.manager()->ShowInvite();
    u.Run(1);
    EXPECT_FALSE(u.Shown("InviteHelpPanel"));
}

// Clicks each button in a world of its own, so no panel opened by one case can cover the button of
// the next. Both friend counters lead to the same panel, which is why the part after the loop
// checks the tab it opens on.
TEST(HomeScreen, ButtonsOpenTheirPanels) {
    struct Case {
        const char* button;
        const char* panel;
    };
    for (const Case& k : {Case{"InviteNewPanel/Content/bottom/bg/btn_invite", "InviteSharePanel"},
                          Case{"InviteNewPanel/Content/mid/btn_redeem", "InviteRedeemPanel"},
                          Case{"InviteNewPanel/Content/mid/btn_history", "InviteRHistoryPanel"},
                          Case{"InviteNewPanel/Content/top/btn_help", "InviteHelpPanel"},
                          Case{"InviteNewPanel/Content/mid/invite_success", "InviteRecordPanel"},
                          Case{"InviteNewPanel/Content/mid/invite_ing", "InviteRecordPanel"}}) {
        InviteWorld u;
        LocalDataTool::SetInt(InviteNewPanel::kFirstEnterKey, 1);
        u.manager()->ShowInvite();
        u.Settle();
        ASSERT_TRUE(u.Click(k.button)) << k.button;
        // Opening takes some frames; the top panel is checked once they are over.
        u.Settle();
        EXPECT_TRUE(u.manager()->IsTop(u.Get<UIBase>(k.panel))) << k.button;
    }
    InviteWorld u;
    LocalDataTool::SetInt(InviteNewPanel::kFirstEnterKey, 1);
    u.manager()->ShowInvite();
    u.Settle();
    ASSERT_TRUE(u.Click("InviteNewPanel/Content/mid/invite_ing"));
    u.Settle();
    // The second counter must pass on its own choice of list: the waiting friends are shown, not
    // the successful ones.
    EXPECT_TRUE(u.Shown("InviteRecordPanel/Bg/list_bg/ing_list"));
    EXPECT_FALSE(u.Shown("InviteRecordPanel/Bg/list_bg/success_list"));
}

// ------------------------------------------------------------------ friend records and histories

TEST(FriendRecords, RowsFootersAndEmptyLists) {
    InviteWorld u;
    json waiting = Friend("7", 0, "等等");
    u.controller()->OnFetchInfo(Record({{"invites", {Friend("1", 1, "成了"), Friend("2", 0, "快了")}},
                                        {"invites_not_register", {waiting}}}));
    u.manager()->ShowInviteRecord(true);
    u.Settle();
    auto* p = u.Get<InviteRecordPanel>("InviteRecordPanel");
    ASSERT_EQ(p->success_pool.size(), 1u);
    engine::GameObject* row = p->success_pool[0].get();
    auto text = [](engine::GameObject* r, const char* path) {
        return r->transform()->Find(path)->gameObject()->GetComponent<engine::Text>()->text;
    };
    EXPECT_EQ(text(row, "text_name"), "成了");
    EXPECT_EQ(text(row, "text_times"), "贡献:2次");
    EXPECT_EQ(text(row, "today/text_amount"), "2,500");
    EXPECT_EQ(text(row, "total/text_amount"), "13,000");
    EXPECT_EQ(u.TextAt("InviteRecordPanel/Bg/list_bg/success_list/bg_txt/text_total"),
              "有效好友：<color=#FF4784>1人</color>");
    EXPECT_FALSE(u.Shown("InviteRecordPanel/Bg/list_bg/success_list/image_empty"));

    // Each tab has two objects, tab_disable_N while it is not selected and tab_N while it is.
    // Clicking the first must show the second.
    ASSERT_TRUE(u.Click("InviteRecordPanel/Bg/list_bg/tab_disable_2"));
    EXPECT_TRUE(u.Shown("InviteRecordPanel/Bg/list_bg/ing_list"));
    EXPECT_TRUE(u.Shown("InviteRecordPanel/Bg/list_bg/tab2"));
    EXPECT_FALSE(u.Shown("InviteRecordPanel/Bg/list_bg/success_list"));
    ASSERT_EQ(p->ing_pool.size(), 2u);
    EXPECT_EQ(text(p->ing_pool[0].get(), "text_status"), "未提现");
    EXPECT_EQ(text(p->ing_pool[1].get(), "text_status"), "未注册");
    EXPECT_EQ(text(p->ing_pool[1].get(), "text_times"), "2026-01-01 10:00:00") << "server UTC in local time";
    EXPECT_EQ(u.TextAt("InviteRecordPanel/Bg/list_bg/ing_list/bg_txt/text_total"),
              "等待激活：<color=#FF4784>2人</color>");

    u.controller()->OnFetchInfo(Record({}));
    // The panel is already open on the waiting list here; passing true has to bring back the first
    // list and rebuild it from the empty record. The pooled row stays in the pool and is just
    // hidden.
    u.manager()->ShowInviteRecord(true);
    EXPECT_TRUE(u.Shown("InviteRecordPanel/Bg/list_bg/success_list/image_empty"));
    EXPECT_FALSE(p->success_pool[0]->activeInHierarchy());
    EXPECT_EQ(u.TextAt("InviteRecordPanel/Bg/list_bg/success_list/bg_txt/text_total"),
              "有效好友：<color=#FF4784>0人</color>");
}

// State 3 reads as paid, 4 as failed and 1 as under way, each with its own colour. Amounts are
// shown as negative points without grouping, so 0.5 yuan becomes -5000, and the times move from
// UTC to local, 02:00 to 10:00.
TEST(Histories, RedeemRowsShowStateAndTotal) {
    InviteWorld u;
    InviteController* c = u.controller();
    InviteRHistoryBean redeems;
    redeems.custom_invite_redeem_history = {{1, 3, 0.5f, "2026-01-01 02:00:00", ""},
                                            {2, 4, 1.0f, "2026-01-02 03:00:00", ""},
                                            {3, 1, 5.0f, "2026-01-03 04:00:00", ""}};
    // Stored before the panel opens, because the rows are built from the controller's history at
    // that point.
    c->redeemHistory = redeems;
    u.manager()->ShowInviteRHistory(true);
    u.Settle();
    auto* p = u.Get<InviteRHistoryPanel>("InviteRHistoryPanel");
    EXPECT_TRUE(u.Shown("InviteRHistoryPanel/Bg/list_bg/redeem_list"));
    EXPECT_TRUE(u.Shown("InviteRHistoryPanel/Bg/list_bg/tab2"));
    EXPECT_FALSE(u.Shown("InviteRHistoryPanel/Bg/list_bg/pay_list"));
    EXPECT_FALSE(u.Shown("InviteRHistoryPanel/Bg/list_bg/tab1"));
    ASSERT_EQ(p->redeem_pool.size(), 3u);
    struct Row {
        std::string name, time, amount, desc;
        engine::Color color;
    };
    const std::vector<Row> want = {
        {"0.5元-提现至微信", "2026-01-01 10:00:00", "-5000", "已到账", InviteRHistoryPanel::lightBlue},
        {"1元-提现至微信", "2026-01-02 11:00:00", "-10000", "提现失败", InviteRHistoryPanel::pink},
        {"5元-提现至微信", "2026-01-03 12:00:00", "-50000", "提现中", InviteRHistoryPanel::green}};
    for (size_t i = 0; i < want.size(); ++i) {
        engine::Transform* row = p->redeem_pool[i]->transform();
        auto text = [&](const char* path) {
            return row->Find(path)->gameObject()->GetComponent<engine::Text>();
        };
        EXPECT_EQ(text("text_name")->text, want[i].name);
        EXPECT_EQ(text("text_time")->text, want[i].time);
        EXPECT_EQ(text("amount/text_amount")->text, want[i].amount);
        EXPECT_EQ(text("text_desc")->text, want[i].desc);
        EXPECT_EQ(text("text_desc")->color, want[i].color);
    }
    // The sum covers all three rows, 0.5 + 1 + 5 = 6.5, the failed and the unfinished one
    // included.
    EXPECT_EQ(u.TextAt("InviteRHistoryPanel/Bg/list_bg/redeem_list/total/text_total"),
              "累计提现:<color=#995800>6.5元</color>");
    EXPECT_FALSE(u.Shown("InviteRHistoryPanel/Bg/list_bg/redeem_list/image_empty"));
}

// The pool has one row per history entry, so a row's index is the entry's index. Entries of
// another type leave a hidden row behind instead of closing the gap, which is why the third entry
// is read from row 2.
TEST(Histories, OnlyAdvertCommissionIsListedAtItsOwnRow) {
    InviteWorld u;
    InviteController* c = u.controller();
    // The history holds just the friend's id; the name comes from this record. Id 55 is found and
    // shown by name, 999 is not and gets the anonymous text.
    c->OnFetchInfo(Record({{"invites", {Friend("55", 1, "阿五")}}, {"invite_cash_today", 0.25}}));
    InviteCHistoryBean cash;
    cash.custom_invite_cash_history = {{"ad", "55", 0.25f, "2026-01-01 02:00:00"},
                                       {"commission", "55", 1.0f, "2026-01-01 03:00:00"},
                                       {"ad", "999", 0.00005f, "2026-01-01 04:00:00"}};
    c->cashHistory = cash;
    u.manager()->ShowInviteRHistory(false);
    u.Settle();
    auto* p = u.Get<InviteRHistoryPanel>("InviteRHistoryPanel");
    EXPECT_TRUE(u.Shown("InviteRHistoryPanel/Bg/list_bg/pay_list"));
    ASSERT_EQ(p->cash_pool.size(), 3u);
    auto text = [&](size_t i, const char* path) {
        return p->cash_pool[i]->transform()->Find(path)->gameObject()->GetComponent<engine::Text>()->text;
    };
    EXPECT_TRUE(p->cash_pool[0]->activeInHierarchy());
    EXPECT_FALSE(p->cash_pool[1]->activeInHierarchy()) << "another type keeps its row hidden";
    EXPECT_TRUE(p->cash_pool[2]->activeInHierarchy());
    EXPECT_EQ(text(0, "text_name"), "阿五");
    EXPECT_EQ(text(0, "today/text_amount"), "+2500");
    EXPECT_EQ(text(0, "text_time"), "2026-01-01 10:00:00");
    EXPECT_EQ(text(2, "text_name"), "匿名用户");
    EXPECT_EQ(text(2, "today/text_amount"), "+0") << "half a point rounds to even";
    // Matches invite_cash_today from the record; the 1.0 of the hidden commission row is not part
    // of it.
    EXPECT_EQ(u.TextAt("InviteRHistoryPanel/Bg/list_bg/pay_list/total/text_total"),
              "今日累计财富:<color=#995800>0.25元</color>");
    // Switching tabs by the other tab's button.
    ASSERT_TRUE(u.Click("InviteRHistoryPanel/Bg/list_bg/tab_disable_2"));
    EXPECT_TRUE(u.Shown("InviteRHistoryPanel/Bg/list_bg/redeem_list"));
    // No redeem history was set in this test, so the list must show its empty picture.
    EXPECT_TRUE(u.Shown("InviteRHistoryPanel/Bg/list_bg/redeem_list/image_empty"));
}

// Follows two small panels around the share panel: the success panel gives way to it, while the
// tips lie over it and leave it on top again when closed.
TEST(SmallPanels, RedeemSuccessAndTipsLeadToTheSharePanel) {
    InviteWorld u;
    // The amount is a float, and 0.3f widened to double is about 0.3000000119. The text must still
    // read 0.3.
    u.manager()->ShowInviteRSuccess(0.3f);
    u.Settle();
    EXPECT_EQ(u.TextAt("InviteRSuccessPanel/Bg/Image/text_amount"), "成功提现0.3元");
    ASSERT_TRUE(u.Click("InviteRSuccessPanel/Bg/btn_invite"));
    u.Settle();
    EXPECT_FALSE(u.Shown("InviteRSuccessPanel"));
    EXPECT_TRUE(u.manager()->IsTop(u.Get<UIBase>("InviteSharePanel")));
    // The share panel must be the single page left, so the success panel may not stay on the stack
    // underneath it.
    ASSERT_EQ(u.manager()->mPages.size(), 1u);

    u.manager()->ShowInviteTips();
    u.Settle();
    EXPECT_TRUE(u.Shown("InviteSharePanel")) << "the tips pop over without hiding it";
    ASSERT_TRUE(u.Click("InviteTipsPanel/Content/btn_close"));
    u.Settle();
    EXPECT_FALSE(u.Shown("InviteTipsPanel"));
    EXPECT_TRUE(u.manager()->IsTop(u.Get<UIBase>("InviteSharePanel")));
}
