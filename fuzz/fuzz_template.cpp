// Templates and scenes as JSON data: parsing, instantiating (fields, in-template references,
// component wake-up) and loading as a scene, with the engine's and the UI's component types.
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/template.h"
#include "fuzz/fuzz_support.h"
#include "ui/register_ui.h"
#include "ui/register_widgets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::World& w = [&]() -> engine::World& {
        engine::World& world = sizzle::fuzz::FuzzWorld();
        engine::RegisterEngineComponents();
        sizzle::RegisterUiComponents();
        sizzle::RegisterWidgetComponents();
        return world;
    }();
    const std::string_view json = sizzle::fuzz::Text(data, size);
    std::string error;
    if (auto t = engine::ParseTemplate(json, "fuzz", &error)) {
        if (engine::GameObject* go = engine::Instantiate(*t)) {
            (void)engine::DumpObject(go);
            if (engine::GameObject* copy = engine::Instantiate(go)) (void)engine::PathBelow(go, copy);
        }
    }
    engine::LoadScene(json, &error);
    w.ClearScene();
    w.Step(0);  // destroys what the clear left for the end of the frame
    return 0;
}
