/*
 * Runs five fillers on the given World and then sets its OpenBindings hook directly, with a lambda
 * that captures nothing and passes the Lua state it is called with to RegisterAll.
 */
#include "scripting/boot/game_hooks.h"

#include "engine/world.h"
#include "game/game_map_mgr_extension.h"
#include "game/tools/hooks.h"
#include "net/http_api_manager.h"
#include "scripting/bindings/register_all.h"
#include "scripting/scripting_hooks.h"
#include "sdk/native_tool.h"
#include "ui/ui_hooks.h"

namespace sizzle {

void InstallGameHooks(engine::World& w) {
    NativeTool::InstallHooks(w);
    HttpAPIManager::InstallHooks(w);
    InstallScriptingHooks(w);
    InstallUiHooks(w);
    GameMapMgrExtension::InstallHooks(w);
    w.Slot<Hooks>().OpenBindings = [](lua_State* L) { bindings::RegisterAll(L); };
}

}  // namespace sizzle
