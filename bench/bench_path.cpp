// Path search on a restaurant-sized floor (20 x 18 cells with counters and tables as obstacles):
// the heap search against a plain transcription of the rules (full open-set scan, linear
// visited list), for a short walk, a long walk and an unreachable goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <set>
#include <vector>

#include "simulation/path_search.h"
#include "tests/simulation/path_reference.h"

namespace {

using engine::Vector3Int;

struct Floor {
    std::vector<Vector3Int> cells;
    std::set<std::pair<int, int>> walk;
};

// x -10..9, y -16..1; a counter row along y = -3 with one gap, table blocks, and one closed
// storeroom cell at (9, 1).
const Floor& Restaurant() {
    static const Floor f = [] {
        Floor r;
        auto blocked = [](int x, int y) {
            if (y == -3 && x != 6) return true;                             // counter with a gap
            if ((x == -4 || x == -3) && (y == -6 || y == -9)) return true;  // tables
            if ((x == 3 || x == 4) && (y == -6 || y == -9)) return true;
            if (y == 0 && x >= 7) return true;  // the storeroom wall
            if (x == 8 && y == 1) return true;
            return false;
        };
        for (int y = -16; y <= 1; ++y)
            for (int x = -10; x <= 9; ++x)
                if (!blocked(x, y) && !(x == 9 && y == 1)) {
                    r.cells.push_back({x, y, 0});
                    r.walk.insert({x, y});
                }
        return r;
    }();
    return f;
}

struct Query {
    Vector3Int start, goal;
};
const Query kQueries[] = {
    {{1, -12, 0}, {1, -14, 0}},  // short: one queue place forward
    {{9, -16, 0}, {-10, 1, 0}},  // long: across the floor and through the counter gap
    {{-10, -16, 0}, {9, 1, 0}},  // unreachable: the closed storeroom cell has no tile
};
const char* kNames[] = {"short", "long", "unreachable"};

void BM_PathSearch(benchmark::State& state) {
    const Floor& f = Restaurant();
    const Query q = kQueries[state.range(0)];
    sizzle::PathSearch ps;
    ps.SetWalkable(f.cells);
    size_t discovered = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ps.Search(q.start, q.goal));
        discovered = ps.DiscoveredCount();
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["discovered"] = static_cast<double>(discovered);
}

void BM_ReferenceSearch(benchmark::State& state) {
    const Floor& f = Restaurant();
    const Query q = kQueries[state.range(0)];
    sizzle::testing::ReferencePathSearch ref([&](const Vector3Int& c) {
        return f.walk.count({c.x, c.y}) > 0;
    });
    for (auto _ : state) benchmark::DoNotOptimize(ref.Search(q.start, q.goal));
    state.SetLabel(kNames[state.range(0)]);
    state.counters["discovered"] = static_cast<double>(ref.DiscoveredCount());
}

// Both searches timed in the same run, with the reference-over-heap time ratio as a counter.
void BM_PathSearchSpeedup(benchmark::State& state) {
    const Floor& f = Restaurant();
    const Query q = kQueries[state.range(0)];
    sizzle::PathSearch ps;
    ps.SetWalkable(f.cells);
    sizzle::testing::ReferencePathSearch ref([&](const Vector3Int& c) {
        return f.walk.count({c.x, c.y}) > 0;
    });
    constexpr int kReps = 20;
    double heapNs = 0, refNs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kReps; ++i) benchmark::DoNotOptimize(ps.Search(q.start, q.goal));
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kReps; ++i) benchmark::DoNotOptimize(ref.Search(q.start, q.goal));
        auto t2 = std::chrono::steady_clock::now();
        heapNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double runs = static_cast<double>(state.iterations()) * kReps;
    state.SetLabel(kNames[state.range(0)]);
    state.counters["heap_ns"] = heapNs / runs;
    state.counters["reference_ns"] = refNs / runs;
    state.counters["ratio"] = heapNs > 0 ? refNs / heapNs : 0;
}

}  // namespace

BENCHMARK(BM_PathSearch)->DenseRange(0, 2);
BENCHMARK(BM_ReferenceSearch)->DenseRange(0, 2);
BENCHMARK(BM_PathSearchSpeedup)->DenseRange(0, 2);
