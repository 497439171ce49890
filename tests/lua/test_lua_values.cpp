// Values between C++ and Lua: scalars, 64-bit integers, strings, JSON, vectors; broken input.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "tests/lua/lua_test_support.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

using nlohmann::ordered_json;
using testing::CheckExpr;
using testing::TestWorld;

// Sends values across the border between C++ and Lua and compares what arrives. RoundTrip puts a
// C++ value into a Lua global and has CheckExpr convert it back; other tests let CheckExpr convert
// the result of a Lua expression, or set globals and let a script run through RunLua assert on
// them. A refused conversion shows as an empty optional with the reason in the error text, while
// RunLua gives an empty string when the script passes. The members depend on their order: the
// world comes first, the state is taken from it, and L from the state.
struct LuaValues : ::testing::Test {
    TestWorld w;
    LuaState& state = w->Get<LuaState>();
    lua_State* L = state.L();

    // Pushes `v`, reads it back with check<T> in protected mode.
    template <class T>
    std::optional<T> RoundTrip(const T& v) {
        testing::SetGlobal(L, "v", v);
        return CheckExpr<T>(L, "v");
    }
};

TEST_F(LuaValues, ScalarsRoundTrip) {
    // 2^31 is one past the largest 32-bit int, and 2^53 ends the range in which a double holds
    // every whole number, so these values show both a cut to 32 bits and a loss of precision.
    for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{1} << 31, int64_t{1234567890123}, (int64_t{1} << 53),
                      -(int64_t{1} << 53), int64_t{1775000000000}})
        EXPECT_EQ(RoundTrip(v), v) << v;
    // The smallest int is written as a subtraction because 2147483648 does not fit an int: the
    // list would then mix types and not compile.
    for (int v : {0, 7, -2147483647 - 1, 2147483647}) EXPECT_EQ(RoundTrip(v), v);
    EXPECT_EQ(RoundTrip(uint8_t{255}), uint8_t{255});
    // Compared exactly, not nearly: 0.1 has no exact binary form, so a detour through float would
    // change it.
    EXPECT_EQ(RoundTrip(0.1), 0.1);
    EXPECT_EQ(RoundTrip(2.5f), 2.5f);
    EXPECT_EQ(RoundTrip(true), true);
    EXPECT_EQ(RoundTrip(false), false);
    // The length of 4 is needed: without it the string would end at the zero byte and hold only
    // "a".
    std::string bytes("a\0b\xff", 4);
    EXPECT_EQ(RoundTrip(bytes), bytes) << "strings are byte strings";
    EXPECT_EQ(RoundTrip(std::string()), "");
}

TEST_F(LuaValues, ChecksRejectWrongTypesAndRanges) {
    struct Case {
        const char* expr;
        const char* needle;
    };
    auto expectInt = [&](Case c) {
        std::string err;
        EXPECT_FALSE(CheckExpr<int>(L, c.expr, &err)) << c.expr;
        EXPECT_NE(err.find(c.needle), std::string::npos) << c.expr << ": " << err;
    };
    // The first two lie one step outside the int range: 2147483648 and, since ^ binds tighter than
    // the minus, -2147483649. 0/0 is NaN, which fails every ordered comparison, so a check that
    // only asks "too small or too large?" would let it through.
    for (Case c : {Case{"2^31", "out of range"},
                   {"-2^31 - 1", "out of range"},
                   {"0/0", "out of range"},
                   {"1/0", "out of range"},
                   {"'abc'", "number expected"},
                   {"nil", "number expected"},
                   {"{}", "number expected"}})
        expectInt(c);
    std::string err;
    // 2^63 is one past the largest int64_t. That maximum rounds up to 2^63 as a double, so a "not
    // greater than" test against it would wrongly accept this value.
    EXPECT_FALSE(CheckExpr<int64_t>(L, "2^63", &err));
    EXPECT_FALSE(CheckExpr<uint8_t>(L, "-1", &err));
    EXPECT_FALSE(CheckExpr<uint8_t>(L, "256", &err));
    EXPECT_EQ(CheckExpr<int>(L, "3.9"), 3) << "fractions are cut toward zero";
    EXPECT_EQ(CheckExpr<int>(L, "-3.9"), -3);
    EXPECT_EQ(CheckExpr<int>(L, "'42'"), 42) << "numeric strings convert, as in Lua";
    // Lua's truthiness does not count here: 1 is true in a Lua condition and nil is false, yet
    // neither is taken as a bool.
    EXPECT_FALSE(CheckExpr<bool>(L, "1", &err));
    EXPECT_NE(err.find("boolean expected, got number"), std::string::npos) << err;
    EXPECT_FALSE(CheckExpr<bool>(L, "nil"));
    EXPECT_FALSE(CheckExpr<std::string>(L, "{}", &err));
    EXPECT_EQ(CheckExpr<std::string>(L, "12"), "12");
}

TEST_F(LuaValues, OptGivesTheDefaultForNilOnly) {
    // The lambda captures nothing, which lets it serve as a plain C function for Lua; the L inside
    // is its own parameter. The returned 2 is the number of results on the stack.
    lua_pushcfunction(L, [](lua_State* L) -> int {
        lua::push(L, lua::opt<int>(L, 1, 5));
        lua::push(L, lua::opt<std::string>(L, 2, "dflt"));
        return 2;
    });
    lua_setglobal(L, "f");
    EXPECT_EQ(testing::RunLua(state, "local a, b = f() assert(a == 5 and b == 'dflt')"), "");
    EXPECT_EQ(testing::RunLua(state, "local a, b = f(nil, 'x') assert(a == 5 and b == 'x')"), "");
    EXPECT_NE(testing::RunLua(state, "f(false)"), "") << "false is a value, not a missing argument";
}

TEST_F(LuaValues, JsonRoundTrip) {
    auto doc = ordered_json::parse(R"({"code":0,"data":{"list":[1,2.5,"x",true,null,{"k":[]}],
        "id":1775000000123,"neg":-42,"name":"烤串","empty":{}},"none":null})");
    auto back = RoundTrip(doc);
    ASSERT_TRUE(back);
    // An empty array comes back as an empty object: a Lua table cannot tell the two apart.
    doc["data"]["list"][5]["k"] = ordered_json::object();
    // Key order is the table's own, not the text's.
    EXPECT_EQ(nlohmann::json::parse(back->dump()), nlohmann::json::parse(doc.dump())) << back->dump();
    testing::SetGlobal(L, "doc", doc);
    // Lua counts from 1, so list[5] is the null at C++ index 4. A nil there would leave a hole in
    // the list, and doc.none would have no key at all.
    EXPECT_EQ(testing::RunLua(state, R"lua(
        local cjson = require "cjson"
        assert(doc.data.list[5] == cjson.null, "null inside a value is cjson.null")
        assert(doc.data.id == 1775000000123 and doc.data.name == "烤串")
        assert(doc.none == cjson.null)
    )lua"),
              "");
    testing::SetGlobal(L, "n", ordered_json(nullptr));
    EXPECT_EQ(testing::RunLua(state, "assert(n == nil, 'a null value itself is nil')"), "");
}

TEST_F(LuaValues, JsonFromTablesThatJsonCannotHold) {
    struct Case {
        const char* expr;
        const char* needle;
    };
    // The self-containing table would be walked forever without a depth limit. It is built in a
    // function called on the spot because CheckExpr takes an expression, not statements.
    for (Case c :
         {Case{"(function() local t = {} t.self = t return t end)()", "nested too deeply (or cyclic)"},
          {"{f = print}", "cannot convert a function"},
          {"{[true] = 1}", "keys must be strings or numbers"},
          {"{co = coroutine.create(print)}", "cannot convert a thread"}}) {
        std::string err;
        EXPECT_FALSE(CheckExpr<ordered_json>(L, c.expr, &err)) << c.expr;
        EXPECT_NE(err.find(c.needle), std::string::npos) << c.expr << ": " << err;
    }
    // Only keys 1 and 3 exist, so they become the texts "1" and "3"; the unbroken keys 1 and 2 of
    // the next table give an array.
    EXPECT_EQ(CheckExpr<ordered_json>(L, "{1, nil, 3}"), ordered_json::parse(R"({"1":1,"3":3})"))
        << "a table with holes is an object";
    EXPECT_EQ(CheckExpr<ordered_json>(L, "{10, 20}"), ordered_json::parse("[10,20]"));
    EXPECT_EQ(CheckExpr<ordered_json>(L, "{[1.5] = 'a'}"), ordered_json::parse(R"({"1.5":"a"})"));
    EXPECT_EQ(CheckExpr<ordered_json>(L, "0.25"), ordered_json(0.25));
    EXPECT_EQ(CheckExpr<nlohmann::json>(L, "{a = {b = 1}}"), nlohmann::json::parse(R"({"a":{"b":1}})"));
}

TEST_F(LuaValues, DeeplyNestedJsonIsCutOffNotOverflowed) {
    // An answer nested far deeper than any real one (the parser accepts it).
    std::string text(5000, '[');
    text += std::string(5000, ']');
    auto deep = ordered_json::parse(text);
    // Too much depth is handled differently by direction: a Lua table nested too deeply is refused
    // with an error, but here the value is still pushed, shortened, and a log line tells of it.
    testing::SetGlobal(L, "deep", deep);
    EXPECT_TRUE(w.LogHas("nested deeper than 200 levels was cut off"));
    // d counts the tables passed on the way down. It stops at 200 because the innermost one has no
    // table at index 1; the full text would give 5000.
    EXPECT_EQ(testing::RunLua(state, R"lua(
        local d, t = 0, deep
        while type(t) == "table" do t = t[1]; d = d + 1 end
        assert(d == 200, d)
    )lua"),
              "");
}

TEST_F(LuaValues, VectorsAreTablesWithFields) {
    // A missing z counts as 0 and a missing alpha as 1, but x and y are required, so {x = 1} is no
    // Vector2.
    EXPECT_EQ(CheckExpr<engine::Vector3>(L, "{x = 1, y = 2}"), engine::Vector3(1, 2, 0));
    EXPECT_EQ(CheckExpr<engine::Vector3>(L, "Vector3.New(1, 2, 3)"), engine::Vector3(1, 2, 3));
    EXPECT_EQ(CheckExpr<engine::Color>(L, "{r = 1, g = 0, b = 0}"), engine::Color(1, 0, 0, 1));
    std::string err;
    EXPECT_FALSE(CheckExpr<engine::Vector2>(L, "{x = 1}", &err));
    EXPECT_NE(err.find("Vector2 expected"), std::string::npos) << err;
    // A field that is present with the wrong type fails the whole vector.
    EXPECT_FALSE(CheckExpr<engine::Vector3>(L, "{x = 1, y = 'a'}"));
    EXPECT_FALSE(CheckExpr<engine::Vector3>(L, "5"));
    testing::SetGlobal(L, "v", engine::Vector3(1, 2, 3));
    // Both operators need the metatable: plain tables cannot be added, and == would compare the
    // identity of two different tables.
    EXPECT_EQ(testing::RunLua(state, "assert(v + Vector3.one == Vector3.New(2, 3, 4))"), "")
        << "pushed vectors get the Vector3 metatable";
}

}  // namespace
}  // namespace sizzle
