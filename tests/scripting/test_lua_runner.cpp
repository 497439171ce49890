// Runs the Lua test scripts in tests/scripting/lua/: each script returns a table of named test
// functions; each function runs in a fresh World's Lua state and is one test case here
// (LuaScripts/LuaScript.Run/<script>_<function>). A failing function reports its error message
// and traceback. As in the game, the state is the one the script host manager ("LuaManager",
// added through the facade as the start-up command adds it) brought up.
//
// Scripts get a `TestHost` table for driving their World:
//   TestHost.Frame([dt])      one frame (default 1/60 s)
//   TestHost.Run(seconds)     that much virtual time at 60 frames per second
//   TestHost.LogHas(text)     some captured log line contains `text`
//   TestHost.LogCount(text)   how many do
//   TestHost.ClearLog()
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/world.h"
#include "lua/binding.h"
#include "scripting/app_facade.h"
#include "scripting/lua_manager.h"
#include "scripting/lua_state.h"
#include "tests/scripting/lua_suite.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

namespace fs = std::filesystem;
using testing::LuaCase;
using testing::TestWorld;

const fs::path kScriptDir = fs::path(SIZZLE_SOURCE_DIR) / "tests" / "scripting" / "lua";

const lua::Method kTestHost[] = {
    {"Frame", testing::LuaFrame},       {"Run", testing::LuaRun},           {"LogHas", testing::LuaLogHas},
    {"LogCount", testing::LuaLogCount}, {"ClearLog", testing::LuaClearLog},
};

// Loads a script into `state` and leaves its table of tests on the stack.
bool LoadSuite(LuaState& state, const std::string& file, std::string* error) {
    lua::ClassBuilder(state.L(), "TestHost").Functions(kTestHost).Register();
    state.AddSearchPath(kScriptDir.string());
    return testing::PushSuite(state, file, error);
}

std::vector<LuaCase> ListCases() {
    std::vector<LuaCase> cases;
    for (auto& file : testing::SuiteFiles(kScriptDir)) {
        TestWorld w;
        auto& state = w->Get<LuaState>();
        std::string error;
        if (!LoadSuite(state, file, &error)) {
            cases.push_back({file, "", error});
            continue;
        }
        for (auto& c : testing::PopSuiteCases(state.L(), file)) cases.push_back(std::move(c));
    }
    return cases;
}

class LuaScript : public ::testing::TestWithParam<LuaCase> {};

TEST_P(LuaScript, Run) {
    const LuaCase& c = GetParam();
    ASSERT_FALSE(c.function.empty()) << c.file << " did not load: " << c.loadError;
    TestWorld w;
    ASSERT_TRUE(AppFacade::Instance()->AddManager<LuaManager>(ManagerName::Lua));
    auto& state = w->Get<LuaState>();
    ASSERT_TRUE(state.IsOpen());
    std::string error;
    ASSERT_TRUE(LoadSuite(state, c.file, &error)) << error;
    lua_State* L = state.L();
    lua_getfield(L, -1, c.function.c_str());
    EXPECT_TRUE(lua::PCall(L, 0, 0, &error)) << c.file << ": " << c.function << ": " << error;
    lua_settop(L, 0);
}

INSTANTIATE_TEST_SUITE_P(LuaScripts, LuaScript, ::testing::ValuesIn(ListCases()), testing::LuaCaseName);

}  // namespace
}  // namespace sizzle
