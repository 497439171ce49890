// MapController over a real Grid and Tilemap: cell/world conversion, the example walks as world
// positions, path painting, failures that leave the walkable layer alone, random neighbours.
#include <gtest/gtest.h>

#include <set>

#include "engine/tilemap.h"
#include "simulation/map_controller.h"
#include "tests/support/test_world.h"

using engine::Vector3;
using engine::Vector3Int;
using sizzle::MapController;
using sizzle::testing::TestWorld;

namespace {

// Each test gets a map placed away from the world origin, with cells wider than they are high. A
// conversion that forgets the map position or swaps the axes therefore gives visibly wrong
// numbers.
class MapControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = engine::GameObject::Create("Map");
        root->transform()->position({10, 20, 0});
        grid = root->AddComponent<engine::Grid>();
        grid->cellSize = {0.5f, 0.4f, 0};
        auto* layer = engine::GameObject::Create("Walkable", root->transform());
        tiles = layer->AddComponent<engine::Tilemap>();
        // The controller sits on the same object as the grid, which is where it looks for one.
        ctrl = root->AddComponent<MapController>();
        ctrl->m_tilemap = tiles;
        ctrl->tile_path = "path";
    }
    // Both corners are included, so Floor(0, 0, 5, 5) lays 36 tiles.
    void Floor(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) tiles->SetTile({x, y, 0}, "floor");
    }
    // Counts the cells repainted by a search; floor cells do not count.
    int PathTiles() const {
        int n = 0;
        for (auto& t : tiles->Tiles()) n += t.tile == "path";
        return n;
    }

    TestWorld w;
    engine::GameObject* root = nullptr;
    engine::Grid* grid = nullptr;
    engine::Tilemap* tiles = nullptr;
    MapController* ctrl = nullptr;
};

// Positions are computed in floats, so they are compared with a small tolerance instead of
// exactly.
void ExpectNear(Vector3 a, Vector3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

}  // namespace

TEST_F(MapControllerTest, ConversionUsesTheGridOfItsOwnObject) {
    EXPECT_EQ(ctrl->TileGrid(), grid) << "looked up on first use";
    const auto off = ctrl->CellOffset();
    EXPECT_NEAR(off.x, 0.5f, 1e-5);
    EXPECT_NEAR(off.y, 0.4f, 1e-5);
    // Cell (2, -3): origin (11, 18.8).
    ExpectNear(ctrl->GetTilePosition_Role({2, -3, 0}), {11.25f, 18.8f, 0}, "role");
    // Cell (2, -3) starts at 10 + 2 * 0.5 = 11 and 20 - 3 * 0.4 = 18.8. Both forms add half a
    // width, 0.25. A role stands on the lower edge, while an item sits at the centre, 0.2 higher.
    ExpectNear(ctrl->GetTilePosition_Item({2, -3, 0}), {11.25f, 19.0f, 0}, "item");
    // Any point inside a cell maps to it, the lower-left corner included.
    for (Vector3 p : {Vector3{11.0f, 18.8f, 0}, Vector3{11.49f, 19.19f, 0}, Vector3{11.25f, 19.0f, 0}})
        EXPECT_EQ(ctrl->GetPosInt(p), (Vector3Int{2, -3, 0}));
}

// The offset is cached, but a zero width counts as not yet computed. Once a non-zero offset has
// been stored, later changes to the cell size are ignored.
TEST_F(MapControllerTest, CellOffsetWithAZeroWidthIsRecomputedOnEveryRead) {
    grid->cellSize = {0, 0.4f, 0};
    EXPECT_FLOAT_EQ(ctrl->CellOffset().x, 0);
    grid->cellSize = {0.7f, 0.4f, 0};
    EXPECT_NEAR(ctrl->CellOffset().x, 0.7f, 1e-5) << "a stored 0 is not kept";
    grid->cellSize = {1.0f, 1.0f, 0};
    EXPECT_NEAR(ctrl->CellOffset().x, 0.7f, 1e-5) << "a complete offset is kept";
}

TEST_F(MapControllerTest, ExampleWalksComeGoalFirstAndArePainted) {
    Floor(-10, -10, 10, 10);
    // The list runs from the goal back to the first step and leaves out the start, so two steps
    // give two entries. A caller walking the path has to take it from the back.
    auto path = ctrl->FindPath_V3(Vector3Int{0, 0, 0}, Vector3Int{1, 1, 0});
    ASSERT_TRUE(path.has_value());
    ASSERT_EQ(path->size(), 2u);
    ExpectNear((*path)[0], ctrl->GetTilePosition_Role({1, 1, 0}), "goal first");
    ExpectNear((*path)[1], ctrl->GetTilePosition_Role({0, 1, 0}), "then the cell next to the start");
    EXPECT_EQ(tiles->GetTile({1, 1, 0}), "path");
    EXPECT_EQ(tiles->GetTile({0, 1, 0}), "path");
    EXPECT_EQ(tiles->GetTile({0, 0, 0}), "floor") << "the start is not painted";
    EXPECT_EQ(PathTiles(), 2);

    // The world-position form starts from the cell holding the position.
    const Vector3 inOrigin = ctrl->GetTilePosition_Item({0, 0, 0});
    // This search crosses a layer the first one has already painted, so painted cells must still
    // count as walkable.
    path = ctrl->FindPath_V3(inOrigin, Vector3Int{-2, -2, 0});
    ASSERT_TRUE(path.has_value());
    // Read from the back, the walk goes left once, down twice and left again: four steps, the
    // least possible for a distance of 2 + 2.
    const Vector3Int want[] = {{-2, -2, 0}, {-1, -2, 0}, {-1, -1, 0}, {-1, 0, 0}};
    ASSERT_EQ(path->size(), 4u);
    for (size_t i = 0; i < 4; ++i) ExpectNear((*path)[i], ctrl->GetTilePosition_Role(want[i]), "second walk");
    EXPECT_EQ(ctrl->startPos, (Vector3Int{0, 0, 0}));
    EXPECT_EQ(ctrl->endPos, (Vector3Int{-2, -2, 0}));
}

TEST_F(MapControllerTest, EachConversionHandsOutItsOwnList) {
    Floor(0, 0, 5, 5);
    auto first = ctrl->FindPath_V3(Vector3Int{0, 0, 0}, Vector3Int{3, 0, 0});
    auto second = ctrl->FindPath_V3(Vector3Int{0, 0, 0}, Vector3Int{0, 1, 0});
    ASSERT_TRUE(first && second);
    // If both calls shared one list, the one-step second search would have cut this one from 3
    // entries to 1.
    EXPECT_EQ(first->size(), 3u) << "a later search does not change a list already handed out";
    EXPECT_EQ(second->size(), 1u);
}

// Being there already is a success with nothing to walk. Callers must tell this empty list from
// the missing value that means no path.
TEST_F(MapControllerTest, SameCellGivesAnEmptyPathAndPaintsNothing) {
    Floor(0, 0, 3, 3);
    auto path = ctrl->FindPath_V3(Vector3Int{2, 2, 0}, Vector3Int{2, 2, 0});
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->empty());
    EXPECT_EQ(PathTiles(), 0);
}

TEST_F(MapControllerTest, FailuresGiveNothingAndLeaveTheLayerAlone) {
    Floor(0, 0, 6, 6);
    // Wall in (5, 5).
    for (Vector3Int c : {Vector3Int{4, 5, 0}, Vector3Int{6, 5, 0}, Vector3Int{5, 4, 0}, Vector3Int{5, 6, 0}})
        tiles->SetTile(c, "");
    // The floor has 49 tiles less the 4 just removed. Cell (5, 5) keeps its own tile but has no
    // walkable neighbour.
    const int before = tiles->GetUsedTilesCount();
    EXPECT_EQ(ctrl->FindPath_V3int({0, 0, 0}, {5, 5, 0}), nullptr);
    EXPECT_FALSE(ctrl->FindPath_V3(Vector3Int{0, 0, 0}, Vector3Int{5, 5, 0}).has_value());
    // A failed search leaves no open cells behind that a later search could pick up.
    EXPECT_EQ(ctrl->search().OpenCount(), 0u);
    EXPECT_FALSE(ctrl->FindPath_V3(Vector3Int{0, 0, 0}, Vector3Int{4, 5, 0}).has_value())
        << "goal without a tile";
    EXPECT_EQ(tiles->GetUsedTilesCount(), before);
    EXPECT_EQ(PathTiles(), 0);

    ctrl->m_tilemap = nullptr;
    // Start and goal are the same cell here, yet the result is null and not an empty path, because
    // the missing layer is checked for first.
    EXPECT_EQ(ctrl->FindPath_V3int({0, 0, 0}, {0, 0, 0}), nullptr) << "no walkable layer";
    EXPECT_FALSE(ctrl->FindPath_V3(Vector3Int{0, 0, 0}, Vector3Int{1, 0, 0}).has_value());
}

TEST_F(MapControllerTest, PathStaysWalkableWithoutAPathTile) {
    Floor(0, 0, 4, 0);
    // Setting a tile with an empty name removes it, so painting has to be skipped when no path
    // tile is configured.
    ctrl->tile_path.clear();
    ASSERT_TRUE(ctrl->FindPath_V3(Vector3Int{0, 0, 0}, Vector3Int{4, 0, 0}).has_value());
    EXPECT_EQ(tiles->GetUsedTilesCount(), 5) << "an empty tile would have erased the path";
    // The way back needs every cell of the first walk, so it works only if none of them was
    // erased.
    EXPECT_TRUE(ctrl->FindPath_V3(Vector3Int{4, 0, 0}, Vector3Int{0, 0, 0}).has_value());
}

TEST_F(MapControllerTest, NeighboursInTheirOrderAndRandomNeighbourDraws) {
    Floor(0, 0, 2, 2);
    tiles->SetTile({1, 0, 0}, "");  // (1,1) has up, left, right but not down
    auto n = ctrl->GetNeighbors({1, 1, 0});
    ASSERT_EQ(n.size(), 3u);
    // The order is up, right, left, with the missing lower cell left out. Code that picks a
    // neighbour by index depends on this order.
    EXPECT_EQ(n[0], (Vector3Int{1, 2, 0}));
    EXPECT_EQ(n[1], (Vector3Int{2, 1, 0}));
    EXPECT_EQ(n[2], (Vector3Int{0, 1, 0}));
    // The estimate is the distance in steps along the axes: |-3 - 2| + |4 - (-1)| = 5 + 5 = 10.
    EXPECT_EQ(MapController::GetHeuristic({-3, 4, 0}, {2, -1, 0}), 10);

    const Vector3 centre = ctrl->GetTilePosition_Item({1, 1, 0});
    std::set<std::pair<int, int>> seen;
    // 200 draws over three neighbours make it practically certain that each one comes up, so the
    // set can be compared exactly.
    for (int i = 0; i < 200; ++i) {
        Vector3Int c = ctrl->GetRandomPosInt(centre);
        seen.insert({c.x, c.y});
    }
    EXPECT_EQ(seen, (std::set<std::pair<int, int>>{{1, 2}, {2, 1}, {0, 1}}));

    // A cell with one walkable neighbour always gives it; with none, the cell itself.
    tiles->ClearAllTiles();
    tiles->SetTile({3, 3, 0}, "floor");
    tiles->SetTile({3, 4, 0}, "floor");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(ctrl->GetRandomPosInt(ctrl->GetTilePosition_Item({3, 3, 0})), (Vector3Int{3, 4, 0}));
    // Neither cell (8, 8) nor any cell around it has a tile. Giving back the cell itself means the
    // caller still gets a usable position.
    EXPECT_EQ(ctrl->GetRandomPosInt(ctrl->GetTilePosition_Item({8, 8, 0})), (Vector3Int{8, 8, 0}));
}

// The first search fails because the floor ends at x = 2. The second must see the new tiles
// without any reset call, so walkability cannot be remembered from the earlier search.
TEST_F(MapControllerTest, SearchFollowsTilesAddedAfterTheLastSearch) {
    Floor(0, 0, 2, 0);
    EXPECT_FALSE(ctrl->FindPath_V3(Vector3Int{0, 0, 0}, Vector3Int{4, 0, 0}).has_value());
    tiles->SetTile({3, 0, 0}, "floor");
    tiles->SetTile({4, 0, 0}, "floor");
    auto path = ctrl->FindPath_V3(Vector3Int{0, 0, 0}, Vector3Int{4, 0, 0});
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->size(), 4u);
}
