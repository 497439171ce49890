// Tolerant JSON readers and the interpretable-answer check, on hand-made and public test cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/json_tool.h"
#include "engine/files.h"
#include "engine/web.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using sizzle::JsonCheck;
using sizzle::JsonTool;
using Json = nlohmann::ordered_json;

namespace {
// A helper that returns a value cannot use ASSERT_TRUE, so a text that fails to parse is reported
// here and the test goes on with a null value.
Json Parse(const std::string& text) {
    Json j;
    EXPECT_TRUE(JsonTool::TryParse(text, j)) << text;
    return j;
}
}  // namespace

TEST(JsonTool, ReadersFollowTheToleranceRules) {
    // "absent" is left out on purpose, since the table below asks for it. "huge" is 2^64 - 1,
    // above INT64_MAX, and "long" is 2^53 + 1, the first whole number a double cannot hold, so
    // GetLong loses its last digit if it goes through floating point.
    const Json data = Parse(R"({
        "int": 42, "neg": -7, "half": 2.5, "half3": 3.5, "nhalf": -2.5, "frac": 2.7,
        "text": "123.9", "ntext": "-12.7", "blank": "", "word": "abc", "spaced": " 15 ",
        "nul": null, "flag": true, "off": false, "list": [1], "obj": {"a": 1},
        "big": 1e20, "nbig": -1e20, "huge": 18446744073709551615, "long": 9007199254740993,
        "bigtext": "99999999999999999999", "ftext": "1.25", "inf": "inf", "expo": "1e3"
    })");
    // `i`, `l` and `f` are what GetInt, GetLong and GetFloat give for the same key.
    struct Case {
        const char* key;
        int i;
        int64_t l;
        float f;
    };
    // Numbers and texts follow different rules. A number is rounded to the nearest whole, ties to
    // even: 2.5 gives 2, 3.5 gives 4, 2.7 gives 3. A text is cut at the point: "123.9" gives 123,
    // "-12.7" gives -12. Whatever lies outside the target type is clamped to its nearest limit,
    // and what cannot be read gives 0. "1e3" is 1000 for GetFloat but 0 for the two integer
    // readers.
    const Case cases[] = {
        {"int", 42, 42, 42.0f},
        {"neg", -7, -7, -7.0f},
        {"half", 2, 2, 2.5f},  // ties to even
        {"half3", 4, 4, 3.5f},
        {"nhalf", -2, -2, -2.5f},
        {"frac", 3, 3, 2.7f},
        {"text", 123, 123, 123.9f},  // digits up to the first "."
        {"ntext", -12, -12, -12.7f},
        {"blank", 0, 0, 0.0f},
        {"word", 0, 0, 0.0f},
        {"spaced", 15, 15, 15.0f},
        {"nul", 0, 0, 0.0f},
        {"absent", 0, 0, 0.0f},
        {"flag", 1, 1, 1.0f},  // a boolean reads as 1 or 0
        {"off", 0, 0, 0.0f},
        {"list", 0, 0, 0.0f},
        {"obj", 0, 0, 0.0f},
        {"big", INT32_MAX, INT64_MAX, 1e20f},
        {"nbig", INT32_MIN, INT64_MIN, -1e20f},
        {"huge", INT32_MAX, INT64_MAX, 1.8446744e19f},
        {"long", INT32_MAX, 9007199254740993, 9.0071993e15f},
        {"bigtext", INT32_MAX, INT64_MAX, 1e20f},
        {"ftext", 1, 1, 1.25f},
        {"inf", 0, 0, 0.0f},
        {"expo", 0, 0, 1000.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonTool::GetInt(data, c.key), c.i) << c.key;
        EXPECT_EQ(JsonTool::GetLong(data, c.key), c.l) << c.key;
        // The tolerance is needed because values such as 2.7 and 123.9 have no exact float form.
        EXPECT_FLOAT_EQ(JsonTool::GetFloat(data, c.key), c.f) << c.key;
    }
    EXPECT_EQ(JsonTool::GetString(data, "word"), "abc");
    EXPECT_EQ(JsonTool::GetString(data, "nul"), "");
    EXPECT_EQ(JsonTool::GetString(data, "absent"), "");
    // GetString turns other types into their JSON text, so 42 becomes "42" and the object comes
    // out compact, without the space it was written with.
    EXPECT_EQ(JsonTool::GetString(data, "int"), "42");
    EXPECT_EQ(JsonTool::GetString(data, "flag"), "true");
    EXPECT_EQ(JsonTool::GetString(data, "obj"), R"({"a":1})");
    // The readers give the same result for a null and for an absent member, so ContainsKey is the
    // way to tell them apart.
    EXPECT_TRUE(JsonTool::ContainsKey(data, "nul")) << "a null member is still a member";
    EXPECT_FALSE(JsonTool::ContainsKey(data, "absent"));
}

// What a reader cannot convert is logged under the reader's name with the key (never the value);
// numbers, booleans, nulls and numeric texts are not.
TEST(JsonTool, UnreadableValuesWriteTheReadersErrorLine) {
    // The World has to exist before the first reader runs, because the counts below are taken from
    // its log.
    sizzle::testing::TestWorld w;
    const Json data = Parse(R"({"n": 1, "b": true, "z": null, "t": "12", "ft": "1.5", "o": {"secret": "x"},
                                "a": [1], "w": "abc"})");
    for (const char* key : {"n", "b", "z", "t", "ft", "absent"}) {
        JsonTool::GetInt(data, key);
        JsonTool::GetLong(data, key);
        JsonTool::GetFloat(data, key);
    }
    // This has to be counted before the next loop, whose error lines start with the same prefix.
    EXPECT_EQ(w.LogCount("JsonTool:Get"), 0u);
    for (const char* key : {"o", "a", "w"}) {
        JsonTool::GetInt(data, key);
        JsonTool::GetLong(data, key);
        JsonTool::GetFloat(data, key);
        // GetLong reports under GetInt's name, which makes two GetInt lines for each key against
        // one for GetFloat. The closing quote in the searched text keeps a longer key from
        // matching.
        EXPECT_EQ(w.LogCount(std::string("JsonTool:GetInt error: \"") + key + "\""), 2u) << key;
        EXPECT_EQ(w.LogCount(std::string("JsonTool:GetFloat error: \"") + key + "\""), 1u) << key;
    }
    // "secret" is a member name inside "o", so it would appear in the log if a reader wrote out
    // the object it could not convert.
    EXPECT_FALSE(w.LogHas("secret"));
}

// The library's at() throws a type error when asked for a key on a value that is not an object.
// These readers give 0 or an empty text instead, even for the string "int", which equals the key.
TEST(JsonTool, ReadersOnValuesThatAreNotObjects) {
    for (const char* text : {"[1,2]", "null", "3", "\"int\"", "true"}) {
        const Json v = Parse(text);
        EXPECT_FALSE(JsonTool::ContainsKey(v, "int")) << text;
        EXPECT_EQ(JsonTool::GetInt(v, "int"), 0) << text;
        EXPECT_EQ(JsonTool::GetLong(v, "int"), 0) << text;
        EXPECT_EQ(JsonTool::GetFloat(v, "int"), 0.0f) << text;
        EXPECT_EQ(JsonTool::GetString(v, "int"), "") << text;
    }
    // Such a value cannot come from TryParse, which refuses bad UTF-8. The library's dump() throws
    // on it by default, whereas ToString puts U+FFFD (EF BF BD) in place of each bad byte: two
    // bytes in, two replacement characters out.
    Json broken = "\xff\xfe";  // a value built in code with bytes that are not UTF-8
    EXPECT_EQ(JsonTool::ToString(Json::array({broken})), "[\"\xEF\xBF\xBD\xEF\xBF\xBD\"]");
    // JSON text cannot express NaN, and casting it to an integer is undefined in C++, so ToInt
    // must catch it before the conversion.
    EXPECT_EQ(JsonTool::ToInt(Json(std::nan(""))), 0);
}

TEST(JsonTool, TryParseRefusesBrokenAndTooDeepTexts) {
    // Starting from a value that is not null shows that a refused text also resets the output.
    Json out = 5;
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1}x", "\"\xff\""}) {
        EXPECT_FALSE(JsonTool::TryParse(text, out)) << text;
        EXPECT_TRUE(out.is_null());
    }
    // Exactly kMaxDepth nested arrays still parse. The extra pair of brackets below makes one
    // level more, which is refused, so the limit itself is allowed.
    std::string deep(JsonTool::kMaxDepth, '[');
    deep += std::string(JsonTool::kMaxDepth, ']');
    EXPECT_TRUE(JsonTool::TryParse(deep, out));
    EXPECT_FALSE(JsonTool::TryParse("[" + deep + "]", out));
    EXPECT_TRUE(JsonTool::TryParse("[\"[[[[[[\"]", out)) << "brackets inside strings do not count";
}

// Every reader of one answer (the game client, the tools that watch the traffic) is handed the
// same value, parsed once with TryParse's rules, broken and too deep answers included.
TEST(JsonTool, ParseAnswerReadsEachAnswerOnceAsTryParseDoes) {
    sizzle::testing::TestWorld w;
    std::string deep(JsonTool::kMaxDepth + 1, '[');
    deep += std::string(JsonTool::kMaxDepth + 1, ']');
    // The text with a NUL inside needs its length of 11 spelled out, or the string would end at
    // the NUL. The last entry is one level deeper than TryParse allows.
    const std::vector<std::string> answers = {R"({"code":0,"data":{"a":[1,2]}})",
                                              " [1, {\"b\": null}]\n",
                                              "",
                                              "{\"code\":",
                                              std::string("{\"a\":\"x\0y\"}", 11),
                                              "{\"a\":1}trailing",
                                              "\xef\xbb\xbf{\"bom\":1}",
                                              deep};
    // The handler captures this by reference and serves whatever it holds at the time of the
    // request, so the loop sets it before each Fetch.
    std::string body;
    auto served = engine::WebClient::ServeLocally("http://answers.invalid/", [&](const engine::WebRequest&) {
        engine::LocalAnswer a;
        a.body = body;
        return a;
    });
    for (const std::string& text : answers) {
        body = text;
        auto r = engine::WebRequest::Get("http://answers.invalid/x");
        w->web().Fetch(r);
        // The bytes must arrive unchanged, NUL and byte order mark included, or ParseAnswer and
        // TryParse would be compared on different texts.
        ASSERT_EQ(r->text(), text);
        Json expected;
        const bool readable = JsonTool::TryParse(text, expected);
        const Json* first = JsonTool::ParseAnswer(*r);
        // A null pointer stands for an unreadable answer.
        EXPECT_EQ(first != nullptr, readable) << text;
        if (first) {
            EXPECT_EQ(*first, expected) << text;
        }
        // Pointers are compared here, not contents: the same address means the second call
        // returned the value kept from the first.
        EXPECT_EQ(JsonTool::ParseAnswer(*r), first) << "a second reader parsed again: " << text;
    }
}

TEST(JsonCheck, IsJsonWantsAWholeObjectOrArray) {
    // IsJson is narrower than the JSON grammar: null, 42 and a lone string are valid JSON but give
    // false. White space around the container is allowed. The library's parser skips a leading
    // UTF-8 byte order mark, yet IsJson must refuse it.
    const std::pair<const char*, bool> cases[] = {
        {"{}", true},
        {" \r\n\t[1, {\"a\": null}] \n", true},
        {"{\"code\":0,\"data\":{},\"time\":1767225600}", true},
        {"", false},
        {"   ", false},
        {"null", false},
        {"42", false},
        {"\"{}\"", false},
        {"{", false},
        {"{]", false},
        {"[}", false},
        {"{} {}", false},
        {"[1,2", false},
        {"<html>502 Bad Gateway</html>", false},
        {"{'a':1}", false},
        {"\xEF\xBB\xBF{}", false},
        {"{\"a\":1,}", false},
    };
    for (auto [text, ok] : cases) EXPECT_EQ(JsonCheck::IsJson(text), ok) << '"' << text << '"';
    // A NUL byte is never valid JSON, also where a parser might take it for the end of the text.
    const std::string nul("[1]\0]", 5);
    EXPECT_FALSE(JsonCheck::IsJson(nul));
    Json out;
    // The length 3 keeps the NUL in the text; without it this would be a plain {} and would parse.
    EXPECT_FALSE(JsonTool::TryParse(std::string("{}\0", 3), out));
}

// The public JSON parsing suite: valid objects and arrays pass, invalid texts fail, nothing
// crashes, and the readers give defined answers on whatever parses.
TEST(JsonCheck, PublicParsingSuite) {
    const std::string dir = std::string(SIZZLE_SOURCE_DIR) + "/tests/fixtures/JSONTestSuite/test_parsing";
    auto files = engine::ListFiles(dir);
    // Stops at once when the fixtures are absent or incomplete, since the loop would otherwise
    // check little or nothing.
    ASSERT_GT(files.size(), 300u) << dir;
    int valid = 0, invalid = 0;
    for (const std::string& name : files) {
        auto text = engine::ReadFile(dir + "/" + name);
        ASSERT_TRUE(text) << name;
        bool isJson = JsonCheck::IsJson(*text);
        Json parsed;
        bool parses = JsonTool::TryParse(*text, parsed);
        size_t first = text->find_first_not_of(" \t\r\n");
        // The npos test must come first, because a file that is empty or all white space has no
        // character to look at.
        bool container = first != std::string::npos && ((*text)[first] == '{' || (*text)[first] == '[');
        // Files named y_ must parse and files named n_ must be refused. Others carry no expected
        // verdict and are just run through the readers.
        if (name.starts_with("y_")) {
            EXPECT_TRUE(parses) << name;
            if (container) {
                EXPECT_TRUE(isJson) << name;
                ++valid;
            } else {
                EXPECT_FALSE(isJson) << name << " is valid JSON but not an object or array";
            }
        } else if (name.starts_with("n_")) {
            EXPECT_FALSE(isJson) << name;
            EXPECT_FALSE(parses) << name;
            ++invalid;
        }
        // Readers over every member (or element) of what parsed.
        auto readAll = [&](const Json& v) {
            (void)JsonTool::ToInt(v);
            (void)JsonTool::ToLong(v);
            (void)JsonTool::ToFloat(v);
            (void)JsonTool::ToString(v);
        };
        // After a refused text `parsed` is null, so neither branch runs and just the readAll call
        // below sees it.
        if (parsed.is_object()) {
            for (auto it = parsed.begin(); it != parsed.end(); ++it) {
                EXPECT_TRUE(JsonTool::ContainsKey(parsed, it.key()));
                (void)JsonTool::GetInt(parsed, it.key());
                (void)JsonTool::GetLong(parsed, it.key());
                (void)JsonTool::GetFloat(parsed, it.key());
                (void)JsonTool::GetString(parsed, it.key());
            }
        } else if (parsed.is_array()) {
            for (const Json& e : parsed) readAll(e);
        }
        readAll(parsed);
    }
    // These lower bounds keep the test from passing emptily if the name prefixes or the container
    // check stop matching. `valid` counts objects and arrays, not lone scalars.
    EXPECT_GT(valid, 80);
    EXPECT_GT(invalid, 150);
}
