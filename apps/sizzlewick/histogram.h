// A latency histogram of fixed size: log-bucketed with 2^7 linear sub-buckets per power of two
// (in the manner of HdrHistogram), so any recorded value is known to within 1/128 of itself, and
// two histograms merge by adding their counters. A swarm keeps one per thread and endpoint and
// merges them for the table and the report; a play session one for its frames and one per
// endpoint. No samples are kept: the counters reach only as far as the largest bucket used (a
// few KiB for times of milliseconds, 30 KiB at most), so a run of any length holds them in the
// same memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sizzle::player {

class Histogram {
public:
    static constexpr int kSubBits = 7;
    static constexpr uint64_t kSub = uint64_t{1} << kSubBits;
    // Values up to 2^kTopBit - 1 fall in their own bucket; larger ones share the last one
    // (max() still holds the largest exactly). In microseconds that is about 19 hours.
    static constexpr int kTopBit = 36;
    static constexpr size_t kBuckets = (kTopBit - kSubBits + 1) * kSub;

    void Record(uint64_t value, uint64_t times = 1);
    // Milliseconds, kept in whole microseconds (negative values count as 0).
    void RecordMs(double ms);
    void Merge(const Histogram& other);
    void Clear();

    uint64_t count() const { return count_; }
    // Buckets that hold a count (only those are kept).
    size_t bucketsHeld() const { return counts_.size(); }
    uint64_t min() const { return count_ ? min_ : 0; }
    uint64_t max() const { return max_; }
    double mean() const { return count_ ? static_cast<double>(sum_) / static_cast<double>(count_) : 0; }

    // The value at percentile p (0..100) by nearest rank: the highest value of the bucket the
    // rank falls in, clamped to [min, max]. It is never below the exact sample percentile and
    // above it by at most 1/128 of it (values of the shared last bucket read as max()). 0 when
    // empty.
    uint64_t ValueAt(double p) const;
    // The same in milliseconds, for values recorded with RecordMs.
    double MsAt(double p) const { return static_cast<double>(ValueAt(p)) / 1000.0; }

    // Bucket arithmetic (public for the tests of the accuracy bound).
    static size_t IndexOf(uint64_t value);
    static uint64_t HighestOf(size_t index);

private:
    struct Bucket {
        uint32_t index;
        uint64_t count;
    };
    // The used buckets by index: a client's histogram of a few dozen requests holds a few dozen
    // entries, not every bucket up to the largest (kilobytes per endpoint per client).
    std::vector<Bucket> counts_;
    uint64_t count_ = 0;
    uint64_t sum_ = 0;
    uint64_t min_ = UINT64_MAX;
    uint64_t max_ = 0;
};

}  // namespace sizzle::player
