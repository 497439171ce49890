// The World's Lua state: errors are logged and never thrown, states of two Worlds are apart,
// script function handles outlive their state safely, the loader, the named-call host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/world.h"
#include "scripting/compiled_chunks.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

using testing::RunLua;
using testing::TestWorld;

// Checks how a World's LuaState behaves when C++ drives it: running code, loading scripts by name,
// holding script functions, and calling scripts by module and function name through
// Util::CallMethod. A failure is expected as a false result or a log line, not as a C++ exception,
// and several tests compare the stack height afterwards. Named calls start to arrive after
// StartHost and stop when the state is closed or removed. The tests build their own Worlds, so
// script globals do not carry over from one test to another.
TEST(LuaState, ErrorsAreLoggedWithTracebackNeverThrown) {
    TestWorld w;
    auto& s = w->Get<LuaState>();
    struct Case {
        const char* code;
        const char* logged;
    };
    // The cases fail in different places: while compiling, inside nested functions so there is a
    // traceback to log, on indexing nil, and with an error value that is a table and has no text
    // of its own.
    for (Case c : {Case{"local x = = 1", "Lua error: DoString:1: unexpected symbol near '='"},
                   Case{"local function inner() error('kaputt') end\nfunction outer() inner() end\nouter()",
                        "stack traceback:"},
                   Case{"local t = nil; return t.field", "attempt to index"},
                   Case{"error({})", "(error object is a table value)"}}) {
        // Without clearing, the count of one error below would include the errors of earlier
        // cases.
        w->log().ClearCaptured();
        std::string err;
        // The outer macro catches an exception and the inner one checks for a false result, so
        // both promises are tested by one call.
        EXPECT_NO_THROW(EXPECT_FALSE(s.DoString(c.code, "DoString", &err))) << c.code;
        // The empty() test guards the index: when nothing was logged, the failure message must not
        // read Errors()[0].
        EXPECT_TRUE(w.LogHas(c.logged)) << c.code << " logged:\n"
                                        << (w->log().Errors().empty() ? "" : w->log().Errors()[0]);
        EXPECT_EQ(w->log().Errors().size(), 1u) << c.code;
    }
    EXPECT_TRUE(s.DoString("ok = true")) << "the state goes on after errors";
    EXPECT_EQ(lua_gettop(s.L()), 0) << "failed calls leave the stack clean";
}

TEST(LuaState, TwoWorldsHaveTheirOwnStates) {
    TestWorld a;
    auto& sa = a->Get<LuaState>();
    TestWorld b;  // current from here on
    auto& sb = b->Get<LuaState>();
    ASSERT_NE(sa.L(), sb.L());
    // World b is current while this script of a runs, so the new object and the printed line have
    // to follow the state that made the call and not the current World.
    ASSERT_TRUE(sa.DoString("shared = 'a'; GameObject.New('only-in-a'); print('from a')"));
    EXPECT_TRUE(sb.DoString("assert(shared == nil and GameObject.Find('only-in-a') == nil)"));
    EXPECT_TRUE(a.LogHas("from a")) << "a state's lines go to its own World";
    EXPECT_FALSE(b.LogHas("from a"));
    EXPECT_NE(a->FindObject("only-in-a"), nullptr);
    EXPECT_EQ(engine::World::Current(), &b.world()) << "calls into a do not change the current World";
}

TEST(LuaState, FunctionHandleOutlivesItsState) {
    // Declared outside the block so that it is still there after the World and its state are gone.
    lua::LuaFunction kept;
    {
        auto w = std::make_unique<TestWorld>();
        auto& s = (*w)->Get<LuaState>();
        ASSERT_TRUE(s.DoString("calls = 0; function cb(n) calls = calls + n end"));
        lua_getglobal(s.L(), "cb");
        // The handle takes its own hold on the function; the value stays on the stack and is
        // popped separately.
        kept = lua::LuaFunction(s.L(), -1);
        lua_pop(s.L(), 1);
        ASSERT_TRUE(kept.Valid());
        EXPECT_TRUE(kept.Call(2));
        // The copy is made before the close, to show that closing invalidates copies as well as
        // the first handle.
        auto copy = kept;
        s.Close();
        EXPECT_FALSE(copy.Valid());
        EXPECT_FALSE(copy.Call(1)) << "a call after the state closed does nothing";
        s.Open();
        // The LuaState object is the same one as before, so validity must hang on the Lua state
        // inside it. Otherwise the old handle could call whatever the new state keeps in its
        // place.
        EXPECT_FALSE(kept.Valid()) << "a reopened state is another state";
        ASSERT_TRUE(s.DoString("function cb2() end"));
        lua_getglobal(s.L(), "cb2");
        // A handle into the reopened state, so that the end of the block tests a World going away
        // without an explicit Close.
        kept = lua::LuaFunction(s.L(), -1);
        lua_pop(s.L(), 1);
    }  // the whole World goes
    EXPECT_FALSE(kept.Valid());
    EXPECT_FALSE(kept.Call());
    // Nothing is asserted here: letting go of a function whose state is gone simply must not touch
    // that state.
    kept.Reset();
}

TEST(LuaState, FunctionHandlesCallBackWithArgumentsAndReportErrors) {
    TestWorld w;
    auto& s = w->Get<LuaState>();
    ASSERT_TRUE(s.DoString(R"lua(
        got = {}
        function record(...) got[#got + 1] = table.concat({...}, ",") end
        function fail() error("callback failed") end
    )lua"));
    lua_getglobal(s.L(), "record");
    lua::LuaFunction record(s.L(), -1);
    // The same function is fetched a second time, so SameAs has to compare the functions and not
    // the handles.
    lua_getglobal(s.L(), "record");
    lua::LuaFunction same(s.L(), -1);
    lua_getglobal(s.L(), "fail");
    lua::LuaFunction fail(s.L(), -1);
    // A number on the stack gives a handle that is not valid; building it raises no error.
    lua_pushnumber(s.L(), 5);
    lua::LuaFunction notAFunction(s.L(), -1);
    // Drops the four fetched values at once. The handles go on working because they do not depend
    // on these stack slots.
    lua_settop(s.L(), 0);
    EXPECT_TRUE(record.SameAs(same));
    EXPECT_FALSE(record.SameAs(fail));
    EXPECT_FALSE(notAFunction.Valid());
    // The third number does not fit in 32 bits. Its 13 digits are exact in a double and within the
    // 14 that Lua prints, so table.concat shows them in full.
    EXPECT_TRUE(record.Call(1, "two", int64_t{1775000000123}));
    // Wraps the handle as a plain std::function, so C++ code can store it as a callback; action(7)
    // becomes the second entry in got.
    std::function<void(int)> action = record.Action<int>();
    action(7);
    EXPECT_TRUE(s.DoString("assert(got[1] == '1,two,1775000000123' and got[2] == '7', got[1])"));
    EXPECT_FALSE(fail.Call());
    EXPECT_TRUE(w.LogHas("callback failed"));
}

TEST(LuaState, CloseAskedByARunningScriptWaitsForTheNextFrame) {
    TestWorld w;
    auto& s = w->Get<LuaState>();
    lua_pushlightuserdata(s.L(), &s);
    lua_pushcclosure(
        s.L(),
        [](lua_State* L) -> int {
            // The script that asks for this is still running on the state's stack, so freeing the
            // state now would pull the stack from under it. Close therefore has to wait.
            static_cast<LuaState*>(lua_touserdata(L, lua_upvalueindex(1)))->Close();
            return 0;
        },
        1);
    lua_setglobal(s.L(), "closeMe");
    // The assignment after closeMe() shows that the running script finishes normally.
    EXPECT_TRUE(s.DoString("closeMe(); after = true"));
    EXPECT_TRUE(s.IsOpen());
    EXPECT_TRUE(s.DoString("assert(after)"));
    // The postponed close takes effect during the frame; from then on DoString returns false.
    w.Frame();
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.DoString("x = 1"));
}

TEST(LuaState, LoaderFindsChunksProvidersAndFoldersOnly) {
    // Declared before the World, so it is destroyed after it and the folder exists for as long as
    // the loader may read from it.
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/KScripts");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // loader looks for it.
    std::ofstream(dir.path() + "/KScripts/KMain.lua") << "KMain = {from = 'folder'} return KMain";
    TestWorld w;
    auto& s = w->Get<LuaState>();
    s.AddSearchPath(dir.path());
    // Added with its extension but asked for below as Logic/Game, Logic/Game.lua and Logic.Game;
    // the three names have to lead to this one chunk.
    s.AddChunk("Logic/Game.lua", "Game = Game or {}; Game.loaded = (Game.loaded or 0) + 1; return Game");
    // The provider gets the path with slashes, so require('View.Panel') arrives as "View/Panel".
    // Returning nullopt says it does not have the script and lets the other names be looked up
    // elsewhere.
    s.loader().AddProvider([](const std::string& path) -> std::optional<std::string> {
        if (path == "View/Panel") return std::string("return 'from provider'");
        return std::nullopt;
    });
    EXPECT_TRUE(s.DoFile("Logic/Game"));
    EXPECT_TRUE(s.DoFile("Logic/Game.lua")) << "DoFile runs the script every time";
    EXPECT_TRUE(s.Require("Logic.Game"));
    EXPECT_TRUE(s.Require("Logic.Game")) << "require runs it once";
    // Two DoFile calls and the first Require ran the script, which makes 3; the second Require
    // added nothing.
    EXPECT_TRUE(s.DoString("assert(Game.loaded == 3, Game.loaded)"));
    EXPECT_TRUE(s.DoString("assert(require('View.Panel') == 'from provider')"));
    EXPECT_TRUE(s.DoString("assert(require('KScripts.KMain').from == 'folder')"));
    EXPECT_FALSE(s.DoFile("Missing/Script"));
    EXPECT_TRUE(w.LogHas("Lua script Missing/Script not found"));
}

TEST(LuaState, LoaderRefusesNamesOutsideItsFoldersAndBinaryChunks) {
    struct Case {
        const char* name;
        const char* path;  // nullptr: refused
    };
    // Dots and backslashes become slashes, and a trailing .lua or .lua.bytes is dropped before
    // that, so "Main.lua" gives "Main" and not "Main/lua". Absolute paths, drive letters, empty
    // names, empty parts and the parts "." and ".." are refused.
    for (Case c : {Case{"Logic.Game", "Logic/Game"},
                   {"Logic/Game.lua", "Logic/Game"},
                   {"Main.lua", "Main"},
                   {"Logic/Game.lua.bytes", "Logic/Game"},
                   {"Logic\\Why", "Logic/Why"},
                   {"../secret", nullptr},
                   {"a/../../b", nullptr},
                   {"/etc/passwd", nullptr},
                   {"C:/x", nullptr},
                   {"", nullptr},
                   {"a//b", nullptr},
                   {"..", nullptr},
                   {"a/./b", nullptr}}) {
        auto got = LuaLoader::Normalize(c.name);
        if (c.path)
            EXPECT_EQ(got, std::optional<std::string>(c.path)) << c.name;
        else
            EXPECT_FALSE(got) << c.name << " -> " << got.value_or("");
    }
    testing::TempDir dir;
    // The file really exists one level above the search folder, so the refusals below cannot be
    // explained by a missing file. Had it run, it would have set escaped.
    std::ofstream(dir.path() + "/outside.lua") << "escaped = true";
    std::filesystem::create_directories(dir.path() + "/scripts");
    TestWorld w;
    auto& s = w->Get<LuaState>();
    s.AddSearchPath(dir.path() + "/scripts");
    EXPECT_FALSE(s.DoFile("../outside"));
    EXPECT_TRUE(s.DoString("assert(not pcall(require, '..outside') and escaped == nil)"));
    // Precompiled chunks are refused: bytecode is not checked by the VM.
    ASSERT_TRUE(s.DoString("dumped = string.dump(function() return 1 end)"));
    lua_getglobal(s.L(), "dumped");
    size_t len = 0;
    const char* bytes = lua_tolstring(s.L(), -1, &len);
    // Copied with its length because bytecode can contain zero bytes, and before the pop because
    // the pointer holds good just while Lua keeps the string.
    std::string bytecode(bytes, len);
    lua_pop(s.L(), 1);
    s.AddChunk("Binary", bytecode);
    EXPECT_FALSE(s.DoFile("Binary"));
    EXPECT_TRUE(w.LogHas("attempt to load a binary chunk"));
}

// Many states of one process load the same script texts: compiled once, each later load runs the
// same code and its errors still name the script and line the text gives.
TEST(LuaState, AScriptLoadedByManyStatesKeepsItsNameLinesAndErrors) {
    // The newlines matter: M.Fail stands on the third line, which is where the ":3:" in the
    // expected errors comes from.
    const std::string text =
        "local M = {}\nfunction M.Twice(n) return n * 2 end\nfunction M.Fail() error('bad') end\n"
        "Loaded = (Loaded or 0) + 1\nreturn M";
    struct Case {
        const char* name;     // the script's path in both states
        const char* code;     // run in each state after the script is loaded
        const char* refused;  // nullptr: the code passes; else the text its error carries
    };
    for (Case c :
         {Case{"Logic/Shared", "assert(require('Logic.Shared').Twice(21) == 42 and Loaded == 1)", nullptr},
          {"Logic/Shared", "require('Logic.Shared').Fail()", "Logic/Shared.lua:3: bad"},
          // The same text under another name: its errors name that script.
          {"View/Copy", "require('View.Copy').Fail()", "View/Copy.lua:3: bad"}}) {
        // Both Worlds are alive at the same time, so the two states have to work from one text
        // without sharing anything else: Loaded must be 1 in each.
        TestWorld a;
        auto& sa = a->Get<LuaState>();
        TestWorld b;
        auto& sb = b->Get<LuaState>();
        for (LuaState* s : {&sa, &sb}) {
            s->AddChunk(std::string(c.name) + ".lua", text);
            std::string err;
            // The result has to match the case: true when refused is null, false when an error
            // text is expected.
            EXPECT_EQ(s->DoString(c.code, "case", &err), c.refused == nullptr) << c.name << ": " << err;
            if (c.refused) {
                EXPECT_NE(err.find(c.refused), std::string::npos) << c.name << ": " << err;
            }
        }
        // Counted after both states have loaded the text and anew for each case, so the third
        // World below must not add to it.
        const size_t kept = SharedChunkCount();
        TestWorld again;
        auto& s = again->Get<LuaState>();
        s.AddChunk(std::string(c.name) + ".lua", text);
        EXPECT_TRUE(s.DoFile(c.name));
        EXPECT_EQ(SharedChunkCount(), kept) << "a text loaded before is not compiled again";
    }
    // A script that does not compile is refused in every state, each time with its own log line.
    for (int i = 0; i < 2; ++i) {
        TestWorld w;
        auto& s = w->Get<LuaState>();
        s.AddChunk("Logic/Broken.lua", "local x = = 1");
        std::string err;
        EXPECT_FALSE(s.DoFile("Logic/Broken", &err));
        EXPECT_NE(err.find("Logic/Broken.lua:1:"), std::string::npos) << err;
        EXPECT_TRUE(w.LogHas("Logic/Broken.lua:1:"));
        EXPECT_TRUE(s.DoString(
            "local ok, e = pcall(require, 'Logic.Broken'); assert(not ok and e:find('Broken.lua:1:'))"));
    }
}

TEST(LuaState, NamedCallsReachScriptsOnceTheHostStarts) {
    TestWorld w;
    auto& s = w->Get<LuaState>();
    // CloseUI is defined on Base and not on the panel table, which is empty and reaches it through
    // __index.
    ASSERT_TRUE(s.DoString(R"lua(
        Game = {}
        calls = {}
        function Game.RefreshBalance(...) calls[#calls + 1] = {...} end
        function Game.LostConnect() error("script trouble") end
        local Base = {}
        function Base.CloseUI() closed = true end
        TikoSpecialCharacterWinePanel = setmetatable({}, {__index = Base})
    )lua"));
    // With no host running, the call is dropped rather than stored: after StartHost the count
    // still begins at zero.
    Util::CallMethod("Game", "RefreshBalance");
    EXPECT_TRUE(s.DoString("assert(#calls == 0, 'no calls before the host starts')"));

    s.StartHost();
    engine::GameObject* go = engine::GameObject::Create("panel");
    Util::CallMethod("Game", "RefreshBalance");
    // One argument of each kind: a whole number beyond 32 bits, a bool, a string, a fraction and
    // an object, which must arrive as the same handle that GameObject.Find returns.
    Util::CallMethod("Game", "RefreshBalance", 1775000000123LL, true, "text", 2.5, go);
    EXPECT_TRUE(s.DoString(R"lua(
        assert(#calls == 2 and #calls[1] == 0)
        local a = calls[2]
        assert(a[1] == 1775000000123 and a[2] == true and a[3] == "text" and a[4] == 2.5)
        assert(a[5] == GameObject.Find("panel"))
    )lua"));
    // A raw lookup in the panel table would miss this function; the named call has to go through
    // the metatable.
    Util::CallMethod("TikoSpecialCharacterWinePanel", "CloseUI");
    EXPECT_TRUE(s.DoString("assert(closed, 'inherited functions are found')"));

    // Cleared so that the check for an empty error list speaks about the two misses alone.
    w->log().ClearCaptured();
    Util::CallMethod("Game", "NoSuchFunction");
    Util::CallMethod("NoSuchModule", "Open");
    EXPECT_TRUE(w.LogHas("Lua function Game.NoSuchFunction not found; call skipped"));
    EXPECT_TRUE(w.LogHas("Lua function NoSuchModule.Open not found; call skipped"));
    EXPECT_TRUE(w->log().Errors().empty()) << "a missing function is no error";
    // The function exists but raises. The error ends up in the log, and the C++ caller gets
    // control back as usual.
    Util::CallMethod("Game", "LostConnect");
    EXPECT_TRUE(w.LogHas("script trouble"));
    EXPECT_TRUE(CurrentScriptHost()->HasFunction("Game", "RefreshBalance"));
    EXPECT_FALSE(CurrentScriptHost()->HasFunction("Game", "Nope"));
    // calls is a real global table, but it has no function named x, so finding the module is not
    // enough.
    EXPECT_FALSE(CurrentScriptHost()->HasFunction("calls", "x"));

    s.Close();
    // The host goes with the state, so a pointer from CurrentScriptHost must not be kept across
    // Close.
    EXPECT_EQ(CurrentScriptHost(), nullptr) << "closing the state removes the host";
    Util::CallMethod("Game", "RefreshBalance");  // does nothing
}

// Named calls made from inside a named call (a script calling back into C++ that calls a script),
// from coroutines and after errors and misses: each reaches the function its names hold now and
// leaves the stack of the thread it was made from as it was.
TEST(LuaState, NamedCallsNestAndKeepTheStacksAsTheyWere) {
    TestWorld w;
    auto& s = w->Get<LuaState>();
    lua_State* L = s.L();
    // callBack(depth): asks C++ for the named call Game.Step(depth).
    lua_register(L, "callBack", [](lua_State* L) -> int {
        // This L may belong to a coroutine, yet CallMethod is not given it, so the call has to
        // find its own way to the host and leave the calling thread's stack alone.
        Util::CallMethod("Game", "Step", static_cast<int64_t>(luaL_checknumber(L, 1)));
        return 0;
    });
    // Step(1) records 1 and calls back for Step(2), which records 2 and raises; Step(3) records 3
    // and stops. In InCoroutine the first resume stops at the yield, and the second makes that
    // yield return 5, so Step(5) runs from inside the coroutine. Running records nil for
    // coroutine.running() when it is not inside a coroutine.
    ASSERT_TRUE(s.DoString(R"lua(
        Game = {}
        seen = {}
        function Game.Step(depth)
            seen[#seen + 1] = depth
            if depth == 2 then error("deep trouble") end
            if depth < 3 then callBack(depth + 1) end
        end
        function Game.InCoroutine()
            local co = coroutine.create(function(n) callBack(coroutine.yield(n) ) end)
            assert(coroutine.resume(co, 0))
            assert(coroutine.resume(co, 5))
        end
        function Game.Running()
            seen[#seen + 1] = tostring(coroutine.running())
            local co = coroutine.create(function() seen[#seen + 1] = type(coroutine.running()) end)
            assert(coroutine.resume(co))
        end
    )lua"));
    s.StartHost();
    // The height to return to; the cases are compared with this value and not with zero.
    const int top = lua_gettop(L);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* seen;  // the depths Game.Step saw, in order
        const char* logged;
    };
    // The cases share one state and their order counts: the last three replace Game.Step, replace
    // Game and then remove it. A new case that needs the first definitions belongs above them.
    const Case cases[] = {
        {"a call into a call into a call, the innermost failing", [] { Util::CallMethod("Game", "Step", 1); },
         "1,2", "deep trouble"},
        {"a call past the failing depth", [] { Util::CallMethod("Game", "Step", 3); }, "3", ""},
        {"a call made from a coroutine", [] { Util::CallMethod("Game", "InCoroutine"); }, "5", ""},
        {"no coroutine runs a named call", [] { Util::CallMethod("Game", "Running"); }, "nil,thread", ""},
        {"a miss, then a call",
         [] {
             Util::CallMethod("Game", "Nope");
             Util::CallMethod("Game", "Step", 4);
         },
         "4", "Lua function Game.Nope not found; call skipped"},
        {"the function replaced",
         [&s] {
             // Replaced between two calls by name, so a function remembered from the earlier calls
             // would record 4 instead of 40.
             s.DoString("function Game.Step(d) seen[#seen + 1] = d * 10 end");
             Util::CallMethod("Game", "Step", 4);
         },
         "40", ""},
        {"the module replaced",
         [&s] {
             s.DoString("Game = {Step = function(d) seen[#seen + 1] = -d end}");
             Util::CallMethod("Game", "Step", 4);
         },
         "-4", ""},
        {"the module gone",
         [&s] {
             s.DoString("Game = nil");
             Util::CallMethod("Game", "Step", 4);
         },
         "", "Lua function Game.Step not found; call skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->log().ClearCaptured();
        // Game.Step looks up the global seen on each call, so a new table is enough to start a
        // case afresh.
        ASSERT_TRUE(s.DoString("seen = {}"));
        c.call();
        EXPECT_EQ(lua_gettop(L), top) << "the main thread's stack";
        std::string err;
        // With nothing recorded, concat gives an empty string, which is what the case with the
        // module gone expects.
        ASSERT_TRUE(s.DoString("seenText = table.concat(seen, ',')", "seen", &err)) << err;
        lua_getglobal(L, "seenText");
        EXPECT_EQ(std::string(lua_tostring(L, -1)), c.seen);
        lua_pop(L, 1);
        // An empty text means the case makes no claim about the log, not that the log has to be
        // empty.
        if (*c.logged) {
            EXPECT_TRUE(w.LogHas(c.logged)) << c.logged;
        }
        if (std::string(c.logged) == "deep trouble") {
            EXPECT_TRUE(w.LogHas("stack traceback:"));
        }
    }
    // A run of calls (many more than a stack's slots) leaves nothing behind on either thread.
    ASSERT_TRUE(s.DoString("Game = {} total = 0 function Game.Add(n) total = total + n end"));
    // i % 1000 is 0 for i = 0, 1000 and so on up to 99000, which gives 100 misses. The other 99900
    // calls add 1 each, the total checked below.
    for (int i = 0; i < 100000; ++i) Util::CallMethod("Game", i % 1000 ? "Add" : "Missing", 1);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(testing::CheckExpr<int>(L, "total"), 99900);
}

TEST(LuaState, HostGoesQuietlyWithItsWorld) {
    // The host slot and the state are both services; either may be deleted first.
    {
        TestWorld w;
        // The state is fetched before the host is set, so here the state exists first. Nothing is
        // asserted: the World just has to be torn down without trouble.
        w->Get<LuaState>().StartHost();
    }
    {
        TestWorld w;
        SetScriptHost(nullptr);  // the host slot exists before the state
        w->Get<LuaState>().StartHost();
        // Removes the state while its World lives on; the host slot stays and must no longer point
        // to the host of that state.
        w->Remove<LuaState>();
        EXPECT_EQ(CurrentScriptHost(), nullptr);
    }
}

TEST(LuaState, OpensTheCModules) {
    // Stops the test at once with a clear reason when no module folder is found, instead of
    // failing later on a missing module.
    ASSERT_FALSE(LuaState::ModuleFolder().empty()) << "lua-cjson, lua-lpeg and lua-socket are installed";
    TestWorld w;
    auto& s = w->Get<LuaState>();
    // Looks in package.loaded without calling require, so the modules must have been opened
    // together with the state. cjson and cjson.safe have to be two separate tables.
    EXPECT_TRUE(s.DoString(R"lua(
        for _, name in ipairs({"cjson", "cjson.safe", "lpeg", "socket.core", "bit", "jit"}) do
          assert(package.loaded[name], name)
        end
        assert(package.loaded["cjson"] ~= package.loaded["cjson.safe"])
    )lua"));
    EXPECT_TRUE(w->log().Errors().empty());
}

}  // namespace
}  // namespace sizzle
