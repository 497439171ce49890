// Base, Manager and View: the components of the script framework. Base reaches the facade and,
// on first use, each manager by its registered name (the reference is kept while the manager
// lives); a view also registers the message names it listens to and gets them in OnMessage.
#pragma once
#include <string>
#include <vector>

#include "engine/object.h"
#include "scripting/app_const.h"
#include "scripting/app_facade.h"

namespace sizzle {

class LuaManager;
class ResourceManager;
class SoundManager;
class TimerManager;
class ThreadManager;
class ObjectPoolManager;
class HttpAPIManager;

class Base : public engine::Component {
public:
    const char* TypeName() const override { return "Base"; }

    AppFacade* facade() const { return AppFacade::Instance(); }
    LuaManager* GetLuaManager();
    ResourceManager* GetResManager();
    // No socket network manager is ever added: nullptr.
    engine::Component* GetNetManager();
    SoundManager* GetSoundManager();
    TimerManager* GetTimerManager();
    ThreadManager* GetThreadManager();
    ObjectPoolManager* GetObjPoolManager();
    HttpAPIManager* GetHttpApiManager();

protected:
    // The message names this view listens to (views only; see View).
    void RegisterMessage(const std::vector<std::string>& names);
    void RemoveMessage(const std::vector<std::string>& names);

private:
    engine::Component* Find(engine::Ref<engine::Component>& cache, const char* name);
    engine::Ref<engine::Component> luaMgr_, resMgr_, netMgr_, soundMgr_, timerMgr_, threadMgr_, poolMgr_,
        httpMgr_;
};

class Manager : public Base {
public:
    const char* TypeName() const override { return "Manager"; }
};

class View : public Base {
public:
    const char* TypeName() const override { return "View"; }
    virtual void OnMessage(const IMessage& message) { (void)message; }
};

}  // namespace sizzle
