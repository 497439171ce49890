/*
 * Enters the widget components into the engine's component registry, each under its class name. No
 * once flag is needed, since RegisterIfAbsent leaves a name that is already registered alone; the
 * function can therefore run repeatedly, or after one of these names was registered elsewhere.
 */
#include "ui/register_widgets.h"

#include "engine/registry.h"
#include "ui/copy_btn.h"
#include "ui/custom_scroll_rect.h"
#include "ui/manage_slide.h"
#include "ui/widget_scene_components.h"

namespace sizzle {

void RegisterWidgetComponents() {
    engine::ComponentRegistry::RegisterIfAbsent<CopyBtn>("CopyBtn");
    engine::ComponentRegistry::RegisterIfAbsent<CustomScrollRect>("CustomScrollRect");
    engine::ComponentRegistry::RegisterIfAbsent<ManageSlide>("ManageSlide");
    engine::ComponentRegistry::RegisterIfAbsent<Nevigation>("Nevigation");
    engine::ComponentRegistry::RegisterIfAbsent<ChangeRecipeName>("ChangeRecipeName");
    engine::ComponentRegistry::RegisterIfAbsent<TheBtnCopy>("TheBtnCopy");
    engine::ComponentRegistry::RegisterIfAbsent<TestScrollView>("TestScrollView");
    engine::ComponentRegistry::RegisterIfAbsent<LoadFoodTest>("LoadFoodTest");
    engine::ComponentRegistry::RegisterIfAbsent<UITest>("UITest");
    engine::ComponentRegistry::RegisterIfAbsent<SingleChunk>("SingleChunk");
}

}  // namespace sizzle
