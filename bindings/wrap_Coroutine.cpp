// Waiting in scripts: functions added to the `coroutine` library.
//   coroutine.start(fn, ...)     runs fn as a coroutine now, up to its first wait; returns it
//   coroutine.wait(seconds)      resumes after that much scaled game time (frozen at time scale 0)
//   coroutine.waitreal(seconds)  the same on the unscaled clock
//   coroutine.step([frames])     resumes after that many frames (default 1)
//   coroutine.stop(co)           a stopped coroutine is not resumed again
// An error inside a coroutine is logged with its traceback. Waits that come due after the state
// closed do nothing.
#include <memory>
#include <string>

#include "engine/world.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

constexpr const char* kStopped = "sizzle.stoppedCoroutines";

void Resume(lua_State* L, lua_State* co, int nargs) {
    lua::Runtime* rt = lua::GetRuntime(L);
    if (rt) rt->Enter();
    int rc = lua_resume(co, nargs);
    if (rt) rt->Leave();
    if (rc == LUA_YIELD) return;
    if (rc != 0) {
        std::string msg = lua::ErrorText(co, -1);
        luaL_traceback(L, co, msg.c_str(), 0);
        lua::LogLuaError(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_settop(co, 0);
}

// Resumes the coroutine held by registry ref `ref` (and lets go of the ref).
void ResumeRef(const std::weak_ptr<lua::StateLife>& life, int ref) {
    auto l = life.lock();
    if (!l) return;
    lua_State* L = l->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    lua_State* co = lua_tothread(L, -1);
    lua_getfield(L, LUA_REGISTRYINDEX, kStopped);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    bool stopped = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    if (co && !stopped && lua_status(co) == LUA_YIELD) Resume(L, co, 0);
    lua_pop(L, 1);  // the thread stayed on the stack while it ran
}

// Takes a ref to the running coroutine; raises outside a coroutine.
int RefRunning(lua_State* L, const char* what) {
    if (lua::OutsideCoroutines(L)) return luaL_error(L, "coroutine.%s called outside a coroutine", what);
    lua_pushthread(L);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

std::weak_ptr<lua::StateLife> LifeOf(lua_State* L) {
    lua::Runtime* rt = lua::GetRuntime(L);
    return rt ? rt->life() : std::weak_ptr<lua::StateLife>();
}

int c_start(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    int n = lua_gettop(L);
    lua_State* co = lua_newthread(L);
    for (int i = 1; i <= n; ++i) lua_pushvalue(L, i);
    lua_xmove(L, co, n);
    lua_pushvalue(L, -1);  // keep the thread on this stack while it first runs
    Resume(L, co, n - 1);
    lua_pop(L, 1);
    return 1;
}

int WaitOn(lua_State* L, engine::Clock clock, const char* what) {
    double seconds = lua::check<double>(L, 1);
    engine::World* w = engine::World::Current();
    if (!w) return luaL_error(L, "coroutine.%s: no World", what);
    int ref = RefRunning(L, what);
    w->Delay(
        seconds, [life = LifeOf(L), ref] { ResumeRef(life, ref); }, clock);
    return lua_yield(L, 0);
}
int c_wait(lua_State* L) {
    return WaitOn(L, engine::Clock::Scaled, "wait");
}
int c_waitreal(lua_State* L) {
    return WaitOn(L, engine::Clock::Real, "waitreal");
}

void StepLater(engine::World* w, std::weak_ptr<lua::StateLife> life, int ref, int frames) {
    w->Post([w, life = std::move(life), ref, frames] {
        if (frames > 1)
            StepLater(w, life, ref, frames - 1);
        else
            ResumeRef(life, ref);
    });
}
int c_step(lua_State* L) {
    int frames = lua::opt<int>(L, 1, 1);
    engine::World* w = engine::World::Current();
    if (!w) return luaL_error(L, "coroutine.step: no World");
    int ref = RefRunning(L, "step");
    StepLater(w, LifeOf(L), ref, frames < 1 ? 1 : frames);
    return lua_yield(L, 0);
}

int c_stop(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTHREAD);
    lua_getfield(L, LUA_REGISTRYINDEX, kStopped);
    lua_pushvalue(L, 1);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    return 0;
}

const lua::Method kFunctions[] = {
    {"start", c_start}, {"wait", c_wait}, {"waitreal", c_waitreal}, {"step", c_step}, {"stop", c_stop},
};

}  // namespace

void wrap_Coroutine(lua_State* L) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kStopped);
    lua_getglobal(L, "coroutine");
    for (const auto& f : kFunctions) {
        lua_pushcfunction(L, f.fn);
        lua_setfield(L, -2, f.name);
    }
    lua_pop(L, 1);
}

}  // namespace sizzle::bindings
