// What the two runners of the Lua test scripts share: a script returns a table of named test
// functions, and each function is one test case (named <script>_<function>, or <script>_load
// when the script itself did not load); and the World-stepping functions both give the scripts.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world.h"
#include "lua/binding.h"
#include "scripting/lua_state.h"

namespace sizzle::testing {

struct LuaCase {
    std::string file;      // "engine_bindings.lua"
    std::string function;  // empty: the script itself failed to load
    std::string loadError;
};

inline void PrintTo(const LuaCase& c, std::ostream* os) {
    *os << c.file << ":" << c.function;
}

inline std::string LuaCaseName(const ::testing::TestParamInfo<LuaCase>& info) {
    std::string name = std::filesystem::path(info.param.file).stem().string() + "_" +
                       (info.param.function.empty() ? std::string("load") : info.param.function);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The .lua files of `dir` whose names start with `prefix`, sorted.
inline std::vector<std::string> SuiteFiles(const std::filesystem::path& dir, std::string_view prefix = {}) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".lua") files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs the script `file` and leaves the table of tests it returns on the stack.
inline bool PushSuite(LuaState& state, const std::string& file, std::string* error) {
    if (!state.LoadFile(file, error) || !lua::PCall(state.L(), 0, 1, error)) return false;
    if (!lua_istable(state.L(), -1)) {
        *error = file + " does not return a table of tests";
        lua_pop(state.L(), 1);
        return false;
    }
    return true;
}

// The cases of the table of tests on top of the stack, sorted by name; pops the table.
inline std::vector<LuaCase> PopSuiteCases(lua_State* L, const std::string& file) {
    std::vector<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) names.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::sort(names.begin(), names.end());
    std::vector<LuaCase> cases;
    for (auto& n : names) cases.push_back({file, n, ""});
    return cases;
}

// Frame([dt]): one frame (default 1/60 s).
inline int LuaFrame(lua_State* L) {
    engine::World::Current()->Step(lua::opt<float>(L, 1, 1.0f / 60.0f));
    return 0;
}
// Run(seconds): that much virtual time at 60 frames per second.
inline int LuaRun(lua_State* L) {
    engine::World::Current()->RunFor(lua::check<double>(L, 1));
    return 0;
}
// LogHas(text), LogCount(text), ClearLog(): the World's captured log lines.
inline int LuaLogHas(lua_State* L) {
    return lua::push(L, engine::World::Current()->log().Contains(lua::check<std::string_view>(L, 1)));
}
inline int LuaLogCount(lua_State* L) {
    return lua::push(L, engine::World::Current()->log().Count(lua::check<std::string_view>(L, 1)));
}
inline int LuaClearLog(lua_State*) {
    engine::World::Current()->log().ClearCaptured();
    return 0;
}

}  // namespace sizzle::testing
