// Per-World seeded random numbers (xoshiro256**), so a seed replays a run exactly.
#pragma once
#include <cstdint>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint64_t NextU64();
    // a <= r < b (a when b <= a).
    int Range(int a, int b);
    // a <= r <= b.
    float Range(float a, float b);
    // 0 <= r <= 1.
    float value();

private:
    uint64_t s_[4];
};

}  // namespace engine
