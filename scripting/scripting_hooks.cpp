/*
 * Connects the World's hooks to the script managers. Each hook keeps a pointer to its World and
 * looks the manager up when called, so hooks can be installed before the managers exist and do
 * nothing while there is none.
 */
#include "scripting/scripting_hooks.h"

#include "base/hooks.h"
#include "engine/world.h"
#include "scripting/app_facade.h"
#include "scripting/sound_manager.h"

namespace sizzle {

void InstallScriptingHooks(engine::World& w) {
    engine::World* world = &w;
    Hooks& h = w.Get<Hooks>();
    h.StartUp = [world] {
        engine::World::Scope scope(*world);
        if (AppFacade* f = AppFacade::Instance()) f->StartUp();
    };
    h.PlaySfx = [world](std::string_view name) {
        // Instance() reads the current World, so the scope must be open before the lookup.
        engine::World::Scope scope(*world);
        if (SoundManager* sound = SoundManager::Instance()) sound->PlaySfx(std::string(name));
    };
    h.RefreshAudioPlay = [world] {
        engine::World::Scope scope(*world);
        if (SoundManager* sound = SoundManager::Instance()) sound->RefreshAudioPlay();
    };
    h.PlayBacksound = [world](std::string_view name, bool canPlay) {
        engine::World::Scope scope(*world);
        if (SoundManager* sound = SoundManager::Instance()) sound->PlayBacksound(std::string(name), canPlay);
    };
}

}  // namespace sizzle
