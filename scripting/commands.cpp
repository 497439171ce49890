// The boot's two commands.
#include "engine/world.h"
#include "net/http_api_manager.h"
#include "scripting/app_const.h"
#include "scripting/app_facade.h"
#include "scripting/app_view.h"
#include "scripting/game_manager.h"
#include "scripting/lua_manager.h"
#include "scripting/object_pool_manager.h"
#include "scripting/panel_manager.h"
#include "scripting/resource_manager.h"
#include "scripting/sound_manager.h"
#include "scripting/thread_manager.h"
#include "scripting/timer_manager.h"

namespace sizzle {

// Adds only the API client; the other managers wait for StartUpCommand.
void UpgradeCheckCommand::Execute(const IMessage&) {
    if (AppFacade* f = AppFacade::Instance()) f->AddManager<HttpAPIManager>(ManagerName::HttpApi);
}

void StartUpCommand::Execute(const IMessage&) {
    AppFacade* f = AppFacade::Instance();
    // Without a facade the command returns before it touches the scene.
    if (!f) return;
    // A scene without a GlobalGenerator just goes without an AppView here, and one that already
    // has the view is not given a second.
    if (engine::GameObject* generator = engine::GameObject::Find("GlobalGenerator"))
        if (!generator->GetComponent<AppView>()) generator->AddComponent<AppView>();
    // No socket network manager and no socket command: that path is never started.
    f->AddManager<LuaManager>(ManagerName::Lua);
    f->AddManager<PanelManager>(ManagerName::Panel);
    f->AddManager<SoundManager>(ManagerName::Sound);
    f->AddManager<TimerManager>(ManagerName::Timer);
    f->AddManager<ResourceManager>(ManagerName::Resource);
    f->AddManager<ThreadManager>(ManagerName::Thread);
    f->AddManager<ObjectPoolManager>(ManagerName::ObjectPool);
    // GameManager is added last, when the other seven managers have already been handed to the
    // facade.
    f->AddManager<GameManager>(ManagerName::Game);
}

}  // namespace sizzle
