// The boot's filling of the World's hooks: every part that answers a hook offers a filler, and this
// is the one place that calls them all.
#pragma once

namespace engine {
class World;
}

namespace sizzle {

// Fills every hook of the World: the native side's device queries, the game server client's clock
// and pile reports, the framework's boot continuation and sound, the UI's tips, flights, prompts
// and loading bar, the facade's synced-state answers and the script bindings. BootWorld calls it;
// calling it again installs the same entries again.
void InstallGameHooks(engine::World& w);

}  // namespace sizzle
