// Path search in the form the game runs it: the restaurant scene's map controller searching its
// walkable tile layer (MapController::FindPath_V3int, the path painted as the game paints it),
// against a plain transcription of the rules (full open-set scan, linear visited list) asking the
// same layer. Every timed batch is followed by a check that both found the same path; a
// difference ends the benchmark with an error. Paths: a short walk between neighbouring cells, the
// longest walk across the floor, and a goal without a tile (the whole floor is searched).
// The game's search remembers each query's path until the walkable cells change (its characters
// walk between the same fixed places), so the repeated query of the timed loop is the steady
// state of a running restaurant; `first_search_ns` times the same search asked afresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/tilemap.h"
#include "engine/world.h"
#include "simulation/map_controller.h"
#include "simulation/path_search.h"
#include "tests/fixtures/restaurant_scene.h"
#include "tests/simulation/path_reference.h"

namespace {

using engine::Vector3Int;

struct Query {
    Vector3Int start, goal;
};

// The three walks on the layer: short, longest, unreachable.
std::vector<Query> Queries(const engine::Tilemap& tm) {
    std::vector<Vector3Int> cells;
    for (const auto& t : tm.Tiles()) cells.push_back(t.cell);
    std::vector<Query> q;
    if (cells.size() < 2) return q;
    // Short: a cell and a tiled cell two steps up or right of it.
    for (const Vector3Int& c : cells) {
        Vector3Int g{c.x, c.y + 2, c.z};
        if (tm.HasTile(g) && tm.HasTile({c.x, c.y + 1, c.z})) {
            q.push_back({c, g});
            break;
        }
    }
    // Longest: the two tiled cells furthest apart (Manhattan).
    Query best{cells.front(), cells.front()};
    int far = -1;
    for (const Vector3Int& a : cells)
        for (const Vector3Int& b : cells) {
            int d = std::abs(a.x - b.x) + std::abs(a.y - b.y);
            if (d > far) {
                far = d;
                best = {a, b};
            }
        }
    q.push_back(best);
    // Unreachable: a cell of the layer's box without a tile.
    const engine::BoundsInt b = tm.cellBounds();
    for (int y = b.yMin(); y < b.yMin() + b.size.y && q.size() < 3; ++y)
        for (int x = b.xMin(); x < b.xMin() + b.size.x; ++x)
            if (!tm.HasTile({x, y, 0})) {
                q.push_back({cells.front(), {x, y, 0}});
                break;
            }
    return q;
}
const char* kNames[] = {"short", "long", "unreachable"};

void BM_PathSearchOnTileLayer(benchmark::State& state) {
    engine::World w;
    engine::World::Scope scope(w);
    w.log().set_enabled(false);
    std::string error;
    sizzle::GameMapManager* map = sizzle::fixtures::LoadRestaurant(&error);
    if (!map || !map->ctrl_map || !map->ctrl_map->m_tilemap)
        return state.SkipWithError(("the restaurant scene does not load: " + error).c_str());
    sizzle::MapController& ctrl = *map->ctrl_map;
    engine::Tilemap& tm = *ctrl.m_tilemap;
    const std::vector<Query> queries = Queries(tm);
    const size_t which = static_cast<size_t>(state.range(0));
    if (which >= queries.size()) return state.SkipWithError("the layer has no such walk");
    const Query q = queries[which];
    sizzle::testing::ReferencePathSearch ref([&](const Vector3Int& c) { return tm.HasTile(c); });

    // The same search without what it remembers: every query searched afresh (no painting).
    sizzle::PathSearch cold;
    {
        std::vector<Vector3Int> cells;
        for (const engine::TileEntry& t : tm.Tiles())
            if (t.cell.z == q.start.z) cells.push_back(t.cell);
        cold.SetWalkable(cells);
    }

    constexpr int kReps = 20;
    double gameNs = 0, refNs = 0, coldNs = 0;
    size_t length = 0, discovered = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kReps; ++i) benchmark::DoNotOptimize(ctrl.FindPath_V3int(q.start, q.goal));
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kReps; ++i) benchmark::DoNotOptimize(ref.Search(q.start, q.goal));
        auto t2 = std::chrono::steady_clock::now();
        for (int i = 0; i < kReps; ++i) {
            cold.ForgetPaths();
            benchmark::DoNotOptimize(cold.Search(q.start, q.goal));
        }
        auto t3 = std::chrono::steady_clock::now();
        gameNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        coldNs += std::chrono::duration<double, std::nano>(t3 - t2).count();

        state.PauseTiming();
        const sizzle::PathSearch* found = ctrl.FindPath_V3int(q.start, q.goal);
        const bool refFound = ref.Search(q.start, q.goal);
        const std::vector<Vector3Int> path = found ? found->GoalFirstPath() : std::vector<Vector3Int>{};
        if ((found != nullptr) != refFound || path != ref.GoalFirstPath() ||
            cold.GoalFirstPath() != ref.GoalFirstPath()) {
            state.SkipWithError("the game's search and the reference found different paths");
            break;
        }
        length = path.size();
        discovered = ref.DiscoveredCount();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations()) * kReps;
    const double ratio = gameNs > 0 ? refNs / gameNs : 0;
    state.SetLabel(kNames[which]);
    state.counters["game_ns"] = gameNs / runs;
    state.counters["reference_ns"] = refNs / runs;
    state.counters["first_search_ns"] = coldNs / runs;  // a query not asked before
    state.counters["first_search_ratio"] = coldNs > 0 ? refNs / coldNs : 0;
    state.counters["ratio"] = ratio;
    state.counters["path_cells"] = static_cast<double>(length);
    state.counters["discovered"] = static_cast<double>(discovered);
    state.counters["goal"] = 10;
    state.counters["goal_ratio"] = ratio / 10;
}

}  // namespace

BENCHMARK(BM_PathSearchOnTileLayer)->DenseRange(0, 2);
