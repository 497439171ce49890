/*
 * Counts values in buckets whose width doubles with each power of two, and reads percentiles back
 * from the counts. IndexOf and HighestOf are the two directions of the bucket arithmetic. Record
 * and Merge keep counts_ sorted by index without duplicates, which the binary search, the merge
 * and the running sum in ValueAt all rely on.
 */
#include "apps/sizzlewick/histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace sizzle::player {

// For 1000 the top bit is 9 and the shift 2, so the mantissa is 250 - 128 = 122 and the index 3 *
// 128 + 122 = 506.
size_t Histogram::IndexOf(uint64_t value) {
    if (value < kSub) return static_cast<size_t>(value);
    const int top = 63 - std::countl_zero(value);  // >= kSubBits
    if (top >= kTopBit) return kBuckets - 1;
    const int shift = top - kSubBits;
    const uint64_t mantissa = (value >> shift) - kSub;  // 0 .. kSub-1
    return static_cast<size_t>((static_cast<uint64_t>(shift) + 1) * kSub + mantissa);
}

// Index 506 gives shift 2 and low 250 << 2 = 1000, so the bucket covers 1000 to 1003.
uint64_t Histogram::HighestOf(size_t index) {
    if (index < kSub) return index;
    const uint64_t shift = index / kSub - 1;
    const uint64_t mantissa = index % kSub;
    const uint64_t low = (kSub + mantissa) << shift;
    return low + ((uint64_t{1} << shift) - 1);
}

void Histogram::Record(uint64_t value, uint64_t times) {
    if (times == 0) return;
    const auto i = static_cast<uint32_t>(IndexOf(value));
    auto at = std::lower_bound(counts_.begin(), counts_.end(), i,
                               [](const Bucket& b, uint32_t index) { return b.index < index; });
    if (at == counts_.end() || at->index != i) at = counts_.insert(at, Bucket{i, 0});
    at->count += times;
    count_ += times;
    sum_ += value * times;
    min_ = std::min(min_, value);
    max_ = std::max(max_, value);
}

void Histogram::RecordMs(double ms) {
    // Beyond 2^62 µs (the shared last bucket anyway) the conversion would overflow.
    constexpr double kLargest = 4611686018427387904.0;
    // NaN and infinity also count as 0.
    const double us = ms > 0 && std::isfinite(ms) ? std::min(ms * 1000.0, kLargest) : 0;
    Record(static_cast<uint64_t>(std::llround(us)));
}

void Histogram::Merge(const Histogram& other) {
    if (other.count_ == 0) return;
    // Built aside in one linear pass, so merging a histogram with itself works too.
    std::vector<Bucket> merged;
    merged.reserve(counts_.size() + other.counts_.size());
    auto a = counts_.cbegin();
    auto b = other.counts_.cbegin();
    while (a != counts_.cend() || b != other.counts_.cend()) {
        if (b == other.counts_.cend() || (a != counts_.cend() && a->index < b->index)) {
            merged.push_back(*a++);
        } else if (a == counts_.cend() || b->index < a->index) {
            merged.push_back(*b++);
        } else {
            merged.push_back(Bucket{a->index, a->count + b->count});
            ++a;
            ++b;
        }
    }
    counts_ = std::move(merged);
    count_ += other.count_;
    sum_ += other.sum_;
    min_ = std::min(min_, other.min_);
    max_ = std::max(max_, other.max_);
}

void Histogram::Clear() {
    *this = Histogram();
}

uint64_t Histogram::ValueAt(double p) const {
    if (count_ == 0) return 0;
    p = std::clamp(p, 0.0, 100.0);
    // With three values, p = 50 gives ceil(1.5) = 2, the second smallest; p = 0 is raised to rank
    // 1.
    const uint64_t rank = std::clamp<uint64_t>(
        static_cast<uint64_t>(std::ceil(p / 100.0 * static_cast<double>(count_))), 1, count_);
    uint64_t seen = 0;
    for (const Bucket& b : counts_) {
        seen += b.count;
        if (seen >= rank) return b.index + 1 == kBuckets ? max_ : std::clamp(HighestOf(b.index), min_, max_);
    }
    return max_;
}

}  // namespace sizzle::player
