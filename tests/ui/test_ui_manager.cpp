// The native panel stack: pushing with the three modes, back (and a panel that blocks it),
// removing and clearing, the panel below hidden once the enter animation is over unless the new
// panel is noStack, and the slide and pop animations on unscaled time.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <string>
#include <vector>

#include "engine/tween.h"
#include "engine/ui.h"
#include "tests/support/test_world.h"
#include "ui/ui_manager.h"

using namespace sizzle;
using engine::GameObject;

namespace {

// A panel that records its hooks.
class ProbePanel : public UIBase {
public:
    std::vector<std::string> events;
    // One entry for each OnShow, in call order, so back() is the data of the latest showing. A
    // showing without data leaves an empty std::any.
    std::vector<std::any> shownWith;
    bool blocking = false;
    void OnShow(const std::any& data) override {
        events.push_back("show");
        shownWith.push_back(data);
    }
    void OnHide() override { events.push_back("hide"); }
    // Tests flip the flag while the panel is on the stack, so one panel can first refuse Back and
    // then allow it.
    bool Block() const override { return blocking; }
    int Count(const std::string& e) const {
        return static_cast<int>(std::count(events.begin(), events.end(), e));
    }
};

// Fixture with a new world and one UIManager for each test. The world is a member and so exists
// before SetUp creates objects in it, and ui points to a component living there.
class PanelStack : public ::testing::Test {
protected:
    void SetUp() override {
        auto* go = GameObject::Create("UI", nullptr, true);
        ui = go->AddComponent<UIManager>();
    }
    // Panels are children of the manager and start inactive, so being active later is the work of
    // ShowPanel. The width of 1080 is the distance a slide covers. Right selects the slide from
    // the side; without it an animated panel pops in by scale.
    ProbePanel* MakePanel(const std::string& name, bool right = false) {
        GameObject* go = GameObject::Create(name, ui->transform(), true);
        go->rectTransform()->sizeDelta({1080, 1920});
        auto* p = go->AddComponent<ProbePanel>();
        p->Right = right;
        go->SetActive(false);
        return p;
    }
    static bool Active(const UIBase* p) { return p->gameObject()->activeSelf(); }
    // Lists the stack from bottom to top, so the last name is the panel on top. A panel on the
    // stack twice appears twice, and an entry whose panel no longer exists reads <gone>.
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (auto& p : ui->mPages) n.push_back(p ? p->gameObject()->name() : "<gone>");
        return n;
    }
    sizzle::testing::TestWorld w;
    UIManager* ui = nullptr;
};

}  // namespace

TEST_F(PanelStack, ShowingHidesTheLowerPanelOnlyWhenTheEnterAnimationEnds) {
    ProbePanel* a = MakePanel("A");
    ProbePanel* b = MakePanel("B", true);
    // Shown without animation, so A is fully in place before B starts to slide.
    ui->ShowPanel(a, false);
    ui->ShowPanel(b, true, std::string("hello"));
    EXPECT_TRUE(Active(a)) << "still seen while B slides in";
    EXPECT_EQ(std::any_cast<std::string>(b->shownWith.back()), "hello");
    // The enter animation is still running at 0.2 s and over by 0.4 s, so the two checks enclose
    // the moment at which A is hidden.
    w.Run(0.2);
    EXPECT_TRUE(Active(a));
    w.Run(0.2);
    EXPECT_FALSE(Active(a));
    EXPECT_EQ(a->events.back(), "hide");
    EXPECT_TRUE(Active(b));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(PanelStack, SingleTopOnTopOnlyRefreshesAndBelowTopPushesAgain) {
    ProbePanel* a = MakePanel("A");
    ProbePanel* b = MakePanel("B");
    ui->ShowPanel(a, false, {}, SingleMode::SingleTop);
    // A is already on top, so no second entry is made, but OnShow still runs and receives the new
    // data.
    ui->ShowPanel(a, false, 7, SingleMode::SingleTop);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(a->Count("show"), 2);
    EXPECT_EQ(std::any_cast<int>(a->shownWith.back()), 7);

    ui->ShowPanel(b, false, {}, SingleMode::SingleTop);
    // With B above it A is no longer the top, so the same panel goes on the stack a second time. A
    // single object now stands for two entries.
    ui->ShowPanel(a, false, {}, SingleMode::SingleTop);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_TRUE(Active(a));
    EXPECT_FALSE(Active(b));
}

TEST_F(PanelStack, SingleTaskTrimsDownToThePanelAndShowsIt) {
    ProbePanel* a = MakePanel("A");
    ProbePanel* b = MakePanel("B");
    ProbePanel* c = MakePanel("C");
    for (ProbePanel* p : {a, b, c}) ui->ShowPanel(p, false);
    // B and C lie above A and are both taken off, leaving the original entry of A, which is shown
    // again with the new data 3.
    ui->ShowPanel(a, false, 3, SingleMode::SingleTask);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(Active(a)) << "the new top is seen";
    EXPECT_FALSE(Active(b));
    EXPECT_FALSE(Active(c));
    EXPECT_EQ(c->events.back(), "hide");
    EXPECT_EQ(std::any_cast<int>(a->shownWith.back()), 3);
}

TEST_F(PanelStack, BackHidesTheTopAndBringsTheOneBelowBack) {
    ProbePanel* a = MakePanel("A");
    ProbePanel* b = MakePanel("B", true);
    ui->ShowPanel(a, false);
    ui->ShowPanel(b, false);
    ASSERT_FALSE(Active(a));
    // The entry leaves the stack at once and A is shown in the same call, but the object of B
    // stays active until its slide has ended. Code that looks at the stack and code that looks at
    // active objects therefore see different states for a while.
    UIManager::Back(true);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(Active(a));
    EXPECT_FALSE(a->shownWith.back().has_value()) << "brought back without data";
    EXPECT_TRUE(Active(b)) << "B slides out first";
    w.Run(0.25);
    EXPECT_FALSE(Active(b));

    UIManager::Back(false);
    EXPECT_TRUE(ui->mPages.empty());
    EXPECT_FALSE(Active(a));
    EXPECT_FALSE(UIManager::IsBackEnabled());
    UIManager::Back(true);  // nothing left: nothing happens
    EXPECT_TRUE(ui->mPages.empty());
}

TEST_F(PanelStack, BlockingPanelRefusesBack) {
    ProbePanel* a = MakePanel("A");
    ProbePanel* b = MakePanel("B");
    ui->ShowPanel(a, false);
    ui->ShowPanel(b, false);
    b->blocking = true;
    // The count is taken before the refused Back. Running half a second afterwards would also
    // reveal an exit that was merely delayed.
    size_t events = b->events.size();
    UIManager::Back(true);
    w.Run(0.5);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(Active(b));
    EXPECT_FALSE(Active(a));
    EXPECT_EQ(b->events.size(), events) << "no hook ran";
    b->blocking = false;
    UIManager::Back(false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
}

TEST_F(PanelStack, NoStackPanelLeavesTheLowerOneVisible) {
    ProbePanel* a = MakePanel("A");
    ProbePanel* popup = MakePanel("Popup");
    // Set before the panel is shown, because the flag decides whether the panel below gets hidden.
    popup->noStack = true;
    ui->ShowPanel(a, false);
    ui->ShowPanel(popup, true);
    w.Run(0.5);
    EXPECT_TRUE(Active(a));
    EXPECT_TRUE(Active(popup));
    EXPECT_EQ(a->Count("hide"), 0);
}

TEST_F(PanelStack, RemoveTakesOnePanelOutAndClearEmptiesTheStack) {
    ProbePanel* a = MakePanel("A");
    ProbePanel* b = MakePanel("B");
    ProbePanel* c = MakePanel("C");
    for (ProbePanel* p : {a, b, c}) ui->ShowPanel(p, false);
    // B is taken from the middle of the stack, so the entries around it keep their order.
    UIManager::Remove(b, false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(b->events.back(), "hide");
    // A was hidden when B covered it. Unlike Back, Remove does not show the panel that becomes the
    // top, so A is top and inactive at the same time.
    UIManager::Remove(c, false);
    EXPECT_FALSE(Active(a)) << "nothing below is brought back";
    EXPECT_EQ(ui->IndexOf(a), 0);
    EXPECT_TRUE(ui->IsTop(a));

    ui->ShowPanel(b, false);
    // C would refuse Back, which makes it the right panel to show that Clear does not ask.
    c->blocking = true;
    ui->ShowPanel(c, false);
    ui->Clear();
    EXPECT_TRUE(ui->mPages.empty()) << "clearing ignores Block";
    for (ProbePanel* p : {a, b, c}) EXPECT_FALSE(Active(p)) << p->gameObject()->name();
}

TEST_F(PanelStack, AnimationsRunOnUnscaledTime) {
    ProbePanel* slide = MakePanel("Slide", true);
    ProbePanel* pop = MakePanel("Pop", false);
    // Scaled time stands still from here on, while w.Run goes on advancing unscaled time. An
    // animation on scaled time would stay at its first frame.
    engine::Time::timeScale(0);
    ui->ShowPanel(slide, true);
    engine::RectTransform* rt = slide->gameObject()->rectTransform();
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 1080) << "starts a width to the right";
    w.Run(0.35);
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 0);

    ui->ShowPanel(pop, true);
    engine::RectTransform* pr = pop->gameObject()->rectTransform();
    EXPECT_FLOAT_EQ(pr->localScale().x, 0);
    // 0.15 s lies inside the pop-in, so the scale is strictly between 0 and 1. Another 0.2 s makes
    // 0.35 s, by which time it has ended.
    w.Run(0.15);
    EXPECT_GT(pr->localScale().x, 0);
    EXPECT_LT(pr->localScale().x, 1);
    w.Run(0.2);
    EXPECT_FLOAT_EQ(pr->localScale().x, 1);
    EXPECT_FALSE(Active(slide)) << "hidden once the pop-in ended";

    UIManager::Back(true);
    // The exit is shorter than the entrance: 0.25 s is enough to shrink the panel to 0 and switch
    // it off.
    w.Run(0.25);
    EXPECT_FLOAT_EQ(pr->localScale().x, 0);
    EXPECT_FALSE(Active(pop));
    EXPECT_TRUE(Active(slide));
}

TEST_F(PanelStack, PanelShownAgainDuringItsExitStaysShown) {
    ProbePanel* a = MakePanel("A");
    ProbePanel* b = MakePanel("B", true);
    ui->ShowPanel(a, false);
    ui->ShowPanel(b, false);
    UIManager::Back(true);
    // 0.1 s is partway through the exit, so B is off the stack but still moving when it is shown
    // again.
    w.Run(0.1);
    ui->ShowPanel(b, false);
    // Long enough for the old exit to have ended if it were still running. It must neither switch
    // B off nor leave it shifted to the side.
    w.Run(0.5);
    EXPECT_TRUE(Active(b));
    EXPECT_FLOAT_EQ(b->gameObject()->rectTransform()->anchoredPosition().x, 0);
}

TEST_F(PanelStack, PanelPushedDuringAnEnterAnimationDoesNotHideTheAnimatedOne) {
    ProbePanel* a = MakePanel("A", true);
    ProbePanel* popup = MakePanel("Popup");
    popup->noStack = true;
    ui->ShowPanel(a, true);
    // A is still sliding in when the popup goes on top. When that slide ends A is no longer the
    // top panel, yet it must stay visible because the popup is noStack.
    w.Run(0.1);
    ui->ShowPanel(popup, false);
    w.Run(0.5);
    EXPECT_TRUE(Active(a)) << "A finished its slide under the popup";
    EXPECT_TRUE(Active(popup));
    EXPECT_EQ(a->Count("hide"), 0);
}

// A panel can be in the stack twice (shown again over another, or twice in a row): Back must
// bring it back visible, and its twin's exit must not hide it.
TEST_F(PanelStack, BackBringsBackAPanelOnTheStackTwiceVisible) {
    struct Case {
        const char* name;
        bool twinInARow;  // A, A instead of A, B, A
    };
    for (Case c : {Case{"A B A", false}, Case{"A A", true}}) {
        SCOPED_TRACE(c.name);
        // The case name is part of the panel names, so the cases use separate objects and cannot
        // pass state to each other.
        ProbePanel* a = MakePanel(std::string("A") + c.name);
        ProbePanel* b = MakePanel(std::string("B") + c.name, true);
        ui->ShowPanel(a, true);
        w.Run(0.5);
        if (!c.twinInARow) {
            ui->ShowPanel(b, true);
            w.Run(0.5);
        }
        ui->ShowPanel(a, true);
        w.Run(0.5);
        // For A B A the stack goes from A, B, A to A, B and needs a second Back to reach A. For A
        // A a single Back gets there, and the panel that leaves is the same object as the one
        // brought back.
        UIManager::Back(true);
        w.Run(0.5);
        if (!c.twinInARow) {
            EXPECT_TRUE(Active(b));
            UIManager::Back(true);
            w.Run(0.5);
        }
        ASSERT_EQ(ui->mPages.size(), 1u);
        EXPECT_TRUE(Active(a)) << "the twin's exit left the top panel hidden";
        // Both entries share this one transform, so an exit that shrinks the upper entry to 0
        // would also shrink the remaining one.
        engine::RectTransform* part = a->gameObject()->rectTransform();
        EXPECT_FLOAT_EQ(part->localScale().x, 1) << "the exit animation left it shrunk";
        EXPECT_FLOAT_EQ(part->anchoredPosition().x, 0);
        ui->Clear();
    }
}
