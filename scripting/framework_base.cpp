/*
 * Finds managers by name through the facade and narrows them to their concrete types. Each
 * component keeps its own references, filled by the first successful lookup and looked up again
 * once the manager is gone.
 */
#include "scripting/framework_base.h"

#include "net/http_api_manager.h"
#include "scripting/lua_manager.h"
#include "scripting/object_pool_manager.h"
#include "scripting/resource_manager.h"
#include "scripting/sound_manager.h"
#include "scripting/thread_manager.h"
#include "scripting/timer_manager.h"

namespace sizzle {

engine::Component* Base::Find(engine::Ref<engine::Component>& cache, const char* name) {
    // A failed lookup leaves the reference empty, so the next call tries again and a manager added
    // later is still found.
    if (!cache) {
        AppFacade* f = facade();
        cache = f ? f->GetManager(name) : nullptr;
    }
    return cache.get();
}

LuaManager* Base::GetLuaManager() {
    // A component of another type under this name gives nullptr, the same as a missing one.
    return dynamic_cast<LuaManager*>(Find(luaMgr_, ManagerName::Lua));
}
ResourceManager* Base::GetResManager() {
    return dynamic_cast<ResourceManager*>(Find(resMgr_, ManagerName::Resource));
}
engine::Component* Base::GetNetManager() {
    return Find(netMgr_, ManagerName::Network);
}
SoundManager* Base::GetSoundManager() {
    return dynamic_cast<SoundManager*>(Find(soundMgr_, ManagerName::Sound));
}
TimerManager* Base::GetTimerManager() {
    return dynamic_cast<TimerManager*>(Find(timerMgr_, ManagerName::Timer));
}
ThreadManager* Base::GetThreadManager() {
    return dynamic_cast<ThreadManager*>(Find(threadMgr_, ManagerName::Thread));
}
ObjectPoolManager* Base::GetObjPoolManager() {
    return dynamic_cast<ObjectPoolManager*>(Find(poolMgr_, ManagerName::ObjectPool));
}
HttpAPIManager* Base::GetHttpApiManager() {
    return dynamic_cast<HttpAPIManager*>(Find(httpMgr_, ManagerName::HttpApi));
}

void Base::RegisterMessage(const std::vector<std::string>& names) {
    // On a component that is not a View the cast gives nullptr and the call does nothing.
    auto* view = dynamic_cast<View*>(this);
    if (AppFacade* f = facade(); f && view) f->RegisterViewCommand(view, names);
}

void Base::RemoveMessage(const std::vector<std::string>& names) {
    auto* view = dynamic_cast<View*>(this);
    if (AppFacade* f = facade(); f && view) f->RemoveViewCommand(view, names);
}

}  // namespace sizzle
