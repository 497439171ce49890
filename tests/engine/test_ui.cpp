// UI primitives: which clicks reach a button, listeners, images and sprites, scroll views, and the
// registration of the engine's components by name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/armature.h"
#include "engine/audio.h"
#include "engine/registry.h"
#include "engine/sprite.h"
#include "engine/tilemap.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TestWorld;

namespace {
// Canvas / Panel / Button, the button with an image, counting its clicks.
struct ButtonScene {
    GameObject* canvas;
    GameObject* panel;
    GameObject* go;
    Button* button;
    Image* image;
    int clicks = 0;
    // GameObject::Create takes no world argument, so each test declares its TestWorld before this
    // scene. The parent is passed at creation, which gives the path Canvas/Panel/Button that the
    // click log reports.
    ButtonScene() {
        canvas = GameObject::Create("Canvas", nullptr, true);
        canvas->AddComponent<Canvas>();
        panel = GameObject::Create("Panel", canvas->transform(), true);
        go = GameObject::Create("Button", panel->transform(), true);
        image = go->AddComponent<Image>();
        button = go->AddComponent<Button>();
        // The listener captures `this`, so the scene has to stay at its address for as long as the
        // button can be clicked. A copied scene would leave the count going to the first one.
        button->onClick.AddListener([this] { ++clicks; });
    }
};
}  // namespace

// Each case alters one aspect of a working scene and then clicks once. The return value, the
// listener count and the log entry must all agree on whether the click arrived.
TEST(UIClick, OnlyAnActiveInteractableReachableButtonTakesTheClick) {
    struct Case {
        const char* what;
        // Runs after the whole scene is built and before the click, so it can add groups or
        // children as well as change flags.
        std::function<void(ButtonScene&)> setup;
        // Expected both as the result of Click() and as the flag stored in the log entry.
        bool delivered;
    };
    const std::vector<Case> cases = {
        {"plain button", [](ButtonScene&) {}, true},
        {"not interactable", [](ButtonScene& s) { s.button->interactable = false; }, false},
        {"object hidden", [](ButtonScene& s) { s.go->SetActive(false); }, false},
        {"parent hidden", [](ButtonScene& s) { s.panel->SetActive(false); }, false},
        {"component disabled", [](ButtonScene& s) { s.button->set_enabled(false); }, false},
        {"destroy requested", [](ButtonScene& s) { Destroy(s.go); }, false},
        {"group not interactable",
         [](ButtonScene& s) { s.canvas->AddComponent<CanvasGroup>()->interactable = false; }, false},
        {"group lets rays through",
         [](ButtonScene& s) { s.panel->AddComponent<CanvasGroup>()->blocksRaycasts = false; }, false},
        {"disabled group does not count",
         [](ButtonScene& s) {
             // The group would block the click by its own setting; disabling the component
             // afterwards takes it out of the decision, so the click arrives.
             auto* g = s.panel->AddComponent<CanvasGroup>();
             g->interactable = false;
             g->set_enabled(false);
         },
         true},
        {"nearer group ignores its parents",
         [](ButtonScene& s) {
             // The canvas group alone would refuse the click. The panel group sits nearer to the
             // button and ends the walk upwards, so the canvas setting is not consulted.
             s.canvas->AddComponent<CanvasGroup>()->interactable = false;
             s.panel->AddComponent<CanvasGroup>()->ignoreParentGroups = true;
         },
         true},
        {"invisible group still clickable",
         [](ButtonScene& s) { s.panel->AddComponent<CanvasGroup>()->alpha = 0; }, true},
        {"image is no raycast target", [](ButtonScene& s) { s.image->raycastTarget = false; }, false},
        {"a child label takes the ray",
         [](ButtonScene& s) {
             // With its own image out of the way the button needs another graphic to be hit. The
             // text on a child object serves, and the hit counts for the button above it.
             s.image->raycastTarget = false;
             GameObject::Create("Label", s.go->transform(), true)->AddComponent<Text>();
         },
         true},
    };
    for (const auto& c : cases) {
        // A new world for every case gives an empty click log and no leftover objects, which the
        // size check of exactly one entry depends on.
        TestWorld w;
        ButtonScene s;
        c.setup(s);
        EXPECT_EQ(s.button->Click(), c.delivered) << c.what;
        EXPECT_EQ(s.clicks, c.delivered ? 1 : 0) << c.what;
        auto& log = w->Get<ClickLog>().clicks();
        // Refused clicks are logged too, so one entry is expected in every case. This is an ASSERT
        // because the next lines index the first entry.
        ASSERT_EQ(log.size(), 1u) << c.what;
        EXPECT_EQ(log[0].path, "Canvas/Panel/Button");
        EXPECT_EQ(log[0].delivered, c.delivered) << c.what;
    }
}

// Makes three clicks: one delivered, one refused by the button and one at a path with no object.
// The log is then queried with and without the refused ones.
TEST(UIClick, ClickByPathAndTheClickLog) {
    TestWorld w;
    ButtonScene s;
    EXPECT_TRUE(ClickButton("Canvas/Panel/Button"));
    s.button->interactable = false;
    EXPECT_FALSE(ClickButton("Button"));
    EXPECT_FALSE(ClickButton("Canvas/Nothing"));
    auto& log = w->Get<ClickLog>();
    // Count takes only delivered clicks unless its second argument is false, so the refused second
    // click is left out here and the result is 1.
    EXPECT_EQ(log.Count("Button"), 1u) << "suffix match on whole names";
    // Both clicks on the button match, although the second was asked for as plain "Button": the
    // log stores the full path of the object found.
    EXPECT_EQ(log.Count("Panel/Button", false), 2u);
    EXPECT_EQ(log.Count("utton", false), 0u);
    // When nothing is found there is no object to take a path from, so the entry keeps the
    // requested text.
    EXPECT_EQ(log.clicks().back().path, "Canvas/Nothing");
    EXPECT_EQ(s.clicks, 1);
}

TEST(UIClick, ListenersAddRemoveAndChangeWhileRunning) {
    TestWorld w;
    ButtonScene s;
    std::vector<std::string> order;
    // Declared ahead of the listener, which captures it by reference. It receives its id only when
    // AddListener returns, and the listener reads it later, during the click.
    int second = 0;
    s.button->onClick.AddListener([&] { order.push_back("a"); });
    second = s.button->onClick.AddListener([&] {
        order.push_back("b");
        s.button->onClick.RemoveListener(second);  // removes itself for the next click
        s.button->onClick.AddListener([&] { order.push_back("late"); });
    });
    s.button->Click();
    // The "late" listener was added while this click was being handed out, so it is missing from
    // the order until the next click.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"})) << "a listener added during a click waits";
    s.button->Click();
    // The second click runs "a" and "late" only. Since "b" has removed itself, no further "late"
    // listener is added either.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a", "late"}));
    // The id was already removed from inside the listener, and removing it again reports false.
    EXPECT_FALSE(s.button->onClick.RemoveListener(second));
    // This also drops the counter that the scene installed, which is why the count below stays at
    // 2 after a third click.
    s.button->onClick.RemoveAllListeners();
    EXPECT_TRUE(s.button->Click()) << "a click with no listener still reaches the button";
    EXPECT_EQ(s.clicks, 2);
}

// The toggle starts off. The click turns it on and notifies, setting it on again changes nothing,
// the silent setter turns it off without an event, and the last click is refused. One `true` is
// all that listeners see.
TEST(UIClick, ToggleFlipsAndNotifiesOnlyOnChange) {
    TestWorld w;
    auto* go = GameObject::Create("Toggle", nullptr, true);
    auto* t = go->AddComponent<Toggle>();
    std::vector<bool> seen;
    t->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
    EXPECT_TRUE(t->Click());
    t->SetIsOn(true);
    t->SetIsOnWithoutNotify(false);
    t->interactable = false;
    EXPECT_FALSE(t->Click());
    EXPECT_FALSE(t->isOn);
    EXPECT_EQ(seen, (std::vector<bool>{true}));
}

TEST(UICanvas, MainCanvasIsFoundByTag) {
    TestWorld w;
    EXPECT_EQ(Canvas::Main(), nullptr);
    auto* other = GameObject::Create("Overlay", nullptr, true);
    // An untagged canvas is created first, so a lookup that merely returned the first canvas would
    // fail the test.
    other->AddComponent<Canvas>();
    auto* main = GameObject::Create("UI", nullptr, true);
    auto* canvas = main->AddComponent<Canvas>();
    main->tag("MainCanvas");
    EXPECT_EQ(Canvas::Main(), canvas);
}

TEST(UIImage, SpriteByNameThroughTheLibraryAndNativeSize) {
    TestWorld w;
    auto& lib = w->Get<SpriteLibrary>();
    auto tex = Texture2D::Create(64, 32);
    auto atlas = std::make_shared<SpriteAtlas>("props");
    atlas->Add(Sprite::Create(tex, Rect{0, 0, 40, 20}, {0.5f, 0.5f}, 100, "prop_sign_3"));
    lib.AddAtlas(atlas);

    auto* canvas = GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>()->referencePixelsPerUnit = 100;
    auto* go = GameObject::Create("Sign", canvas->transform(), true);
    auto* img = go->AddComponent<Image>();
    // Setting a name that cannot be resolved is allowed; the image keeps it and simply has no
    // sprite for now.
    img->spriteName = "prop_sign_4";
    EXPECT_EQ(img->sprite(), nullptr) << "no such sprite yet";
    img->SetNativeSize();
    EXPECT_EQ(go->rectTransform()->sizeDelta(), Vector2(100, 100)) << "no sprite: size untouched";
    // The atlas was handed to the library earlier, and a sprite added to it afterwards is still
    // found. The failed lookup must therefore not be remembered as final.
    atlas->Add(Sprite::Create(tex, Rect{0, 0, 30, 10}, {0.5f, 0.5f}, 50, "prop_sign_4"));
    ASSERT_NE(img->sprite(), nullptr) << "looked up again once it exists";
    img->SetNativeSize();
    // Width is 30 × 100 / 50 = 60 and height 10 × 100 / 50 = 20, with the 100 coming from the
    // canvas's referencePixelsPerUnit.
    EXPECT_EQ(go->rectTransform()->sizeDelta(), Vector2(60, 20))
        << "pixels scaled by 100 / 50 pixels per unit";
    img->spriteName = "prop_sign_3";
    EXPECT_EQ(img->sprite()->name, "prop_sign_3") << "a new name resolves anew";

    // A sprite made at run time is kept even though no library knows it.
    auto qr = Sprite::Create(Texture2D::Create(256, 256), "qrcode");
    img->sprite(qr);
    EXPECT_EQ(img->sprite(), qr.get());
    // Assigning a sprite directly also takes over its name, yet the image must go on returning the
    // assigned sprite and not look that name up in the library.
    EXPECT_EQ(img->spriteName, "qrcode");
    img->sprite(nullptr);
    EXPECT_EQ(img->sprite(), nullptr);
    // The field accepts values outside 0 to 1; only ClampedFill() limits them.
    img->fillAmount = 1.7f;
    EXPECT_FLOAT_EQ(img->ClampedFill(), 1);
}

TEST(UIImage, VisibleAlphaMultipliesTheGroupsAbove) {
    TestWorld w;
    auto* root = GameObject::Create("root", nullptr, true);
    root->AddComponent<CanvasGroup>()->alpha = 0.5f;
    auto* mid = GameObject::Create("mid", root->transform(), true);
    mid->AddComponent<CanvasGroup>()->alpha = 0.5f;
    auto* img = GameObject::Create("img", mid->transform(), true)->AddComponent<Image>();
    img->color.a = 0.8f;
    // 0.8 from the image's colour × 0.5 from mid × 0.5 from root gives 0.2.
    EXPECT_FLOAT_EQ(img->VisibleAlpha(), 0.2f);
    mid->GetComponent<CanvasGroup>()->ignoreParentGroups = true;
    // The root group drops out but mid's own alpha still counts: 0.8 × 0.5 = 0.4.
    EXPECT_FLOAT_EQ(img->VisibleAlpha(), 0.4f);
}

// ---------------------------------------------------------------- scroll views

namespace {
// A 100 × 100 view whose 300 × 500 content starts at the top-left corner.
struct ScrollScene {
    ScrollRect* view;
    RectTransform* content;
    explicit ScrollScene(GameObject* parent = nullptr, const char* name = "Scroll") {
        auto* go = GameObject::Create(name, parent ? parent->transform() : nullptr, true);
        go->rectTransform()->sizeDelta({100, 100});
        view = go->AddComponent<ScrollRect>();
        auto* c = GameObject::Create("Content", go->transform(), true);
        content = c->rectTransform();
        content->sizeDelta({300, 500});
        // The pivot is the content's top-left corner, so the position (-50, 50) puts that corner
        // on the top-left corner of the 100 × 100 view, measured from the view's centre.
        content->pivot({0, 1});
        content->anchoredPosition({-50, 50});
        view->content = content;
        view->movementType = MovementType::Clamped;
    }
};
}  // namespace

TEST(ScrollRect, NormalizedPositionMapsTheContentInsideTheView) {
    TestWorld w;
    ScrollScene s;
    EXPECT_FLOAT_EQ(s.view->horizontalNormalizedPosition(), 0) << "left edge shown";
    EXPECT_FLOAT_EQ(s.view->verticalNormalizedPosition(), 1) << "top edge shown";
    std::vector<Vector2> changes;
    s.view->onValueChanged.AddListener([&](Vector2 v) { changes.push_back(v); });
    s.view->normalizedPosition({1, 0});
    // The content exceeds the view by 200 across and 400 down. Going to the right edge moves x
    // from -50 to -250, and going to the bottom moves y from 50 to 450.
    EXPECT_EQ(s.content->anchoredPosition(), Vector2(-250, 450));
    EXPECT_FLOAT_EQ(s.view->normalizedPosition().x, 1);
    EXPECT_FLOAT_EQ(s.view->normalizedPosition().y, 0);
    s.view->verticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(s.content->anchoredPosition().y, 250);
    // Setting both axes at once accounts for two events, one per axis, and the vertical setter for
    // the third.
    EXPECT_EQ(changes.size(), 3u);
    s.view->verticalNormalizedPosition(0.5f);
    EXPECT_EQ(changes.size(), 3u) << "no change, no event";
}

TEST(ScrollRect, DragMovesOnlyEnabledAxesAndClamps) {
    TestWorld w;
    ScrollScene s;
    s.view->horizontal = false;
    // The drag is split into three steps, which must add up to the full distance: y goes from 50
    // to 170, while the -30 across is dropped.
    Drag(s.view, {0, 0}, {-30, 120}, 3);
    EXPECT_EQ(s.content->anchoredPosition(), Vector2(-50, 170)) << "vertical only";
    EXPECT_FALSE(s.view->dragging());
    Drag(s.view, {0, 0}, {0, 1000});
    EXPECT_FLOAT_EQ(s.content->anchoredPosition().y, 450) << "clamped at the bottom edge";
    s.view->movementType = MovementType::Elastic;
    Drag(s.view, {0, 0}, {0, -2000});
    // The drag alone would leave y at 450 - 2000 = -1550. Releasing brings it back to the top edge
    // at 50.
    EXPECT_FLOAT_EQ(s.content->anchoredPosition().y, 50) << "an elastic view springs back when released";
    s.view->gameObject()->SetActive(false);
    Drag(s.view, {0, 0}, {0, 100});
    EXPECT_FLOAT_EQ(s.content->anchoredPosition().y, 50) << "an inactive view ignores drags";
}

namespace {
// Hands drags across its own direction to the enclosing view, as a nested list does.
class NestedScroll : public ScrollRect {
public:
    // Null for the outermost view, which then handles every drag itself.
    NestedScroll* parentView = nullptr;
    // Decided once when a drag begins and kept until the next one begins, so all events of a drag
    // reach the same view.
    bool passing = false;
    void OnBeginDrag(PointerEventData& e) override {
        // Needs the event's delta to be filled in already when the drag begins. Equal movement on
        // both axes counts as vertical.
        bool dragHorizontal = std::abs(e.delta.x) > std::abs(e.delta.y);
        // A view with `horizontal` off passes sideways drags on, and one with it on passes
        // vertical drags on. The parent's own OnBeginDrag then decides again, so views can be
        // nested more than two deep.
        passing = parentView && dragHorizontal != horizontal;
        if (passing)
            parentView->OnBeginDrag(e);
        else
            ScrollRect::OnBeginDrag(e);
    }
    void OnDrag(PointerEventData& e) override {
        if (passing)
            parentView->OnDrag(e);
        else
            ScrollRect::OnDrag(e);
    }
    // The end must go where the beginning went; otherwise the view that took the drag would never
    // be told that it is over.
    void OnEndDrag(PointerEventData& e) override {
        if (passing)
            parentView->OnEndDrag(e);
        else
            ScrollRect::OnEndDrag(e);
    }
};
}  // namespace

TEST(ScrollRect, OverriddenHandlersCanPassDragsToAnEnclosingView) {
    TestWorld w;
    auto* pagerGo = GameObject::Create("Pager", nullptr, true);
    pagerGo->rectTransform()->sizeDelta({100, 100});
    auto* pager = pagerGo->AddComponent<NestedScroll>();
    pager->vertical = false;
    // Without limits the content moves by exactly the dragged distance, so the expected positions
    // are the raw drag values.
    pager->movementType = MovementType::Unrestricted;
    auto* pages = GameObject::Create("Pages", pagerGo->transform(), true)->rectTransform();
    pages->sizeDelta({400, 100});
    pager->content = pages;

    auto* listGo = GameObject::Create("List", pages->transform(), true);
    listGo->rectTransform()->sizeDelta({100, 100});
    auto* list = listGo->AddComponent<NestedScroll>();
    list->horizontal = false;
    list->movementType = MovementType::Unrestricted;
    list->parentView = pager;
    auto* items = GameObject::Create("Items", listGo->transform(), true)->rectTransform();
    items->sizeDelta({100, 600});
    list->content = items;

    // 80 across beats 5 up, so the list passes the drag on. The pager has `vertical` off and
    // ignores the 5.
    Drag(list, {0, 0}, {-80, 5});
    EXPECT_FLOAT_EQ(pages->anchoredPosition().x, -80) << "a sideways swipe on the list moves the pager";
    EXPECT_EQ(items->anchoredPosition(), Vector2(0, 0));
    // 60 up beats 3 across, so the list keeps the drag, and its disabled horizontal axis discards
    // the 3.
    Drag(list, {0, 0}, {3, 60});
    EXPECT_FLOAT_EQ(items->anchoredPosition().y, 60) << "an upward swipe scrolls the list";
    EXPECT_FLOAT_EQ(pages->anchoredPosition().x, -80);
}

TEST(ScrollRect, WheelScrollsTheEnabledAxis) {
    TestWorld w;
    ScrollScene s;
    s.view->horizontal = false;
    PointerEventData e;
    e.scrollDelta = {0, -40};  // wheel up
    s.view->OnScroll(e);
    // The delta is subtracted from the position: 50 - (-40) = 90.
    EXPECT_FLOAT_EQ(s.content->anchoredPosition().y, 90);
    e.scrollDelta = {0, 1000};
    s.view->OnScroll(e);
    // 90 - 1000 = -910 lies beyond the top edge, so the position stops at 50.
    EXPECT_FLOAT_EQ(s.content->anchoredPosition().y, 50) << "clamped at the top";
}

// ---------------------------------------------------------------- registration

TEST(EngineRegistry, EveryEngineComponentIsMadeByItsClassName) {
    RegisterEngineComponents();
    RegisterEngineComponents();  // idempotent
    TestWorld w;
    for (const char* name : {"Transform", "RectTransform", "Canvas", "CanvasGroup", "Image", "Text", "Button",
                             "Toggle", "ScrollRect", "Grid", "Tilemap", "AudioSource", "AudioListener",
                             "ArmatureComponent", "SkeletonAnimation", "SkeletonGraphic"}) {
        ASSERT_TRUE(ComponentRegistry::Has(name)) << name;
        // Create gets nothing but the name, so the component is made here without a GameObject to
        // belong to.
        auto c = ComponentRegistry::Create(name);
        ASSERT_TRUE(c) << name;
        EXPECT_STREQ(c->TypeName(), name) << "the type reports the name it is registered under";
    }
}
