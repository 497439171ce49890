// Nested scroll views hand drags across their direction to the enclosing view and take them back
// afterwards; the swipe decision of ManageSlide between the list and the pager.
#include <gtest/gtest.h>

#include <string>

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/template.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "tests/support/test_world.h"
#include "ui/custom_scroll_rect.h"
#include "ui/manage_slide.h"
#include "ui/register_widgets.h"

namespace {

using engine::Drag;
using engine::GameObject;
using engine::MovementType;
using engine::Vector2;
using sizzle::CustomScrollRect;
using sizzle::ManageSlide;
using sizzle::testing::TestWorld;

// A horizontal pager whose page holds a vertical list (one object in between, as a page is).
// Both views are built from scene data, so the list finds the pager when it is created.
constexpr const char* kPagerScene = R"({
  "name": "pager",
  "objects": {
    "name": "Pager",
    "rect": {"sizeDelta": {"x": 100, "y": 100}},
    "components": [{"type": "CustomScrollRect",
                    "fields": {"content": "#/Pages", "horizontal": true, "vertical": false, "movementType": 0}}],
    "children": [{
      "name": "Pages",
      "rect": {"sizeDelta": {"x": 400, "y": 100}},
      "children": [{
        "name": "Page1",
        "rect": {"sizeDelta": {"x": 100, "y": 100}},
        "children": [{
          "name": "List",
          "rect": {"sizeDelta": {"x": 100, "y": 100}},
          "components": [{"type": "CustomScrollRect",
                          "fields": {"content": "#/Pages/Page1/List/Items", "horizontal": false, "vertical": true,
                                     "movementType": 0}}],
          "children": [{"name": "Items", "rect": {"sizeDelta": {"x": 100, "y": 600}}}]
        }]
      }]
    }]
  }
})";

// Loads kPagerScene and keeps pointers to the parts the tests look at. A TestWorld must be
// declared before it, because the scene is built in the current world.
struct Pager {
    Pager() {
        // Both registrations come before LoadScene, since the scene data names its components by
        // type string.
        engine::RegisterEngineComponents();
        sizzle::RegisterWidgetComponents();
        std::string error;
        GameObject* root = engine::LoadScene(kPagerScene, &error);
        EXPECT_NE(root, nullptr) << error;
        pager = root->GetComponent<CustomScrollRect>();
        // Find starts below the root, so the path begins at Pages and leaves out Pager.
        list = root->transform()->Find("Pages/Page1/List")->gameObject()->GetComponent<CustomScrollRect>();
        pages = root->transform()->Find("Pages")->gameObject()->rectTransform();
        items = root->transform()->Find("Pages/Page1/List/Items")->gameObject()->rectTransform();
    }
    CustomScrollRect* pager = nullptr;
    CustomScrollRect* list = nullptr;
    engine::RectTransform* pages = nullptr;
    engine::RectTransform* items = nullptr;
};

TEST(CustomScrollRect, FindsTheEnclosingViewAndItsDirection) {
    TestWorld w;
    Pager s;
    // Fatal checks, as the lines below call through both pointers.
    ASSERT_NE(s.pager, nullptr);
    ASSERT_NE(s.list, nullptr);
    EXPECT_EQ(s.list->parentView(), s.pager) << "through the page object in between";
    EXPECT_EQ(s.pager->parentView(), nullptr) << "not itself";
    EXPECT_EQ(s.list->direction(), CustomScrollRect::Direction::Vertical);
    EXPECT_EQ(s.pager->direction(), CustomScrollRect::Direction::Horizontal);
}

TEST(CustomScrollRect, SidewaysDragOnTheListMovesThePagerAndBack) {
    TestWorld w;
    Pager s;
    struct Step {
        Vector2 delta;
        float pagesX, itemsY;
        const char* what;
    };
    // The steps share one scene, so the expected offsets add up. The pager moves by -80, stays
    // there for two steps, then by +30 to -50. The list moves by 60, then by -20 to 40. The third
    // step is the tie: 20 sideways against 20 down stays with the list.
    const Step steps[] = {
        {{-80, 5}, -80, 0, "a sideways swipe on the list turns the page"},
        {{3, 60}, -80, 60, "an upward swipe scrolls the list again"},
        {{-20, -20}, -80, 40, "a diagonal drag is the list's (not more sideways than up)"},
        {{30, 0}, -50, 40, "and sideways goes to the pager once more"},
    };
    for (const Step& st : steps) {
        Drag(s.list, {0, 0}, st.delta);
        EXPECT_FLOAT_EQ(s.pages->anchoredPosition().x, st.pagesX) << st.what;
        EXPECT_FLOAT_EQ(s.items->anchoredPosition().y, st.itemsY) << st.what;
        EXPECT_FLOAT_EQ(s.items->anchoredPosition().x, 0) << st.what;
        // Neither view may still be dragging after a finished gesture. For a sideways one this
        // shows that the list passed on the end of the drag as well as its start.
        EXPECT_FALSE(s.pager->dragging()) << st.what;
        EXPECT_FALSE(s.list->dragging()) << st.what;
    }
}

TEST(CustomScrollRect, WithoutEnclosingViewOrAfterItIsGoneTheViewKeepsTheDrag) {
    TestWorld w;
    Pager s;
    // The pager itself has nothing above: a vertical drag stays with it (and does not move it).
    Drag(s.pager, {0, 0}, {0, 50});
    // The pager scrolls only horizontally, so a purely vertical drag leaves its content where it
    // was.
    EXPECT_FLOAT_EQ(s.pages->anchoredPosition().x, 0);

    // The events are sent by hand here because Drag() runs a whole gesture, and this test has to
    // remove the pager between the begin and the next move.
    engine::PointerEventData e;
    e.delta = {-10, 0};
    e.position = {0, 0};
    s.list->OnBeginDrag(e);
    // The sideways delta has handed the drag to the pager, so the list is now relying on a view
    // that is about to disappear.
    EXPECT_TRUE(s.pager->dragging());
    // The pager's object goes away in the middle of the drag (the list goes with it later).
    s.list->transform()->SetParent(nullptr);
    // The list was detached first so that it outlives its former ancestor. From here on the test
    // touches only s.list and s.items, because the pages object belongs to the pager being
    // destroyed.
    engine::Destroy(s.pager->gameObject());
    w.Frame();
    e.position = {-40, 0};
    // The rest of the gesture arrives with its receiver gone. The list must get through it without
    // moving its own items.
    s.list->OnDrag(e);
    s.list->OnEndDrag(e);
    EXPECT_EQ(s.list->parentView(), nullptr);
    EXPECT_FLOAT_EQ(s.items->anchoredPosition().y, 0);
    // A fresh vertical drag shows that the interrupted one left no handover behind: the items move
    // by the full 30.
    Drag(s.list, {0, 0}, {0, 30});
    EXPECT_FLOAT_EQ(s.items->anchoredPosition().y, 30);
}

// ---------------------------------------------------------------- ManageSlide

// The decoration list (a raycast target named ScrollView_DecorateContent, 400 × 600 at the screen
// centre) and the pager the decision drives.
struct SlideScene {
    // On a 1080 × 1920 screen the list covers x 340 to 740 and y 660 to 1260, with y growing
    // upwards. The pager is placed 700 higher, so the two do not overlap and a press at the centre
    // lands on the list alone.
    SlideScene() {
        engine::RegisterEngineComponents();
        sizzle::RegisterWidgetComponents();
        canvas = GameObject::Create("Canvas", nullptr, true);
        area = GameObject::Create("ScrollView_DecorateContent", canvas->transform(), true);
        area->rectTransform()->sizeDelta({400, 600});
        area->AddComponent<engine::Image>();
        auto* pagerGo = GameObject::Create("Pager", canvas->transform(), true);
        pagerGo->rectTransform()->sizeDelta({1080, 600});
        pagerGo->rectTransform()->anchoredPosition({0, 700});
        pager = pagerGo->AddComponent<engine::ScrollRect>();
        pager->vertical = false;
        pager->movementType = MovementType::Unrestricted;
        pages = GameObject::Create("Pages", pagerGo->transform(), true)->rectTransform();
        pages->sizeDelta({3240, 600});
        pager->content = pages;
        // Off from the start, so that finding it enabled later proves the decision switched it on.
        pager->set_enabled(false);
        slide = GameObject::Create("Slide")->AddComponent<ManageSlide>();
        slide->judgeTime = 0.1f;
        slide->theScrollRect = pager;
    }
    // Screen pixels; the centre of a 1080 × 1920 screen is the middle of the list.
    static inline const Vector2 kCentre{540, 960};
    // The three flags are pressed this frame, held, and released this frame. A press counts as
    // held too, while a release does not.
    void Press(Vector2 at) { slide->Tick({true, true, false, at}, 1 / 60.f); }
    // The time step is a parameter because it moves the judging clock, letting a test stop just
    // short of judgeTime or pass it.
    void Hold(Vector2 at, float dt = 1 / 60.f) { slide->Tick({false, true, false, at}, dt); }
    void Release(Vector2 at) { slide->Tick({false, false, true, at}, 1 / 60.f); }

    GameObject* canvas;
    GameObject* area;
    engine::ScrollRect* pager;
    engine::RectTransform* pages;
    ManageSlide* slide;
};

TEST(ManageSlide, DecidesBetweenListAndPager) {
    struct Case {
        Vector2 press, moveTo;
        bool pagerTakes;
        const char* log;
    };
    // All presses start at (540, 960). Moving to (460, 970) is 80 sideways against 10 up, so the
    // pager takes it. Moving to (550, 900) is 10 against 60, which is the list's, as are the tie
    // of 20 against 20 and no movement at all.
    const Case cases[] = {
        {SlideScene::kCentre, {460, 970}, true, "左右"},
        {SlideScene::kCentre, {550, 900}, false, "上下"},
        {SlideScene::kCentre, {560, 980}, false, "上下"},  // as far up as sideways: the list's
        {SlideScene::kCentre, SlideScene::kCentre, false, "上下"},
    };
    for (const Case& c : cases) {
        // A new world and scene for each case, so the log counts start from zero and the pager is
        // off again.
        TestWorld w;
        SlideScene s;
        s.Press(c.press);
        EXPECT_TRUE(s.slide->isMouseBtnDown);
        s.Hold(c.moveTo, 0.05f);
        EXPECT_EQ(w.LogCount("左右") + w.LogCount("上下"), 0u) << "no decision before judgeTime";
        // The holds now add up to 0.11 seconds, just past the judgeTime of 0.1.
        s.Hold(c.moveTo, 0.06f);
        EXPECT_EQ(s.pager->enabled(), c.pagerTakes) << c.log;
        EXPECT_EQ(s.pager->dragging(), c.pagerTakes) << c.log;
        EXPECT_TRUE(w.LogHas(c.log)) << c.log;
        EXPECT_EQ(w.LogCount("左右") + w.LogCount("上下"), 1u) << "one decision per press";
        if (c.pagerTakes) {
            // The pager follows the finger from the decision on.
            s.Hold({c.moveTo.x - 100, c.moveTo.y});
            // The offset is counted from where the finger was at the decision, not from the press.
            // Counted from the press at x 540, the first case would give -180.
            EXPECT_FLOAT_EQ(s.pages->anchoredPosition().x, -100);
        }
        // A further second of holding is ten times judgeTime, yet it must not bring a second
        // decision.
        s.Hold(c.moveTo, 1);
        EXPECT_EQ(w.LogCount("左右") + w.LogCount("上下"), 1u);
        s.Release(c.moveTo);
        EXPECT_FALSE(s.pager->enabled());
        EXPECT_FALSE(s.pager->dragging());
        EXPECT_FALSE(s.slide->isMouseBtnDown);
        // A release puts the clock back to -1, its idle value.
        EXPECT_FLOAT_EQ(s.slide->judgeRealTime, -1);
    }
}

TEST(ManageSlide, NoDecisionOutsideTheListOrAfterAnEarlyRelease) {
    TestWorld w;
    SlideScene s;
    // Below the list, beside it, and on it while its graphics take no hits.
    s.Press({540, 100});
    s.Hold({300, 100}, 0.2f);
    // This press misses the list, but the hold that follows at (600, 960) is inside it. What
    // counts is where the finger went down.
    s.Press({900, 960});
    s.Hold({600, 960}, 0.2f);
    s.area->GetComponent<engine::Image>()->raycastTarget = false;
    s.Press(SlideScene::kCentre);
    // Held for twice judgeTime and 240 pixels sideways, this would go to the pager if the press
    // had been accepted.
    s.Hold({300, 960}, 0.2f);
    s.area->GetComponent<engine::Image>()->raycastTarget = true;
    // The group sits on the canvas, so it stops hits on the list below it although the list's own
    // image accepts them again.
    s.canvas->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false;
    s.Press(SlideScene::kCentre);
    s.Hold({300, 960}, 0.2f);
    EXPECT_FALSE(s.slide->isMouseBtnDown);
    EXPECT_EQ(w.LogCount("左右") + w.LogCount("上下"), 0u);

    s.canvas->GetComponent<engine::CanvasGroup>()->blocksRaycasts = true;
    s.Press(SlideScene::kCentre);
    // This press is accepted, but the release comes at half of judgeTime. The longer hold after it
    // has no press of its own and must not revive the decision.
    s.Hold({300, 960}, 0.05f);
    s.Release({300, 960});
    s.Hold({300, 960}, 0.2f);
    EXPECT_EQ(w.LogCount("左右") + w.LogCount("上下"), 0u) << "released before the decision";
    EXPECT_FALSE(s.pager->enabled());
}

// The other tests call Tick directly. This one goes through the world's pointer, so it also covers
// the component's own reading of input on each frame.
TEST(ManageSlide, ReadsTheEnginePointerEachFrame) {
    TestWorld w;
    SlideScene s;
    // Switched on by hand, so that finding it off at the end shows the component turned it off.
    s.pager->set_enabled(true);
    w->PointerDown(SlideScene::kCentre);
    w.Run(0.25);
    EXPECT_TRUE(s.slide->isMouseBtnDown);
    EXPECT_TRUE(w.LogHas("上下")) << "a finger that stays put scrolls the list";
    w->PointerUp(SlideScene::kCentre);
    // The component notices the release only when a frame runs.
    w.Frame();
    EXPECT_FALSE(s.slide->isMouseBtnDown);
    EXPECT_FALSE(s.pager->enabled()) << "a release always hands the pager back";
}

}  // namespace
