// The path search: the documented example paths, failure cases, and agreement with a plain
// transcription of the rules (tests/simulation/path_reference.h) on many random maps.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "simulation/path_search.h"
#include "tests/simulation/path_reference.h"

using engine::Vector3Int;
using sizzle::PathSearch;
using sizzle::testing::ReferencePathSearch;

namespace {

std::vector<Vector3Int> Rect(int x0, int y0, int x1, int y1) {
    std::vector<Vector3Int> cells;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) cells.push_back({x, y, 0});
    return cells;
}

std::string Text(const std::vector<Vector3Int>& path) {
    std::ostringstream s;
    for (auto& c : path) s << "(" << c.x << "," << c.y << ")";
    return s.str();
}

}  // namespace

TEST(PathSearch, OpenFloorExamplePaths) {
    PathSearch ps;
    ps.SetWalkable(Rect(-20, -20, 20, 20));
    struct Case {
        Vector3Int start, goal;
        std::vector<Vector3Int> goalFirst;
    } cases[] = {
        {{0, 0, 0}, {1, 1, 0}, {{1, 1, 0}, {0, 1, 0}}},
        {{0, 0, 0}, {-2, -2, 0}, {{-2, -2, 0}, {-1, -2, 0}, {-1, -1, 0}, {-1, 0, 0}}},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(ps.Search(c.start, c.goal));
        EXPECT_EQ(Text(ps.GoalFirstPath()), Text(c.goalFirst));
        EXPECT_EQ(ps.Predecessor(c.start), c.start) << "the start is its own predecessor";
    }
}

TEST(PathSearch, StartEqualsGoalSucceedsWithEmptyPath) {
    PathSearch ps;
    ps.SetWalkable(Rect(0, 0, 3, 3));
    EXPECT_TRUE(ps.Search({2, 2, 0}, {2, 2, 0}));
    EXPECT_TRUE(ps.reached());
    EXPECT_TRUE(ps.GoalFirstPath().empty());
    EXPECT_EQ(ps.DiscoveredCount(), 1u);
}

TEST(PathSearch, UnreachableGoalsFailAndDrainTheOpenSet) {
    // A 7x7 floor with a walled-in cell at (5, 5) and a gap (no tile) at (1, 5).
    auto cells = Rect(0, 0, 6, 6);
    std::set<std::pair<int, int>> holes = {{4, 5}, {6, 5}, {5, 4}, {5, 6}, {1, 5}};
    std::vector<Vector3Int> floor;
    for (auto& c : cells)
        if (!holes.count({c.x, c.y})) floor.push_back(c);
    PathSearch ps;
    ps.SetWalkable(floor);
    for (Vector3Int goal :
         {Vector3Int{5, 5, 0}, Vector3Int{1, 5, 0}, Vector3Int{50, 50, 0}, Vector3Int{-1, 0, 0}}) {
        EXPECT_FALSE(ps.Search({0, 0, 0}, goal)) << goal.x << "," << goal.y;
        EXPECT_EQ(ps.OpenCount(), 0u);
        EXPECT_TRUE(ps.GoalFirstPath().empty());
        EXPECT_FALSE(ps.Predecessor(goal).has_value());
    }
    // Every walkable cell reachable from the corner was discovered: all but the walled cell and
    // the corner (6, 6) that the wall cuts off.
    EXPECT_EQ(ps.DiscoveredCount(), floor.size() - 2);
}

TEST(PathSearch, StartOffTheWalkableCellsIsStillSearchedFrom) {
    PathSearch ps;
    ps.SetWalkable(Rect(0, 0, 4, 0));  // a corridor along y = 0
    // Not walkable, inside the box's row: (0,0)..(4,0) is walkable, so use a hole.
    auto corridor = Rect(0, 0, 4, 0);
    corridor.erase(corridor.begin() + 2);  // (2, 0) has no tile
    ps.SetWalkable(corridor);
    ASSERT_TRUE(ps.Search({2, 0, 0}, {4, 0, 0}));
    EXPECT_EQ(Text(ps.GoalFirstPath()), "(4,0)(3,0)");
    // A start outside the walkable box altogether.
    ASSERT_TRUE(ps.Search({5, 0, 0}, {3, 0, 0}));
    EXPECT_EQ(Text(ps.GoalFirstPath()), "(3,0)(4,0)");
    EXPECT_EQ(ps.Predecessor({4, 0, 0}), (Vector3Int{5, 0, 0}));
    EXPECT_FALSE(ps.Search({-3, 7, 0}, {0, 0, 0})) << "no walkable neighbour";
    EXPECT_EQ(ps.DiscoveredCount(), 1u);
}

TEST(PathSearch, NoWalkableCellsAndExtremeCoordinates) {
    PathSearch ps;
    EXPECT_FALSE(ps.Search({0, 0, 0}, {1, 0, 0}));
    EXPECT_TRUE(ps.Search({0, 0, 0}, {0, 0, 0}));
    ps.SetWalkable({{INT_MAX, INT_MAX, 0}, {INT_MAX - 1, INT_MAX, 0}});
    ASSERT_TRUE(ps.Search({INT_MAX, INT_MAX, 0}, {INT_MAX - 1, INT_MAX, 0}));
    EXPECT_EQ(ps.GoalFirstPath().size(), 1u);
    EXPECT_FALSE(ps.Search({INT_MIN, INT_MIN, 0}, {INT_MAX, INT_MAX, 0}));
    // Cells so far apart that their box cannot be held: treated as no walkable set.
    ps.SetWalkable({{INT_MIN, 0, 0}, {INT_MAX, 0, 0}});
    EXPECT_EQ(ps.WalkableCount(), 0u);
    EXPECT_FALSE(ps.Search({INT_MIN, 0, 0}, {INT_MAX, 0, 0}));
}

TEST(PathSearch, AgreesWithTheRulesOnRandomMaps) {
    std::mt19937 rng(20240611);
    PathSearch ps;  // one object for every map: state must not leak between searches
    int reachedCount = 0, failedCount = 0;
    for (int map = 0; map < 400; ++map) {
        const int w = 3 + static_cast<int>(rng() % 22), h = 3 + static_cast<int>(rng() % 20);
        const int x0 = static_cast<int>(rng() % 21) - 10, y0 = static_cast<int>(rng() % 21) - 10;
        const double density = 0.45 + (rng() % 50) / 100.0;
        std::set<std::pair<int, int>> walk;
        std::vector<Vector3Int> cells;
        std::uniform_real_distribution<double> u(0, 1);
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (u(rng) < density) {
                    walk.insert({x, y});
                    cells.push_back({x, y, 0});
                }
        std::shuffle(cells.begin(), cells.end(), rng);  // the order handed in must not matter
        ps.SetWalkable(cells);
        ReferencePathSearch ref([&](const Vector3Int& c) { return walk.count({c.x, c.y}) > 0; });
        for (int q = 0; q < 4; ++q) {
            // Mostly cells of the box, sometimes one just outside it.
            auto pick = [&] {
                return Vector3Int{x0 - 1 + static_cast<int>(rng() % (w + 2)),
                                  y0 - 1 + static_cast<int>(rng() % (h + 2)), 0};
            };
            Vector3Int s = pick(), g = pick();
            bool want = ref.Search(s, g);
            bool got = ps.Search(s, g);
            ASSERT_EQ(got, want) << "map " << map << " query " << q;
            ASSERT_EQ(Text(ps.GoalFirstPath()), Text(ref.GoalFirstPath())) << "map " << map << " query " << q;
            ASSERT_EQ(ps.DiscoveredCount(), ref.DiscoveredCount()) << "map " << map << " query " << q;
            ASSERT_EQ(ps.OpenCount(), ref.OpenCount()) << "map " << map << " query " << q;
            (want ? reachedCount : failedCount)++;
        }
    }
    // The random maps exercise both outcomes in quantity.
    EXPECT_GT(reachedCount, 300);
    EXPECT_GT(failedCount, 100);
}

// A repeated query is answered from what the search remembered: the same outcome and path, and
// the same per-cell details and counts as a fresh search (worked out when asked for); a new
// walkable set forgets every remembered path, so a cell taken away is never walked through.
TEST(PathSearch, RepeatedQueriesReuseTheirPathUntilTheCellsChange) {
    const std::vector<Vector3Int> floor = Rect(0, 0, 6, 4);
    const Vector3Int s{0, 0, 0}, g{6, 4, 0}, off{9, 9, 0};
    PathSearch ps, fresh;
    ps.SetWalkable(floor);
    fresh.SetWalkable(floor);
    ASSERT_TRUE(ps.Search(s, g));
    const std::vector<Vector3Int> first = ps.GoalFirstPath();
    EXPECT_FALSE(ps.Search(s, off));
    EXPECT_EQ(ps.RememberedAnswers(), 0u);

    for (const auto& [goal, reached] : {std::pair{g, true}, std::pair{off, false}}) {
        SCOPED_TRACE(Text({goal}));
        ASSERT_EQ(ps.Search(s, goal), reached);
        ASSERT_EQ(fresh.Search(s, goal), reached);
        EXPECT_EQ(Text(ps.GoalFirstPath()), Text(fresh.GoalFirstPath()));
        for (const Vector3Int& c : floor) {
            EXPECT_EQ(ps.Cost(c), fresh.Cost(c)) << Text({c});
            EXPECT_EQ(ps.Predecessor(c), fresh.Predecessor(c)) << Text({c});
        }
        EXPECT_EQ(ps.DiscoveredCount(), fresh.DiscoveredCount());
        EXPECT_EQ(ps.OpenCount(), fresh.OpenCount());
    }
    EXPECT_EQ(ps.RememberedAnswers(), 2u);
    EXPECT_EQ(Text(first), Text(fresh.Search(s, g) ? fresh.GoalFirstPath() : std::vector<Vector3Int>{}));

    // A wall across the middle column leaves a gap at the top: the remembered path is not reused.
    std::vector<Vector3Int> walled;
    for (const Vector3Int& c : floor)
        if (c.x != 3 || c.y == 4) walled.push_back(c);
    ps.SetWalkable(walled);
    ASSERT_TRUE(ps.Search(s, g));
    for (const Vector3Int& c : ps.GoalFirstPath()) EXPECT_TRUE(c.x != 3 || c.y == 4) << Text({c});
    EXPECT_EQ(ps.RememberedAnswers(), 2u);
}
