// Typed values on the preference store: the entries each type leaves behind, and reads of
// missing or damaged entries.
#include <gtest/gtest.h>

#include "engine/prefs.h"
#include "storage/local_data_tool.h"
#include "tests/support/test_world.h"

using engine::PlayerPrefs;
using sizzle::LocalDataTool;
using sizzle::Quaternion;
using sizzle::testing::TestWorld;

// Writes each type through the tool and checks the raw entries, which fixes the key suffixes and
// text forms apart from the tool's own getters. The last group reads some of them back through the
// tool.
TEST(LocalDataTool, EntriesUseTheFixedSuffixesAndTextForms) {
    TestWorld w;
    LocalDataTool::SetBool("flag", true);
    LocalDataTool::SetBool("off", false);
    LocalDataTool::SetLong("big", -5);
    LocalDataTool::SetLong("huge", 9007199254740993);  // not exact as a float or double
    LocalDataTool::SetInt("n", 42);
    LocalDataTool::SetFloat("f", 1.5f);
    LocalDataTool::SetString("s", "text");
    LocalDataTool::SetIntArray("ia", {4, 5, 6});
    LocalDataTool::SetFloatArray("fa", {0.5f});
    LocalDataTool::SetStringArray("sa", {"x", "y"});
    LocalDataTool::SetVector2("v2", {1, 2});
    LocalDataTool::SetVector3("v3", {1, 2, 3});
    LocalDataTool::SetQuaternion("q", {1, 2, 3, 4});

    EXPECT_EQ(PlayerPrefs::GetString("flagBool", "?"), "True");
    EXPECT_EQ(PlayerPrefs::GetString("offBool", "?"), "False");
    EXPECT_FALSE(PlayerPrefs::HasKey("flag")) << "a bool lives only under key + \"Bool\"";
    EXPECT_EQ(PlayerPrefs::GetString("big", "?"), "-5");
    EXPECT_EQ(PlayerPrefs::GetString("huge", "?"), "9007199254740993");
    // The number is 2^53 + 1; a detour through a double would return 9007199254740992.
    EXPECT_EQ(LocalDataTool::GetLong("huge"), 9007199254740993);
    EXPECT_EQ(PlayerPrefs::GetInt("n", -1), 42);
    EXPECT_EQ(PlayerPrefs::GetFloat("f", -1), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetString("s", "?"), "text");

    // An array is a count under key + "IntArray" and one entry per element under that name plus
    // its index from 0. For {4, 5, 6} the count is 3 and iaIntArray2 holds 6.
    EXPECT_EQ(PlayerPrefs::GetInt("iaIntArray", -1), 3);
    EXPECT_EQ(PlayerPrefs::GetInt("iaIntArray0", -1), 4);
    EXPECT_EQ(PlayerPrefs::GetInt("iaIntArray2", -1), 6);
    EXPECT_EQ(PlayerPrefs::GetInt("faFloatArray", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetFloat("faFloatArray0", -1), 0.5f);
    EXPECT_EQ(PlayerPrefs::GetInt("saStringArray", -1), 2);
    EXPECT_EQ(PlayerPrefs::GetString("saStringArray1", "?"), "y");

    // Vectors have no count: each component is a float entry of its own, named by the type and the
    // axis.
    EXPECT_EQ(PlayerPrefs::GetFloat("v2Vector2Y", -1), 2);
    EXPECT_EQ(PlayerPrefs::GetFloat("v3Vector3Z", -1), 3);
    EXPECT_EQ(PlayerPrefs::GetFloat("qQuaternionX", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetFloat("qQuaternionW", -1), 4);

    EXPECT_EQ(LocalDataTool::GetIntArray("ia"), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(LocalDataTool::GetStringArray("sa"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(LocalDataTool::GetVector3("v3"), engine::Vector3(1, 2, 3));
    EXPECT_EQ(LocalDataTool::GetQuaternion("q"), (Quaternion{1, 2, 3, 4}));
}

// The count comes from the store and decides how much is allocated and read, so it is checked
// against a limit before either happens.
TEST(LocalDataTool, AnOversizedArrayCountReadsAsNoArray) {
    TestWorld w;
    LocalDataTool::SetIntArray("ia", {4, 5});
    LocalDataTool::SetStringArray("sa", {"x"});
    LocalDataTool::SetFloatArray("fa", {0.5f});
    for (const char* count : {"iaIntArray", "saStringArray", "faFloatArray"})
        PlayerPrefs::SetInt(count, 0x7fffffff);  // a damaged store: no 8 GiB array, no 2^31 reads
    EXPECT_TRUE(LocalDataTool::GetIntArray("ia").empty());
    EXPECT_TRUE(LocalDataTool::GetStringArray("sa").empty());
    EXPECT_TRUE(LocalDataTool::GetFloatArray("fa").empty());
    // Only elements 0 and 1 were ever written, so the size follows from the count alone and the
    // other 65534 elements are filled with zeros.
    PlayerPrefs::SetInt("iaIntArray", 65536);
    EXPECT_EQ(LocalDataTool::GetIntArray("ia").size(), 65536u) << "the largest count still read";
    // One above the limit gives an empty array, not one cut down to 65536 elements.
    PlayerPrefs::SetInt("iaIntArray", 65537);
    EXPECT_TRUE(LocalDataTool::GetIntArray("ia").empty());
}

// Outer whitespace and letter case are ignored, but the rest must be the whole word: "1", "Truee"
// and "T rue" read as false.
TEST(LocalDataTool, BoolEntryTexts) {
    TestWorld w;
    const std::pair<const char*, bool> cases[] = {
        {"True", true}, {"False", false}, {"true", true}, {" TRUE\t", true}, {"fAlSe", false},
        {"", false},    {"1", false},     {"yes", false}, {"Truee", false},  {"T rue", false},
    };
    for (auto [text, expected] : cases) {
        // Writes the suffixed entry directly, since SetBool could never store texts such as these.
        PlayerPrefs::SetString("kBool", text);
        EXPECT_EQ(LocalDataTool::GetBool("k"), expected) << '"' << text << '"';
    }
    EXPECT_FALSE(LocalDataTool::GetBool("never")) << "absent";
    LocalDataTool::SetString("plain", "True");
    EXPECT_FALSE(LocalDataTool::GetBool("plain")) << "the plain key is not the bool entry";
}

// The default applies when the key is absent, not when the value is 0. With 0 stored, GetInt("k",
// 7) returns 0, so a caller can tell a saved zero from nothing saved.
TEST(LocalDataTool, PresenceDecidesTheIntDefault) {
    TestWorld w;
    EXPECT_EQ(LocalDataTool::GetInt("k", 7), 7);
    LocalDataTool::SetInt("k", 0);
    EXPECT_EQ(LocalDataTool::GetInt("k", 7), 0);
    EXPECT_EQ(LocalDataTool::GetString("none", "dflt"), "dflt");
    EXPECT_EQ(LocalDataTool::GetFloat("none", 2.5f), 2.5f);
}

// The whole text must be one integer with at most one sign, apart from outer whitespace. A number
// that does not fit gives 0 and is not clamped: 9223372036854775807 reads as itself, one more
// reads as 0. A result of 0 therefore does not show whether the entry was there.
TEST(LocalDataTool, LongTextThatIsNotADecimalIntegerReadsZero) {
    TestWorld w;
    EXPECT_EQ(LocalDataTool::GetLong("absent"), 0);
    const std::pair<const char*, int64_t> cases[] = {
        {"-5", -5},
        {" 42 ", 42},
        {"+7", 7},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},  // out of range
        {"12x", 0},
        {"1.5", 0},
        {"abc", 0},
        {"", 0},
        {"+-3", 0},
        {"--3", 0},
    };
    for (auto [text, expected] : cases) {
        PlayerPrefs::SetString("t", text);
        EXPECT_EQ(LocalDataTool::GetLong("t"), expected) << '"' << text << '"';
    }
    // The number 12 is stored as an int entry, while GetLong looks for text, so a key must not
    // change from int to long without converting its value.
    PlayerPrefs::SetInt("native", 12);
    EXPECT_EQ(LocalDataTool::GetLong("native"), 0) << "an int entry is not a long's text";
}

// The count alone decides how many elements are read, whatever element entries exist.
TEST(LocalDataTool, ArraysFollowTheirCountEntry) {
    TestWorld w;
    LocalDataTool::SetIntArray("a", {1, 2, 3, 4, 5});
    // Three elements replace five: indexes 0 to 2 are overwritten and the count becomes 3, while 3
    // and 4 keep the old values 4 and 5. Raising just the count would bring them back.
    LocalDataTool::SetIntArray("a", {7, 8, 9});
    EXPECT_EQ(LocalDataTool::GetIntArray("a"), (std::vector<int>{7, 8, 9}));
    EXPECT_TRUE(PlayerPrefs::HasKey("aIntArray3")) << "a shorter write leaves the old tail";
    EXPECT_EQ(PlayerPrefs::GetInt("aIntArray4", 0), 5);

    // Missing elements read as zero values; a missing or damaged count as no array.
    PlayerPrefs::SetInt("gIntArray", 2);
    // With a count of 2 and no element 0, the gap is filled with 0 and the 9 keeps its index.
    PlayerPrefs::SetInt("gIntArray1", 9);
    EXPECT_EQ(LocalDataTool::GetIntArray("g"), (std::vector<int>{0, 9}));
    PlayerPrefs::SetInt("sStringArray", 2);
    EXPECT_EQ(LocalDataTool::GetStringArray("s"), (std::vector<std::string>{"", ""}));
    PlayerPrefs::SetInt("negIntArray", -3);
    EXPECT_TRUE(LocalDataTool::GetIntArray("neg").empty());
    EXPECT_TRUE(LocalDataTool::GetFloatArray("none").empty());
    EXPECT_TRUE(LocalDataTool::GetStringArray("none").empty());
    // Writing an empty array stores a count of 0, so the raw entry differs from an absent one
    // although both read back empty.
    LocalDataTool::SetIntArray("empty", {});
    EXPECT_EQ(PlayerPrefs::GetInt("emptyIntArray", -1), 0);
    EXPECT_TRUE(LocalDataTool::GetIntArray("empty").empty());
}

// Absent components read as 0 one by one. For a quaternion that gives (0, 0, 0, 0), whereas the
// identity is (0, 0, 0, 1), so a caller that needs a valid rotation must handle the absent case.
TEST(LocalDataTool, AbsentVectorsAreZero) {
    TestWorld w;
    EXPECT_EQ(LocalDataTool::GetQuaternion("q"), (Quaternion{0, 0, 0, 0})) << "not the identity rotation";
    EXPECT_EQ(LocalDataTool::GetVector2("v"), engine::Vector2(0, 0));
    // Only Y is stored, so X and Z fall back to 0 without discarding it.
    PlayerPrefs::SetFloat("pVector3Y", 4);
    EXPECT_EQ(LocalDataTool::GetVector3("p"), engine::Vector3(0, 4, 0));
}

// The int uses the bare key and the other three add their suffixes, such as kBool and kIntArray.
// Longs, floats and strings use the bare key too, so they are no part of this guarantee.
TEST(LocalDataTool, TypesUnderOneBaseKeyDoNotCollide) {
    TestWorld w;
    LocalDataTool::SetInt("k", 3);
    LocalDataTool::SetBool("k", true);
    LocalDataTool::SetIntArray("k", {1});
    LocalDataTool::SetVector2("k", {5, 6});
    EXPECT_EQ(LocalDataTool::GetInt("k", 0), 3);
    EXPECT_TRUE(LocalDataTool::GetBool("k"));
    EXPECT_EQ(LocalDataTool::GetIntArray("k"), std::vector<int>{1});
    EXPECT_EQ(LocalDataTool::GetVector2("k"), engine::Vector2(5, 6));
}
