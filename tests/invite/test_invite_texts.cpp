// Number texts of the referral screens: fixed decimals with halves away from zero, thousands
// separators, and the points and yuan forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "invite/invite_texts.h"

using namespace sizzle::invite_text;

// Feeds tables of numbers to the formatters and compares exact strings. Fixed is tested alone
// first, including non-finite values and its decimal limit; the points and yuan forms follow, each
// with its own rounding and grouping.
TEST(InviteTexts, FixedRoundsHalvesAwayFromZeroAndGroups) {
    struct Case {
        double v;
        int decimals;
        bool group;
        const char* text;
    };
    // 0.0625 is exact in binary, so it is a true half at three decimals. Rounding comes before
    // grouping (999.5 becomes 1,000), and -0.0004 loses its sign once it rounds to zero.
    for (const Case& k :
         {Case{0.0625, 3, false, "0.063"}, Case{2.5, 0, false, "3"}, Case{-2.5, 0, false, "-3"},
          Case{0.5, 0, true, "1"}, Case{999.5, 0, true, "1,000"}, Case{1234567.0, 0, true, "1,234,567"},
          Case{123456.0, 0, true, "123,456"}, Case{12.0, 0, true, "12"}, Case{99.9996, 3, false, "100.000"},
          Case{-0.0004, 3, false, "0.000"}, Case{1.23456, 3, false, "1.235"}, Case{0.3, 1, false, "0.3"},
          Case{-1234.5, 1, true, "-1,234.5"}, Case{1e21, 0, true, "1,000,000,000,000,000,000,000"}}) {
        EXPECT_EQ(Fixed(k.v, k.decimals, k.group), k.text) << k.v << " " << k.decimals;
    }
    EXPECT_EQ(Fixed(std::numeric_limits<double>::quiet_NaN(), 2), "NaN");
    EXPECT_EQ(Fixed(-std::numeric_limits<double>::infinity(), 0, true), "-Infinity");
    // The largest double has 309 integer digits; a point and 20 decimals follow, although 99 were
    // asked for.
    EXPECT_EQ(Fixed(std::numeric_limits<double>::max(), 99).size(), 309u + 1 + 20) << "decimals capped";
}

TEST(InviteTexts, PointsAndYuanOfACommission) {
    EXPECT_EQ(PointsText(1.23456f), "12,346");
    EXPECT_EQ(PointsText(150.5f), "1,505,000");
    EXPECT_EQ(PointsRounded(0.3f), "3000");
    EXPECT_EQ(PointsRounded(0.00005f), "0") << "a half point to even";
    // 1.5 points go to 2 and 0.5 to 0, whereas Fixed turns 0.5 into 1.
    EXPECT_EQ(PointsRounded(0.00015f), "2");
    // 150.5 drops its decimals, while 99.9 below keeps three.
    EXPECT_EQ(YuanText(150.5f), "约151元");
    EXPECT_EQ(YuanText(1.5f), "约1.500元");
    EXPECT_EQ(YuanText(99.9f), "约99.900元");
    EXPECT_EQ(YuanText(12345.6f), "约12,346元");
    EXPECT_EQ(Shortest(0.3f), "0.3");
    EXPECT_EQ(Shortest(20.0f), "20");
    EXPECT_EQ(Shortest(Points(2.0f)), "20000");
    EXPECT_EQ(Shortest(12345.6f), "12345.6");
}
