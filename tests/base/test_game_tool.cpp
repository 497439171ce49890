// The game clock, number texts, hashes, JSON-to-record, delays and layout helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "base/game_tool.h"
#include "base/qstring.h"
#include "engine/armature.h"
#include "engine/ui.h"
#include "tests/support/test_world.h"

using sizzle::DateTime;
using sizzle::GameTool;
using sizzle::QString;
using sizzle::testing::TestWorld;
using sizzle::testing::TestWorldOptions;

namespace {
constexpr int64_t kNewYear2026 = 1767225600;  // 2026-01-01 00:00:00 UTC, the test worlds' start

// The start is a double so that a test can open a world between two whole seconds; the other
// options keep their defaults.
TestWorldOptions StartingAt(double unix) {
    TestWorldOptions o;
    o.startUnixTime = unix;
    return o;
}
}  // namespace

// --- the game clock ---

TEST(GameClock, DayStartMapsEveryStampOfADayOntoItsMidnight) {
    const int64_t firstMidnight = 16 * 3600;  // 1970-01-02 00:00 at UTC+8
    // The pairs sit on both sides of each day boundary. Stamp 0 is 08:00 local time, so its day
    // began at -28800. One second before that midnight, -28801, has to go down a whole day to
    // -115200; a division that truncates towards zero would leave it at -28800.
    const std::pair<int64_t, int64_t> cases[] = {
        {0, -8 * 3600},
        {firstMidnight - 1, -8 * 3600},
        {firstMidnight, firstMidnight},
        {firstMidnight + 12345, firstMidnight},
        {firstMidnight + 86399, firstMidnight},
        {firstMidnight + 86400, firstMidnight + 86400},
        {-8 * 3600, -8 * 3600},
        {-8 * 3600 - 1, -8 * 3600 - 86400},
        {kNewYear2026, kNewYear2026 - 8 * 3600},
    };
    // No world is created here, and the expected midnights are still those of UTC+8.
    for (auto [stamp, dayStart] : cases)
        EXPECT_EQ(GameTool::GetDayStartStamp(stamp), dayStart) << "stamp " << stamp;
}

TEST(GameClock, StampIsUnixTimeAtUtcPlusEight) {
    TestWorld w;  // Asia/Shanghai
    EXPECT_EQ(GameTool::GetTimestamp(), kNewYear2026);
    EXPECT_EQ(GameTool::GetTimestampInt(), static_cast<int>(kNewYear2026));
    EXPECT_EQ(GameTool::GetDayStartStamp(GameTool::GetTimestamp()), kNewYear2026 - 8 * 3600)
        << "08:00 in Shanghai belongs to the day that began at 16:00 UTC";
    // Run advances the virtual clock, so 90 seconds pass without the test waiting for them.
    w.Run(90);
    EXPECT_EQ(GameTool::GetTimestamp(), kNewYear2026 + 90) << "virtual time moves the clock";
}

TEST(GameClock, StampRoundsHalfSecondsToEven) {
    // kNewYear2026 is even, so a half second above it falls back to it, while 1.5 lies between +1
    // and +2 and goes to the even +2. The .4999 and .5001 cases show that anything off the exact
    // half goes to the nearest second.
    const std::pair<double, int64_t> cases[] = {
        {kNewYear2026 + 0.5, kNewYear2026},
        {kNewYear2026 + 1.5, kNewYear2026 + 2},
        {kNewYear2026 + 0.4999, kNewYear2026},
        {kNewYear2026 + 0.5001, kNewYear2026 + 1},
    };
    for (auto [start, stamp] : cases) {
        // The start time is fixed when a world is built, so each case needs a world of its own.
        TestWorld w(StartingAt(start));
        EXPECT_EQ(GameTool::GetTimestamp(), stamp) << std::fixed << start;
    }
}

TEST(GameClock, EachWorldUsesItsOwnZoneNotTheProcessVariable) {
    const char* oldTz = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer that getenv returned. After
    // this, oldTz serves just to tell an unset variable from an empty one.
    std::string saved = oldTz ? oldTz : "";
    // This zone is UTC+14, unlike either world's, so any use of the process setting would shift
    // the results below.
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();

    TestWorld shanghai;
    TestWorld newYork;
    // The world built last is the current one, so the static GameTool calls that follow read New
    // York until a Scope selects another.
    newYork->SetTimeZone("America/New_York");
    // New York is at UTC-5 in January: 2025-12-31 19:00 local.
    const int64_t nyStamp = kNewYear2026 - 13 * 3600;
    // GetTimestamp takes the world's local wall time and reads it as if it were UTC+8. Local 19:00
    // on 31 December becomes 11:00 UTC that day, which is 13 hours before the true Unix time, the
    // gap between UTC-5 and UTC+8.
    EXPECT_EQ(GameTool::GetTimestamp(), nyStamp);
    // Day starts stay on UTC+8 whatever the world's zone. The shifted stamp 1767178800 less 19
    // hours gives 1767110400, so the result matches the local calendar day as long as the input
    // comes from GetTimestamp.
    EXPECT_EQ(GameTool::GetDayStartStamp(GameTool::GetTimestamp()), 1767110400);
    // Formatting takes true Unix time and applies the world's zone itself, so passing it the
    // shifted result of GetTimestamp would count the zone twice.
    EXPECT_EQ(GameTool::GetTimestampFormat(kNewYear2026, "yyyy-MM-dd HH:mm:ss zzz"),
              "2025-12-31 19:00:00 -05:00");
    {
        // The scope makes the Shanghai world current for this block, with both worlds alive, which
        // shows that the zone belongs to the world and is not shared.
        engine::World::Scope scope(shanghai.world());
        EXPECT_EQ(GameTool::GetTimestamp(), kNewYear2026);
        EXPECT_EQ(GameTool::GetDayStartStamp(GameTool::GetTimestamp()), 1767196800);
        EXPECT_EQ(GameTool::GetTimestampFormat(kNewYear2026, "yyyy-MM-dd HH:mm:ss zzz"),
                  "2026-01-01 08:00:00 +08:00");
    }

    // The variable belongs to the whole process, so it is put back for later tests. The checks
    // above are EXPECTs, which do not leave the function on failure, so this part still runs.
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library keeps its own copy of the zone, so changing the variable has to be followed by
    // tzset.
    tzset();
}

TEST(GameClock, LocalDateTimesAndStamps) {
    EXPECT_EQ(GameTool::GetUnixDateTime(0), (DateTime{1970, 1, 1, 8, 0, 0}));
    EXPECT_EQ(GameTool::GetUnixDateTime(kNewYear2026 + 61), (DateTime{2026, 1, 1, 8, 1, 1}));
    EXPECT_EQ(GameTool::GetUnixTimeStamp(DateTime{2026, 1, 1, 8, 0, 0}), kNewYear2026);
    EXPECT_EQ(GameTool::GetUnixTimeStamp(DateTime{1970, 1, 1, 0, 0, 0}), -8 * 3600);
    // The seventh field is milliseconds: 500 makes an exact half second, which rounds as the
    // clock's own stamps do.
    EXPECT_EQ(GameTool::GetUnixTimeStamp(DateTime{2026, 1, 1, 8, 0, 0, 500}), kNewYear2026) << "half to even";
    EXPECT_EQ(GameTool::GetUnixTimeStamp(DateTime{2026, 1, 1, 8, 0, 1, 500}), kNewYear2026 + 2);
    // The round trip covers a time before 1970 and one in 2100, which is past the range of a
    // signed 32-bit integer.
    for (int64_t t : {int64_t(-100000), int64_t(0), kNewYear2026, int64_t(4102444800)})
        EXPECT_EQ(GameTool::GetUnixTimeStamp(GameTool::GetUnixDateTime(t)), t);
}

TEST(GameClock, TimestampFormatPatterns) {
    TestWorld w;
    const int64_t t = kNewYear2026 + 5 * 3600 + 7 * 60 + 9;  // 13:07:09 in Shanghai, a Thursday
    // Patterns follow the .NET custom date style. Quotes and a backslash make literal text, and a
    // percent sign lets a single letter stand alone as a pattern. FFF drops trailing zeros and,
    // when nothing is left, the dot before it, so "ss.FFF|" gives "09|". An unclosed quote takes
    // the rest as literal text.
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2026-01-01 13:07:09"},
        {"yy/M/d h:m:s tt", "26/1/1 1:7:9 PM"},
        {"hh t", "01 P"},
        {"dddd, MMMM dd", "Thursday, January 01"},
        {"ddd MMM", "Thu Jan"},
        {"'at' HH\\h mm", "at 13h 07"},
        {"\"y\"yyyy", "y2026"},
        {"%d", "1"},
        {"HH:mm:ss.fff", "13:07:09.000"},
        {"ss.FFF|", "09|"},
        {"z zz K", "+8 +08 +08:00"},
        {"yyyyy", "02026"},
        {"", ""},
        {"'unterminated", "unterminated"},
    };
    for (auto [format, text] : cases) EXPECT_EQ(GameTool::GetTimestampFormat(t, format), text) << format;
}

// --- number texts ---

TEST(NumberTexts, IntToString) {
    // Grouping starts at 1000, and negative amounts come back without commas. INT_MIN is included
    // because it has no positive int counterpart, so negating it would overflow.
    const std::pair<int, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-5000, "-5000"},
        {INT_MIN, "-2147483648"},
        {INT_MAX, "2,147,483,647"},
        {100000, "100,000"},
    };
    for (auto [amount, text] : cases) EXPECT_EQ(GameTool::IntToString(amount), text) << amount;
}

TEST(NumberTexts, SimplifyNumber) {
    // The unit is chosen before rounding, so 999999 stays in K and reads 1000.0K instead of 1.0M.
    // An exact half goes up: 1250 is 1.25K and gives 1.3K. B is the largest unit, so bigger values
    // just grow in front of it. Values below 1000, negatives included, are written as plain
    // numbers with up to 15 significant digits.
    const std::pair<double, const char*> cases[] = {
        {999, "999"},           {1500, "1.5K"},
        {2.5e9, "2.5B"},        {1e6, "1.0M"},
        {1000, "1.0K"},         {999999, "1000.0K"},
        {1250, "1.3K"},         {1050, "1.1K"},
        {1249.99, "1.2K"},      {12.25, "12.25"},
        {0.5, "0.5"},           {-2.5e9, "-2500000000"},
        {1e-7, "1E-07"},        {123.456789012345678, "123.456789012346"},
        {1.5e15, "1500000.0B"}, {1e21, "1000000000000.0B"},
    };
    for (auto [num, text] : cases) EXPECT_EQ(GameTool::SimplifyNumber(num), text) << num;
}

TEST(NumberTexts, SimplifyNumberNew) {
    // This variant changes unit later than SimplifyNumber: 9999 is still plain, 1e4 is the first K
    // and 1e7 the first M, and 2.5e9 reads in M where the other gives 2.5B. Here too the unit is
    // fixed before rounding, hence 10000.0K for 9999999.
    const std::pair<double, const char*> cases[] = {
        {9999, "9999"}, {12345, "12.3K"},          {2.5e9, "2500.0M"}, {1.2e10, "12.0B"},
        {1e4, "10.0K"}, {9999999, "10000.0K"},     {1e7, "10.0M"},     {12355, "12.4K"},
        {0, "0"},       {-1e12, "-1000000000000"},
    };
    for (auto [num, text] : cases) EXPECT_EQ(GameTool::SimplifyNumber_New(num), text) << num;
}

TEST(NumberTexts, Numdispose) {
    // The input is text because it can be longer than a 64-bit integer holds. Up to six digits are
    // just grouped; longer ones are rounded to a unit with at least three digits in front, so
    // 1234567 is 1234.567K and gives 1,235K, while 123456789 moves on to 123M. Rounding does not
    // change the unit: 999999999 gives 1,000M. At 30 digits, or with a sign, letter or space, the
    // text comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"7", "7"},
        {"999", "999"},
        {"1000", "1,000"},
        {"123456", "123,456"},
        {"1234567", "1,235K"},
        {"9999999", "10,000K"},
        {"12345678", "12,346K"},
        {"123456789", "123M"},
        {"999999999", "1,000M"},
        {"1234567890", "1,235M"},
        {"123456789012", "123B"},
        {"123456789012345", "123T"},
        {"123456789012345678901234567", "123ad"},
        {"12345678901234567890123456789", "12,346ad"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},  // past the table
        {"-1234567", "-1234567"},
        {"12a4567", "12a4567"},
        {"1 234", "1 234"},
    };
    for (auto [num, text] : cases) EXPECT_EQ(GameTool::Numdispose(num), text) << num;
}

TEST(NumberTexts, DurationsAndShortTexts) {
    // Each format carries what it has no field for into its largest field: 3725 seconds are 62
    // minutes and 5 seconds here, but 1 hour and 2 minutes in the next lines. HM drops the
    // remaining 5 seconds.
    EXPECT_EQ(QString::TimeFormat_MS(3725), "62:05");
    EXPECT_EQ(QString::TimeFormat_HMS(3725), "01:02:05");
    EXPECT_EQ(QString::TimeFormat_HM(3725), "01:02");
    EXPECT_EQ(QString::TimeFormat_DHMS(86400 + 3600 + 60 + 1), "01:01:01:01");
    EXPECT_EQ(QString::TimeFormat_MS(0), "00:00");
    EXPECT_EQ(QString::TimeFormat_HMS(360000), "100:00:00") << "hours are not capped";
    EXPECT_EQ(QString::TimeFormat_DHMS(59), "00:00:00:59");

    // The length counts characters, not bytes: two Chinese characters are kept whole although they
    // take six bytes in UTF-8. Dots are added when something was cut, so a length of zero or less
    // leaves just the dots, while an empty source stays empty.
    const std::tuple<const char*, int, const char*> cuts[] = {
        {"abcdefghij", 4, "abcd..."}, {"abc", 3, "abc"},          {"abc", 5, "abc"}, {"abc", 0, "..."},
        {"abc", -2, "..."},           {"烧烤摊位", 2, "烧烤..."}, {"", 0, ""},
    };
    for (auto [src, len, text] : cuts) EXPECT_EQ(GameTool::FormatStr(src, len), text) << src << " " << len;
}

TEST(NumberTexts, ConcatAndFormatGiveOrdinaryTexts) {
    TestWorld w;
    std::string owned = "own";
    EXPECT_EQ(QString::Concat("a", 1), "a1");
    EXPECT_EQ(QString::Concat(owned, 2.5, true), "own2.5True");
    // The float prints as 0.1, not as the longer digits it would show when widened to double. The
    // ending "0.1-37" is 0.1, -3 and 7 side by side, since no separator is added.
    EXPECT_EQ(QString::Concat({"x", INT64_MAX, 'c', 0.1f, -3, 7u}), "x9223372036854775807c0.1-37");
    std::string first = QString::Concat("a", "b");
    std::string second = QString::Concat("c", "d");
    EXPECT_EQ(first, "ab") << "results stay valid after the builder is reused";
    // A positive width aligns right and a negative one left, and doubled braces give single ones.
    // An index with no argument, a name in place of an index and an unclosed brace stay in the
    // text as written and do not fail.
    EXPECT_EQ(QString::Format("{0} has {1,4}|{1,-4}| {{0}} {2} {x} {0", {"Li", 7}),
              "Li has    7|7   | {0} {2} {x} {0");
    std::string& shared = QString::GetShareStringBuilder();
    shared += "left over";
    // Each request hands the builder out empty, so a caller must be done with its text, or have
    // copied it, before anything else asks for the builder.
    EXPECT_TRUE(QString::GetShareStringBuilder().empty());

    // Fifteen significant digits is the limit for plain notation: 123456789012345 fits, while 1e15
    // needs sixteen and turns to an exponent. On the small side the change comes between 0.0001
    // and 0.00001. Negative zero loses its sign.
    const std::pair<double, const char*> numbers[] = {
        {0.1, "0.1"},
        {-0.0, "0"},
        {1e20, "1E+20"},
        {1e15, "1E+15"},
        {123456789012345.0, "123456789012345"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
    };
    for (auto [d, text] : numbers) EXPECT_EQ(QString::NumberText(d), text);
}

TEST(NumberTexts, RandomStringsFollowTheWorldSeed) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        TestWorld w;
        std::string all;
        for (int i = 0; i < 200; ++i) {
            std::string s = GameTool::GetRandomString(3, 6);
            ASSERT_GE(s.size(), 3u);
            ASSERT_LE(s.size(), 6u);
            for (char c : s) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << s;
            // The comma keeps the boundaries between texts, so the comparison of the two runs
            // covers each length as well as the characters.
            all += s + ",";
        }
        if (run == 0)
            first = all;
        else
            EXPECT_EQ(all, first) << "a seed replays the same texts";
        EXPECT_EQ(GameTool::GetRandomString(4, 4).size(), 4u);
        EXPECT_EQ(GameTool::GetRandomString(5, 2).size(), 5u) << "an empty range gives its lower end";
    }
}

// --- hashes and encodings ---

TEST(Hashes, DigestsAndDoubleBase64) {
    EXPECT_EQ(GameTool::EncryptString(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(GameTool::EncryptString("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(GameTool::SHA1_Encrypt("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Encoding is applied twice: "abc" becomes "YWJj", and that text becomes "WVdKag==".
    EXPECT_EQ(GameTool::Base64Encode("abc"), "WVdKag==");
    EXPECT_EQ(GameTool::Base64Encode("烧烤"), "NTRPbjU0T2s=");
    for (const char* s : {"", "abc", "烧烤 stall #1", "{\"id\":1}"})
        EXPECT_EQ(GameTool::Base64Decode(GameTool::Base64Encode(s)), s);
    // The literal is split in two because a hex escape takes in every hex digit that follows, and
    // "a" would be read as part of it. The expected text is split for the same reason.
    EXPECT_EQ(GameTool::Base64Decode(GameTool::Base64Encode("\xff"
                                                            "a")),
              "\xEF\xBF\xBD"
              "a")
        << "bytes that are not UTF-8 read as replacement characters";
    // Valid leading characters do not give a partial result: one bad character makes the whole
    // text decode to empty.
    for (const char* broken : {"!!!", "WVdKag==\x01", "YWJj*"})
        EXPECT_EQ(GameTool::Base64Decode(broken), "") << broken;
}

// --- JSON to records ---

namespace {
struct Dish {
    int id = 0;
    std::string name;
    std::vector<int> prices;
    // The macro lists the fields that are filled from JSON keys of the same names.
    SIZZLE_RECORD(Dish, id, name, prices)
};
}  // namespace

TEST(JsonToRecord, GoodTextGivesTheRecordAndBadTextLogs) {
    TestWorld w;
    // Spaces around the object and a key that the record lacks are accepted without an error.
    auto dish =
        GameTool::JsonToObject<Dish>(" {\"id\":3,\"name\":\"羊肉串\",\"prices\":[1,2],\"extra\":true} ");
    ASSERT_TRUE(dish);
    EXPECT_EQ(dish->id, 3);
    EXPECT_EQ(dish->name, "羊肉串");
    EXPECT_EQ(dish->prices, (std::vector<int>{1, 2}));
    EXPECT_TRUE(w->log().Errors().empty());

    // Broken syntax is not the sole cause of failure: an array and a bare number are valid JSON
    // but not objects, and the last text has a brace too many.
    for (const char* bad : {"", "not json", "{\"id\":", "[1,2]", "3", "{\"id\":1}}"}) {
        // Clearing the log on each pass lets the count below prove that one failure logs exactly
        // one error.
        w->log().ClearCaptured();
        EXPECT_FALSE(GameTool::JsonToObject<Dish>(bad)) << bad;
        auto errors = w->log().Errors();
        ASSERT_EQ(errors.size(), 1u) << bad;
        EXPECT_EQ(errors[0], std::string(">>>>>json转model失败: ") + bad);
    }

    // There is no "prices" key here, and the conversion still succeeds.
    nlohmann::ordered_json data = {{"id", 9}, {"name", "x"}};
    auto fromData = GameTool::JsonDataToObject<Dish>(data);
    ASSERT_TRUE(fromData);
    EXPECT_EQ(fromData->id, 9);
    w->log().ClearCaptured();
    // Data that is already parsed follows the same rule as text: a non-object gives no record, and
    // the log shows it as compact JSON.
    EXPECT_FALSE(GameTool::JsonDataToObject<Dish>(nlohmann::ordered_json::array({1})));
    EXPECT_TRUE(w.LogHas(">>>>>json转model失败: [1]"));
    EXPECT_TRUE(GameTool::JsonHasKey(data, "name"));
    EXPECT_FALSE(GameTool::JsonHasKey(data, "prices"));
    // Only the keys of an object count, so an array holding the string "name" does not have that
    // key.
    EXPECT_FALSE(GameTool::JsonHasKey(nlohmann::ordered_json::array({"name"}), "name"));
}

// --- delays and time control ---

namespace {
// Coroutines are started on a component, and this empty one gives the test something to start them
// on.
class Host : public engine::Component {};
}  // namespace

TEST(Delays, GameTimeStopsWhilePausedAndRealTimeDoesNot) {
    TestWorld w;
    int scaled = 0, real = 0, lua = 0, now = 0;
    GameTool::PauseGame();
    GameTool::DelayNoUpdateAction([&] { ++scaled; }, 1.0f);
    GameTool::DelayAction([&] { ++real; }, 1.0f);
    GameTool::DelayActionForLua([&] { ++lua; }, 1.0f);
    // With a zero delay the action runs inside this call, so being paused does not hold it back.
    GameTool::DelayNoUpdateAction([&] { ++now; }, 0);
    GameTool::DelayActionForLua(nullptr, 0);  // an empty handle is skipped
    GameTool::DelayNoUpdateAction(nullptr, 1.0f);
    EXPECT_EQ(now, 1) << "no delay runs at once";
    w.Run(2.0);
    EXPECT_EQ(real, 1);
    EXPECT_EQ(lua, 1);
    EXPECT_EQ(scaled, 0) << "game time stood still";
    // The game-time delay starts counting here, because the two seconds above passed while paused.
    // It fires between 0.9 and 1.1 seconds of running time, a margin that leaves room for the
    // frame steps.
    GameTool::RestartGame();
    w.Run(0.9);
    EXPECT_EQ(scaled, 0);
    w.Run(0.2);
    EXPECT_EQ(scaled, 1);
    w.Run(2.0);
    EXPECT_EQ(scaled + real + lua, 3) << "each runs once";
}

TEST(Delays, DelayToInvokeRoutineWaitsGameTime) {
    TestWorld w;
    auto* host = engine::GameObject::Create("host")->AddComponent<Host>();
    int calls = 0;
    // DelayToInvoke returns a routine, which the host has to start for the wait to begin.
    host->StartCoroutine(GameTool::DelayToInvoke([&] { ++calls; }, 1.0f));
    w.Run(0.9);
    EXPECT_EQ(calls, 0);
    w.Run(0.2);
    EXPECT_EQ(calls, 1);
    w.Run(2);
    EXPECT_EQ(calls, 1);
}

TEST(Delays, PreventMultipleClicksRestoresOnTheRealClock) {
    TestWorld w;
    auto* button = engine::GameObject::Create("btn", nullptr, true)->AddComponent<engine::Button>();
    GameTool::PauseGame();
    GameTool::PreventMultipleClicks(button, 1.0f);
    EXPECT_FALSE(button->interactable);
    w.Run(0.9);
    EXPECT_FALSE(button->interactable);
    w.Run(0.2);
    EXPECT_TRUE(button->interactable) << "real time passes while paused";

    auto* gone = engine::GameObject::Create("gone", nullptr, true)->AddComponent<engine::Button>();
    GameTool::PreventMultipleClicks(gone, 1.0f);
    // The button is destroyed while its restore is still pending, and the run below goes past the
    // moment when it falls due.
    engine::Destroy(gone->gameObject());
    w.Run(2.0);  // the restore finds the button gone and does nothing
    GameTool::PreventMultipleClicks(nullptr, 1.0f);
}

// --- screen, layout and device ---

TEST(Layout, RectResizesAroundItsPivot) {
    TestWorld w;
    auto* rt = engine::GameObject::Create("panel", nullptr, true)->rectTransform();
    rt->sizeDelta({100, 100});
    // The pivot sets how a size change is shared between opposite edges. Of the 100 units of added
    // width, a quarter goes left and three quarters go right; the lost height is split evenly.
    rt->pivot({0.25f, 0.5f});
    rt->anchoredPosition({10, 20});
    GameTool::SetRectTransformSize(rt, {200, 50});
    EXPECT_EQ(rt->offsetMin(), engine::Vector2(-25, 25));
    EXPECT_EQ(rt->offsetMax(), engine::Vector2(75, -25));
    EXPECT_EQ(rt->sizeDelta(), engine::Vector2(200, 50));
    EXPECT_EQ(rt->anchoredPosition(), engine::Vector2(10, 20)) << "the pivot point stays put";
    GameTool::SetRectTransformSize(nullptr, {1, 1});
}

TEST(Layout, ScreenAndDeviceQueries) {
    TestWorld w;
    EXPECT_FLOAT_EQ(GameTool::GetFitScale(), 1.0f);
    w->SetScreenSize(720, 1280);
    EXPECT_FLOAT_EQ(GameTool::GetFitScale(), 1.5f);
    EXPECT_EQ(GameTool::ScreenHeight(), 0.0f) << "no main camera";
    EXPECT_EQ(GameTool::ScreenWidth(), 0.0f);

    // The arguments are the centre, an angle in radians and a radius. A quarter turn from (1, 2)
    // at radius 10 gives (1, 12), within a tolerance because pi is rounded.
    engine::Vector2 p = GameTool::Polar(1, 2, 3.14159265f / 2, 10);
    EXPECT_NEAR(p.x, 1, 1e-4);
    EXPECT_NEAR(p.y, 12, 1e-4);
    auto* armature = engine::GameObject::Create("chef")->AddComponent<engine::ArmatureComponent>();
    // The two "cook" clips differ in length, so the result shows which one was picked. An unknown
    // name, an empty name or a null armature gives 0.
    armature->SetClips({{"idle", 1.5f, 0}, {"cook", 2.25f, 1}, {"cook", 9.0f, 1}});
    EXPECT_FLOAT_EQ(GameTool::GetClipLength(armature, "cook"), 2.25f) << "the first clip of the name";
    EXPECT_EQ(GameTool::GetClipLength(armature, "serve"), 0.0f);
    EXPECT_EQ(GameTool::GetClipLength(armature, ""), 0.0f);
    EXPECT_EQ(GameTool::GetClipLength(nullptr, "cook"), 0.0f);
    // These two checks place the tolerance between 0.000009 and 0.00002.
    EXPECT_TRUE(GameTool::IsFloatEqual(0.1f, 0.1f + 0.000009f));
    EXPECT_FALSE(GameTool::IsFloatEqual(0.1f, 0.1f + 0.00002f));

    // The samples place the lowest accepted API level above 22 and no higher than 29.
    EXPECT_FALSE(GameTool::IsAndroidAPILevelEnough("Android OS 5.0 / API-21 (LRX21T)"));
    EXPECT_FALSE(GameTool::IsAndroidAPILevelEnough("Android OS 5.1.1 / API-22 (LMY48B)"));
    EXPECT_TRUE(GameTool::IsAndroidAPILevelEnough("Android OS 10 / API-29 (QKQ1)"));
    EXPECT_TRUE(GameTool::IsSpecialNotchInScreen("LM-V405(9)"));
    EXPECT_FALSE(GameTool::IsSpecialNotchInScreen("LM-V405"));
    EXPECT_EQ(GameTool::GetAppsFlyerId(), "");
    EXPECT_FALSE(GameTool::HasAppsFlayerID());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(GameTool::Current()));

    EXPECT_FALSE(GameTool::bShowCloseADTips());
    GameTool::ShowADCloseTips();
    EXPECT_TRUE(GameTool::bShowCloseADTips());
    // Building a second world makes it current, so the flag is now read from there, where it has
    // not been set.
    TestWorld other;
    EXPECT_FALSE(GameTool::bShowCloseADTips()) << "the flag is per World";
}
