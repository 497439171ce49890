// The script side's answers to the World's hooks.
#pragma once

namespace engine {
class World;
}

namespace sizzle {

// Fills the hooks the framework answers: the boot's continuation after the version check
// (AppFacade.StartUp) and the sound effects and background track (SoundManager). The boot calls
// it (InstallGameHooks).
void InstallScriptingHooks(engine::World& w);

}  // namespace sizzle
