// What a long run keeps: frame and request times as fixed-size histograms whose percentiles stay
// within the stated bound of the exact ones, and the peak resident memory in the report.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "apps/sizzlewick/report.h"
#include "apps/sizzlewick/stats.h"

namespace sizzle::player {
namespace {

TEST(PlayerStats, HistogramPercentilesStayWithinTheBoundOfTheExactOnes) {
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
        DurationHistogram h;
        std::vector<double> exact;
        for (int i = 0; i < 20000; ++i) {
            const double v = s.draw();
            h.Add(v);
            exact.push_back(v);
        }
        EXPECT_EQ(h.count(), exact.size());
        for (double p : {1.0, 50.0, 90.0, 99.0, 99.9}) {
            const double want = Percentile(exact, p);
            EXPECT_NEAR(h.Percentile(p), want, 0.004 * want + 0.001) << s.what << " p" << p;
        }
        EXPECT_EQ(h.Percentile(100), Percentile(exact, 100)) << s.what << ": the largest is kept exactly";
    }
}

TEST(PlayerStats, HistogramEdgesAreSane) {
    DurationHistogram h;
    EXPECT_EQ(h.Percentile(50), 0) << "none seen";
    h.Add(-1);  // a clock that stepped back counts as zero
    h.Add(std::nan(""));
    h.Add(1e30);  // beyond the last bucket: clamped, kept as the largest
    EXPECT_EQ(h.count(), 3u);
    EXPECT_EQ(h.Percentile(1), 0);
    EXPECT_EQ(h.Percentile(100), 1e30);
    DurationHistogram one;
    one.Add(0.0173);
    for (double p : {0.0, 50.0, 100.0})
        EXPECT_EQ(one.Percentile(p), 0.0173) << "one sample reads back as itself";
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
