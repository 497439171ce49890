// The server's own latency per endpoint: the histograms' percentiles, and what /control/stats
// says for a run whose requests took known times.
#include "apps/devserver/latency.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dev_client.h"

using devserver::LatencyHistogram;
using devtest::json;

namespace {

// The samples sit at zero, on both sides of the powers of two 32, 64 and 4096, and at the largest
// int64_t, where an off-by-one in the bucket arithmetic would show.
TEST(Latency, EveryValueFallsInABucketThatHoldsItWithinOneThirtySecond) {
    for (int64_t v : {int64_t{0}, int64_t{1}, int64_t{31}, int64_t{32}, int64_t{33}, int64_t{63}, int64_t{64},
                      int64_t{1000}, int64_t{4095}, int64_t{4096}, int64_t{123456}, int64_t{50'000'000},
                      int64_t{1} << 40, INT64_MAX}) {
        const int b = LatencyHistogram::BucketOf(v);
        ASSERT_GE(b, 0) << v;
        ASSERT_LT(b, LatencyHistogram::kBuckets) << v;
        const int64_t top = LatencyHistogram::BucketTop(b);
        EXPECT_GE(top, v) << v;
        // Below 32 the allowance is less than 1, so those values need an exact bucket; for 1000 it
        // is 31.25, so the top may be 1031 at most. The subtraction is done on integers, which
        // keeps it exact for huge values.
        EXPECT_LE(static_cast<double>(top - v), static_cast<double>(v) / 32.0) << v;
        if (b > 0) {
            // Together with the check on the top, this pins v to one bucket: above the end of the
            // one below, and not above its own.
            EXPECT_LT(LatencyHistogram::BucketTop(b - 1), v) << v << ": the bucket below ends before it";
        }
    }
}

TEST(Latency, PercentilesOfKnownSamples) {
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, int>> values;  // value, times
        double fraction;
        int64_t low, high;  // the answer lies in [low, high]
    };
    // The bounds allow for bucket width. With 99 samples of 1000 and one of 80'000, the 99th in
    // order is still 1000, reported as at most 1000 + 1000/32 = 1031. With 98 and 2, the 99th is
    // 80'000, and the lower bound is 77'500.
    const Case cases[] = {
        {"empty", {}, 0.99, 0, 0},
        {"one value", {{700, 1}}, 0.5, 700, 700},
        {"median of three", {{1, 1}, {2, 1}, {3, 1}}, 0.5, 2, 2},
        {"a slow hundredth is the p99", {{1000, 99}, {80'000, 1}}, 0.99, 1000, 1031},
        {"past the p99 it shows", {{1000, 98}, {80'000, 2}}, 0.99, 80'000 * 31 / 32, 80'000},
        {"never above the largest", {{5000, 10}}, 1.0, 5000, 5000},
        {"negative counts as zero", {{-5, 3}}, 0.5, 0, 0},
    };
    for (const auto& c : cases) {
        LatencyHistogram h;
        int64_t n = 0;
        for (auto [v, times] : c.values)
            for (int i = 0; i < times; ++i, ++n) h.Record(v);
        // Negative samples are counted too, although they are recorded as zero.
        EXPECT_EQ(h.Count(), n) << c.name;
        const int64_t p = h.Percentile(c.fraction);
        EXPECT_GE(p, c.low) << c.name;
        EXPECT_LE(p, c.high) << c.name;
    }
}

// The histogram named both receives every sample directly and serves as the reference for the
// merged one. The fraction 0.9 lies at the edge between the 90 fast and the 10 slow samples, where
// a wrong count would change the answer.
TEST(Latency, MergedHistogramsAnswerAsOne) {
    LatencyHistogram fast, slow, both;
    for (int i = 0; i < 90; ++i) fast.Record(200), both.Record(200);
    for (int i = 0; i < 10; ++i) slow.Record(90'000), both.Record(90'000);
    fast.Merge(slow);
    EXPECT_EQ(fast.Count(), 100);
    EXPECT_EQ(fast.Max(), 90'000);
    for (double f : {0.5, 0.9, 0.95, 0.99}) EXPECT_EQ(fast.Percentile(f), both.Percentile(f)) << f;
}

// A stalled endpoint shows its stall in its own row, from the request to the answer written, and
// the other endpoints' rows and counts are their own.
TEST(Latency, StatsGiveEachEndpointsTimeFromRequestToAnswer) {
    devtest::Started s;
    ASSERT_TRUE(s.ok) << s.error;
    devtest::GameClient c(s.server, devtest::DevKeys().auth_key);
    ASSERT_TRUE(c.Login("latency-player").is_object());
    // Only the first two collect requests are held, for 0.25 seconds each; the other two run at
    // normal speed.
    s.server.SetFault(devserver::Fault::Stall, 2, 0.25, "game/collect");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.Post("game/collect", {{"collect_info", "[]"}}).code(), 0);
        EXPECT_EQ(c.Get("configs", {}, false).code(), 0);
    }
    httplib::Client http("127.0.0.1", s.server.GamePort());
    auto r = http.Get("/control/stats", httplib::Headers{{"X-Control-Token", s.server.ControlToken()}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    json stats = json::parse(r->body);
    const json& collect = stats["latency"]["game/collect"];
    const json& configs = stats["latency"]["configs"];
    EXPECT_EQ(collect["count"], 4);
    EXPECT_EQ(configs["count"], 4);
    EXPECT_EQ(stats["latency"]["user/wx_login"]["count"], 1);
    EXPECT_GE(collect["max_ms"].get<double>(), 250.0);
    EXPECT_GE(collect["p99_ms"].get<double>(), 250.0) << "two of four collections stalled";
    // The configs requests are sent between the stalled ones, so a stall booked to the wrong
    // endpoint would show here.
    EXPECT_LT(configs["p99_ms"].get<double>(), 250.0);
    EXPECT_LE(collect["p50_ms"].get<double>(), collect["p99_ms"].get<double>());
    // Four collections, four configs and one login make 9; the stats request itself is not
    // counted.
    EXPECT_EQ(stats["latency_all"]["count"], 9);
    EXPECT_EQ(s.server.Latency().at("game/collect").count, 4);
}

}  // namespace
