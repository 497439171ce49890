/*
 * Prepares a World until its entry object exists, then lets that object start the game. BootWorld
 * works in a fixed order: component types, settings, hooks, Lua state, and last the entry object,
 * taken from a scene file or built in code. A failing step returns early with ok still false and
 * the reason in error. Main::Start runs later, on the World's frames, and sets logging before it
 * asks for the version check and the SDK set-up.
 */
#include "boot/boot.h"

#include <filesystem>

#include "base/constants_tool.h"
#include "base/settings.h"
#include "boot/game_hooks.h"
#include "engine/files.h"
#include "engine/registry.h"
#include "engine/template.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "scripting/app_facade.h"
#include "scripting/app_view.h"
#include "scripting/k_controller.h"
#include "scripting/lua_behaviour.h"
#include "scripting/lua_state.h"
#include "scripting/mesh_renderer.h"
#include "sdk/sdk_manager.h"

namespace sizzle {

void Main::Start() {
    const bool debug = ConstantsTool::IsDebug();
    Debuger::EnableLog(debug);
    world()->log().set_enabled(debug);
    if (AppFacade* f = AppFacade::Instance()) f->UpgradeCheck();
    if (startSdk)
        if (SDKManager* sdk = SDKManager::Instance()) sdk->Setup();
}

void RegisterBootComponents() {
    // A function-local static is initialised once per process, so later calls, for further Worlds
    // too, skip the registration.
    static const bool once = [] {
        engine::ComponentRegistry::Register<Main>("Main");
        engine::ComponentRegistry::Register<AppView>("AppView");
        engine::ComponentRegistry::Register<KController>("KController");
        engine::ComponentRegistry::Register<LuaBehaviour>("LuaBehaviour");
        engine::ComponentRegistry::Register<BasePanel>("BasePanel");
        engine::ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
        return true;
    }();
    (void)once;
}

namespace {

// An empty root gives the path unchanged, relative to the working directory.
std::string Under(const std::string& root, const std::string& rel) {
    return root.empty() ? rel : root + "/" + rel;
}

engine::GameObject* BuildEntryInCode() {
    engine::GameObject* entry = engine::GameObject::Create("GameManager");
    entry->AddComponent<Main>();
    engine::GameObject* canvas = engine::GameObject::Create("MainCanvas", nullptr, true);
    canvas->tag("MainCanvas");
    canvas->AddComponent<engine::Canvas>();
    return entry;
}

}  // namespace

BootResult BootWorld(engine::World& world, const BootOptions& options) {
    // Makes this World the current one until the function returns; Settings::Current and the
    // object calls below depend on it.
    engine::World::Scope scope(world);
    BootResult result;
    engine::RegisterEngineComponents();
    RegisterBootComponents();

    Settings& settings = Settings::Current();
    // A named file is loaded even over settings already present; without one, loaded settings are
    // kept and the default file is read only when there are none.
    if (!options.settingsFile.empty() || !settings.loaded()) {
        const std::string file =
            options.settingsFile.empty() ? Settings::DefaultPath(options.root) : options.settingsFile;
        std::string error;
        if (!settings.LoadFile(file, &error)) {
            result.error = error;
            return result;
        }
    }

    // Must come before the Lua state, since this installs the OpenBindings hook that registers the
    // script bindings.
    InstallGameHooks(world);
    world.Get<LuaState>();

    const std::string sceneFile =
        options.sceneFile.empty() ? Under(options.root, "assets/scenes/boot/boot.json") : options.sceneFile;
    // With an error code, is_regular_file does not throw. A missing file leads to the entry built
    // in code, even if options named it, but a file that exists and fails to load ends the boot.
    std::error_code ec;
    if (std::filesystem::is_regular_file(sceneFile, ec)) {
        std::string error;
        auto text = engine::ReadFile(sceneFile, &error);
        if (!text || !engine::LoadScene(*text, &error)) {
            result.error = "boot scene " + sceneFile + ": " + error;
            return result;
        }
        engine::GameObject* host = engine::GameObject::Find("GameManager");
        result.entry = host && host->GetComponent<Main>() ? host : nullptr;
        if (!result.entry) {
            result.error = "boot scene " + sceneFile + " has no object \"GameManager\" with Main";
            return result;
        }
    } else {
        result.entry = BuildEntryInCode();
    }
    // Set before Main starts, so the option overrides whatever value the scene stored.
    if (Main* m = result.entry->GetComponent<Main>()) m->startSdk = options.startSdk;
    result.ok = true;
    return result;
}

}  // namespace sizzle
