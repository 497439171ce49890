// The small scene components: what each leaves in the scene when it starts, the test walker's
// route, and their registration by class name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/constants_tool.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "engine/registry.h"
#include "engine/template.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "platform/url_opener.h"
#include "tests/support/test_world.h"
#include "ui/register_widgets.h"
#include "ui/widget_scene_components.h"

namespace {

using engine::GameObject;
using engine::Transform;
using engine::Vector3;
using sizzle::testing::TestWorld;

// Children sit in creation order, which the tests below rely on when they fetch them by index.
GameObject* Child(GameObject* parent, const std::string& name) {
    return GameObject::Create(name, parent->transform(), true);
}

// Looks up each class name in the registry and compares it with the name the new component
// reports, so a type registered under the wrong string fails as well as a missing one.
TEST(WidgetRegistration, EveryWidgetIsMadeByItsClassName) {
    sizzle::RegisterWidgetComponents();
    sizzle::RegisterWidgetComponents();  // idempotent
    TestWorld w;
    for (const char* name : {"CopyBtn", "CustomScrollRect", "ManageSlide", "Nevigation", "ChangeRecipeName",
                             "TheBtnCopy", "TestScrollView", "LoadFoodTest", "UITest", "SingleChunk"}) {
        auto c = engine::ComponentRegistry::Create(name);
        // Stops the test here on an unknown name, because the next line dereferences the
        // component.
        ASSERT_NE(c, nullptr) << name;
        EXPECT_STREQ(c->TypeName(), name);
    }
}

TEST(SceneComponents, ChangeRecipeNameRenamesTheSixthChildOnly) {
    TestWorld w;
    auto* grid = GameObject::Create("Grid", nullptr, true);
    auto* full = Child(grid, "Recipe1");
    // Seven children, c0 to c6, give index 5 a neighbour on both sides, so an off-by-one rename
    // shows up in c4 or c6.
    for (int i = 0; i < 7; ++i) Child(full, "c" + std::to_string(i));
    auto* shorter = Child(grid, "Recipe2");
    for (int i = 0; i < 5; ++i) Child(shorter, "c" + std::to_string(i));
    // The target is set after AddComponent returns, so the renaming has to happen in the frame run
    // below, not while the component is being added.
    GameObject::Create("Renamer")->AddComponent<sizzle::ChangeRecipeName>()->target = grid->transform();
    w.Frame();
    EXPECT_EQ(full->transform()->GetChild(5)->gameObject()->name(), "Recipe_Name");
    EXPECT_EQ(full->transform()->GetChild(4)->gameObject()->name(), "c4");
    EXPECT_EQ(full->transform()->GetChild(6)->gameObject()->name(), "c6");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shorter->transform()->GetChild(i)->gameObject()->name(), "c" + std::to_string(i))
            << "a recipe with fewer than six children is left alone";
}

// Builds the panel's hierarchy by hand, runs one frame and then walks SlotPaths() to check that
// each slot present received a mask with the sprite of maskImage.
TEST(SceneComponents, TestScrollViewMasksEveryDecorationSlotThatExists) {
    TestWorld w;
    engine::RegisterEngineComponents();
    sizzle::RegisterWidgetComponents();
    auto* panel = GameObject::Create("DecoratePanel", nullptr, true);
    // Slots H_2 … H_15 exist with all four decorations; H_16 is missing.
    for (int h = 2; h <= 15; ++h) {
        // The innermost call runs first, giving DecorateBg_H_n/Scroll View/Viewport/Content. These
        // names must match SlotPaths() exactly, or Find returns null and the slot is skipped.
        auto* content =
            Child(Child(Child(Child(panel, "DecorateBg_H_" + std::to_string(h)), "Scroll View"), "Viewport"),
                  "Content");
        for (int d = 1; d <= 4; ++d) Child(content, "D_" + std::to_string(d));
    }
    auto* mask = GameObject::Create("MaskImage", nullptr, true);
    mask->AddComponent<engine::Image>()->spriteName = "decorate/mask";
    panel->AddComponent<sizzle::TestScrollView>()->maskImage = mask;
    w.Frame();
    int masks = 0;
    for (const std::string& path : sizzle::TestScrollView::SlotPaths()) {
        Transform* slot = panel->transform()->Find(path);
        // The four H_16 paths end here: they are listed but have no object in this scene.
        if (!slot) continue;
        Transform* m = slot->Find("Mask");
        ASSERT_NE(m, nullptr) << path;
        auto* image = m->gameObject()->GetComponent<engine::Image>();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->spriteName, "decorate/mask");
        ++masks;
    }
    // Without this count the loop could skip every slot and still pass. Panels 2 to 15 are 14,
    // with 4 decorations each, so 56 of the 60 listed paths must carry a mask.
    EXPECT_EQ(masks, 14 * 4);
    EXPECT_EQ(sizzle::TestScrollView::SlotPaths().size(), 60u);
    EXPECT_EQ(sizzle::TestScrollView::SlotPaths().front(), "DecorateBg_H_2/Scroll View/Viewport/Content/D_1");
}

TEST(SceneComponents, LoadFoodTestFillsSixtySlotsWithThePicturesInOrder) {
    TestWorld w;
    engine::RegisterEngineComponents();
    sizzle::RegisterWidgetComponents();
    auto* recipe = GameObject::Create("RecipeTemplate", nullptr, true);
    // The Image is on a child of the template, so the check below searches each copy's children
    // for it.
    Child(recipe, "Icon")->AddComponent<engine::Image>();
    auto* grid = GameObject::Create("Grid", nullptr, true);
    auto* loader = GameObject::Create("Loader")->AddComponent<sizzle::LoadFoodTest>();
    loader->recipeTemplate = recipe;
    loader->grid = grid->transform();
    loader->sprites = {"food/1", "food/2", "food/3"};  // fewer pictures than slots
    w.Frame();
    // An assertion rather than an expectation, since the checks below index children up to 59.
    ASSERT_EQ(grid->transform()->childCount(), 60);
    struct Slot {
        int index;
        const char* name;
        const char* sprite;
    };
    // The name's number is the index plus 2, padded to two digits: index 7 gives 09 and index 8
    // gives 10, either side of the change in width. Indexes 0 to 2 use up the three pictures, and
    // from index 3 on the sprite name stays empty.
    for (const Slot& s : {Slot{0, "SingleRecipeBg_02", "food/1"}, Slot{2, "SingleRecipeBg_04", "food/3"},
                          Slot{3, "SingleRecipeBg_05", ""}, Slot{7, "SingleRecipeBg_09", ""},
                          Slot{8, "SingleRecipeBg_10", ""}, Slot{59, "SingleRecipeBg_61", ""}}) {
        GameObject* go = grid->transform()->GetChild(s.index)->gameObject();
        EXPECT_EQ(go->name(), s.name);
        EXPECT_EQ(go->GetComponentInChildren<engine::Image>(true)->spriteName, s.sprite) << s.name;
    }
}

TEST(SceneComponents, UITestMakesMainUIAndSingleChunkOpensThePolicy) {
    TestWorld w;
    engine::RegisterEngineComponents();
    sizzle::RegisterWidgetComponents();
    std::string error;
    ASSERT_TRUE(sizzle::Settings::Current().LoadDefault(SIZZLE_SOURCE_DIR, &error)) << error;
    // The template is deliberately moved to (5, 6, 0) and scaled by 2, so the zero position and
    // unit scale expected below can only come from a reset after it is instantiated.
    ASSERT_TRUE(w->Get<engine::TemplateLibrary>().Add(
        "ui/main", R"({"objects": {"name": "Main", "transform": {"localPosition": {"x": 5, "y": 6, "z": 0},
                                                             "localScale": {"x": 2, "y": 2, "z": 2}}}})",
        &error))
        << error;
    auto* host = GameObject::Create("UIRoot");
    host->AddComponent<sizzle::UITest>()->uiTemplate.name("ui/main");
    // Bound before the frame that opens the address, so this must stay a reference: a copy taken
    // here would still be empty at the final check.
    const std::vector<std::string>& opened = platform::UrlOpener::Of(*engine::World::Current()).Opened();
    GameObject::Create("Chunk")->AddComponent<sizzle::SingleChunk>();
    w.Frame();
    Transform* ui = host->transform()->Find("MainUI");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->localPosition(), Vector3::zero());
    EXPECT_EQ(ui->localScale(), Vector3::one());
    // Comparing the whole list also proves that nothing else was opened during the frame.
    EXPECT_EQ(opened, std::vector<std::string>{sizzle::ConstantsTool::privacy_policy_url_android()});
}

// Follows one walk by elapsed time: at speed 2 the route (0,0) to (2,0) to (2,2) to seat (0,2) is
// 6 units long and takes 3 seconds.
TEST(SceneComponents, NevigationWalksTheAnchorsThenToTheSeat) {
    TestWorld w;
    auto* figure = GameObject::Create("custom001");
    auto* walker = GameObject::Create("Walker")->AddComponent<sizzle::Nevigation>();
    walker->custom001 = figure->transform();
    walker->customSpeed = 2;
    for (Vector3 p : {Vector3{2, 0, 0}, Vector3{2, 2, 0}}) {
        auto* a = GameObject::Create("Anchor");
        a->transform()->position(p);
        walker->anchorPoints.push_back(a->transform());
    }
    // Seat 0 lies far off the route, so choosing the wrong index would show in the final position.
    for (Vector3 p : {Vector3{9, 9, 0}, Vector3{0, 2, 0}}) {
        auto* seat = GameObject::Create("Seat");
        seat->transform()->position(p);
        walker->seatPoints.push_back(seat->transform());
    }
    walker->theseatNum = 1;
    w.Run(1);
    EXPECT_EQ(figure->transform()->position(), Vector3::zero()) << "nothing before the key";
    walker->OnKeyF1();
    w.Run(0.5);
    // Half a second at speed 2 covers 1 unit; the tolerance leaves room for whole-frame steps.
    EXPECT_NEAR(figure->transform()->position().x, 1, 0.05);
    // 1.5 seconds in total is 3 units: 2 to reach the first anchor and 1 up towards the second,
    // hence (2, 1).
    w.Run(1.0);
    EXPECT_NEAR(figure->transform()->position().x, 2, 1e-4);
    EXPECT_NEAR(figure->transform()->position().y, 1, 0.05) << "the second anchor after the first";
    // 3.5 seconds in total exceeds the 3 the route needs, so the figure must have stopped exactly
    // on the seat and the walk must be over.
    w.Run(2);
    EXPECT_EQ(figure->transform()->position(), Vector3(0, 2, 0)) << "ends on seat 1";
    EXPECT_FALSE(walker->walking());

    walker->theseatNum = 7;  // no such seat: the anchors only
    // Back to the origin, so the second key press has to walk the anchors again; 5 seconds is
    // ample for their 4 units.
    figure->transform()->position(Vector3::zero());
    walker->OnKeyF1();
    w.Run(5);
    EXPECT_EQ(figure->transform()->position(), Vector3(2, 2, 0));
}

}  // namespace
