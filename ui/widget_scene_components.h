// Small components kept in the scenes: layout helpers and test tools.
//
//   Nevigation        test walker: moves the figure `custom001` along the anchor points, then to
//                     seat `theseatNum`, at `customSpeed` units per second
//   ChangeRecipeName  renames the sixth child of every child of `target` to "Recipe_Name"
//   TheBtnCopy        logs the offsets of `testRect` every frame
//   TestScrollView    puts a copy of `maskImage`, named "Mask", under every decoration slot
//   LoadFoodTest      fills the recipe grid with 60 slots from a template, pictures in order
//   UITest            makes its UI template under itself as "MainUI"
//   SingleChunk       opens the privacy policy in the browser
#pragma once
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/template.h"

namespace sizzle {

class Nevigation : public engine::Component {
public:
    engine::Ref<engine::Transform> custom001;                  // the test figure
    std::vector<engine::Ref<engine::Transform>> anchorPoints;  // the way in, in order
    std::vector<engine::Ref<engine::Transform>> seatPoints;    // the seats
    int theseatNum = 0;
    float customSpeed = 1;

    // What the F1 key does: the walk starts again from the first anchor. (The engine reports no
    // keyboard, so the walk is started through here.)
    void OnKeyF1();
    bool walking() const { return next_ < route_.size(); }

    SIZZLE_FIELDS(Nevigation, custom001, anchorPoints, seatPoints, theseatNum, customSpeed)

protected:
    void Update() override;

private:
    std::vector<engine::Ref<engine::Transform>> route_;
    size_t next_ = 0;
};

class ChangeRecipeName : public engine::Component {
public:
    static constexpr const char* kRecipeName = "Recipe_Name";
    static constexpr int kNameChild = 5;
    engine::Ref<engine::Transform> target;
    SIZZLE_FIELDS(ChangeRecipeName, target)

protected:
    void Start() override;
};

class TheBtnCopy : public engine::Component {
public:
    engine::Ref<engine::RectTransform> testRect;
    SIZZLE_FIELDS(TheBtnCopy, testRect)

protected:
    void Update() override;
};

class TestScrollView : public engine::Component {
public:
    engine::Ref<engine::GameObject> maskImage;
    // "DecorateBg_H_<h>/Scroll View/Viewport/Content/D_<d>" for every slot.
    static std::vector<std::string> SlotPaths();
    SIZZLE_FIELDS(TestScrollView, maskImage)

protected:
    void Start() override;
};

class LoadFoodTest : public engine::Component {
public:
    static constexpr int kFirstSlot = 2;
    static constexpr int kLastSlot = 61;
    engine::Ref<engine::GameObject> recipeTemplate;
    engine::Ref<engine::Transform> grid;  // the grid's object (its own when not set)
    std::vector<std::string> sprites;     // pictures of the slots in order, by sprite name
    // "SingleRecipeBg_02" … "SingleRecipeBg_09", "SingleRecipeBg_10" … "SingleRecipeBg_61".
    static std::string SlotName(int slot);
    SIZZLE_FIELDS(LoadFoodTest, recipeTemplate, grid, sprites)

protected:
    void Start() override;
};

class UITest : public engine::Component {
public:
    engine::TemplateRef uiTemplate;
    SIZZLE_FIELDS(UITest, uiTemplate)

protected:
    void Start() override;
};

class SingleChunk : public engine::Component {
public:
    SIZZLE_FIELDS(SingleChunk)

protected:
    void Start() override;
};

}  // namespace sizzle
