// Cost of crossing between C++ and Lua, each against the bare LuaJIT C API doing the same work:
//  - a named call C++ -> Lua (Util::CallMethod("Game", "Tick", n) through the script host)
//    against lua_getglobal / lua_getfield / lua_pcall;
//  - bound Lua -> C++ operations (a method on a transform handle, on one object and alternating
//    between two; a static property) against a plain C function registered as a global and
//    handed a light userdata.
// Each benchmark times both sides in the same loop and reports ns per call and their ratio. The
// state opens the game's own bindings (as the boot does), each loop returns the sum it computed and
// both sides must agree on it: a side that raises or computes something else stops the benchmark
// with the error instead of timing the failure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/hooks.h"
#include "bindings/register_all.h"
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
    // Each loop adds 0 + 1 + ... + kCalls-1 to `total`.
    const double expected = kCalls * (kCalls - 1) / 2.0;
    auto takeTotal = [L] {
        lua_getglobal(L, "total");
        double t = lua_tonumber(L, -1);
        lua_pop(L, 1);
        lua_pushnumber(L, 0);
        lua_setglobal(L, "total");
        return t;
    };
    double bound = 0, raw = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i) sizzle::Util::CallMethod("Game", "Tick", i);
        auto t1 = Clock::now();
        if (double got = takeTotal(); got != expected) {
            state.SkipWithError(
                ("the named call summed " + std::to_string(got) + ", not " + std::to_string(expected))
                    .c_str());
            return;
        }
        auto t2 = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            lua_getglobal(L, "Game");
            lua_getfield(L, -1, "Tick");
            lua_pushinteger(L, i);
            if (lua_pcall(L, 1, 0, 0) != 0) {
                state.SkipWithError(lua_tostring(L, -1));
                return;
            }
            lua_pop(L, 1);
        }
        auto t3 = Clock::now();
        if (double got = takeTotal(); got != expected) {
            state.SkipWithError(("the raw call summed " + std::to_string(got)).c_str());
            return;
        }
        bound += Ns(t1 - t0);
        raw += Ns(t3 - t2);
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

// A World whose Lua state opens the game's bindings, as the boot's hooks do.
struct BoundWorld {
    engine::World w;
    engine::World::Scope scope{w};
    BoundWorld() {
        w.Get<sizzle::Hooks>().OpenBindings = [](lua_State* L) { sizzle::bindings::RegisterAll(L); };
    }
};

// Runs the Lua function `name(kCalls)`, which returns the sum its loop computed: adds its time to
// `ns` and returns true when it ran and returned `expected`; otherwise stops the benchmark with
// the error or the wrong sum.
bool TimeLua(benchmark::State& state, lua_State* L, const char* name, double expected, double& ns) {
    auto t0 = Clock::now();
    lua_getglobal(L, name);
    lua_pushinteger(L, kCalls);
    const int rc = lua_pcall(L, 1, 1, 0);
    ns += Ns(Clock::now() - t0);
    if (rc != 0) {
        state.SkipWithError((std::string(name) + ": " + lua_tostring(L, -1)).c_str());
        lua_pop(L, 1);
        return false;
    }
    const double got = lua_tonumber(L, -1);
    lua_pop(L, 1);
    if (got != expected) {
        state.SkipWithError(
            (std::string(name) + " summed " + std::to_string(got) + ", not " + std::to_string(expected))
                .c_str());
        return false;
    }
    return true;
}

// Sibling transforms "a" (index 0) and "b" (index 1) of one parent, as handles `ta` and `tb` and
// as light userdata `pa` and `pb`, with the raw function `raw_sibling`.
void SetUpSiblings(sizzle::LuaState& lua) {
    lua_State* L = lua.L();
    auto* parent = engine::GameObject::Create("parent");
    auto* a = engine::GameObject::Create("a", parent->transform());
    auto* b = engine::GameObject::Create("b", parent->transform());
    sizzle::lua::push(L, a->transform());
    lua_setglobal(L, "ta");
    sizzle::lua::push(L, b->transform());
    lua_setglobal(L, "tb");
    lua_pushlightuserdata(L, a->transform());
    lua_setglobal(L, "pa");
    lua_pushlightuserdata(L, b->transform());
    lua_setglobal(L, "pb");
    lua_register(L, "raw_sibling", RawSiblingIndex);
}

// A loop of method calls on one object (a script working on one transform).
void BM_BoundMethodFromLua(benchmark::State& state) {
    BoundWorld bw;
    auto& lua = bw.w.Get<sizzle::LuaState>();
    SetUpSiblings(lua);
    lua.DoString(R"lua(
        function bound(n) local t, s = tb, 0 for i = 1, n do s = s + t:GetSiblingIndex() end return s end
        function raw(n) local p, f, s = pb, raw_sibling, 0 for i = 1, n do s = s + f(p) end return s end
    )lua");
    // "b" is the second child: every call returns 1.
    const double expected = kCalls * 1.0;
    double b = 0, r = 0;
    for (auto _ : state) {
        if (!TimeLua(state, lua.L(), "bound", expected, b) || !TimeLua(state, lua.L(), "raw", expected, r))
            return;
    }
    Report(state, b, r, 1.3);
}
BENCHMARK(BM_BoundMethodFromLua);

// The same calls alternating between two objects, so that no call is on the object checked last.
void BM_BoundMethodTwoObjectsFromLua(benchmark::State& state) {
    BoundWorld bw;
    auto& lua = bw.w.Get<sizzle::LuaState>();
    SetUpSiblings(lua);
    lua.DoString(R"lua(
        function bound(n)
            local a, b, s = ta, tb, 0
            for i = 1, n, 2 do s = s + a:GetSiblingIndex() + b:GetSiblingIndex() end
            return s
        end
        function raw(n)
            local a, b, f, s = pa, pb, raw_sibling, 0
            for i = 1, n, 2 do s = s + f(a) + f(b) end
            return s
        end
    )lua");
    // Half the calls return 0, half 1.
    const double expected = kCalls / 2.0;
    double b = 0, r = 0;
    for (auto _ : state) {
        if (!TimeLua(state, lua.L(), "bound", expected, b) || !TimeLua(state, lua.L(), "raw", expected, r))
            return;
    }
    Report(state, b, r);
}
BENCHMARK(BM_BoundMethodTwoObjectsFromLua);

void BM_BoundStaticPropertyFromLua(benchmark::State& state) {
    BoundWorld bw;
    auto& w = bw.w;
    for (int i = 0; i < 3; ++i) w.Step(1.0f / 30);  // a frame count that is not 0
    auto& lua = w.Get<sizzle::LuaState>();
    lua_State* L = lua.L();
    lua_register(L, "raw_frames", RawFrameCount);
    lua.DoString(R"lua(
        function bound(n) local T, s = Time, 0 for i = 1, n do s = s + T.frameCount end return s end
        function raw(n) local f, s = raw_frames, 0 for i = 1, n do s = s + f() end return s end
    )lua");
    const double expected = kCalls * static_cast<double>(engine::Time::frameCount());
    double b = 0, r = 0;
    for (auto _ : state) {
        if (!TimeLua(state, L, "bound", expected, b) || !TimeLua(state, L, "raw", expected, r)) return;
    }
    Report(state, b, r);
}
BENCHMARK(BM_BoundStaticPropertyFromLua);

}  // namespace
