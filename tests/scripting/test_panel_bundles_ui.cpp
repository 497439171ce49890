// The native panels as scripts see them: KPanel.StaticUI.EffectPanel, KPanel.StaticUI.LoadPanel,
// CommonMsgBox and ImgTipsType, called from Lua against the panels built from their scene data
// (assets/scenes/ui), with the read-write rules of their values.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui.h"
#include "scripting/lua_state.h"
#include "storage/game_data.h"
#include "tests/lua/lua_test_support.h"
#include "tests/ui/ui_world.h"
#include "ui/common_msg_box.h"
#include "ui/effect_panel.h"
#include "ui/load_panel.h"

namespace sizzle {
namespace {

using uitest::Shown;

// Drives three native panels from Lua snippets and checks the result on the C++ objects. The
// fixture spawns the panels first, then makes sure the world's Lua state is open. A test runs a
// snippet through Lua(), where an empty result means success and anything else is the error text,
// so a failed assert inside a snippet fails the C++ check too. Lua globals outlive a snippet:
// callbacks leave their counts there, and Expr() reads them back later.
class UiFromScripts : public ::testing::Test {
protected:
    void SetUp() override {
        effects = u.SpawnComponent<EffectPanel>("effect_panel");
        load = u.SpawnComponent<LoadPanel>("load_panel");
        box = u.SpawnComponent<CommonMsgBox>("common_msg_box");
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can use the
        // three pointers without checking them.
        ASSERT_TRUE(effects && load && box);
        if (!lua.IsOpen()) lua.Open();
    }
    std::string Lua(const std::string& code) { return testing::RunLua(lua, code); }
    template <class T>
    T Expr(const std::string& e) {
        // A failed evaluation is recorded and yields a default value, such as 0 for an int, so the
        // test continues to its next check.
        std::string error;
        auto v = testing::CheckExpr<T>(lua.L(), e, &error);
        EXPECT_TRUE(v.has_value()) << e << ": " << error;
        return v.value_or(T{});
    }

    // Must stay declared before `lua`, whose initializer already uses the world.
    uitest::UiWorld u;
    LuaState& lua = u.world().Get<LuaState>();
    EffectPanel* effects = nullptr;
    LoadPanel* load = nullptr;
    CommonMsgBox* box = nullptr;
};

TEST_F(UiFromScripts, EffectPanelTipsFlightsAndLevelUp) {
    ASSERT_EQ(Lua(R"lua(
        local E = KPanel.StaticUI.EffectPanel
        assert(E.instance ~= nil and E.instance == E.instance)
        assert(ImgTipsType.customer == 0 and ImgTipsType.money == 1 and ImgTipsType.doubleIncome == 5)
        E.ShowTips("第一条")
        E.ShowTips("第二条")
        E.ShowImageTips(ImgTipsType.customer, "客人来了", "12")
    )lua"),
              "");
    // Two tips were shown without a frame in between, and the later one holds the text.
    EXPECT_EQ(effects->txt_tips->text, "第二条");
    EXPECT_TRUE(Shown(effects->effect_tips.get()));
    EXPECT_EQ(effects->txt_img_tips->text, "客人来了");
    EXPECT_EQ(effects->txt_tips_yuanbao_amount->text, "12");
    EXPECT_TRUE(effects->obj_yuanbao->activeSelf());
    EXPECT_FALSE(effects->obj_hongbao->activeSelf()) << "no red-packet text";
    // ImgTipsType values index this list: customer is 0, so the first picture is chosen.
    EXPECT_EQ(effects->img_img_tips->spriteName, effects->tips_imgs[0]);

    // The callback adds to a global instead of setting a flag, so the count of 1 below proves that
    // it ran once for the whole flight. Amounts may be a number or a string: 25 shows as "+25" and
    // "0.5" as "+0.5".
    ASSERT_EQ(Lua(R"lua(
        local p = KPanel.StaticUI.EffectPanel.instance
        p:PlayChipsFlyEffect(function() Landed = (Landed or 0) + 1 end, p.fly_begin.gameObject, 25)
        p:PlayMoneyFlyEffect(nil, nil, "0.5")
        p:PlayLevelUPEffect(2)
    )lua"),
              "");
    // Lets the flights play out, since the callback runs on landing and not inside the call.
    u.Run(5);
    EXPECT_EQ(Expr<int>("Landed"), 1);
    EXPECT_EQ(effects->float_chips->txt_score->text, "+25");
    EXPECT_EQ(effects->float_money->txt_score->text, "+0.5");
    // The script passes only the new level, 2; the old one shown is one less.
    EXPECT_EQ(effects->txt_old_level->text, "Lv 1");
    EXPECT_EQ(effects->txt_new_level->text, "Lv 2");
    EXPECT_TRUE(Shown(effects->panel_levelUP.get()));
    ASSERT_EQ(Lua("KPanel.StaticUI.EffectPanel.instance:OnClickLevelUP()"), "");
    EXPECT_FALSE(Shown(effects->panel_levelUP.get()));
}

TEST_F(UiFromScripts, EffectPanelValuesAreReadWrite) {
    // A Lua table replaces the whole C++ list, so tips_imgs goes from six entries to two. After
    // the assignment both text fields refer to one object, which is why the tip appears in
    // txt_img_tips.
    ASSERT_EQ(Lua(R"lua(
        local E = KPanel.StaticUI.EffectPanel
        local p = E.instance
        assert(#p.list_flyImageEffects_chips > 0 and #p.tips_imgs == 6)
        p.tips_imgs = {"a", "b"}
        Old = p.txt_tips
        p.txt_tips = p.txt_img_tips
        E.ShowTips("改过")
        p.list_flyImageEffects_money = {}
        p:PlayMoneyFlyEffect(function() Landed = true end, nil, 1)
    )lua"),
              "");
    EXPECT_EQ(effects->tips_imgs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(effects->txt_img_tips->text, "改过") << "the tip went to the text the script set";
    EXPECT_TRUE(effects->list_flyImageEffects_money.empty());
    u.Run(3);
    EXPECT_EQ(Expr<std::string>("tostring(Landed)"), "nil") << "no pictures: no flight and no callback";

    // Wrong kinds are errors that change nothing; nil clears a reference and the instance.
    EXPECT_NE(Lua("KPanel.StaticUI.EffectPanel.instance.txt_tips = "
                  "KPanel.StaticUI.EffectPanel.instance.obj_hongbao"),
              "");
    // Still the object assigned earlier, so the rejected write did not clear the field either.
    EXPECT_EQ(effects->txt_tips.get(), effects->txt_img_tips.get());
    ASSERT_EQ(Lua("KPanel.StaticUI.EffectPanel.instance.txt_tips = nil"), "");
    EXPECT_EQ(effects->txt_tips.get(), nullptr);
    // The panel is kept in a Lua global before the instance is cleared; without it the script
    // would have no reference left to restore.
    ASSERT_EQ(Lua("Saved = KPanel.StaticUI.EffectPanel.instance; KPanel.StaticUI.EffectPanel.instance = nil"),
              "");
    EXPECT_EQ(EffectPanel::instance(), nullptr);
    ASSERT_EQ(Lua("KPanel.StaticUI.EffectPanel.ShowTips('无人')"), "") << "nothing to show it on";
    ASSERT_EQ(Lua("KPanel.StaticUI.EffectPanel.instance = Saved"), "");
    EXPECT_EQ(EffectPanel::instance(), effects);
}

TEST_F(UiFromScripts, LoadPanelProgressLoginAndItsVisibleValues) {
    ASSERT_EQ(Lua(R"lua(
        local L = KPanel.StaticUI.LoadPanel
        assert(L.instance ~= nil and L.instance.txt_log ~= nil)
        L.ChangeProgress(0, 0.5, "检查资源", false)
    )lua"),
              "");
    EXPECT_EQ(load->txt_log->text, "检查资源");
    // The text changes at once, but the bar is checked only after the world has run, when it has
    // reached 0.5.
    u.Run(3);
    EXPECT_FLOAT_EQ(load->progressImg->fillAmount, 0.5f);

    // Stores a token first, so the empty value below shows that LoginFailed cleared it.
    GameData::PlayerAuth("old-token");
    ASSERT_EQ(Lua("KPanel.StaticUI.LoadPanel.LoginFailed('登录失败')"), "");
    EXPECT_EQ(GameData::PlayerAuth(), "");
    EXPECT_EQ(load->txt_log->text, "登录失败");
    EXPECT_TRUE(load->btn_wxlogin->gameObject()->activeSelf());

    ASSERT_EQ(Lua("KPanel.StaticUI.LoadPanel.CloseLoadPanel()"), "");
    EXPECT_FALSE(load->loadingPanel->activeSelf());
    ASSERT_EQ(Lua("KPanel.StaticUI.LoadPanel.LostConnect()"), "");
    EXPECT_TRUE(load->loadingPanel->activeSelf()) << "the login state again";

    // The bar's value stays out of reach; the listed references are read-write.
    EXPECT_EQ(Expr<std::string>("tostring(KPanel.StaticUI.LoadPanel.instance.tempProgress)"), "nil");
    EXPECT_NE(Lua("KPanel.StaticUI.LoadPanel.instance.tempProgress = 1"), "");
    // With the text reference cleared, a progress change must still succeed and simply have no
    // text to update.
    ASSERT_EQ(Lua("local p = KPanel.StaticUI.LoadPanel.instance; p.txt_log = nil; "
                  "KPanel.StaticUI.LoadPanel.ChangeProgress(0, 1, 'x', false)"),
              "");
    EXPECT_EQ(load->txt_log.get(), nullptr);
    // A string that is not a number is refused where the progress value belongs.
    EXPECT_EQ(Lua("KPanel.StaticUI.LoadPanel.ChangeProgress(0, 'far', 'x', false)").empty(), false);
}

TEST_F(UiFromScripts, CommonMsgBoxWithScriptCallbacks) {
    ASSERT_EQ(Lua(R"lua(
        Confirmed, Closed = 0, 0
        CommonMsgBox.SetContent("要继续吗?", "")
        CommonMsgBox.SetConfirmCallBackAction(function() Confirmed = Confirmed + 1 end)
        CommonMsgBox.SetCloseCallBackAction(function() Closed = Closed + 1 end)
        CommonMsgBox.OpenPanel()
    )lua"),
              "");
    EXPECT_EQ(box->txt_des->text, "要继续吗?");
    EXPECT_FALSE(box->txt_title->gameObject()->activeSelf()) << "no title";
    EXPECT_TRUE(box->panel_msgbox->activeSelf());
    EXPECT_TRUE(box->btn_confirm->Click());
    EXPECT_FALSE(box->panel_msgbox->activeSelf());
    // Calling the methods directly takes the same path as the buttons. Confirmed reaches 2, one
    // from the click above and one from here, and Closed reaches 1.
    ASSERT_EQ(Lua("CommonMsgBox.OpenPanel(); CommonMsgBox.instance:OnClickConfirm(); "
                  "CommonMsgBox.OpenPanel(); CommonMsgBox.instance:OnClickClose()"),
              "");
    EXPECT_EQ(Expr<int>("Confirmed"), 2) << "a callback stays set after use";
    EXPECT_EQ(Expr<int>("Closed"), 1);
    // Passing nil removes the callback: the button still works, but the count stays at 2.
    ASSERT_EQ(Lua("CommonMsgBox.SetConfirmCallBackAction(nil); CommonMsgBox.OpenPanel()"), "");
    EXPECT_TRUE(box->btn_confirm->Click());
    EXPECT_EQ(Expr<int>("Confirmed"), 2);

    ASSERT_EQ(Lua("CommonMsgBox.LostConnect()"), "");
    // The prompt also makes the named call Game.LostConnect, which the test world records, so one
    // call gives a count of 1.
    EXPECT_EQ(u.scripts.Count("Game.LostConnect"), 1u);
    EXPECT_EQ(box->txt_des->text, "服务器已断开, 请重试!");
    // The title is filled again here, after the first part of the test hid it with an empty
    // string.
    EXPECT_EQ(box->txt_title->text, "服务器已断开");
    EXPECT_TRUE(box->panel_msgbox->activeSelf());
}

}  // namespace
}  // namespace sizzle
