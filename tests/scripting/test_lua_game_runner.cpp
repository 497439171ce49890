// Runs the Lua tests of the game's script layer, tests/scripting/lua/game_*.lua, against a
// devserver started in-process on loopback. Each test function runs in a fresh World whose
// settings point at that server, with the game server client made as at boot (its version
// check answered), the scripts of assets/lua on the search path and the named-call host
// running, so C++ calls such as GameData's Game.RefreshBalance reach the scripts.
//
// Scripts get `GameTest` (and return their tests only when it is there, so the plain Lua runner
// lists none of them):
//   GameTest.Boot()                      the boot's script steps: Main.lua, Main(), Logic/Game,
//                                        Logic/Why, KScripts/KMain, Game.OnInitOK(); true when all ran
//   GameTest.Frame([dt]), Run(seconds)   step the World
//   GameTest.RunUntil(fn [, seconds])    step until fn() is true (default 15 s); whether it was
//   GameTest.LogHas(text), LogCount(text), ClearLog()
//   GameTest.CallMethod(module, fn, ...) a named call as the system makes it (Util::CallMethod)
//   GameTest.LostConnectCount()          lost-connection prompts shown (each logs the client out
//                                        and calls Game.LostConnect, as the message box does)
//   GameTest.ServerBalances(userId)      {chips=, money=, gold=} as the server holds them, or nil
//   GameTest.ServerUserOfToken(token)    the user id the server gave that token, or nil
//   GameTest.RequestCount(endpoint)      requests that reached a server endpoint
//   GameTest.SetFault(name [, times [, endpoint]]), ClearFaults()
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "apps/devserver/devserver.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "lua/binding.h"
#include "net/http_api_manager.h"
#include "scripting/lua_state.h"
#include "tests/scripting/lua_suite.h"
#include "tests/support/servers.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

namespace fs = std::filesystem;
using testing::LuaCase;
using testing::TestWorld;

const fs::path kSource = fs::path(SIZZLE_SOURCE_DIR);
const fs::path kScriptDir = kSource / "tests" / "scripting" / "lua";
const fs::path kGameScripts = kSource / "assets" / "lua";
const std::string kSettings = (kSource / "assets" / "settings" / "dev.toml").string();

// The World of one test: devserver, client, script state.
struct GameEnv {
    std::unique_ptr<devserver::Server> server;
    TestWorld tw;
    LuaState* state = nullptr;
    int lostConnect = 0;

    static GameEnv*& Current() {
        static thread_local GameEnv* env = nullptr;
        return env;
    }

    // `withServer` false: only the script state, for listing the tests.
    explicit GameEnv(bool withServer) {
        Current() = this;
        state = &tw->Get<LuaState>();
        state->AddSearchPath(kScriptDir.string());
        state->AddSearchPath(kGameScripts.string());
        RegisterGameTest();
        if (!withServer) return;

        devserver::Options o;
        o.settings_path = kSettings;
        server = std::make_unique<devserver::Server>(o);
        std::string error;
        EXPECT_TRUE(server->Start(&error)) << error;
        EXPECT_TRUE(Settings::Current().LoadFile(kSettings, &error)) << error;
        testing::PointServersAt(server->GameBaseUrl(), server->GeneralBaseUrl());
        Debuger::EnableLog(true);

        Hooks& h = Hooks::Current();
        h.GetUDID = [] { return std::string("mpvon2_lua-game-test"); };
        h.GetPackageName = [] { return std::string("com.sizzlewick.dev"); };
        h.LostConnect = [this] {
            ++lostConnect;
            if (HttpAPIManager* m = HttpAPIManager::Instance()) m->Logout();
            Util::CallMethod("Game", "LostConnect");
        };

        state->StartHost();
        auto* mgr = engine::GameObject::Create("GameManager")->AddComponent<HttpAPIManager>();
        EXPECT_TRUE(tw->RunUntil([&] { return mgr->OpenRequests().empty(); }, 15))
            << "version check unanswered";
    }
    ~GameEnv() {
        if (Current() == this) Current() = nullptr;
    }

    void RegisterGameTest();
};

GameEnv& Env() {
    return *GameEnv::Current();
}
devserver::Server& Server(lua_State* L) {
    if (!Env().server) luaL_error(L, "no devserver in this world");
    return *Env().server;
}

int t_Boot(lua_State*) {
    LuaState& s = *Env().state;
    bool ok = s.DoFile("Main.lua") && s.CallFunction("Main") && s.DoFile("Logic/Game") &&
              s.DoFile("Logic/Why") && s.DoFile("KScripts/KMain") && s.CallFunction("Game.OnInitOK");
    return lua::push(s.L(), ok);
}
int t_RunUntil(lua_State* L) {
    auto pred = lua::check<lua::LuaFunction>(L, 1);
    double seconds = lua::opt<double>(L, 2, 15.0);
    bool held = engine::World::Current()->RunUntil(
        [&] {
            lua_State* S = pred.PushFunction();
            if (!S || !lua::PCall(S, 0, 1)) return false;
            bool v = lua_toboolean(S, -1) != 0;
            lua_pop(S, 1);
            return v;
        },
        seconds);
    return lua::push(L, held);
}
int t_CallMethod(lua_State* L) {
    std::string module = lua::check<std::string>(L, 1);
    std::string function = lua::check<std::string>(L, 2);
    std::vector<ScriptArg> args;
    for (int i = 3; i <= lua_gettop(L); ++i) {
        switch (lua_type(L, i)) {
            case LUA_TBOOLEAN:
                args.emplace_back(lua_toboolean(L, i) != 0);
                break;
            case LUA_TNUMBER: {
                double d = lua_tonumber(L, i);
                if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
                    args.emplace_back(static_cast<int64_t>(d));
                else
                    args.emplace_back(d);
                break;
            }
            case LUA_TSTRING:
                args.emplace_back(lua::check<std::string>(L, i));
                break;
            default:
                args.emplace_back(std::monostate{});
                break;
        }
    }
    if (ScriptHost* host = CurrentScriptHost()) host->Call(module, function, args);
    return 0;
}
int t_LostConnectCount(lua_State* L) {
    return lua::push(L, Env().lostConnect);
}
int t_ServerBalances(lua_State* L) {
    auto b = Server(L).GetBalances(lua::check<std::string>(L, 1));
    if (!b) return lua::push(L, nullptr);
    lua_createtable(L, 0, 3);
    lua::push(L, b->chips);
    lua_setfield(L, -2, "chips");
    lua::push(L, b->money);
    lua_setfield(L, -2, "money");
    lua::push(L, b->gold);
    lua_setfield(L, -2, "gold");
    return 1;
}
int t_ServerUserOfToken(lua_State* L) {
    auto id = Server(L).UserIdForToken(lua::check<std::string>(L, 1));
    return id ? lua::push(L, *id) : lua::push(L, nullptr);
}
int t_RequestCount(lua_State* L) {
    return lua::push(L, Server(L).RequestCount(lua::check<std::string>(L, 1)));
}
int t_SetFault(lua_State* L) {
    devserver::Fault fault;
    if (!devserver::ParseFault(lua::check<std::string_view>(L, 1), &fault))
        return luaL_argerror(L, 1, "unknown fault");
    Server(L).SetFault(fault, lua::opt<int>(L, 2, -1), 0, lua::opt<std::string>(L, 3, ""));
    return 0;
}
int t_ClearFaults(lua_State* L) {
    Server(L).ClearFaults();
    return 0;
}

const lua::Method kGameTest[] = {
    {"Boot", t_Boot},
    {"Frame", testing::LuaFrame},
    {"Run", testing::LuaRun},
    {"RunUntil", t_RunUntil},
    {"LogHas", testing::LuaLogHas},
    {"LogCount", testing::LuaLogCount},
    {"ClearLog", testing::LuaClearLog},
    {"CallMethod", t_CallMethod},
    {"LostConnectCount", t_LostConnectCount},
    {"ServerBalances", t_ServerBalances},
    {"ServerUserOfToken", t_ServerUserOfToken},
    {"RequestCount", t_RequestCount},
    {"SetFault", t_SetFault},
    {"ClearFaults", t_ClearFaults},
};

void GameEnv::RegisterGameTest() {
    lua::ClassBuilder(state->L(), "GameTest").Functions(kGameTest).Register();
}

std::vector<LuaCase> ListCases() {
    std::vector<LuaCase> cases;
    for (auto& file : testing::SuiteFiles(kScriptDir, "game_")) {
        GameEnv env(false);
        std::string error;
        if (!testing::PushSuite(*env.state, file, &error)) {
            cases.push_back({file, "", error});
            continue;
        }
        for (auto& c : testing::PopSuiteCases(env.state->L(), file)) cases.push_back(std::move(c));
    }
    return cases;
}

class GameScript : public ::testing::TestWithParam<LuaCase> {};

TEST_P(GameScript, Run) {
    const LuaCase& c = GetParam();
    ASSERT_FALSE(c.function.empty()) << c.file << " did not load: " << c.loadError;
    GameEnv env(true);
    ASSERT_TRUE(env.server && env.server->Running());
    std::string error;
    ASSERT_TRUE(testing::PushSuite(*env.state, c.file, &error)) << error;
    lua_State* L = env.state->L();
    lua_getfield(L, -1, c.function.c_str());
    EXPECT_TRUE(lua::PCall(L, 0, 0, &error)) << c.file << ": " << c.function << ": " << error;
    lua_settop(L, 0);
}

INSTANTIATE_TEST_SUITE_P(LuaGame, GameScript, ::testing::ValuesIn(ListCases()), testing::LuaCaseName);

}  // namespace
}  // namespace sizzle
