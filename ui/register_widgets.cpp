#include "ui/register_widgets.h"

#include "engine/registry.h"
#include "ui/copy_btn.h"
#include "ui/custom_scroll_rect.h"
#include "ui/manage_slide.h"
#include "ui/widget_scene_components.h"

namespace sizzle {

namespace {
template <class T>
void Add(const char* name) {
    if (!engine::ComponentRegistry::Has(name)) engine::ComponentRegistry::Register<T>(name);
}
}  // namespace

void RegisterWidgetComponents() {
    Add<CopyBtn>("CopyBtn");
    Add<CustomScrollRect>("CustomScrollRect");
    Add<ManageSlide>("ManageSlide");
    Add<Nevigation>("Nevigation");
    Add<ChangeRecipeName>("ChangeRecipeName");
    Add<TheBtnCopy>("TheBtnCopy");
    Add<TestScrollView>("TestScrollView");
    Add<LoadFoodTest>("LoadFoodTest");
    Add<UITest>("UITest");
    Add<SingleChunk>("SingleChunk");
}

}  // namespace sizzle
