// Records as JSON by field name: declaration order, round trips, and what reading does with
// absent, null, mistyped and out-of-range members; broken text and the public parsing suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/json_record.h"

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {

// The gap before 3 shows that the stored number is the enumerator's value and not its position.
enum class Mood { calm = 0, hungry = 1, angry = 3 };

// A record nested in Sample both as a single member and as list elements. The names given to
// SIZZLE_RECORD become the JSON keys, in that order.
struct Guest {
    int id = 0;
    int red_bag = 0;
    int bring_coins = 0;
    SIZZLE_RECORD(Guest, id, red_bag, bring_coins)
};

// Field names deliberately out of alphabetical order, so a writer that sorts is caught.
struct Sample {
    int zeta = 0;
    bool flag = false;
    int64_t stamp = 0;
    float speed = 0;
    double precise = 0;
    std::string text;
    Mood mood = Mood::calm;
    Vector2 v2;
    Vector3 v3;
    Vector3Int cell;
    Color tint;
    std::vector<int> levels;
    std::vector<Guest> guests;
    Guest best;
    std::vector<std::vector<int>> grid;
    std::vector<std::string> names;
    // std::vector<bool> hands out proxy objects instead of bool references, so code that fills
    // list elements through a reference needs another way for this field.
    std::vector<bool> bits;
    // The macro knows just the names listed here. A new field has to be added to this list, and to
    // Same, Filled and the expected key list, before the tests cover it.
    SIZZLE_RECORD(Sample, zeta, flag, stamp, speed, precise, text, mood, v2, v3, cell, tint, levels, guests,
                  best, grid, names, bits)
};

// Compares without tolerance, so a float or double that loses a digit in the round trip counts as
// different. Guest has no operator==, hence the lambda, and the four-iterator std::equal also
// rejects lists of different length.
bool Same(const Sample& a, const Sample& b) {
    auto guestsEq = [](const std::vector<Guest>& x, const std::vector<Guest>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const Guest& g, const Guest& h) {
            return g.id == h.id && g.red_bag == h.red_bag && g.bring_coins == h.bring_coins;
        });
    };
    return a.zeta == b.zeta && a.flag == b.flag && a.stamp == b.stamp && a.speed == b.speed &&
           a.precise == b.precise && a.text == b.text && a.mood == b.mood && a.v2 == b.v2 && a.v3 == b.v3 &&
           a.cell == b.cell && a.tint == b.tint && a.levels == b.levels && guestsEq(a.guests, b.guests) &&
           a.best.id == b.best.id && a.grid == b.grid && a.names == b.names && a.bits == b.bits;
}

// The values are picked to differ from the defaults and to be easy to damage: a stamp beyond 32
// bits, a third that needs every digit of a double, text with quotes and non-ASCII characters, and
// a grid with an empty row.
Sample Filled() {
    Sample s;
    s.zeta = -7;
    s.flag = true;
    s.stamp = 1767225600123;
    s.speed = 0.1f;
    s.precise = 1.0 / 3.0;
    s.text = "烤串 \"quoted\"";
    s.mood = Mood::angry;
    s.v2 = {1.5f, -2};
    s.v3 = {1, 2, 3};
    s.cell = {4, -5, 0};
    s.tint = {0.84f, 0.18f, 0.27f, 0.5f};
    s.levels = {1, 0, 3};
    s.guests = {{11, 2, 3}, {12, 0, 9}};
    s.best = {99, 1, 1};
    s.grid = {{1, 2}, {}, {3}};
    s.names = {"a", ""};
    s.bits = {true, false, true};
    return s;
}

// This relies on ordered_json keeping insertion order; the library's default json type sorts its
// keys and would hide a wrong order.
std::vector<std::string> Keys(const Json& j) {
    std::vector<std::string> k;
    for (auto& [key, v] : j.items()) k.push_back(key);
    return k;
}

}  // namespace

TEST(JsonRecord, WritesFieldsInDeclarationOrderAndRoundTrips) {
    const Sample s = Filled();
    Json j = ToJson(s);
    EXPECT_EQ(Keys(j), (std::vector<std::string>{"zeta", "flag", "stamp", "speed", "precise", "text", "mood",
                                                 "v2", "v3", "cell", "tint", "levels", "guests", "best",
                                                 "grid", "names", "bits"}));
    EXPECT_EQ(ToJsonText(Guest{1, 2, 3}), R"({"id":1,"red_bag":2,"bring_coins":3})");
    EXPECT_EQ(j["mood"], 3) << "enums are ints";
    // Widened to double first, 0.1f would be written as 0.10000000149011612.
    EXPECT_EQ(j["speed"].dump(), "0.1") << "floats keep their own shortest digits";
    EXPECT_EQ(j["cell"].dump(), R"({"x":4,"y":-5,"z":0})");
    EXPECT_EQ(Keys(j["tint"]), (std::vector<std::string>{"r", "g", "b", "a"}));
    EXPECT_EQ(Keys(j["guests"][1]), (std::vector<std::string>{"id", "red_bag", "bring_coins"}));

    Sample back;
    std::string error;
    ASSERT_TRUE(FromJsonText(j.dump(), back, &error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(Same(s, back));
}

TEST(JsonRecord, AbsentAndNullMembersLeaveFields) {
    const Sample before = Filled();
    // The record starts out filled, not default, so a reader that reset a field on null or on a
    // missing member would be caught. The rule holds inside nested records too: a null "x" or an
    // empty "tint" keeps the old components.
    for (const char* text : {R"({})", R"({"unknown": 5, "best": {"other": 1}})",
                             R"({"zeta": null, "text": null, "levels": null, "guests": null, "best": null,
                                 "v3": null, "v2": {"x": null}, "tint": {}})"}) {
        Sample s = before;
        std::string error;
        EXPECT_TRUE(FromJsonText(text, s, &error)) << text;
        EXPECT_EQ(error, "") << text;
        EXPECT_TRUE(Same(before, s)) << text;
    }
}

TEST(JsonRecord, WrongTypesLeaveTheFieldAndAreReported) {
    // Each message gives the path of the member, the type wanted and the type found, with nested
    // members written as "cell.x". Booleans and numbers do not stand in for each other in either
    // direction.
    struct Case {
        const char* text;
        const char* reported;
    } cases[] = {
        {R"({"zeta": "5"})", "zeta: expected a number, got string"},
        {R"({"zeta": true})", "zeta: expected a number, got boolean"},
        {R"({"flag": 1})", "flag: expected true or false, got number"},
        {R"({"text": 5})", "text: expected a string, got number"},
        {R"({"levels": {"0": 1}})", "levels: expected an array, got object"},
        {R"({"guests": "none"})", "guests: expected an array, got string"},
        {R"({"best": [1, 2]})", "best: expected an object, got array"},
        {R"({"v3": "1,2,3"})", "v3: expected an object, got string"},
        {R"({"cell": {"x": "4"}})", "cell.x: expected a number, got string"},
        {R"({"stamp": [1]})", "stamp: expected a number, got array"},
    };
    const Sample before = Filled();
    for (auto& c : cases) {
        Sample s = before;
        std::string error;
        // A mistyped member does not make the read fail: the result stays true and the mismatch
        // shows up only in the error text, so a caller who cares must look at both.
        EXPECT_TRUE(FromJsonText(c.text, s, &error)) << c.text;
        EXPECT_EQ(error, c.reported) << c.text;
        EXPECT_TRUE(Same(before, s)) << c.text;
    }
}

TEST(JsonRecord, MismatchesInsideListsKeepTheRestOfTheList) {
    Sample s;
    std::string error;
    // The number 7 still takes up its place as a default Guest, so later elements keep their
    // index. In levels, "2" becomes 0 and 3.7 is cut to 3.
    ASSERT_TRUE(FromJsonText(
        R"({"guests": [{"id": "x", "red_bag": 4}, 7, {"id": 2}], "levels": [1, "2", 3.7], "zeta": 1})", s,
        &error));
    ASSERT_EQ(s.guests.size(), 3u);
    EXPECT_EQ(s.guests[0].id, 0);
    EXPECT_EQ(s.guests[0].red_bag, 4);
    EXPECT_EQ(s.guests[1].id, 0) << "an element of the wrong type stays default";
    EXPECT_EQ(s.guests[2].id, 2);
    EXPECT_EQ(s.levels, (std::vector<int>{1, 0, 3}));
    EXPECT_EQ(s.zeta, 1) << "reading goes on after a mismatch";
    // In the text guests come before levels, but Sample declares levels first, so the levels
    // message leads. Messages are joined with "; ".
    EXPECT_EQ(error,
              "levels[1]: expected a number, got string; guests[0].id: expected a number, got string; "
              "guests[1]: expected an object, got number")
        << "reported in field order";
}

TEST(JsonRecord, ListsAreReplacedWholeAndElementsStartFresh) {
    Sample s;
    s.levels = {1, 2, 3};
    s.guests = {{5, 9, 9}};
    s.grid = {{1}};
    // The new guest gives just an id. Reading it into the old element {5, 9, 9} would have kept
    // the 9s, so lists are rebuilt from default elements, unlike single records, which keep what
    // is absent.
    ASSERT_TRUE(FromJsonText(R"({"levels": [7], "guests": [{"id": 1}], "grid": [[], [4, 5]]})", s));
    EXPECT_EQ(s.levels, (std::vector<int>{7}));
    ASSERT_EQ(s.guests.size(), 1u);
    EXPECT_EQ(s.guests[0].id, 1);
    EXPECT_EQ(s.guests[0].red_bag, 0) << "the old element's values must not leak into the new one";
    EXPECT_EQ(s.grid, (std::vector<std::vector<int>>{{}, {4, 5}}));
    ASSERT_TRUE(FromJsonText(R"({"levels": []})", s));
    EXPECT_TRUE(s.levels.empty());
}

TEST(JsonRecord, NumbersConvertTruncateAndClamp) {
    // Fractions are cut towards zero (2.9 to 2, -2.9 to -2) and values out of range stop at the
    // nearest limit without an error. 2147483648 is one above INT_MAX, and 18446744073709551615 is
    // the largest unsigned 64-bit value, which must not wrap round to -1. 2147483646.99 still fits
    // after cutting, so it is not clamped. Members left out of a text are expected at their
    // default of 0.
    struct Case {
        const char* text;
        int zeta;
        int64_t stamp;
        float speed;
        double precise;
    } cases[] = {
        {R"({"zeta": 2.9, "stamp": -2.9, "speed": 5, "precise": 7})", 2, -2, 5.f, 7.0},
        {R"({"zeta": -2.9, "stamp": 1e3, "speed": -0.0, "precise": -1})", -2, 1000, 0.f, -1.0},
        {R"({"zeta": 1e20, "stamp": 1e300, "speed": 1e300, "precise": 1e300})", INT_MAX, INT64_MAX, FLT_MAX,
         1e300},
        {R"({"zeta": -1e20, "stamp": -1e300, "speed": -1e300})", INT_MIN, INT64_MIN, -FLT_MAX, 0},
        {R"({"zeta": 2147483648, "stamp": 9223372036854775807})", INT_MAX, INT64_MAX, 0, 0},
        {R"({"zeta": -2147483649, "stamp": -9223372036854775808})", INT_MIN, INT64_MIN, 0, 0},
        {R"({"zeta": 18446744073709551615, "stamp": 18446744073709551615})", INT_MAX, INT64_MAX, 0, 0},
        {R"({"zeta": 100000000000000000000000000000, "stamp": 9.3e18})", INT_MAX, INT64_MAX, 0, 0},
        {R"({"stamp": -9.3e18, "zeta": 2147483646.99})", 2147483646, INT64_MIN, 0, 0},
    };
    for (auto& c : cases) {
        Sample s;
        std::string error;
        ASSERT_TRUE(FromJsonText(c.text, s, &error)) << c.text;
        EXPECT_EQ(error, "") << c.text;
        EXPECT_EQ(s.zeta, c.zeta) << c.text;
        EXPECT_EQ(s.stamp, c.stamp) << c.text;
        EXPECT_EQ(s.speed, c.speed) << c.text;
        EXPECT_EQ(s.precise, c.precise) << c.text;
    }
    Sample s;
    // Nested integer components follow the same rules: 1.9 is cut to 1, -1e12 stops at INT_MIN,
    // and the absent z keeps its default.
    ASSERT_TRUE(FromJsonText(R"({"mood": 1, "cell": {"x": 1.9, "y": -1e12}})", s));
    EXPECT_EQ(s.mood, Mood::hungry);
    EXPECT_EQ(s.cell, Vector3Int(1, INT_MIN, 0));
}

TEST(JsonRecord, RefusesWhatIsNotAJsonObject) {
    // Covers empty input, valid JSON that is not an object, unclosed or surplus braces, wrong
    // quotes, a leading zero and part of a byte order mark. 1e400 is refused by the parser because
    // it does not fit a double, unlike 1e300 above, which is read and then clamped.
    for (const char* text : {"", "   ", "[]", "5", "\"x\"", "null", "{\"zeta\": 1", "{\"zeta\": 1}}",
                             "{'zeta': 1}", "{\"zeta\": 01}", "{\"zeta\": 1e400}", "\xEF\xBB"}) {
        Sample s = Filled();
        std::string error;
        EXPECT_FALSE(FromJsonText(text, s, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_TRUE(Same(Filled(), s)) << "a refused text changes nothing: " << text;
    }
    Sample s;
    std::string error;
    // FromJson receives a value that is already parsed, so the object check has to be made here as
    // well as for text.
    EXPECT_FALSE(FromJson(Json::array({1, 2}), s, &error));
    EXPECT_EQ(error, "expected a JSON object, got array");
}

TEST(JsonRecord, EveryTruncationOfAValidTextIsRefused) {
    const std::string text = ToJson(Filled()).dump();
    // The closing brace is the last character, so each shorter prefix, from the empty one up,
    // leaves the object open. Some cuts also fall inside a multi-byte character.
    for (size_t n = 0; n < text.size(); ++n) {
        Sample s;
        EXPECT_FALSE(FromJsonText(std::string_view(text).substr(0, n), s)) << n;
    }
}

TEST(JsonRecord, WritingBrokenUtf8DoesNotThrow) {
    Sample s;
    // 0xC3 opens a two-byte UTF-8 sequence whose second byte is missing. With its default settings
    // nlohmann's dump() throws on such text, so the writer has to choose a different error
    // handler.
    s.text = "ok\xC3";
    std::string text;
    ASSERT_NO_THROW(text = ToJsonText(s));
    Sample back;
    ASSERT_TRUE(FromJsonText(text, back));
    // Only the intact part is compared; what the broken byte turns into is left open.
    EXPECT_EQ(back.text.substr(0, 2), "ok");
}

// The public JSON parsing suite: valid objects are read, invalid texts refused, and nothing else
// (valid non-objects, implementation-defined cases) crashes or hangs.
TEST(JsonRecord, PublicParsingSuite) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::path(SIZZLE_SOURCE_DIR) / "tests" / "fixtures" / "JSONTestSuite" / "test_parsing";
    // Without this check a missing folder would surface as an exception from the directory
    // iterator and not as a message with the path.
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int yes = 0, no = 0, other = 0;
    for (auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Opened as binary so that the invalid bytes in some of these texts reach the parser
        // unchanged.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        const std::string text = buf.str();
        Sample s;
        std::string error;
        bool read = FromJsonText(text, s, &error);
        if (name.starts_with("y_")) {
            // Being valid JSON is not enough here, since records are read from objects alone. The
            // four JSON whitespace characters are skipped and the next one decides: "[1]" is valid
            // yet must be refused.
            auto first = text.find_first_not_of(" \t\r\n");
            bool isObject = first != std::string::npos && text[first] == '{';
            EXPECT_EQ(read, isObject) << name << ": " << error;
            ++yes;
        } else if (name.starts_with("n_")) {
            EXPECT_FALSE(read) << name;
            ++no;
        } else {
            // For the remaining files either result is fine; getting here already shows that the
            // call returned.
            ++other;
        }
    }
    // These counts keep the test from passing on an empty folder or on files whose prefixes no
    // longer match.
    EXPECT_GT(yes, 0);
    EXPECT_GT(no, 0);
    EXPECT_GT(other, 0);
}
