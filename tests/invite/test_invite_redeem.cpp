// The redeem panel on its own: the option slots from the configuration, selecting and
// deselecting, and the three refusals that send nothing.
#include <gtest/gtest.h>

#include "invite/invite_redeem_panel.h"
#include "tests/invite/invite_world.h"

using namespace sizzle;
using invitetest::InviteWorld;
using invitetest::json;
using invitetest::Record;

namespace {

// Drives the redeem panel inside a simulated game world and checks what the player sees: slot
// sprites, amount colours, tips and the selection index. Open() puts the options and record in
// place before showing the panel, then stores the panel pointer that Selected() and Plain() read,
// so neither may be called earlier. The world lives as long as one test, so repeated Open() calls
// within a test meet the selection left by the previous one.
class RedeemPanel : public ::testing::Test {
protected:
    void Open(std::map<std::string, float> options, const json& record) {
        u.controller()->config.redeem = std::move(options);
        u.controller()->OnFetchInfo(Record(record));
        u.manager()->ShowInviteRedeem();
        u.Settle();
        panel = u.Get<InviteRedeemPanel>("InviteRedeemPanel");
    }
    std::string Slot(int i) { return "InviteRedeemPanel/Bg/mid/Items/item_" + std::to_string(i); }
    // Sprite and text colour must both agree, so a half-updated slot is neither Selected nor
    // Plain.
    bool Selected(int i) {
        return u.Get<engine::Image>(Slot(i))->spriteName == panel->selectSpr &&
               u.Get<engine::Text>(Slot(i) + "/text_amount")->color == InviteRedeemPanel::white;
    }
    bool Plain(int i) {
        return u.Get<engine::Image>(Slot(i))->spriteName == panel->normalSpr &&
               u.Get<engine::Text>(Slot(i) + "/text_amount")->color == InviteRedeemPanel::red;
    }
    InviteWorld u;
    InviteRedeemPanel* panel = nullptr;
};

}  // namespace

TEST_F(RedeemPanel, ConfiguredOptionsOnlyAndTheFirstSelected) {
    Open({{"1", 0.3f}, {"2", 1.0f}, {"3", 5.0f}}, {{"invite_cash", 2.0}});
    // Three options against six slots: 1 to 3 show, 4 to 6 must be hidden.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(u.Shown(Slot(i)), i <= 3) << i;
    EXPECT_EQ(u.TextAt(Slot(1) + "/text_amount"), "0.3元");
    EXPECT_EQ(u.TextAt(Slot(2) + "/text_amount"), "1元");
    EXPECT_EQ(u.TextAt(Slot(3) + "/text_amount"), "5元");
    EXPECT_EQ(panel->selectItem, 1);
    EXPECT_TRUE(Selected(1));
    EXPECT_TRUE(Plain(2));
    // Cash is shown as points at 10000 to one yuan, so 2.0 reads 20000.
    EXPECT_EQ(u.TextAt("InviteRedeemPanel/Bg/top/money/text_money"), "20000");
    EXPECT_EQ(u.TextAt("InviteRedeemPanel/Bg/top/text_rmb"), "约2.000元");

    // Shown again: the selection is the player's, not slot 1 again.
    ASSERT_TRUE(u.Click(Slot(3)));
    u.manager()->ShowInviteRedeem();
    EXPECT_EQ(panel->selectItem, 3);
    EXPECT_TRUE(Plain(1));
    EXPECT_TRUE(Selected(3));
}

TEST_F(RedeemPanel, SecondClickDeselectsAndRedeemAsksForAnAmount) {
    // A chance for slot 1 and 2.0 in cash against 0.3 leave the missing selection as the only
    // ground for refusal.
    Open({{"1", 0.3f}, {"2", 1.0f}, {"3", 5.0f}}, {{"invite_cash", 2.0}, {"redeem_chance", {{"1", 1}}}});
    ASSERT_TRUE(u.Click(Slot(1)));
    EXPECT_EQ(panel->selectItem, -1);
    EXPECT_TRUE(Plain(1));
    ASSERT_TRUE(u.Click("InviteRedeemPanel/Bg/btn_redeem"));
    EXPECT_EQ(u.Tip(), "请选择提现金额");
    EXPECT_FALSE(panel->loading);
}

TEST_F(RedeemPanel, RefusalsSendNothing) {
    struct Case {
        const char* name;
        json chances;
        double cash;
        int slot;
        const char* tip;
    };
    // The first three rows hold 50.0, enough for any option, so only the chances can refuse; the
    // last has a chance but 4.99 against 5.0.
    for (const Case& k :
         {Case{"no chance left", {{"2", 0}}, 50.0, 2, "已达当日最大提现次数，\n请明日再来提现"},
          Case{"chance absent", {{"1", 1}}, 50.0, 2, "已达当日最大提现次数，\n请明日再来提现"},
          Case{"no chances at all", nullptr, 50.0, 1, "已达当日最大提现次数，\n请明日再来提现"},
          Case{"balance short", {{"3", 1}}, 4.99, 3, "提成金不足，\n请和好友多多努力"}}) {
        SCOPED_TRACE(k.name);
        json record = {{"invite_cash", k.cash}};
        // A null stands for a record without the redeem_chance key at all.
        if (!k.chances.is_null()) record["redeem_chance"] = k.chances;
        Open({{"1", 0.3f}, {"2", 1.0f}, {"3", 5.0f}}, record);
        // A click on the slot already selected would deselect it. Row two finds slot 2 still
        // selected from row one and must not click.
        if (panel->selectItem != k.slot) {
            ASSERT_TRUE(u.Click(Slot(k.slot)));
        }
        ASSERT_TRUE(u.Click("InviteRedeemPanel/Bg/btn_redeem"));
        EXPECT_EQ(u.Tip(), k.tip);
        EXPECT_FALSE(panel->loading);
        EXPECT_FALSE(panel->Block());
    }
}

TEST_F(RedeemPanel, WithoutConfigurationEverySlotIsHidden) {
    // Open() always assigns a map, so the unset state needs its own setup here.
    u.controller()->config.redeem.reset();
    u.manager()->ShowInviteRedeem();
    u.Settle();
    panel = u.Get<InviteRedeemPanel>("InviteRedeemPanel");
    for (int i = 1; i <= 6; ++i) EXPECT_FALSE(u.Shown(Slot(i))) << i;
    EXPECT_EQ(panel->selectItem, -1);
    ASSERT_TRUE(u.Click("InviteRedeemPanel/Bg/btn_redeem"));
    EXPECT_EQ(u.Tip(), "请选择提现金额");
}
