// The effects overlay built from its scene data: text and image tips, the three balance flights
// with their floating texts, the level-up celebration, and what it does before it has started
// or with references missing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/hooks.h"
#include "engine/sprite.h"
#include "tests/ui/ui_world.h"
#include "ui/effect_panel.h"

using namespace sizzle;
using engine::GameObject;
using engine::Vector3;
using uitest::Shown;

namespace {

// The tests start effects on the overlay, step the world frame by frame and check texts,
// visibility, positions and callbacks at chosen moments. The fixture spawns the panel from its
// scene data in a new world for each test. Effect durations come from that data, so the run times
// are picked to fall just before or just after an expected change and must be adjusted along with
// it. The two tests at the end build their own world to reach the panel before its start, after
// its destruction and without references.
class EffectPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel = u.SpawnComponent<EffectPanel>("effect_panel");
        ASSERT_NE(panel, nullptr);
    }
    // Steps frames, counting how often the object went from shown to hidden.
    int RunCountingHides(const engine::Component* c, double seconds) {
        // Each frame is compared with the one before, so only a change from shown to hidden
        // counts. An object that is hidden from the beginning adds nothing, and a hide followed by
        // a show within one frame goes unseen.
        int hides = 0;
        bool was = Shown(c);
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            u.Frame();
            bool now = Shown(c);
            hides += was && !now;
            was = now;
        }
        return hides;
    }
    uitest::UiWorld u;
    EffectPanel* panel = nullptr;
};

}  // namespace

TEST_F(EffectPanelTest, SceneDataWiresEveryReferenceAndStartHidesTheEffects) {
    EXPECT_TRUE(u.world().log().Errors().empty()) << u.world().log().Errors().front();
    EXPECT_EQ(EffectPanel::instance(), panel);
    // The common base type lets references to different component types share one list, so a
    // reference that the scene data fails to fill is caught here.
    for (engine::RefBase* r : std::initializer_list<engine::RefBase*>{&panel->effect_tips,
                                                                      &panel->txt_tips,
                                                                      &panel->panel_img_tips,
                                                                      &panel->img_img_tips,
                                                                      &panel->txt_img_tips,
                                                                      &panel->txt_tips_hongbao_amount,
                                                                      &panel->txt_tips_yuanbao_amount,
                                                                      &panel->obj_hongbao,
                                                                      &panel->obj_yuanbao,
                                                                      &panel->fly_begin,
                                                                      &panel->fly_end_chips,
                                                                      &panel->fly_end_money,
                                                                      &panel->fly_end_yuanbao,
                                                                      &panel->float_chips,
                                                                      &panel->float_money,
                                                                      &panel->float_yuanbao,
                                                                      &panel->panel_levelUP,
                                                                      &panel->txt_old_level,
                                                                      &panel->txt_new_level,
                                                                      &panel->skeletonAnimation})
        EXPECT_TRUE(*r);
    EXPECT_EQ(panel->tips_imgs.size(), 6u) << "one picture per ImgTipsType";
    for (auto* list : {&panel->list_flyImageEffects_chips, &panel->list_flyImageEffects_money,
                       &panel->list_flyImageEffects_yuanbao}) {
        ASSERT_EQ(list->size(), 6u);
        for (size_t i = 0; i < list->size(); ++i) {
            ASSERT_TRUE((*list)[i]);
            EXPECT_FALSE(Shown((*list)[i].get()));
            // The first picture has no predecessor to compare with.
            if (i) {
                EXPECT_NE((*list)[i].get(), (*list)[i - 1].get()) << "distinct pictures";
            }
        }
    }
    EXPECT_FALSE(Shown(panel->effect_tips.get()));
    EXPECT_FALSE(Shown(panel->panel_img_tips.get()));
    EXPECT_FALSE(Shown(panel->float_chips.get()));
    EXPECT_FALSE(Shown(panel->float_money.get()));
    EXPECT_FALSE(Shown(panel->float_yuanbao.get()));
    EXPECT_FALSE(Shown(panel->panel_levelUP.get()));
}

TEST_F(EffectPanelTest, SecondTipReplacesTheFirstAndTheTipHidesOnce) {
    auto* group = panel->effect_tips->GetComponent<engine::CanvasGroup>();
    EffectPanel::ShowTips("第一条");
    EXPECT_TRUE(Shown(panel->effect_tips.get()));
    // 0.5 s is past the 0.2 s fade-in and still within the hold, so alpha has reached 1 and the
    // tip has not hidden.
    EXPECT_EQ(RunCountingHides(panel->effect_tips.get(), 0.5), 0);
    EXPECT_FLOAT_EQ(group->alpha, 1) << "faded in";
    EffectPanel::ShowTips("第二条");
    EXPECT_EQ(panel->txt_tips->text, "第二条");
    EXPECT_FLOAT_EQ(group->alpha, 0) << "the effect starts over from alpha 0";
    // In 0.2 s, hold 1.2 s, out 0.3 s (scene data): the first tip's end passes unseen.
    EXPECT_EQ(RunCountingHides(panel->effect_tips.get(), 1.6), 0);
    // A tip lasts 0.2 + 1.2 + 0.3 = 1.7 s. The first would have ended at 1.7 s; the second,
    // started at 0.5 s, ends at 2.2 s. The run before this one stops at 2.1 s, between the two,
    // and this one reaches 3.1 s, so exactly one hide falls into it.
    EXPECT_EQ(RunCountingHides(panel->effect_tips.get(), 1.0), 1);
    EXPECT_EQ(panel->txt_tips->text, "第二条");
}

TEST_F(EffectPanelTest, ImageTipShowsThePictureAndOnlyTheAmountsGiven) {
    // Registers a picture of known size for the money tip, so that the native size check below has
    // 200 x 120 to expect. The other kinds skip that check.
    u.world().Get<engine::SpriteLibrary>().AddSprite(engine::Sprite::Create(
        nullptr, engine::Rect{0, 0, 200, 120}, {0.5f, 0.5f}, 100, "effect/tips_money"));
    struct Case {
        ImgTipsType type;
        std::string content, yuanbao, hongbao;
    };
    // The cases run on one panel with no frame in between, so each must also undo what the last
    // one left. The "88" and its object from the second case, for example, have to be gone in the
    // third, which gives only the other amount.
    for (const Case& c :
         {Case{ImgTipsType::money, "+5元", "", ""}, Case{ImgTipsType::customer, "顾客来了", "88", ""},
          Case{ImgTipsType::yuanbao, "", "", "1.5"}}) {
        EffectPanel::ShowImageTips(c.type, c.content, c.yuanbao, c.hongbao);
        SCOPED_TRACE(c.content);
        EXPECT_TRUE(Shown(panel->panel_img_tips.get()));
        EXPECT_EQ(panel->img_img_tips->spriteName, panel->tips_imgs[static_cast<size_t>(c.type)]);
        EXPECT_EQ(panel->txt_img_tips->text, c.content);
        EXPECT_EQ(Shown(panel->obj_yuanbao.get()), !c.yuanbao.empty());
        EXPECT_EQ(Shown(panel->obj_hongbao.get()), !c.hongbao.empty());
        EXPECT_EQ(panel->txt_tips_yuanbao_amount->text, c.yuanbao);
        EXPECT_EQ(panel->txt_tips_hongbao_amount->text, c.hongbao);
        if (c.type == ImgTipsType::money) {
            EXPECT_EQ(panel->img_img_tips->rectTransform()->sizeDelta(), (engine::Vector2{200, 120}))
                << "native size";
        }
    }
    // Three tips were started in a row, yet they end in a single hide.
    EXPECT_EQ(RunCountingHides(panel->panel_img_tips.get(), 2.0), 1);
}

TEST_F(EffectPanelTest, ImageTipOfAKindWithoutPictureShowsNothing) {
    // There are six pictures, so the valid kinds are 0 to 5: -1 lies below the range, 6 is the
    // first value past it and 99 is far beyond. The empty text shows that the call fills in
    // nothing either.
    for (int type : {-1, 6, 99}) {
        EffectPanel::ShowImageTips(type, "x", "1", "2");
        EXPECT_FALSE(Shown(panel->panel_img_tips.get())) << type;
        EXPECT_EQ(panel->txt_img_tips->text, "") << type;
    }
}

TEST_F(EffectPanelTest, FlightCarriesEveryPictureToTheCounterThenTheFloatingTextCallsBack) {
    int called = 0;
    // A null start makes the pictures set off from fly_begin. They are placed there by the call
    // itself, since the positions are checked before any frame has run.
    panel->PlayChipsFlyEffect([&] { ++called; }, nullptr, "120");
    const Vector3 begin = panel->fly_begin->position();
    const Vector3 counter = panel->fly_end_chips->position();
    for (auto& pic : panel->list_flyImageEffects_chips) {
        EXPECT_TRUE(Shown(pic.get()));
        EXPECT_NEAR(pic->transform()->position().x, begin.x, 1e-3f);
        EXPECT_NEAR(pic->transform()->position().y, begin.y, 1e-3f);
    }
    for (auto& pic : panel->list_flyImageEffects_money)
        EXPECT_FALSE(Shown(pic.get())) << "other balances untouched";
    EXPECT_EQ(panel->float_chips->txt_score->text, "+120");
    EXPECT_FALSE(Shown(panel->float_chips.get())) << "prepared but hidden";
    // The first picture hops 0.25 s and flies 0.6 s (scene data).
    u.Run(0.8);
    // The first picture arrives after 0.25 + 0.6 = 0.85 s. At 0.8 s it is still flying and the
    // text must be hidden; at 0.9 s it has landed and the text must show.
    EXPECT_FALSE(Shown(panel->float_chips.get()));
    u.Run(0.1);
    EXPECT_TRUE(Shown(panel->float_chips.get())) << "shown when the first picture arrives";
    // The callback belongs to the end of the floating text, not to the arrival: it has not run at
    // 0.9 s and has run once by 2.2 s.
    EXPECT_EQ(called, 0);
    u.Run(1.3);
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(Shown(panel->float_chips.get()));
    for (auto& pic : panel->list_flyImageEffects_chips) {
        EXPECT_FALSE(Shown(pic.get()));
        EXPECT_NEAR(pic->transform()->position().x, counter.x, 1e-3f);
        EXPECT_NEAR(pic->transform()->position().y, counter.y, 1e-3f);
    }
    // Extra time to show that the pictures landing after the first do not play the text or run the
    // callback again.
    u.Run(2);
    EXPECT_EQ(called, 1);
}

TEST_F(EffectPanelTest, FlightStartedAgainRestartsFromTheNewStartAndOnlyTheNewCallbackRuns) {
    int first = 0, second = 0;
    panel->PlayMoneyFlyEffect([&] { ++first; }, nullptr, "1");
    // The restart has to come while the first text is still playing. Had that text ended, the
    // first callback would already have run and the check for 0 below would fail.
    u.Run(0.95);
    ASSERT_TRUE(Shown(panel->float_money.get())) << "the first flight's text is playing";
    // A pile of the map at (1, -3) map units shows 100 pixels a unit from the screen's centre
    // (the default camera), where the overlay's origin lies.
    GameObject* from = GameObject::Create("Pile", nullptr, true);
    from->transform()->position({1, -3, 0});
    // The amount is a number here and a string in the other flights; both get the plus sign. The
    // start converts to 1 x 100 = 100 and -3 x 100 = -300.
    panel->PlayMoneyFlyEffect([&] { ++second; }, from->transform(), 5);
    EXPECT_EQ(panel->float_money->txt_score->text, "+5");
    EXPECT_FALSE(Shown(panel->float_money.get()));
    for (auto& pic : panel->list_flyImageEffects_money) {
        EXPECT_NEAR(pic->transform()->position().x, 100, 1e-3f);
        EXPECT_NEAR(pic->transform()->position().y, -300, 1e-3f);
    }
    u.Run(4);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(EffectPanelTest, FlightWithoutPicturesPlaysNothingAndNeverCallsBack) {
    panel->list_flyImageEffects_yuanbao.clear();
    int called = 0;
    panel->PlayYuanbaoFlyEffect([&] { ++called; }, nullptr, "9");
    u.Run(4);
    EXPECT_EQ(called, 0);
    // With no picture to arrive, nothing sets off the text or its callback. The 9 is not written
    // either, so the text from before the call remains.
    EXPECT_EQ(panel->float_yuanbao->txt_score->text, "+0") << "the text keeps its last value";
    EXPECT_FALSE(Shown(panel->float_yuanbao.get()));
}

TEST_F(EffectPanelTest, FloatTextPlaysAgainAsLastSet) {
    int called = 0;
    panel->PlayYuanbaoFlyEffect([&] { ++called; }, nullptr, "7");
    u.Run(3);
    ASSERT_EQ(called, 1);
    // Takes no arguments: the amount and the callback are those left by the flight above, so the
    // count goes from 1 to 2.
    panel->PlayFloatText_Yuanbao();
    EXPECT_TRUE(Shown(panel->float_yuanbao.get()));
    u.Run(1.5);
    EXPECT_EQ(called, 2) << "the last callback is kept";
    EXPECT_EQ(panel->float_yuanbao->txt_score->text, "+7");
}

TEST_F(EffectPanelTest, LevelUpShowsTheLevelsAndSwitchesToTheLoopAfterGameTime) {
    // The argument is the new level, and the old one is shown as one less: 2 gives "Lv 1" and "Lv
    // 2".
    panel->PlayLevelUPEffect(2);
    EXPECT_EQ(panel->txt_old_level->text, "Lv 1");
    EXPECT_EQ(panel->txt_new_level->text, "Lv 2");
    EXPECT_TRUE(Shown(panel->panel_levelUP.get()));
    // Looks the track up anew on each use, because the switch to the looping animation may replace
    // the entry and a kept pointer could go stale.
    auto track = [&] { return panel->skeletonAnimation->state().GetCurrent(0); };
    ASSERT_NE(track(), nullptr);
    EXPECT_EQ(track()->animation, "1");
    EXPECT_FALSE(track()->loop);
    // With game time stopped, 2 s pass, well over the wait before the switch. A wait on real time
    // would have moved on to "2" here.
    engine::Time::timeScale(0);
    u.Run(2);
    EXPECT_EQ(track()->animation, "1") << "the switch waits on game time";
    engine::Time::timeScale(1);
    // The frozen 2 s do not count: the switch comes between 0.65 s and 0.75 s of running game
    // time.
    u.Run(0.65);
    EXPECT_EQ(track()->animation, "1");
    u.Run(0.1);
    EXPECT_EQ(track()->animation, "2");
    EXPECT_TRUE(track()->loop);
    EXPECT_TRUE(panel->panel_levelUP->Click());
    EXPECT_FALSE(Shown(panel->panel_levelUP.get()));
    EXPECT_EQ(track()->animation, "2") << "the animation keeps its state";
}

TEST_F(EffectPanelTest, HookSlotsOfTheLowerLayersReachTheOverlay) {
    // Goes through the hook slot instead of EffectPanel::ShowTips, which proves that the slot is
    // connected to the overlay. The second call replaces the text of a tip that is still showing.
    Hooks::Current().ShowTips("网络提示");
    EXPECT_EQ(panel->txt_tips->text, "网络提示");
    Hooks::Current().ShowTips("微信登录失败");
    EXPECT_EQ(panel->txt_tips->text, "微信登录失败");
    EXPECT_TRUE(Shown(panel->effect_tips.get()));
}

TEST(EffectPanel, CallsBeforeTheOverlayStartsDoNothing) {
    uitest::UiWorld u;
    GameObject* go = engine::Instantiate("ui/effect_panel");
    ASSERT_NE(go, nullptr);
    auto* panel = go->GetComponent<EffectPanel>();
    // Instantiating creates the component, but the instance stays null until the first frame. The
    // panel is therefore fetched from its object, and both tips leave its texts empty.
    EXPECT_EQ(EffectPanel::instance(), nullptr);
    EffectPanel::ShowTips("太早了");
    EffectPanel::ShowImageTips(ImgTipsType::money, "太早了");
    EXPECT_EQ(panel->txt_tips->text, "");
    EXPECT_EQ(panel->txt_img_tips->text, "");
    u.Frame();
    EXPECT_EQ(EffectPanel::instance(), panel);
    engine::Destroy(go);
    // The frame lets the destruction take effect before the instance is checked.
    u.Frame();
    EXPECT_EQ(EffectPanel::instance(), nullptr);
    EffectPanel::ShowTips("之后");  // no overlay: nothing, no crash
}

TEST(EffectPanel, OverlayWithoutReferencesShrugsEverythingOff) {
    uitest::UiWorld u;
    auto* panel = GameObject::Create("Bare", nullptr, true)->AddComponent<EffectPanel>();
    // Kind 1 has a name in this list, so the image tip is not turned away for lack of a picture
    // and has to cope with the missing references.
    panel->tips_imgs = {"a", "b"};
    // The chips list holds three empty references while the money list has no entries, so the two
    // flights below cover both ways of having nothing to move.
    panel->list_flyImageEffects_chips.resize(3);  // entries whose objects are gone
    u.Frame();
    ASSERT_EQ(EffectPanel::instance(), panel);
    int called = 0;
    EffectPanel::ShowTips("x");
    EffectPanel::ShowImageTips(1, "x", "1", "2");
    panel->PlayChipsFlyEffect([&] { ++called; }, nullptr, "1");
    panel->PlayMoneyFlyEffect([&] { ++called; }, nullptr, "1");
    panel->PlayFloatText_Chips();
    panel->PlayLevelUPEffect(3);
    panel->OnClickLevelUP();
    u.Run(2);
    EXPECT_EQ(called, 0);
}
