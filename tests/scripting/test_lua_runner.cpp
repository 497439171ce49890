// Runs the Lua test scripts in tests/scripting/lua/: each script returns a table of named test
// functions; each function runs in a fresh World's Lua state and is one test case here
// (LuaScripts/LuaScript.Run/<script>_<function>). A failing function reports its error message
// and traceback.
//
// Scripts get a `TestHost` table for driving their World:
//   TestHost.Frame([dt])      one frame (default 1/60 s)
//   TestHost.Run(seconds)     that much virtual time at 60 frames per second
//   TestHost.LogHas(text)     some captured log line contains `text`
//   TestHost.LogCount(text)   how many do
//   TestHost.ClearLog()
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/world.h"
#include "scripting/lua/binding.h"
#include "scripting/lua_state.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

namespace fs = std::filesystem;
using testing::TestWorld;

const fs::path kScriptDir = fs::path(SIZZLE_SOURCE_DIR) / "tests" / "scripting" / "lua";

int t_Frame(lua_State* L) {
    engine::World::Current()->Step(lua::opt<float>(L, 1, 1.0f / 60.0f));
    return 0;
}
int t_Run(lua_State* L) {
    engine::World::Current()->RunFor(lua::check<double>(L, 1));
    return 0;
}
int t_LogHas(lua_State* L) {
    return lua::push(L, engine::World::Current()->log().Contains(lua::check<std::string_view>(L, 1)));
}
int t_LogCount(lua_State* L) {
    return lua::push(L, engine::World::Current()->log().Count(lua::check<std::string_view>(L, 1)));
}
int t_ClearLog(lua_State*) {
    engine::World::Current()->log().ClearCaptured();
    return 0;
}
const lua::Method kTestHost[] = {
    {"Frame", t_Frame},       {"Run", t_Run},           {"LogHas", t_LogHas},
    {"LogCount", t_LogCount}, {"ClearLog", t_ClearLog},
};

// Loads a script into `state` and leaves its table of tests on the stack.
bool LoadSuite(LuaState& state, const std::string& file, std::string* error) {
    lua::ClassBuilder(state.L(), "TestHost").Functions(kTestHost).Register();
    state.AddSearchPath(kScriptDir.string());
    if (!state.LoadFile(file, error) || !lua::PCall(state.L(), 0, 1, error)) return false;
    if (!lua_istable(state.L(), -1)) {
        *error = file + " does not return a table of tests";
        lua_pop(state.L(), 1);
        return false;
    }
    return true;
}

struct LuaCase {
    std::string file;      // "engine_bindings.lua"
    std::string function;  // empty: the script itself failed to load
    std::string loadError;
};

void PrintTo(const LuaCase& c, std::ostream* os) {
    *os << c.file << ":" << c.function;
}

std::vector<LuaCase> ListCases() {
    std::vector<LuaCase> cases;
    std::vector<std::string> files;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(kScriptDir, ec))
        if (e.path().extension() == ".lua") files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    for (auto& file : files) {
        TestWorld w;
        auto& state = w->Get<LuaState>();
        std::string error;
        if (!LoadSuite(state, file, &error)) {
            cases.push_back({file, "", error});
            continue;
        }
        std::vector<std::string> names;
        lua_State* L = state.L();
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1))
                names.emplace_back(lua_tostring(L, -2));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        std::sort(names.begin(), names.end());
        for (auto& n : names) cases.push_back({file, n, ""});
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<LuaCase>& info) {
    std::string name = fs::path(info.param.file).stem().string() + "_" +
                       (info.param.function.empty() ? std::string("load") : info.param.function);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class LuaScript : public ::testing::TestWithParam<LuaCase> {};

TEST_P(LuaScript, Run) {
    const LuaCase& c = GetParam();
    ASSERT_FALSE(c.function.empty()) << c.file << " did not load: " << c.loadError;
    TestWorld w;
    auto& state = w->Get<LuaState>();
    std::string error;
    ASSERT_TRUE(LoadSuite(state, c.file, &error)) << error;
    lua_State* L = state.L();
    lua_getfield(L, -1, c.function.c_str());
    EXPECT_TRUE(lua::PCall(L, 0, 0, &error)) << c.file << ": " << c.function << ": " << error;
    lua_settop(L, 0);
}

INSTANTIATE_TEST_SUITE_P(LuaScripts, LuaScript, ::testing::ValuesIn(ListCases()), CaseName);

}  // namespace
}  // namespace sizzle
