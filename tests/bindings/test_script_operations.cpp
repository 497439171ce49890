// The operations table scripts rely on, row by row (tests/fixtures/script_operations.tsv), checked in
// the Lua state of a World whose hooks the boot filled and whose managers the start-up command
// added: every class is reachable by its name, every operation is a function, every value is
// readable and writable as its row says (a read-only one refuses a write), and every class marked
// "create" has New.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "boot/game_hooks.h"
#include "engine/world.h"
#include "lua/binding.h"
#include "scripting/app_facade.h"
#include "scripting/lua_state.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

using testing::TestWorld;

struct Row {
    std::string cls, kind, member;
    int line = 0;
};

std::vector<Row> ReadTable() {
    std::ifstream in(std::string(SIZZLE_SOURCE_DIR) + "/tests/fixtures/script_operations.tsv");
    std::vector<Row> rows;
    std::string text;
    int line = 0;
    bool header = true;
    while (std::getline(in, text)) {
        ++line;
        if (text.empty() || text[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        Row r;
        r.line = line;
        std::istringstream cells(text);
        std::getline(cells, r.cls, '\t');
        std::getline(cells, r.kind, '\t');
        std::getline(cells, r.member, '\t');
        rows.push_back(r);
    }
    return rows;
}

// Which getters and setters a class has, static (on the class table) and on its objects.
struct Access {
    bool staticGet = false, staticSet = false, get = false, set = false;
};

bool HasField(lua_State* L, int table, const std::string& name) {
    if (!lua_istable(L, table)) return false;
    lua_getfield(L, table, name.c_str());
    bool has = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return has;
}

Access AccessOf(lua_State* L, const std::string& cls, const std::string& member) {
    Access a;
    const int top = lua_gettop(L);
    // The class table's __newindex closure holds the static getters (1) and setters (2).
    lua::PushClassTable(L, cls);
    if (lua_getmetatable(L, -1)) {
        lua_getfield(L, -1, "__newindex");
        if (lua_iscfunction(L, -1)) {
            lua_getupvalue(L, -1, 1);
            a.staticGet = HasField(L, -1, member);
            lua_pop(L, 1);
            lua_getupvalue(L, -1, 2);
            a.staticSet = HasField(L, -1, member);
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    if (const lua::ClassInfo* info = lua::GetRuntime(L)->FindClass(std::string_view(cls))) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, info->metatable);
        lua_getfield(L, -1, "__getters");
        a.get = HasField(L, -1, member);
        lua_getfield(L, -2, "__setters");
        a.set = HasField(L, -1, member);
    }
    lua_settop(L, top);
    return a;
}

// Calls an instance getter without an object: what a write-only value answers to any read.
std::string ReadThroughGetter(LuaState& s, const std::string& cls, const std::string& member) {
    lua_State* L = s.L();
    const lua::ClassInfo* info = lua::GetRuntime(L)->FindClass(std::string_view(cls));
    if (!info) return "no class";
    lua_rawgeti(L, LUA_REGISTRYINDEX, info->metatable);
    lua_getfield(L, -1, "__getters");
    lua_getfield(L, -1, member.c_str());
    lua_remove(L, -2);
    lua_remove(L, -2);
    lua_pushnil(L);
    std::string error;
    if (lua::PCall(L, 1, 0, &error)) return "";
    return error;
}

std::string RunCode(LuaState& s, const std::string& code) {
    return testing::RunLua(s, code);
}

class ScriptOperations : public ::testing::Test {
protected:
    void SetUp() override {
        InstallGameHooks(w.world());
        AppFacade::Instance()->StartUp();
        state = &w->Get<LuaState>();
        ASSERT_TRUE(state->IsOpen());
        rows = ReadTable();
        ASSERT_GT(rows.size(), 300u) << "the table file was not read";
    }
    TestWorld w;
    LuaState* state = nullptr;
    std::vector<Row> rows;
};

TEST_F(ScriptOperations, EveryRowIsReachableAsTheTableSays) {
    lua_State* L = state->L();
    std::map<std::string, int> kinds;
    for (const Row& r : rows) {
        ++kinds[r.kind];
        const std::string where =
            "script_operations.tsv:" + std::to_string(r.line) + " " + r.cls + " " + r.kind + " " + r.member;
        const std::string c = r.cls;
        if (r.kind == "class") {
            EXPECT_EQ(
                RunCode(*state, "assert(type(" + c + ") == 'table' and " + c + ".__name == '" + c + "')"), "")
                << where;
            continue;
        }
        if (r.kind == "op" || r.kind == "create") {
            EXPECT_EQ(RunCode(*state, "assert(type(" + c + "." + r.member + ") == 'function')"), "") << where;
            continue;
        }
        const Access a = AccessOf(L, c, r.member);
        const bool isStatic = a.staticGet || a.staticSet;
        const std::string value = c + "." + r.member;
        if (r.kind == "rw") {
            EXPECT_TRUE((a.staticGet && a.staticSet) || (a.get && a.set)) << where;
            // A static value takes back what it reads (a value that reads as nothing may refuse
            // nil).
            if (isStatic) {
                EXPECT_EQ(RunCode(*state, "local v = " + value + " if v ~= nil then " + value + " = v end"),
                          "")
                    << where;
            }
        } else if (r.kind == "ro") {
            EXPECT_TRUE((a.staticGet && !a.staticSet) || (!isStatic && a.get && !a.set)) << where;
            if (isStatic) {
                EXPECT_NE(RunCode(*state, value + " = " + value).find("is read-only"), std::string::npos)
                    << where;
            }
        } else if (r.kind == "wo") {
            // Without a getter, or with one that refuses to read.
            EXPECT_TRUE(a.staticSet || a.set) << where;
            if (a.get) {
                EXPECT_NE(ReadThroughGetter(*state, c, r.member).find("write-only"), std::string::npos)
                    << where;
            }
            if (a.staticGet) {
                EXPECT_NE(RunCode(*state, "local v = " + value).find("write-only"), std::string::npos)
                    << where;
            }
        } else {
            ADD_FAILURE() << where << ": unknown kind";
        }
    }
    EXPECT_GT(kinds["class"], 40);
    EXPECT_EQ(kinds["create"], 9) << "eight framework and game classes and the request object";
}

// New on the classes marked "create" gives an object scripts can use (the static-only classes
// answer with their class table, whose operations work on it as on the class).
TEST_F(ScriptOperations, CreateGivesAnObject) {
    EXPECT_EQ(RunCode(*state, R"(
        for _, name in ipairs({"GameMapMgrExtension", "GameData", "GameTool", "ConstantsTool", "NativeTool",
                               "AppConst", "Util"}) do
          local cls = _G[name] or Sizzlewick[name]
          local o = cls.New()
          assert(o ~= nil, name)
        end
        assert(GameTool.New().IntToString(1000) == "1,000")
        assert(ConstantsTool.New().GetMediaSource() == "share")
        local b = Sizzlewick.ByteBuffer.New()
        b:WriteInt(7)
        assert(Sizzlewick.ByteBuffer.New(b:ToBytes()):ReadInt() == 7)
        assert(HttpModule.APIRequest.New("game/collect", "POST") ~= nil)
    )"),
              "");
}

}  // namespace
}  // namespace sizzle
