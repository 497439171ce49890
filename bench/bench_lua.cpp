// Cost of crossing between C++ and Lua, each against the bare LuaJIT C API doing the same work:
//  - a named call C++ -> Lua (Util::CallMethod("Game", "Tick", n) through the script host)
//    against lua_getglobal / lua_getfield / lua_pcall;
//  - bound Lua -> C++ operations (a method on a transform handle, a static property) against a
//    plain C function registered as a global and handed a light userdata.
// Each benchmark times both sides in the same loop and reports ns per call and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/world.h"
#include "lua/binding.h"
#include "scripting/lua_state.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalls = 1000;

double Ns(Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count();
}

// `goal` > 0: the ratio the boundary may cost at most (goal_ratio 1 or more: met).
void Report(benchmark::State& state, double boundNs, double rawNs, double goal = 0) {
    double calls = static_cast<double>(state.iterations()) * kCalls;
    const double ratio = rawNs > 0 ? boundNs / rawNs : 0;
    state.counters["bound_ns"] = boundNs / calls;
    state.counters["raw_ns"] = rawNs / calls;
    state.counters["ratio"] = ratio;
    if (goal > 0) {
        state.counters["goal"] = goal;
        state.counters["goal_ratio"] = ratio > 0 ? goal / ratio : 0;
    }
}

void BM_NamedCallIntoLua(benchmark::State& state) {
    engine::World w;
    engine::World::Scope scope(w);
    auto& lua = w.Get<sizzle::LuaState>();
    lua.DoString("Game = {} total = 0 function Game.Tick(n) total = total + n end");
    lua.StartHost();
    lua_State* L = lua.L();
    double bound = 0, raw = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i) sizzle::Util::CallMethod("Game", "Tick", i);
        auto t1 = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            lua_getglobal(L, "Game");
            lua_getfield(L, -1, "Tick");
            lua_pushinteger(L, i);
            if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
            lua_pop(L, 1);
        }
        auto t2 = Clock::now();
        bound += Ns(t1 - t0);
        raw += Ns(t2 - t1);
    }
    Report(state, bound, raw, 1.3);
}
BENCHMARK(BM_NamedCallIntoLua);

int RawSiblingIndex(lua_State* L) {
    auto* t = static_cast<engine::Transform*>(lua_touserdata(L, 1));
    lua_pushnumber(L, t->GetSiblingIndex());
    return 1;
}
int RawFrameCount(lua_State* L) {
    lua_pushnumber(L, engine::Time::frameCount());
    return 1;
}

// Runs the Lua function `name(n)` and returns its time.
double TimeLua(lua_State* L, const char* name) {
    auto t0 = Clock::now();
    lua_getglobal(L, name);
    lua_pushinteger(L, kCalls);
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    return Ns(Clock::now() - t0);
}

void BM_BoundMethodFromLua(benchmark::State& state) {
    engine::World w;
    engine::World::Scope scope(w);
    auto* parent = engine::GameObject::Create("parent");
    engine::GameObject::Create("a", parent->transform());
    auto* child = engine::GameObject::Create("b", parent->transform());
    auto& lua = w.Get<sizzle::LuaState>();
    lua_State* L = lua.L();
    sizzle::lua::push(L, child->transform());
    lua_setglobal(L, "tr");
    lua_pushlightuserdata(L, child->transform());
    lua_setglobal(L, "trp");
    lua_register(L, "raw_sibling", RawSiblingIndex);
    lua.DoString(R"lua(
        function bound(n) local t, s = tr, 0 for i = 1, n do s = s + t:GetSiblingIndex() end return s end
        function raw(n) local p, f, s = trp, raw_sibling, 0 for i = 1, n do s = s + f(p) end return s end
    )lua");
    double b = 0, r = 0;
    for (auto _ : state) {
        b += TimeLua(L, "bound");
        r += TimeLua(L, "raw");
    }
    Report(state, b, r, 1.3);
}
BENCHMARK(BM_BoundMethodFromLua);

void BM_BoundStaticPropertyFromLua(benchmark::State& state) {
    engine::World w;
    engine::World::Scope scope(w);
    auto& lua = w.Get<sizzle::LuaState>();
    lua_State* L = lua.L();
    lua_register(L, "raw_frames", RawFrameCount);
    lua.DoString(R"lua(
        function bound(n) local T, s = Time, 0 for i = 1, n do s = s + T.frameCount end return s end
        function raw(n) local f, s = raw_frames, 0 for i = 1, n do s = s + f() end return s end
    )lua");
    double b = 0, r = 0;
    for (auto _ : state) {
        b += TimeLua(L, "bound");
        r += TimeLua(L, "raw");
    }
    Report(state, b, r);
}
BENCHMARK(BM_BoundStaticPropertyFromLua);

}  // namespace
