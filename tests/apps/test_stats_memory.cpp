// What a long run keeps: frame and request times as histograms whose percentiles stay within the
// stated bound of the exact ones and whose counters stay small, and the peak resident memory in
// the report.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "apps/sizzlewick/histogram.h"
#include "apps/sizzlewick/report.h"
#include "apps/sizzlewick/stats.h"

namespace sizzle::player {
namespace {

TEST(PlayerStats, MillisecondPercentilesStayWithinTheBoundOfTheExactOnes) {
    std::mt19937_64 rng(7);
    struct Sample {
        const char* what;
        std::function<double()> draw;
    } samples[] = {
        {"frames around 0.02 ms",
         [&] { return std::lognormal_distribution<double>(std::log(0.02), 0.5)(rng); }},
        {"latencies of milliseconds", [&] { return std::exponential_distribution<double>(1 / 3.0)(rng); }},
        {"a long tail up to minutes",
         [&] { return std::pow(10.0, std::uniform_real_distribution<>(-3, 5)(rng)); }},
        {"whole microseconds", [&] { return std::uniform_int_distribution<int>(0, 300)(rng) / 1000.0; }},
    };
    for (auto& s : samples) {
        Histogram h;
        std::vector<double> exact;
        for (int i = 0; i < 20000; ++i) {
            const double v = s.draw();
            h.RecordMs(v);
            exact.push_back(v);
        }
        EXPECT_EQ(h.count(), exact.size());
        // Kept to whole microseconds, then at most 1/128 above.
        for (double p : {1.0, 50.0, 90.0, 99.0, 99.9, 100.0}) {
            const double want = Percentile(exact, p), got = h.MsAt(p);
            EXPECT_GE(got, want - 0.0005) << s.what << " p" << p;
            EXPECT_LE(got, want + want / 128.0 + 0.0005) << s.what << " p" << p;
        }
        EXPECT_NEAR(h.MsAt(100), Percentile(exact, 100), 0.0005) << s.what << ": the largest is kept";
    }
}

TEST(PlayerStats, HistogramKeepsOnlyTheBucketsUsed) {
    Histogram frames;
    for (int i = 0; i < 100000; ++i) frames.RecordMs(0.01 + (i % 50) * 0.001);
    EXPECT_LE(frames.bucketsHeld(), 128u) << "sub-0.1 ms frames need only the exact buckets";
    Histogram slow;
    slow.RecordMs(250.0);
    EXPECT_EQ(slow.bucketsHeld(), 1u) << "a quarter-second request";
    Histogram one;
    one.RecordMs(0.0173);
    for (double p : {0.0, 50.0, 100.0}) EXPECT_EQ(one.MsAt(p), 0.017) << "one sample reads back as itself";
    Histogram wild;
    wild.RecordMs(1e30);  // beyond the last bucket: counted, held at the top
    wild.RecordMs(-1);    // a clock that stepped back counts as zero
    EXPECT_EQ(wild.count(), 2u);
    EXPECT_EQ(wild.bucketsHeld(), 2u) << "the first and the last bucket, nothing between";
    EXPECT_EQ(wild.ValueAt(1), 0u);
    EXPECT_GT(wild.MsAt(100), 1e15);
}

TEST(PlayerReport, PeakResidentMemoryIsReported) {
    EXPECT_GT(PeakRssBytes(), 1u << 20) << "a test process holds more than a MiB";
    Stats s;
    RunFacts f;
    const auto r = BuildReport(f, s);
    ASSERT_TRUE(r.contains("peak_rss_mb"));
    EXPECT_GT(r["peak_rss_mb"].get<double>(), 1.0);
    EXPECT_NE(ReportTable(r).find("peak memory"), std::string::npos);
}

}  // namespace
}  // namespace sizzle::player
