// Grid and Tilemap: cell <-> world conversion as the map uses it, tiles, bounds, loading tiles.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/reflect.h"
#include "engine/tilemap.h"
#include "engine/world.h"
#include "tests/support/test_world.h"

using namespace engine;
using sizzle::testing::TestWorld;

namespace {
// One grid setup for the table below. cellSize and cellGap are in the grid's local units, so the
// scale multiplies both; origin is the world position of cell (0, 0, 0)'s corner. what is printed
// when a row fails.
struct GridCase {
    const char* what;
    Vector3 cellSize, cellGap, origin, scale;
};
// The rows differ in what they put into the step from one cell to the next: the third gives 0.7 +
// 0.05 = 0.75 across, the fourth 0.5 * 1.5 = 0.75 across and 0.25 * 0.75 = 0.1875 up. Several
// sizes and origins have no exact float form, which makes the corner checks meaningful.
const std::vector<GridCase> kGrids = {
    {"unit cells at the origin", {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    {"sprite-sized cells", {0.64f, 0.32f, 0}, {0, 0, 0}, {-3.17f, 5.9f, 0}, {1, 1, 1}},
    {"cells with gaps", {0.7f, 0.35f, 0}, {0.05f, 0.01f, 0}, {1.3f, -0.2f, 0}, {1, 1, 1}},
    {"scaled grid", {0.5f, 0.25f, 0}, {0, 0, 0}, {0.1f, 0.2f, 0}, {1.5f, 0.75f, 1}},
};
}  // namespace

// Walks 41 by 41 cells around zero for each row. Negative cells matter: rounding toward zero
// instead of down would pass on the positive side and fail here.
TEST(Grid, CellCornerIsTheOriginAndConversionRoundTrips) {
    for (const auto& g : kGrids) {
        TestWorld w;
        auto* go = GameObject::Create("Grid");
        go->transform()->position(g.origin);
        go->transform()->localScale(g.scale);
        auto* grid = go->AddComponent<Grid>();
        grid->cellSize = g.cellSize;
        grid->cellGap = g.cellGap;
        // The gap is part of the step and is scaled along with the cell.
        const float stepX = (g.cellSize.x + g.cellGap.x) * g.scale.x;
        const float stepY = (g.cellSize.y + g.cellGap.y) * g.scale.y;
        for (int y = -20; y <= 20; ++y)
            for (int x = -20; x <= 20; ++x) {
                Vector3Int c{x, y, 0};
                Vector3 corner = grid->CellToWorld(c);
                ASSERT_NEAR(corner.x, g.origin.x + x * stepX, 1e-4) << g.what;
                ASSERT_NEAR(corner.y, g.origin.y + y * stepY, 1e-4) << g.what;
                // The corner is a rounded float and may sit a hair below the true boundary, where
                // a bare floor would answer x - 1. WorldToCell therefore has to absorb rounding
                // error, yet the checks below limit that slack to less than 1% of a step.
                ASSERT_EQ(grid->WorldToCell(corner), c) << g.what << " corner of " << x << "," << y;
                ASSERT_EQ(grid->WorldToCell(grid->GetCellCenterWorld(c)), c) << g.what;
                // Anywhere inside the cell belongs to it; just past its right or top edge does not.
                Vector3 inside = corner + Vector3{stepX * 0.99f, stepY * 0.99f, 0};
                // With gaps, 0.99 of a step lies beyond the cell's own size (0.7425 against 0.7 in
                // the third row), so the gap to the right of and above a cell counts as that cell.
                ASSERT_EQ(grid->WorldToCell(inside), c) << g.what;
                ASSERT_EQ(grid->WorldToCell(corner + Vector3{stepX * 1.01f, 0, 0}),
                          (Vector3Int{x + 1, y, 0}));
                ASSERT_EQ(grid->WorldToCell(corner - Vector3{0, stepY * 0.01f, 0}),
                          (Vector3Int{x, y - 1, 0}));
            }
        // The map's cell offset: the corner of (1, 1, 1) minus the corner of (0, 0, 0).
        Vector3 d = grid->CellToWorld({1, 1, 1}) - grid->CellToWorld({0, 0, 0});
        // A tolerance is needed because two rounded world positions are subtracted; z can be
        // compared directly since each row has zero z size and gap.
        EXPECT_NEAR(d.x, stepX, 1e-5) << g.what;
        EXPECT_NEAR(d.y, stepY, 1e-5) << g.what;
        EXPECT_FLOAT_EQ(d.z, 0) << "z has no size";
    }
}

// An axis with no size has a step of zero, so dividing by it would give infinity or NaN. Such an
// axis answers cell 0 instead, and going back any cell index on it adds nothing: (5, 5, 5) becomes
// (0, 5, 0).
TEST(Grid, ZeroSizedAxesMapToCellZero) {
    TestWorld w;
    auto* grid = GameObject::Create("Grid")->AddComponent<Grid>();
    grid->cellSize = {0, 1, 0};
    EXPECT_EQ(grid->WorldToCell({123.4f, 2.5f, -7}), (Vector3Int{0, 2, 0}));
    EXPECT_EQ(grid->CellToWorld({5, 5, 5}), (Vector3{0, 5, 0}));
    // The cell size on y is still 1, but the scaled step is now 0, so the zero check has to look
    // at the step after scaling.
    grid->gameObject()->transform()->localScale({0, 0, 0});
    EXPECT_EQ(grid->WorldToCell({3, 3, 3}), (Vector3Int{0, 0, 0})) << "a flattened grid maps everything to 0";
}

// The cell size comes from the parent's grid while the origin is the map's own: 10 + 1 = 11 across
// and 20 up. Cell (2, -2) starts at 11 + 2 * 0.5 = 12 and 20 - 2 * 0.5 = 19. In reverse, 19.4 is
// -1.2 cells from 20 and rounds down to -2.
TEST(Tilemap, UsesItsGridsCellsAndItsOwnPlace) {
    TestWorld w;
    auto* gridGo = GameObject::Create("Grid");
    gridGo->transform()->position({10, 20, 0});
    auto* grid = gridGo->AddComponent<Grid>();
    grid->cellSize = {0.5f, 0.5f, 0};
    auto* layerGo = GameObject::Create("Floor", gridGo->transform());
    layerGo->transform()->localPosition({1, 0, 0});
    auto* map = layerGo->AddComponent<Tilemap>();
    EXPECT_EQ(map->layoutGrid(), grid);
    EXPECT_EQ(map->CellToWorld({2, -2, 0}), (Vector3{12, 19, 0}));
    EXPECT_EQ(map->WorldToCell({12.3f, 19.4f, 0}), (Vector3Int{2, -2, 0}));
    // The anchor is a fraction of a cell, not a world distance: 11 + 0.5 * 0.5 = 11.25. With a
    // zero anchor the "center" is the corner itself.
    EXPECT_EQ(map->GetCellCenterWorld({0, 0, 0}), (Vector3{11.25f, 20.25f, 0})) << "tile anchor (0.5, 0.5)";
    map->tileAnchor = {0, 0, 0};
    EXPECT_EQ(map->GetCellCenterWorld({0, 0, 0}), (Vector3{11, 20, 0}));

    auto* loose = GameObject::Create("Loose")->AddComponent<Tilemap>();
    EXPECT_EQ(loose->layoutGrid(), nullptr);
    EXPECT_EQ(loose->CellToWorld({3, 4, 0}), (Vector3{3, 4, 0})) << "unit cells without a grid";
}

// Follows the bounds through their life: empty, grown by SetTile, unchanged by erasing, shrunk on
// request, and reset by clearing.
TEST(Tilemap, TilesAndBounds) {
    TestWorld w;
    auto* map = GameObject::Create("Floor")->AddComponent<Tilemap>();
    EXPECT_FALSE(map->HasTile({0, 0, 0}));
    EXPECT_EQ(map->cellBounds().size, (Vector3Int{0, 0, 0}));
    map->SetTile({-3, 2, 0}, "floor");
    map->SetTile({4, -5, 0}, "floor");
    map->SetTile({4, -5, 0}, "path");
    EXPECT_TRUE(map->HasTile({-3, 2, 0}));
    EXPECT_EQ(map->GetTile({4, -5, 0}), "path") << "a second tile replaces the first";
    EXPECT_EQ(map->GetTile({0, 0, 0}), "");
    EXPECT_EQ(map->GetUsedTilesCount(), 2);
    BoundsInt b = map->cellBounds();
    // The position is the lowest cell on each axis, even though no tile sits at (-3, -5). The size
    // counts cells inclusively: x from -3 to 4 is 8, y from -5 to 2 is 8, and one layer of z is 1.
    EXPECT_EQ(b.position, (Vector3Int{-3, -5, 0}));
    EXPECT_EQ(b.size, (Vector3Int{8, 8, 1}));
    EXPECT_EQ(map->origin(), b.position);
    EXPECT_TRUE(b.Contains({0, 0, 0}));
    // The upper end is exclusive: -3 + 8 = 5 is the first x outside.
    EXPECT_FALSE(b.Contains({5, 0, 0}));

    // An empty name erases the tile, matching GetTile, which answers "" for a cell without one.
    map->SetTile({4, -5, 0}, "");
    EXPECT_FALSE(map->HasTile({4, -5, 0}));
    EXPECT_EQ(map->cellBounds(), b) << "bounds keep their size until compressed";
    map->CompressBounds();
    EXPECT_EQ(map->cellBounds(), (BoundsInt{{-3, 2, 0}, {1, 1, 1}}));
    map->ClearAllTiles();
    EXPECT_EQ(map->GetUsedTilesCount(), 0);
    EXPECT_EQ(map->cellBounds().size, (Vector3Int{0, 0, 0}));
}

namespace {
// Plays a template loader: answers the "tiles" list with the given entries (null = absent).
class TilesLoader : public FieldVisitor {
public:
    // Keeps the pointer without copying, so the vector has to outlive the loader.
    explicit TilesLoader(const std::vector<std::pair<Vector3Int, std::string>>* tiles) : tiles_(tiles) {}
    // The overrides with empty bodies leave the value as it was, which is how this visitor reports
    // a field the data does not have.
    void Field(const char*, bool&) override {}
    void Field(const char*, int&) override {}
    void Field(const char*, int64_t&) override {}
    void Field(const char*, float&) override {}
    void Field(const char*, double&) override {}
    // Field receives no element number, so it reads index_, which List sets before visiting each
    // element.
    void Field(const char* name, std::string& v) override {
        if (tiles_ && std::string(name) == "tile") v = (*tiles_)[index_].second;
    }
    void Field(const char*, Vector2&) override {}
    void Field(const char*, Vector3&) override {}
    void Field(const char* name, Vector3Int& v) override {
        if (tiles_ && std::string(name) == "cell") v = (*tiles_)[index_].first;
    }
    void Field(const char*, Color&) override {}
    // The name is recorded before the early return, so a test can see that the list was offered
    // even when the data lacks it. Returning without a resize is what marks the list as absent;
    // resizing to zero would mean a list that is present but empty.
    void List(const char* name, ListAccess& list) override {
        seen.push_back(name);
        if (!tiles_ || std::string(name) != "tiles") return;
        list.resize(tiles_->size());
        // The loop counter is the member itself, since VisitElement leads back into the Field
        // methods above and they need to know the current element.
        for (index_ = 0; index_ < tiles_->size(); ++index_) list.VisitElement(*this, index_);
    }
    std::vector<std::string> seen;

private:
    const std::vector<std::pair<Vector3Int, std::string>>* tiles_;
    // Meaningful only while List is running its loop.
    size_t index_ = 0;
};
}  // namespace

// Runs Reflect twice on one map: first with the list absent, then with four entries covering an
// empty name and a repeated cell.
TEST(Tilemap, LoadsTilesFromTemplateDataAndKeepsThemWhenAbsent) {
    TestWorld w;
    auto* map = GameObject::Create("Floor")->AddComponent<Tilemap>();
    map->SetTile({9, 9, 0}, "old");
    TilesLoader keep(nullptr);
    map->Reflect(keep);
    EXPECT_EQ(keep.seen, std::vector<std::string>{"tiles"});
    EXPECT_EQ(map->GetTile({9, 9, 0}), "old") << "no tiles in the data: nothing changes";

    const std::vector<std::pair<Vector3Int, std::string>> data = {
        {{0, 0, 0}, "floor"}, {{1, 0, 0}, ""}, {{0, 0, 0}, "path"}, {{-2, -14, 0}, "floor"}};
    TilesLoader load(&data);
    map->Reflect(load);
    EXPECT_EQ(map->GetUsedTilesCount(), 2) << "the list replaces the tiles; an empty name is no tile";
    EXPECT_EQ(map->GetTile({0, 0, 0}), "path") << "a repeated cell keeps the last tile";
    EXPECT_TRUE(map->HasTile({-2, -14, 0}));
    EXPECT_FALSE(map->HasTile({9, 9, 0}));
    // x runs from -2 to 0, which is 3 cells, and y from -14 to 0, which is 15. The nameless entry
    // at (1, 0, 0) does not widen the box, and the old tile at (9, 9, 0) has left no trace in it.
    EXPECT_EQ(map->cellBounds(), (BoundsInt{{-2, -14, 0}, {3, 15, 1}}));
}
