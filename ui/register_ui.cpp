/*
 * Enters the UI component types in the engine's component registry under fixed names. The whole
 * list runs inside one call_once, so the first call registers everything and later calls return
 * without touching the registry.
 */
#include "ui/register_ui.h"

#include <mutex>

#include "engine/registry.h"
#include "ui/common_msg_box.h"
#include "ui/effect_fade.h"
#include "ui/effect_float.h"
#include "ui/effect_fly.h"
#include "ui/effect_frames.h"
#include "ui/effect_panel.h"
#include "ui/effect_pool.h"
#include "ui/effect_scale.h"
#include "ui/load_panel.h"
#include "ui/trail_renderer.h"

namespace sizzle {

void RegisterUiComponents() {
    // Static, so the flag is shared by the whole process and not kept per World. A thread that
    // calls while the first registration is running waits until it has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        using engine::ComponentRegistry;
        // The compiler does not check the string against the type. Templates and scenes refer to
        // the string, so renaming a class must leave it as it is or change that data too. A new UI
        // component needs its own line here.
        ComponentRegistry::Register<BaseEffect>("BaseEffect");
        ComponentRegistry::Register<AlphaInAndOutEffect>("AlphaInAndOutEffect");
        ComponentRegistry::Register<AlphaWinkEffect>("AlphaWinkEffect");
        ComponentRegistry::Register<FloatCycleEffect>("FloatCycleEffect");
        ComponentRegistry::Register<FloatGroupEffect>("FloatGroupEffect");
        ComponentRegistry::Register<FloatImageEffect>("FloatImageEffect");
        ComponentRegistry::Register<FloatTextEffect>("FloatTextEffect");
        ComponentRegistry::Register<FlyEffect>("FlyEffect");
        ComponentRegistry::Register<FlyImageEffect>("FlyImageEffect");
        ComponentRegistry::Register<ImageSwitchEffect>("ImageSwitchEffect");
        ComponentRegistry::Register<MoveInAndOutEffect>("MoveInAndOutEffect");
        ComponentRegistry::Register<NumberChangeEffect>("NumberChangeEffect");
        ComponentRegistry::Register<RotateCycleEffect>("RotateCycleEffect");
        ComponentRegistry::Register<ScaleCycleEffect>("ScaleCycleEffect");
        ComponentRegistry::Register<ScaleDampEffect>("ScaleDampEffect");
        ComponentRegistry::Register<TrailRenderer>("TrailRenderer");
        ComponentRegistry::Register<PoolManager>("PoolManager");
        ComponentRegistry::Register<PoolRegister>("PoolRegister");
        ComponentRegistry::Register<EffectPanel>("EffectPanel");
        ComponentRegistry::Register<LoadPanel>("LoadPanel");
        ComponentRegistry::Register<CommonMsgBox>("CommonMsgBox");
    });
}

}  // namespace sizzle
