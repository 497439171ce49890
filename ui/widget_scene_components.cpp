/*
 * Small scene components that work independently of each other. Nevigation moves an object along a
 * route frame by frame, and TheBtnCopy logs a rectangle's offsets every frame. The others do their
 * work once in Start: renaming children, filling slots or a grid with template copies, or opening
 * a web page.
 */
#include "ui/widget_scene_components.h"

#include <fmt/format.h>

#include "base/constants_tool.h"
#include "base/hooks.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "sdk/native_tool.h"

namespace sizzle {

// ---------------------------------------------------------------- Nevigation

void Nevigation::OnKeyF1() {
    // A key press during a walk discards the rest of the route; the object then heads for the
    // first anchor from wherever it stands.
    route_.clear();
    for (auto& a : anchorPoints)
        if (a) route_.push_back(a);
    // With a seat number out of range or an unset seat, the route ends at the last anchor.
    if (theseatNum >= 0 && theseatNum < static_cast<int>(seatPoints.size()) && seatPoints[theseatNum])
        route_.push_back(seatPoints[theseatNum]);
    next_ = 0;
}

void Nevigation::Update() {
    if (!custom001) return;
    // The distance allowed this frame. What is left after reaching a point goes into the next leg,
    // so corners cost no speed: with 10 to spend and a goal 4 away, 6 remain, which covers 0.3 of
    // a following leg of 20.
    float budget = customSpeed * engine::Time::deltaTime();
    while (walking() && budget > 0) {
        const engine::Ref<engine::Transform>& goal = route_[next_];
        // A goal that has become empty since the route was built is skipped at no cost in
        // distance.
        if (!goal) {
            ++next_;
            continue;
        }
        const engine::Vector3 at = custom001->position(), to = goal->position();
        const float left = engine::Vector3::Distance(at, to);
        // Also catches a distance of zero, so the division below has a positive divisor.
        if (left <= budget) {
            custom001->position(to);
            budget -= left;
            ++next_;
        } else {
            custom001->position(at + (to - at) * (budget / left));
            budget = 0;
        }
    }
}

// ---------------------------------------------------------------- ChangeRecipeName

void ChangeRecipeName::Start() {
    if (!target) return;
    for (engine::Transform* child : target->children())
        if (child->childCount() > kNameChild) child->GetChild(kNameChild)->gameObject()->name(kRecipeName);
}

// ---------------------------------------------------------------- TheBtnCopy

void TheBtnCopy::Update() {
    if (!testRect) return;
    const engine::Vector2 lo = testRect->offsetMin(), hi = testRect->offsetMax();
    Debuger::Log(
        fmt::format("offsetMin: ({:.1f}, {:.1f}) offsetMax: ({:.1f}, {:.1f})", lo.x, lo.y, hi.x, hi.y));
}

// ---------------------------------------------------------------- TestScrollView

std::vector<std::string> TestScrollView::SlotPaths() {
    std::vector<std::string> paths;
    // 15 groups of 4 slots give 60 paths, from H_2 with D_1 to H_16 with D_4.
    for (int h = 2; h <= 16; ++h)
        for (int d = 1; d <= 4; ++d)
            paths.push_back(fmt::format("DecorateBg_H_{}/Scroll View/Viewport/Content/D_{}", h, d));
    return paths;
}

void TestScrollView::Start() {
    if (!maskImage) return;
    for (const std::string& path : SlotPaths()) {
        // Looks below this object first, then searches by the same path through GameObject::Find;
        // a slot found by neither gets no mask.
        engine::Transform* slot = transform()->Find(path);
        if (!slot) {
            engine::GameObject* found = engine::GameObject::Find(path);
            slot = found ? found->transform() : nullptr;
        }
        if (!slot) continue;
        if (engine::GameObject* copy = engine::Instantiate(maskImage.get(), slot)) copy->name("Mask");
    }
}

// ---------------------------------------------------------------- LoadFoodTest

std::string LoadFoodTest::SlotName(int slot) {
    // Pads to two digits: 7 gives SingleRecipeBg_07, 12 gives SingleRecipeBg_12.
    return slot < 10 ? fmt::format("SingleRecipeBg_0{}", slot) : fmt::format("SingleRecipeBg_{}", slot);
}

void LoadFoodTest::Start() {
    if (!recipeTemplate) return;
    engine::Transform* parent = grid ? grid.get() : transform();
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        engine::GameObject* copy = engine::Instantiate(recipeTemplate.get(), parent);
        if (!copy) continue;
        copy->name(SlotName(slot));
        // kFirstSlot takes sprites[0]. Slots beyond the list are still created and named, but keep
        // the template's picture.
        const size_t pic = static_cast<size_t>(slot - kFirstSlot);
        if (pic >= sprites.size()) continue;
        if (auto* image = copy->GetComponentInChildren<engine::Image>(true)) image->spriteName = sprites[pic];
    }
}

// ---------------------------------------------------------------- UITest

void UITest::Start() {
    engine::GameObject* ui = engine::Instantiate(uiTemplate, transform());
    if (!ui) return;
    ui->name("MainUI");
    ui->transform()->localPosition(engine::Vector3::zero());
    ui->transform()->localScale(engine::Vector3::one());
}

// ---------------------------------------------------------------- SingleChunk

void SingleChunk::Start() {
    engine::World* w = world();
    // Without a World this is false, and the Android page opens.
    const bool ios = w && w->platform() == engine::Platform::IOS;
    NativeTool::OpenURL(ios ? ConstantsTool::privacy_policy_url_ios()
                            : ConstantsTool::privacy_policy_url_android());
}

}  // namespace sizzle
