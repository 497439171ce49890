// LuaManager (with the state it hands out, Sizzlewick.LuaState), GameManager, KController,
// TimerManager and its events (Sizzlewick.TimerInfo): the framework managers scripts reach.
//
// LuaManager:GetLuaState() gives the World's script state: state:DoString(code [, name]),
// state:DoFile(name), state:Require(module), state:CallFunction(name, ...), state:GC() and the
// read-only IsOpen. TimerInfo.New(className, func) makes a timer event; once added with
// TimerManager:AddTimerEvent(info), func(info) is called at every tick of the manager's timer
// while the event is neither stopped (StopTimerEvent / ResumeTimerEvent) nor removed
// (RemoveTimerEvent); info.tick counts its calls.
#include "lua/binding.h"
#include "scripting/game_manager.h"
#include "scripting/k_controller.h"
#include "scripting/lua_manager.h"
#include "scripting/lua_state.h"
#include "scripting/timer_manager.h"

namespace sizzle::bindings {
namespace {

// Connects scripts to the framework managers, the script state and timer events. Small accessors
// check the object at stack index 1 as the right C++ type, and the functions after them forward
// the remaining arguments and push the result. Managers and the state belong to the program and
// are only handed out here, whereas timer events are created by scripts and shared with the timer
// manager through shared pointers. Static properties give access to an instance without an object
// in hand. Each class has its own wrap function, which joins its tables to a script name.
LuaManager* Lua(lua_State* L) {
    return lua::check<LuaManager*>(L, 1);
}

int l_get_instance(lua_State* L) {
    return lua::push(L, LuaManager::instance());
}
// A static setter has no object in front of the value, so it reads index 1, where the setters of
// object properties read index 2. Assigning a manager or nil is accepted and changes nothing.
int l_set_instance(lua_State* L) {
    (void)lua::opt<LuaManager*>(L, 1, nullptr);  // the instance is the manager the boot made
    return 0;
}
int l_InitStart(lua_State* L) {
    Lua(L)->InitStart();
    return 0;
}
int l_DoFile(lua_State* L) {
    return lua::push(L, Lua(L)->DoFile(lua::check<std::string>(L, 2)));
}
int l_CallFunction(lua_State* L) {
    LuaManager* m = Lua(L);
    std::string name = lua::check<std::string>(L, 2);
    // The manager is at index 1 and the name at 2, so the arguments start at 3:
    // m:CallFunction("f", 10, 20) collects 10 and 20 from indexes 3 and 4.
    std::vector<ScriptArg> args = lua::ScriptArgs(L, 3);
    return lua::push(L, m->CallFunction(name, args));
}
// The World's state, handed out without ownership: the state object lives as long as the World,
// and scripts only run while it is open.
int l_GetLuaState(lua_State* L) {
    LuaState* state = Lua(L)->GetLuaState();
    if (!state) return lua::push(L, nullptr);
    // The empty deleter is what keeps this harmless: with the default one, dropping the last Lua
    // handle would delete a state that the manager still uses.
    return lua::push(L, std::shared_ptr<LuaState>(state, [](LuaState*) {}));
}
int l_LuaGC(lua_State* L) {
    Lua(L)->LuaGC();
    return 0;
}
int l_Close(lua_State* L) {
    Lua(L)->Close();
    return 0;
}
const lua::Method kLuaMethods[] = {
    {"GetLuaState", l_GetLuaState},   {"InitStart", l_InitStart}, {"DoFile", l_DoFile},
    {"CallFunction", l_CallFunction}, {"LuaGC", l_LuaGC},         {"Close", l_Close},
};

LuaState* State(lua_State* L) {
    return lua::check<LuaState*>(L, 1);
}
int s_DoString(lua_State* L) {
    LuaState* s = State(L);
    // The second string names the chunk and falls back to "DoString" when left out.
    return lua::push(L, s->DoString(lua::check<std::string>(L, 2), lua::opt<std::string>(L, 3, "DoString")));
}
int s_DoFile(lua_State* L) {
    LuaState* s = State(L);
    return lua::push(L, s->DoFile(lua::check<std::string>(L, 2)));
}
int s_Require(lua_State* L) {
    LuaState* s = State(L);
    return lua::push(L, s->Require(lua::check<std::string>(L, 2)));
}
int s_CallFunction(lua_State* L) {
    LuaState* s = State(L);
    std::string name = lua::check<std::string>(L, 2);
    // Same stack layout as in l_CallFunction: object, function name, then the arguments from index
    // 3.
    std::vector<ScriptArg> args = lua::ScriptArgs(L, 3);
    return lua::push(L, s->CallFunction(name, args));
}
int s_GC(lua_State* L) {
    State(L)->GC();
    return 0;
}
int s_get_IsOpen(lua_State* L) {
    return lua::push(L, State(L)->IsOpen());
}
const lua::Method kStateMethods[] = {
    {"DoString", s_DoString},         {"DoFile", s_DoFile}, {"Require", s_Require},
    {"CallFunction", s_CallFunction}, {"GC", s_GC},
};
const lua::Property kStateProperties[] = {{"IsOpen", s_get_IsOpen, nullptr}};
// This table belongs to LuaManager and not to the state tables above it; wrap_LuaManager uses it.
const lua::Property kLuaStatics[] = {{"instance", l_get_instance, l_set_instance}};

GameManager* Game(lua_State* L) {
    return lua::check<GameManager*>(L, 1);
}
int g_CheckExtractResource(lua_State* L) {
    Game(L)->CheckExtractResource();
    return 0;
}
int g_OnResourceInited(lua_State* L) {
    Game(L)->OnResourceInited();
    return 0;
}
const lua::Method kGameMethods[] = {{"CheckExtractResource", g_CheckExtractResource},
                                    {"OnResourceInited", g_OnResourceInited}};

KController* K(lua_State* L) {
    return lua::check<KController*>(L, 1);
}
int k_KStart(lua_State* L) {
    K(L)->KStart();
    return 0;
}
int k_get_isInitialized(lua_State* L) {
    return lua::push(L, K(L)->isInitialized);
}
int k_set_isInitialized(lua_State* L) {
    // The value is read as an int, not as a boolean like the IsOpen flags of the panels.
    K(L)->isInitialized = lua::check<int>(L, 2);
    return 0;
}
int k_get_instance(lua_State* L) {
    return lua::push(L, KController::instance());
}
const lua::Method kKMethods[] = {{"KStart", k_KStart}};
const lua::Property kKProperties[] = {{"isInitialized", k_get_isInitialized, k_set_isInitialized}};
// There is no setter here, unlike LuaManager.instance, which has one that ignores the value.
const lua::Property kKStatics[] = {{"instance", k_get_instance, nullptr}};

TimerManager* Timer(lua_State* L) {
    return lua::check<TimerManager*>(L, 1);
}
int t_StartTimer(lua_State* L) {
    Timer(L)->StartTimer(lua::check<float>(L, 2));
    return 0;
}
int t_StopTimer(lua_State* L) {
    Timer(L)->StopTimer();
    return 0;
}
// Interval is overloaded in C++: called without an argument it reads the value, with a float it
// sets it. The two functions here turn that pair into one script property.
int t_get_Interval(lua_State* L) {
    return lua::push(L, Timer(L)->Interval());
}
int t_set_Interval(lua_State* L) {
    Timer(L)->Interval(lua::check<float>(L, 2));
    return 0;
}
// The method to call is a template argument, so each instantiation is an ordinary function that
// fits into kTimerMethods. One body thus serves removing, stopping and resuming; a further method
// with this exact signature needs only a table entry.
template <void (TimerManager::*Op)(const std::shared_ptr<TimerInfo>&)>
int t_Event(lua_State* L) {
    // Fetched in its own statement so the manager is checked before the event argument.
    TimerManager* self = Timer(L);
    (self->*Op)(lua::check<std::shared_ptr<TimerInfo>>(L, 2));
    return 0;
}
int t_AddTimerEvent(lua_State* L) {
    TimerManager* self = Timer(L);
    // The event is passed as a shared pointer, not a raw one, so the manager can keep it after the
    // script has let go of its handle.
    self->AddTimerEvent(lua::check<std::shared_ptr<TimerInfo>>(L, 2));
    return 0;
}
const lua::Method kTimerMethods[] = {
    {"StartTimer", t_StartTimer},
    {"StopTimer", t_StopTimer},
    {"AddTimerEvent", t_AddTimerEvent},
    {"RemoveTimerEvent", t_Event<&TimerManager::RemoveTimerEvent>},
    {"StopTimerEvent", t_Event<&TimerManager::StopTimerEvent>},
    {"ResumeTimerEvent", t_Event<&TimerManager::ResumeTimerEvent>},
};

// TimerInfo.New(className [, func]): func is called with the event at each tick. The event holds
// itself only weakly in the callback, so a dropped event is freed.
int i_New(lua_State* L) {
    // Made as a shared pointer from the start, because both the weak pointer below and the handle
    // given to Lua are built on that ownership.
    auto info = std::make_shared<TimerInfo>();
    info->className = lua::opt<std::string>(L, 1, "");
    // Without a function, onTimer keeps its default value.
    if (!lua_isnoneornil(L, 2)) {
        lua::LuaFunction fn = lua::check<lua::LuaFunction>(L, 2);
        // onTimer is a member of the event itself. A shared pointer captured in it would be a
        // cycle: the count could not fall below 1, and neither the event nor the Lua function
        // would be released.
        std::weak_ptr<TimerInfo> weak = info;
        // The reference parameter is ignored because the script needs an owning handle, which lock
        // provides. If the event is already gone, lock gives null and the function is not called.
        info->onTimer = [fn, weak](TimerInfo&) {
            if (auto self = weak.lock()) fn.Call(self);
        };
    }
    return lua::push(L, info);
}
TimerInfo* Info(lua_State* L) {
    return lua::check<TimerInfo*>(L, 1);
}
int i_get_className(lua_State* L) {
    return lua::push(L, Info(L)->className);
}
int i_get_tick(lua_State* L) {
    return lua::push(L, Info(L)->tick);
}
int i_get_stop(lua_State* L) {
    return lua::push(L, Info(L)->stop);
}
// The script sees this as "delete"; the C++ field is called deleted because delete is a keyword in
// C++.
int i_get_delete(lua_State* L) {
    return lua::push(L, Info(L)->deleted);
}
const lua::Method kInfoFunctions[] = {{"New", i_New}};
// No entry has a setter: scripts read an event's state here and change it through the TimerManager
// methods.
const lua::Property kInfoProperties[] = {
    {"className", i_get_className, nullptr},
    {"tick", i_get_tick, nullptr},
    {"stop", i_get_stop, nullptr},
    {"delete", i_get_delete, nullptr},
};
const lua::Property kTimerProperties[] = {{"Interval", t_get_Interval, t_set_Interval}};

}  // namespace

void wrap_LuaManager(lua_State* L) {
    lua::Class<LuaManager>(L, "Sizzlewick.LuaManager")
        .Base("Sizzlewick.Manager")
        .Methods(kLuaMethods)
        .StaticProperties(kLuaStatics)
        .Register();
}

// No New is registered, so scripts obtain a state from LuaManager:GetLuaState().
void wrap_LuaState(lua_State* L) {
    lua::Class<LuaState>(L, "Sizzlewick.LuaState")
        .Methods(kStateMethods)
        .Properties(kStateProperties)
        .Register();
}

void wrap_GameManager(lua_State* L) {
    lua::Class<GameManager>(L, "Sizzlewick.GameManager")
        .Base("Sizzlewick.Manager")
        .Methods(kGameMethods)
        .Register();
}

void wrap_KController(lua_State* L) {
    lua::Class<KController>(L, "KController")
        .Base("Sizzlewick.Manager")
        .Methods(kKMethods)
        .Properties(kKProperties)
        .StaticProperties(kKStatics)
        .Register();
}

// The only class in this group with a New function, since scripts create events themselves. It
// names no base, as an event is not a manager.
void wrap_TimerInfo(lua_State* L) {
    lua::Class<TimerInfo>(L, "Sizzlewick.TimerInfo")
        .Functions(kInfoFunctions)
        .Properties(kInfoProperties)
        .Register();
}

void wrap_TimerManager(lua_State* L) {
    lua::Class<TimerManager>(L, "Sizzlewick.TimerManager")
        .Base("Sizzlewick.Manager")
        .Methods(kTimerMethods)
        .Properties(kTimerProperties)
        .Register();
}

}  // namespace sizzle::bindings
