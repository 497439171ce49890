/*
 * Connects the World's hooks to the game's parts: each part installs its own entries, then the
 * script bindings and the main camera's view size are filled in here.
 */
#include "boot/game_hooks.h"

#include "base/hooks.h"
#include "bindings/headless_camera.h"
#include "bindings/register_all.h"
#include "engine/world.h"
#include "net/api_manager.h"
#include "scripting/scripting_hooks.h"
#include "sdk/native_tool.h"
#include "simulation/map_manager.h"
#include "ui/ui_hooks.h"

namespace sizzle {

void InstallGameHooks(engine::World& w) {
    NativeTool::InstallHooks(w);
    APIManager::InstallHooks(w);
    GameMapManager::InstallHooks(w);
    InstallScriptingHooks(w);
    InstallUiHooks(w);
    Hooks& h = w.Get<Hooks>();
    h.OpenBindings = [](lua_State* L) { bindings::RegisterAll(L); };
    h.MainViewHeight = [] {
        // Looked up on each call, so a changed main camera counts at once; without one the size is
        // 0.
        auto camera = bindings::HeadlessCamera::Main();
        return camera ? camera->ViewHeight() : 0.0f;
    };
    h.MainViewWidth = [] {
        auto camera = bindings::HeadlessCamera::Main();
        return camera ? camera->ViewWidth() : 0.0f;
    };
}

}  // namespace sizzle
