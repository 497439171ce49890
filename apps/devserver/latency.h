// The server's own latency per endpoint: the time from a request being whole to its answer being
// written, kept in log-bucketed histograms (32 linear sub-buckets per power of two, so a recorded
// value is known to within 1/32 of itself) that cost the same whatever the number of requests.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace devserver {

class LatencyHistogram {
public:
    void Record(int64_t micros);
    int64_t Count() const { return count_; }
    int64_t Max() const { return max_; }
    // The smallest value with at least `fraction` (0..1] of the recorded values at or below it,
    // as the upper end of its bucket (never above the largest value recorded); 0 when empty.
    int64_t Percentile(double fraction) const;
    void Merge(const LatencyHistogram& other);

    static constexpr int kSubBits = 5;
    static constexpr int kSub = 1 << kSubBits;
    static constexpr int kBuckets = (64 - kSubBits) * kSub;
    static int BucketOf(int64_t micros);
    // The largest value that falls in bucket `b`.
    static int64_t BucketTop(int b);

private:
    std::array<int64_t, kBuckets> buckets_{};
    int64_t count_ = 0;
    int64_t max_ = 0;
};

struct LatencySummary {
    int64_t count = 0;
    double p50_ms = 0, p99_ms = 0, max_ms = 0;
    static LatencySummary Of(const LatencyHistogram& h);
};

// One histogram per endpoint name, filled from every worker thread.
class LatencyTable {
public:
    void Record(const std::string& endpoint, int64_t micros);
    std::map<std::string, LatencySummary> Summaries() const;
    // Every endpoint's requests together.
    LatencySummary Overall() const;

private:
    mutable std::mutex mu_;
    std::map<std::string, LatencyHistogram> by_endpoint_;
};

}  // namespace devserver
