// Build settings files and the constants read from them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "base/constants_tool.h"
#include "base/settings.h"
#include "engine/files.h"
#include "engine/prefs.h"
#include "tests/support/test_world.h"

using sizzle::ConstantsTool;
using sizzle::Settings;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;

namespace {

// An unreadable file gives an empty text and no failure here; callers then work on a text that
// holds just the lines they put in.
std::string DevSettings() {
    auto text = engine::ReadFile(std::string(SIZZLE_SOURCE_DIR) + "/" + Settings::kDevFile);
    return text.value_or("");
}

// `text` with the line of `key` replaced (keys must stay unique in TOML); put first, among the
// top-level keys, when absent.
std::string Replace(std::string text, const std::string& key, const std::string& line) {
    // The leading newline ties the match to the start of a line, so a longer key that ends in the
    // same letters is not hit. It also means that a key on the very first line is not found, and
    // that the file must write exactly one space before the equals sign.
    size_t at = text.find("\n" + key + " =");
    // Appending instead would be wrong in a file with sections, because TOML gives each key after
    // a header to that section.
    if (at == std::string::npos) return line + "\n" + text;
    // `at` is the newline before the key, so the search for the end of the line starts one
    // further. In "A = 1\nB = 2\nC = 3" with key B, `at` is 5 and `end` is 11: the text up to and
    // including index 5 is kept, then comes the new line, then the rest from index 11 with its own
    // newline. The replaced line must end in a newline, or substr throws.
    size_t end = text.find('\n', at + 1);
    return text.substr(0, at + 1) + line + text.substr(end);
}

// The line goes in as it is, so callers can also drop a key with an empty text or a comment, or
// turn it into a table.
std::string WithLine(const std::string& key, const std::string& line) {
    return Replace(DevSettings(), key, line);
}

}  // namespace

TEST(Settings, DefaultFileGivesEveryConstant) {
    // Settings::Current() belongs to the current World, so a World must exist before anything is
    // loaded.
    TestWorld w;
    std::string error;
    ASSERT_TRUE(Settings::Current().LoadDefault(SIZZLE_SOURCE_DIR, &error)) << error;
    // A debug build defaults to the development file, a release build to the release file.
    const bool dev = std::string_view(Settings::kDefaultFile) == Settings::kDevFile;
    EXPECT_EQ(ConstantsTool::IsTest(), dev);
    EXPECT_EQ(ConstantsTool::IsDebug(), dev);
    EXPECT_FALSE(ConstantsTool::IsIgnoreAD());
    EXPECT_EQ(ConstantsTool::PackageNameKey(), "mpvon2_");
    EXPECT_EQ(ConstantsTool::GetMediaSource(), "share");
    // The getters without a platform in their name give the Android entries. Comparing getter with
    // getter means a changed address in the file needs no change here.
    EXPECT_EQ(ConstantsTool::GeneralBaseUrl(), ConstantsTool::general_base_url_android());
    // Comparing lengths means a failing check prints a number and not the key.
    EXPECT_EQ(ConstantsTool::GenaralAppKey().size(), 16u);
    EXPECT_EQ(ConstantsTool::GenaralSecretKey().size(), 32u);
    EXPECT_EQ(ConstantsTool::AuthKey().size(), 32u);
    EXPECT_EQ(ConstantsTool::BuglyAppId(), ConstantsTool::bugly_app_key_android());
    EXPECT_EQ(ConstantsTool::UmengAppKey(), ConstantsTool::umeng_app_key_android());
    EXPECT_EQ(ConstantsTool::OneSignalKey().size(), 36u);
    EXPECT_EQ(ConstantsTool::StoreIPAddress(true), ConstantsTool::StoreIPAddress(false));
    // The endings alone are fixed, so the host can change without touching this test.
    EXPECT_TRUE(ConstantsTool::PrivacyPolicyUrl().ends_with("/mpvo/privacy_policy.html"));
    EXPECT_TRUE(ConstantsTool::PrivacyServiceUrl().ends_with("/mpvo/terms_of_service.html"));
    EXPECT_TRUE(ConstantsTool::WebUrl().ends_with("HotUpdate/1/"));
    EXPECT_EQ(ConstantsTool::AppName(), "Sizzlewick");
    EXPECT_FALSE(w.LogHas("before any settings file")) << "a loaded World reads without complaint";
}

TEST(Settings, ServerUrlFollowsTheTestFlagOnly) {
    for (bool test : {true, false}) {
        // A new World for each round keeps the first round's settings out of the second.
        TestWorld w;
        std::string text =
            Replace(DevSettings(), "IsTest", std::string("IsTest = ") + (test ? "true" : "false"));
        // This edits the result of the first replacement. The release address gets a value of its
        // own so that it cannot equal the debug one, which would hide a wrong choice.
        text = Replace(text, "server_url_release", "server_url_release = \"http://127.0.0.1:1/api/\"");
        std::string error;
        ASSERT_TRUE(Settings::Current().LoadText(text, &error)) << error;
        EXPECT_EQ(ConstantsTool::ServerURL(),
                  test ? ConstantsTool::server_url_debug() : "http://127.0.0.1:1/api/");
        EXPECT_EQ(ConstantsTool::GeneralBaseUrl(), "http://127.0.0.1:18631")
            << "the back-end does not follow IsTest";
    }
}

TEST(Settings, BrokenFilesGiveAClearErrorAndKeepTheOldValues) {
    TempDir dir;
    // `what` labels the failure trace, and `expect` is a piece that the error text must contain.
    struct Case {
        const char* what;
        std::string text;  // empty: the file does not exist
        std::string expect;
    };
    // The first four entries stand alone. The others change one line of the working development
    // file, so that the fault under test is the one reported. "extra" is a new key and goes in at
    // the top level, where an array is refused; inside a section a list is accepted, as
    // OtherKeysAreKeptAndTablesFlatten shows.
    const Case cases[] = {
        {"missing file", "", "cannot read the settings file"},
        {"malformed", "IsTest = \nAppName = \"x\"\n", "malformed settings"},
        {"unterminated string", "AppName = \"Sizzle\n", "malformed settings"},
        {"duplicate key", "AppName = \"a\"\nAppName = \"b\"\n", "malformed settings"},
        {"flag as text", WithLine("IsTest", "IsTest = \"yes\""),
         "\"IsTest\" must be a boolean, not a string"},
        {"flag as number", WithLine("IsIgnoreAD", "IsIgnoreAD = 1"),
         "\"IsIgnoreAD\" must be a boolean, not an integer"},
        {"address as number", WithLine("server_url_release", "server_url_release = 18630"),
         "\"server_url_release\" must be a string, not an integer"},
        {"key as table", WithLine("AuthKey", "[AuthKey]\nvalue = \"x\""), "\"AuthKey\" must be a string"},
        {"array value", WithLine("extra", "extra = [1, 2]"), "\"extra\" holds an array"},
        // Without these every request of the game or the back-end would be refused.
        {"no back-end secret", WithLine("general_base_secret_key", "# no secret"),
         "the required key \"general_base_secret_key\" is missing"},
        {"empty signing key", WithLine("AuthKey", "AuthKey = \"\""), "the required key \"AuthKey\" is empty"},
        {"no game server", WithLine("server_url_release", ""),
         "the required key \"server_url_release\" is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld w;
        // A good file is loaded first so that there are values to keep when the second load fails.
        ASSERT_TRUE(Settings::Current().LoadFile(std::string(SIZZLE_SOURCE_DIR) + "/" + Settings::kDevFile));
        // The distance from the start of the table is the case's index, so the files are 0.toml,
        // 1.toml and so on. `c` must stay a reference, as a copy would have an unrelated address.
        std::string path = dir.path() + "/" + std::to_string(&c - cases) + ".toml";
        // An empty text means that no file is written and LoadFile meets a path that does not
        // exist.
        if (!c.text.empty()) {
            ASSERT_TRUE(engine::WriteFileAtomic(path, c.text));
        }
        std::string error;
        EXPECT_FALSE(Settings::Current().LoadFile(path, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        EXPECT_EQ(error.find("SzDev"), std::string::npos)
            << "no value of the file appears in the error: " << error;
        // A load takes effect as a whole or not at all. In "duplicate key" the name "a" stands
        // before the fault, and still AppName keeps the value of the earlier file.
        EXPECT_EQ(ConstantsTool::AppName(), "Sizzlewick") << "a failed load keeps what was loaded";
        EXPECT_TRUE(ConstantsTool::IsTest());
    }
}

TEST(Settings, WrongTypeErrorNamesTheLine) {
    TestWorld w;
    std::string error;
    EXPECT_FALSE(
        Settings::Current().LoadText("AppName = \"a\"\n\nIsDebug = \"on\"\n", &error, "release.toml"));
    EXPECT_NE(error.find("release.toml:3"), std::string::npos) << error;
}

TEST(Settings, OtherKeysAreKeptAndTablesFlatten) {
    TestWorld w;
    std::string error;
    // LoadText accepts a text without the keys that LoadFile insists on, so a few lines are enough
    // here.
    ASSERT_TRUE(Settings::Current().LoadText(
        "limit = 7\nratio = 0.5\n[bot]\nname = \"x\"\nfast = true\nlist = [1, 2]\n", &error))
        << error;
    const Settings& s = Settings::Current();
    EXPECT_EQ(s.GetInt("limit"), 7);
    // A whole number can also be read as a float, 7 as 7.0.
    EXPECT_DOUBLE_EQ(s.GetFloat("limit"), 7.0);
    EXPECT_DOUBLE_EQ(s.GetFloat("ratio"), 0.5);
    // A key inside a section is reached as the section name, a dot and the key.
    EXPECT_EQ(s.GetString("bot.name"), "x");
    EXPECT_TRUE(s.GetBool("bot.fast"));
    // The default of -1 differs from 0, so the result shows that the caller's default came back
    // and not a zero.
    EXPECT_EQ(s.GetInt("bot.name", -1), -1) << "another type gives the default";
    EXPECT_EQ(s.GetInt("bot.list", -1), -1) << "a section's list is left to the section's own reader";
    EXPECT_EQ(s.GetString("absent", "d"), "d");
    EXPECT_EQ(ConstantsTool::AuthKey(), "") << "keys the file does not name read as empty";
}

TEST(Settings, ReadingBeforeLoadingIsReportedOnce) {
    TestWorld w;
    EXPECT_EQ(ConstantsTool::ServerURL(), "");
    EXPECT_FALSE(ConstantsTool::IsTest());
    // Two different constants were read above, yet one line is expected: the report is made once
    // for the World and not once per key.
    EXPECT_EQ(w.LogCount("before any settings file was loaded"), 1u);
}

TEST(Settings, EachWorldHasItsOwnServersAndAdvertSwitch) {
    TempDir dir;
    // The second file differs from the development one in the debug address alone, which is the
    // address ServerURL reads while IsTest is true.
    std::string other = dir.path() + "/other.toml";
    ASSERT_TRUE(engine::WriteFileAtomic(
        other, WithLine("server_url_debug", "server_url_debug = \"http://127.0.0.1:28630/api/\"")));

    // The order matters: `a` is loaded while it is the current World, and creating `b` makes
    // Settings::Current() mean the settings of `b`.
    TestWorld a;
    ASSERT_TRUE(Settings::Current().LoadFile(std::string(SIZZLE_SOURCE_DIR) + "/" + Settings::kDevFile));
    TestWorld b;  // current from here on
    std::string error;
    ASSERT_TRUE(Settings::Current().LoadFile(other, &error)) << error;
    // With an argument, IsIgnoreAD sets the switch of the current World, here `b`.
    ConstantsTool::IsIgnoreAD(true);

    EXPECT_EQ(ConstantsTool::ServerURL(), "http://127.0.0.1:28630/api/");
    EXPECT_TRUE(ConstantsTool::IsIgnoreAD());
    {
        // Makes `a` current for the rest of this block, so the same calls now read its file and
        // its own switch.
        engine::World::Scope scope(a.world());
        EXPECT_EQ(ConstantsTool::ServerURL(), "http://127.0.0.1:18630/api/");
        EXPECT_FALSE(ConstantsTool::IsIgnoreAD()) << "the switch is per World";
    }
    auto file = engine::ReadFile(other);
    EXPECT_EQ(file->find("IsIgnoreAD = true"), std::string::npos)
        << "the run-time switch is not written back";
}

TEST(ConstantsTool, VersionCodeIsNeverBelowTwo) {
    const std::pair<int, const char*> cases[] = {{0, "2"}, {1, "2"}, {-4, "2"},
                                                 {2, "2"}, {3, "3"}, {57, "57"}};
    // Stored numbers below 2 are raised to 2, so -4 and 1 both give "2", while 57 stays "57". The
    // result is a text, not a number.
    for (auto [stored, expected] : cases) {
        TestWorld w;
        engine::PlayerPrefs::SetInt("Version_Code", stored);
        EXPECT_EQ(ConstantsTool::GetVersionCode(), expected) << "stored " << stored;
    }
    // Starts without the number stored in the loop, because a new World does not see the
    // preferences of an earlier one.
    TestWorld fresh;
    EXPECT_EQ(ConstantsTool::GetVersionCode(), "2") << "nothing stored";
}

TEST(Settings, TheReleaseFileTurnsTheBuildFlagsOffAndKeepsEveryOtherKey) {
    // A release build starts from the release file; this (debug) build from the development one.
#ifdef NDEBUG
    EXPECT_EQ(Settings::DefaultPath("/r"), std::string("/r/") + Settings::kReleaseFile);
#else
    EXPECT_EQ(Settings::DefaultPath("/r"), std::string("/r/") + Settings::kDevFile);
#endif
    // Reads the files as plain lines without the settings loader, so the comparison below covers
    // them as written. It understands one key per line with a single space on each side of the
    // equals sign; other lines are passed over.
    auto read = [](const char* file) {
        auto text = engine::ReadFile(std::string(SIZZLE_SOURCE_DIR) + "/" + file);
        EXPECT_TRUE(text.has_value()) << file;
        std::map<std::string, std::string> lines;  // key -> value text, comments left out
        std::istringstream in(text.value_or(""));
        std::string line, section;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (line[0] == '[') {
                section = line;
                continue;
            }
            const size_t eq = line.find(" = ");
            // The section header goes in front of the key, so equal names in two sections stay
            // apart. Under [bot], the line name = "x" is stored as [bot]name, and the 3 skips the
            // space, the equals sign and the space.
            if (eq != std::string::npos) lines[section + line.substr(0, eq)] = line.substr(eq + 3);
        }
        return lines;
    };
    auto dev = read(Settings::kDevFile), release = read(Settings::kReleaseFile);
    // The flags are checked and then removed from both maps, so that the comparison after the loop
    // covers what must be equal. A flag missing from the release file reads as an empty text and
    // fails the check.
    for (const char* flag : {"IsTest", "IsDebug", "IsIgnoreAD"}) {
        EXPECT_EQ(release[flag], "false") << flag;
        dev.erase(flag);
        release.erase(flag);
    }
    // Map equality compares the values too, so apart from the three flags a change to one file has
    // to be made in the other as well.
    EXPECT_EQ(release, dev) << "the two files name the same keys";

    // The lines were compared as text so far; this loads the release file through the real loader
    // and its checks for required keys.
    TestWorld w;
    std::string error;
    ASSERT_TRUE(
        Settings::Current().LoadFile(std::string(SIZZLE_SOURCE_DIR) + "/" + Settings::kReleaseFile, &error))
        << error;
    EXPECT_FALSE(ConstantsTool::IsTest());
    EXPECT_FALSE(ConstantsTool::IsDebug());
    EXPECT_FALSE(ConstantsTool::IsIgnoreAD());
    EXPECT_EQ(ConstantsTool::ServerURL(), ConstantsTool::server_url_release());
}
