// LuaManager, GameManager, KController and TimerManager: the framework managers scripts reach.
#include "scripting/game_manager.h"
#include "scripting/k_controller.h"
#include "scripting/lua/binding.h"
#include "scripting/lua_manager.h"
#include "scripting/timer_manager.h"

namespace sizzle::bindings {
namespace {

// Argument 1 is the receiver, so scripts call these with a colon: m:DoFile("x") puts m at index 1
// and "x" at index 2.
LuaManager* Lua(lua_State* L) {
    return lua::check<LuaManager*>(L, 1);
}

// Lua takes the returned int as the number of results on the stack; lua::push supplies it, while a
// plain 0 gives the script nothing.
int l_get_instance(lua_State* L) {
    return lua::push(L, LuaManager::instance());
}
// A static property has no receiver, so the assigned value sits at index 1 rather than 2.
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
    // The receiver and the name take indexes 1 and 2, so what is passed on to the function starts
    // at 3.
    std::vector<ScriptArg> args = lua::ScriptArgs(L, 3);
    return lua::push(L, m->CallFunction(name, args));
}
int l_LuaGC(lua_State* L) {
    Lua(L)->LuaGC();
    return 0;
}
int l_Close(lua_State* L) {
    Lua(L)->Close();
    return 0;
}
// The strings are the names scripts call, so changing one breaks scripts, while the C++ function
// beside it can be renamed freely.
const lua::Method kLuaMethods[] = {
    {"InitStart", l_InitStart}, {"DoFile", l_DoFile}, {"CallFunction", l_CallFunction},
    {"LuaGC", l_LuaGC},         {"Close", l_Close},
};
const lua::Property kLuaStatics[] = {{"instance", l_get_instance, l_set_instance}};

GameManager* Game(lua_State* L) {
    return lua::check<GameManager*>(L, 1);
}
// Returns before the work is done, because the check goes on in a coroutine; it deletes and
// extracts the data folder again when that is incomplete.
int g_CheckExtractResource(lua_State* L) {
    Game(L)->CheckExtractResource();
    return 0;
}
// Goes straight to the manifest load without check or update, and once that ends the start-up
// scripts are run again.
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
    // The new value is read as an int, so scripts assign a number here.
    K(L)->isInitialized = lua::check<int>(L, 2);
    return 0;
}
int k_get_instance(lua_State* L) {
    return lua::push(L, KController::instance());
}
const lua::Method kKMethods[] = {{"KStart", k_KStart}};
const lua::Property kKProperties[] = {{"isInitialized", k_get_isInitialized, k_set_isInitialized}};
// There is no setter here, unlike LuaManager's instance.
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
int t_get_Interval(lua_State* L) {
    // Interval is overloaded in C++: without an argument it reads, with a float it sets.
    return lua::push(L, Timer(L)->Interval());
}
int t_set_Interval(lua_State* L) {
    Timer(L)->Interval(lua::check<float>(L, 2));
    return 0;
}
const lua::Method kTimerMethods[] = {{"StartTimer", t_StartTimer}, {"StopTimer", t_StopTimer}};
const lua::Property kTimerProperties[] = {{"Interval", t_get_Interval, t_set_Interval}};

}  // namespace

// The base Sizzlewick.Manager is registered by wrap_Framework, which therefore has to run before
// this and the three functions below.
void wrap_LuaManager(lua_State* L) {
    lua::Class<LuaManager>(L, "Sizzlewick.LuaManager")
        .Base("Sizzlewick.Manager")
        .Methods(kLuaMethods)
        .StaticProperties(kLuaStatics)
        .Register();
}

void wrap_GameManager(lua_State* L) {
    lua::Class<GameManager>(L, "Sizzlewick.GameManager")
        .Base("Sizzlewick.Manager")
        .Methods(kGameMethods)
        .Register();
}

void wrap_KController(lua_State* L) {
    // Registered without the Sizzlewick prefix, so scripts find it under the bare name.
    lua::Class<KController>(L, "KController")
        .Base("Sizzlewick.Manager")
        .Methods(kKMethods)
        .Properties(kKProperties)
        .StaticProperties(kKStatics)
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
