// Zone files, zone rules and the calendar arithmetic under the game clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "base/timezone.h"
#include "engine/files.h"
#include "tests/support/test_world.h"

using sizzle::CivilFromSeconds;
using sizzle::CivilToSeconds;
using sizzle::DateTime;
using sizzle::FindTimeZone;
using sizzle::TimeZoneInfo;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;

namespace {
constexpr int64_t kHour = 3600;

// The zone tests write their instants through CivilToSeconds, so a mistake there would show up in
// them too. The Calendar test pins it to known numbers.
int64_t Utc(int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return CivilToSeconds(DateTime{y, mo, d, h, mi, s});
}
}  // namespace

TEST(Calendar, CivilSecondsRoundTrip) {
    EXPECT_EQ(Utc(1970, 1, 1), 0);
    EXPECT_EQ(Utc(2026, 1, 1), 1767225600);
    EXPECT_EQ(Utc(1969, 12, 31, 23, 59, 59), -1);
    // A century year is a leap year if 400 divides it, so from 28 February to 1 March takes two
    // days in 2000 and one day in 1900.
    EXPECT_EQ(Utc(2000, 3, 1) - Utc(2000, 2, 28), 2 * 86400) << "2000 is a leap year";
    EXPECT_EQ(Utc(1900, 3, 1) - Utc(1900, 2, 28), 86400) << "1900 is not";
    // The values cover times before 1970, the epoch itself, 29 February 2000 and the last second
    // of 2099.
    for (int64_t t :
         {int64_t(-86400 * 400), int64_t(-1), int64_t(0), int64_t(951782400), int64_t(4102444799)}) {
        EXPECT_EQ(CivilToSeconds(CivilFromSeconds(t)), t);
    }
    // Negative times must be divided rounding down. Rounding toward zero would put -1 on day 0,
    // which is 1 January 1970, instead of the day before.
    EXPECT_EQ(CivilFromSeconds(-1), (DateTime{1969, 12, 31, 23, 59, 59}));
    EXPECT_EQ(sizzle::DayOfWeek(0), 4) << "1970-01-01 was a Thursday";
}

TEST(TimeZone, SystemZonesGiveTheirOffsets) {
    std::string error;
    // Needs the zone database to be installed on the machine that runs the test.
    auto shanghai = FindTimeZone("Asia/Shanghai", &error);
    ASSERT_TRUE(shanghai) << error;
    EXPECT_EQ(shanghai->OffsetAt(Utc(2026, 1, 1)), 8 * kHour);
    EXPECT_EQ(shanghai->OffsetAt(Utc(2026, 7, 1)), 8 * kHour);

    auto ny = FindTimeZone("America/New_York", &error);
    ASSERT_TRUE(ny) << error;
    EXPECT_EQ(ny->OffsetAt(Utc(2026, 1, 15)), -5 * kHour);
    EXPECT_EQ(ny->OffsetAt(Utc(2026, 7, 15)), -4 * kHour);
    // 2026-03-08 02:00 EST = 07:00 UTC starts daylight time.
    EXPECT_EQ(ny->OffsetAt(Utc(2026, 3, 8, 6, 59, 59)), -5 * kHour);
    // The second of the change already has the new offset: 06:59:59 gives -5 hours and 07:00:00
    // gives -4.
    EXPECT_EQ(ny->OffsetAt(Utc(2026, 3, 8, 7)), -4 * kHour);
    // Far past the listed transitions the file's rule text decides.
    EXPECT_EQ(ny->OffsetAt(Utc(2100, 7, 1)), -4 * kHour);
    EXPECT_EQ(ny->OffsetAt(Utc(2100, 12, 1)), -5 * kHour);

    auto sydney = FindTimeZone("Australia/Sydney", &error);
    ASSERT_TRUE(sydney) << error;
    // In the south daylight time starts late in one year and ends early in the next. A plain check
    // that the time lies between start and end within one year would miss January.
    EXPECT_EQ(sydney->OffsetAt(Utc(2100, 1, 15)), 11 * kHour) << "southern summer spans the new year";
    EXPECT_EQ(sydney->OffsetAt(Utc(2100, 7, 15)), 10 * kHour);

    auto utc = FindTimeZone("UTC", &error);
    ASSERT_TRUE(utc) << error << " (a link inside the zone folder is fine)";
    EXPECT_EQ(utc->OffsetAt(Utc(2026, 1, 1)), 0);
}

TEST(TimeZone, RuleTexts) {
    // `at` and `offset` count just for rules that are accepted; refused ones carry zeros.
    struct Case {
        const char* rule;
        bool ok;
        int64_t at;
        int32_t offset;
    };
    // The sign in a rule is the reverse of the usual one: CST-8 is eight hours ahead of UTC. In
    // the CET rule summer time ends on the last Sunday of October at 03:00 local time, which is
    // 01:00 UTC, so one second earlier still gives two hours. J60 is 1 March in every year, while
    // the plain number 59 counts from zero and is 29 February in a leap year.
    const Case cases[] = {
        {"CST-8", true, Utc(2050, 6, 1), 8 * kHour},
        {"<+0545>-5:45", true, Utc(2050, 6, 1), 5 * kHour + 45 * 60},
        {"EST5EDT,M3.2.0,M11.1.0", true, Utc(2050, 7, 1), -4 * kHour},
        {"EST5EDT", true, Utc(2050, 7, 1), -4 * kHour},  // the customary default dates
        {"CET-1CEST,M3.5.0,M10.5.0/3", true, Utc(2050, 10, 30, 0, 59, 59), 2 * kHour},
        {"CET-1CEST,M3.5.0,M10.5.0/3", true, Utc(2050, 10, 30, 1), 1 * kHour},
        {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", true, Utc(2050, 1, 1), -3 * kHour},
        {"XXX0YYY,J60/0,J61/0", true, Utc(2052, 3, 1, 12), 1 * kHour},  // J counts no leap day
        {"XXX0YYY,59/0,60/0", true, Utc(2052, 2, 29, 12), 1 * kHour},   // n counts it
        {"", false, 0, 0},
        {"AB-8", false, 0, 0},
        {"CST", false, 0, 0},
        {"CST-8CDT,M13.1.0,M11.1.0", false, 0, 0},
        {"CST-8CDT,M3.6.0,M11.1.0", false, 0, 0},
        {"CST-8CDT,M3.2.7,M11.1.0", false, 0, 0},
        {"CST-8CDT,J0,J100", false, 0, 0},
        {"CST-8CDT,M3.2.0", false, 0, 0},
        {"CST-99", false, 0, 0},
        {"CST-8 ", false, 0, 0},
        {"<CST-8", false, 0, 0},
    };
    for (const Case& c : cases) {
        TimeZoneInfo::Rule r;
        EXPECT_EQ(TimeZoneInfo::ParseRule(c.rule, r), c.ok) << '"' << c.rule << '"';
    }
    // Offsets through a TZif v2 file that has no transitions, only the rule.
    for (const Case& c : cases) {
        if (!c.ok) continue;
        // A zone file header is 44 bytes and ends in six big-endian counts of four bytes, so
        // adding 3 reaches the low byte of a count.
        std::string header(44, '\0');
        header.replace(0, 5, "TZif2");
        header[36 + 3] = 1;  // typecnt
        header[40 + 3] = 4;  // charcnt
        // The six zero bytes are the one type record, with offset 0 and its name at index 0,
        // followed by the four name bytes.
        std::string block = header + std::string(6, '\0') + std::string("UTC\0", 4);
        // Version 2 holds the data twice, with 32-bit and then 64-bit times, and then the rule
        // between newlines. The two blocks can be identical here because there are no times to
        // store.
        std::string file = block + block + "\n" + c.rule + "\n";
        std::string error;
        auto z = TimeZoneInfo::Parse(file, "rule", &error);
        ASSERT_TRUE(z) << c.rule << ": " << error;
        // The single type in the file has offset 0, so any other result must come from the rule.
        EXPECT_EQ(z->OffsetAt(c.at), c.offset) << c.rule;
    }
}

TEST(TimeZone, BrokenZoneFilesAreRefusedWithoutCrashing) {
    auto bytes = engine::ReadFile("/usr/share/zoneinfo/America/New_York");
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(TimeZoneInfo::Parse(*bytes, "ny"));
    // Every truncation of a real file.
    for (size_t n = 0; n < bytes->size(); ++n) {
        std::string error;
        auto z = TimeZoneInfo::Parse(std::string_view(*bytes).substr(0, n), "cut", &error);
        // Some cuts may still parse, so the test does not demand a refusal, just an error text
        // whenever there is one.
        if (!z) {
            EXPECT_FALSE(error.empty()) << "cut at " << n;
        }
    }
    // Random damage: whatever parses must answer offsets within a day.
    std::mt19937 rng(7);
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced. Each
    // round overwrites one to eight bytes.
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = *bytes;
        for (int k = 0; k < 1 + round % 8; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng());
        auto z = TimeZoneInfo::Parse(damaged, "damaged");
        if (!z) continue;
        // The instants lie far before the listed transitions, among them, and far enough ahead for
        // the rule to decide.
        for (int64_t t : {int64_t(-4e10), int64_t(0), int64_t(1767225600), int64_t(5e9)}) {
            int32_t off = z->OffsetAt(t);
            EXPECT_LE(std::abs(off), 26 * kHour);
        }
    }
    // Hand-made faults.
    std::string header(44, '\0');
    header.replace(0, 5, "TZif2");
    auto withCounts = [&](uint8_t timecnt, uint8_t typecnt) {
        std::string h = header;
        h[32 + 3] = static_cast<char>(timecnt);
        h[36 + 3] = static_cast<char>(typecnt);
        return h;
    };
    // A zone needs at least one type, because without one there is no offset to answer with.
    std::string noTypes = withCounts(0, 0);
    EXPECT_FALSE(TimeZoneInfo::Parse(noTypes + noTypes + "\n\n", "x"));
    std::string v1 = withCounts(1, 1);
    v1[4] = '\0';  // version 1: 32-bit data only
    // The 5 bytes are one four-byte time and its one-byte type index, the 6 bytes the type record.
    // This file must parse, to show that the next one is refused for its index alone: it names
    // type 5 where just type 0 exists.
    std::string goodIndex = v1 + std::string(5, '\0') + std::string(6, '\0');
    std::string badIndex = v1 + std::string(4, '\0') + "\x05" + std::string(6, '\0');
    EXPECT_TRUE(TimeZoneInfo::Parse(goodIndex, "x"));
    EXPECT_FALSE(TimeZoneInfo::Parse(badIndex, "x"));
    std::string outOfOrder = withCounts(2, 1);
    outOfOrder[4] = '\0';
    // The two times are 9 and then 8, but a search through the transitions needs them in rising
    // order. Two type indexes and one type record complete the file.
    outOfOrder += std::string("\0\0\0\x09\0\0\0\x08", 8) + std::string(2, '\0') + std::string(6, '\0');
    EXPECT_FALSE(TimeZoneInfo::Parse(outOfOrder, "x"));
    EXPECT_FALSE(TimeZoneInfo::Parse("TZif", "x"));
    EXPECT_FALSE(TimeZoneInfo::Parse(std::string(100, 'x'), "x"));
}

TEST(TimeZone, NamesThatLeaveTheZoneFolderAreRefused) {
    TempDir root;
    TempDir outside;
    auto utc = engine::ReadFile("/usr/share/zoneinfo/Etc/UTC");
    ASSERT_TRUE(utc);
    // The same valid zone is put inside and outside the folder, so a refusal of the outside one is
    // due to where it lies and not to what it holds.
    ASSERT_TRUE(engine::WriteFileAtomic(root.path() + "/Good/Zone", *utc));
    ASSERT_TRUE(engine::WriteFileAtomic(outside.path() + "/Secret", *utc));
    // The names Escape/Secret and Leak look harmless as text; the links have to be resolved to see
    // that they lead out of the folder.
    std::filesystem::create_directory_symlink(outside.path(), root.path() + "/Escape");
    std::filesystem::create_symlink(outside.path() + "/Secret", root.path() + "/Leak");

    std::string error;
    EXPECT_TRUE(FindTimeZone("Good/Zone", root.path(), &error)) << error;
    // Some of these would reach the good file if handed to the file system, such as Good//Zone and
    // Good/./Zone, yet they are refused for their form. "Good" is a folder and not a zone.
    for (const char* name :
         {"", "/etc/localtime", "../Secret", "Good/../../Secret", "Good//Zone", "Good/./Zone",
          "Escape/Secret", "Leak", "Good", "Good/Zone\n", "Good\\Zone", "No/Such"}) {
        // Cleared so that each refusal has to write its own reason.
        error.clear();
        EXPECT_FALSE(FindTimeZone(name, root.path(), &error)) << '"' << name << '"';
        EXPECT_FALSE(error.empty()) << name;
    }
    EXPECT_FALSE(FindTimeZone(std::string(300, 'A'), root.path(), &error));
}

TEST(TimeZone, WorldWithAnUnusableZoneRunsOnUtcAndSaysSo) {
    TestWorld w;
    w->SetTimeZone("../../etc/passwd");
    EXPECT_EQ(sizzle::CurrentTimeZone().OffsetAt(0), 0);
    // The repeated call must give UTC again without a second log line.
    EXPECT_EQ(sizzle::CurrentTimeZone().OffsetAt(0), 0);
    EXPECT_EQ(w.LogCount("cannot be used"), 1u) << "logged once per World and name";
    w->SetTimeZone("Asia/Shanghai");
    // The result of a lookup is kept for one zone name, so a new name has to replace the UTC
    // fallback.
    EXPECT_EQ(sizzle::CurrentTimeZone().OffsetAt(0), 8 * kHour) << "a changed zone name is looked up again";
}
