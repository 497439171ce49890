/*
 * Counts durations in buckets whose width grows with the value, so percentiles come from counts
 * alone and no samples are kept. The table holds one histogram per endpoint behind a single mutex,
 * and the server-wide figure is made by merging them into a temporary one. Histograms take no lock
 * of their own. Summaries turn the recorded microseconds into milliseconds.
 */
#include "apps/devserver/latency.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace devserver {

int LatencyHistogram::BucketOf(int64_t micros) {
    const uint64_t v = micros < 0 ? 0 : static_cast<uint64_t>(micros);
    if (v < static_cast<uint64_t>(kSub)) return static_cast<int>(v);
    const int top = 63 - std::countl_zero(v);  // v's highest bit, at least kSubBits
    const int shift = top - kSubBits;
    const int sub = static_cast<int>((v >> shift) & (kSub - 1));
    // For v = 100 the top bit is 6 and shift is 1; 100 >> 1 is 50, whose low five bits are 18, so
    // the bucket is 2 * 32 + 18 = 82. It holds 100 and 101.
    return (shift + 1) * kSub + sub;
}

int64_t LatencyHistogram::BucketTop(int b) {
    if (b < kSub) return b;
    const int shift = b / kSub - 1;
    const uint64_t low = (static_cast<uint64_t>(kSub) | static_cast<uint64_t>(b % kSub)) << shift;
    const uint64_t top = low + ((uint64_t{1} << shift) - 1);
    return top > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(top);
}

void LatencyHistogram::Record(int64_t micros) {
    if (micros < 0) micros = 0;
    buckets_[static_cast<size_t>(BucketOf(micros))] += 1;
    count_ += 1;
    max_ = std::max(max_, micros);
}

int64_t LatencyHistogram::Percentile(double fraction) const {
    if (count_ == 0) return 0;
    const double f = std::clamp(fraction, 0.0, 1.0);
    // The rank is at least 1, so fraction 0 gives the first filled bucket. Of 10 values, 0.99 asks
    // for ceil(9.9), the 10th.
    const int64_t rank =
        std::max<int64_t>(1, static_cast<int64_t>(std::ceil(f * static_cast<double>(count_))));
    int64_t seen = 0;
    for (int b = 0; b < kBuckets; ++b) {
        seen += buckets_[static_cast<size_t>(b)];
        if (seen >= rank) return std::min(BucketTop(b), max_);
    }
    return max_;
}

void LatencyTable::Record(const std::string& endpoint, int64_t micros) {
    std::lock_guard lock(mu_);
    by_endpoint_[endpoint].Record(micros);
}

void LatencyHistogram::Merge(const LatencyHistogram& other) {
    for (size_t b = 0; b < buckets_.size(); ++b) buckets_[b] += other.buckets_[b];
    count_ += other.count_;
    max_ = std::max(max_, other.max_);
}

LatencySummary LatencySummary::Of(const LatencyHistogram& h) {
    return LatencySummary{h.Count(), static_cast<double>(h.Percentile(0.5)) / 1000.0,
                          static_cast<double>(h.Percentile(0.99)) / 1000.0,
                          static_cast<double>(h.Max()) / 1000.0};
}

std::map<std::string, LatencySummary> LatencyTable::Summaries() const {
    std::lock_guard lock(mu_);
    std::map<std::string, LatencySummary> out;
    for (const auto& [name, h] : by_endpoint_) out[name] = LatencySummary::Of(h);
    return out;
}

LatencySummary LatencyTable::Overall() const {
    std::lock_guard lock(mu_);
    LatencyHistogram all;
    for (const auto& [name, h] : by_endpoint_) all.Merge(h);
    return LatencySummary::Of(all);
}

}  // namespace devserver
