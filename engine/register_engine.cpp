// Registers the engine's component types by class name, for templates and scenes.
#include <mutex>

#include "engine/animation.h"
#include "engine/armature.h"
#include "engine/audio.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/tilemap.h"
#include "engine/ui.h"

namespace engine {

// Fills the registry with one factory per class; no component is built until a factory runs. The
// strings are the lookup keys that Create receives, so renaming one cuts off data that still uses
// the old name.
void RegisterEngineComponents() {
    static std::once_flag once;
    // Concurrent callers block here until the first one finishes, so none returns while the list
    // is half registered. If a registration throws, the flag stays unset and the next call runs
    // the whole list again.
    std::call_once(once, [] {
        ComponentRegistry::Register<Transform>("Transform");
        ComponentRegistry::Register<RectTransform>("RectTransform");
        ComponentRegistry::Register<Canvas>("Canvas");
        ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
        ComponentRegistry::Register<Image>("Image");
        ComponentRegistry::Register<Text>("Text");
        ComponentRegistry::Register<Button>("Button");
        ComponentRegistry::Register<Toggle>("Toggle");
        ComponentRegistry::Register<ScrollRect>("ScrollRect");
        ComponentRegistry::Register<Grid>("Grid");
        ComponentRegistry::Register<Tilemap>("Tilemap");
        ComponentRegistry::Register<AudioSource>("AudioSource");
        ComponentRegistry::Register<AudioListener>("AudioListener");
        ComponentRegistry::Register<ArmatureComponent>("ArmatureComponent");
        ComponentRegistry::Register<SkeletonAnimation>("SkeletonAnimation");
        ComponentRegistry::Register<SkeletonGraphic>("SkeletonGraphic");
        ComponentRegistry::Register<ClipAnimator>("ClipAnimator");
        ComponentRegistry::Register<Animation>("Animation");
    });
}

}  // namespace engine
