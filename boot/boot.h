// The boot: the scene's entry component `Main` and BootWorld, which readies a World for it.
//
// Main, when it starts, sets the game's log switch and the engine log from the build's debug
// flag, sends the version check (AppFacade::UpgradeCheck: the game server API client is added
// and asks "upgrade/check"; its answer continues with AppFacade::StartUp) and starts the SDK
// set-up. Everything after that is the facade's commands and the game manager (game_manager.h).
//
//   sizzle::BootOptions o;
//   o.root = "/path/to/checkout";            // where assets/ lives
//   auto r = sizzle::BootWorld(world, o);    // components, settings, Lua host, entry object
//   world.RunUntil([] { return sizzle::GameManager::Initialized(); }, 30);
#pragma once
#include <string>

#include "engine/object.h"

namespace engine {
class World;
}

namespace sizzle {

class Main final : public engine::Component {
public:
    // Start the SDK set-up after the version check (SDKManager); off for worlds without a phone.
    bool startSdk = true;
    SIZZLE_FIELDS(Main, startSdk)

protected:
    void Start() override;
};

// Registers the boot's component types by name (Main, the framework views and managers, the
// panel components). Idempotent.
void RegisterBootComponents();

struct BootOptions {
    // The folder that holds assets/ (settings and scene data); "" = the working directory.
    std::string root;
    // Settings file; "" = the World's settings as they are when already loaded, else
    // root + "/assets/settings/dev.toml".
    std::string settingsFile;
    // Scene with the entry object; "" = root + "/assets/scenes/boot/boot.json". When the file is
    // missing the entry object is made in code (an object "GameManager" with Main, and a main
    // canvas).
    std::string sceneFile;
    bool startSdk = true;
};

struct BootResult {
    bool ok = false;
    std::string error;
    engine::GameObject* entry = nullptr;  // the object carrying Main
};

// Registers the engine's and the boot's components, loads the settings, opens the World's Lua
// state (named calls still do nothing until the boot starts the scripts) and builds the entry
// object. The boot itself runs on the World's frames from the next Step on.
BootResult BootWorld(engine::World& world, const BootOptions& options = {});

}  // namespace sizzle
