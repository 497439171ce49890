// MapController: which cells can be walked on, cell <-> world conversion and the characters'
// path search. A cell is walkable exactly when the walkable layer `m_tilemap` holds a tile at it.
// Searches run on demand (once per movement command) with the search of simulation/path_search.h;
// a path found is painted onto the walkable layer with `tile_path`.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/tilemap.h"
#include "simulation/path_search.h"

namespace sizzle {

class MapController : public engine::Component {
public:
    using Cell = engine::Vector3Int;

    // The grid used for conversion; when not set, the grid layout on this object, looked up once.
    engine::GridLayout* TileGrid();
    // Size of one cell in world units, (w, h). Recomputed from the grid while either stored
    // component is 0.
    engine::Vector2 CellOffset();

    // The cell that contains a world position (the zero cell without a grid).
    Cell GetPosInt(engine::Vector3 position);
    // Where a character stands in a cell: the cell's world origin + (w / 2, 0, 0).
    engine::Vector3 GetTilePosition_Role(Cell cell);
    // Where an object centred on a cell is placed: origin + (w / 2, h / 2, 0).
    engine::Vector3 GetTilePosition_Item(Cell cell);
    // One walkable neighbour of the cell containing `pos` (up, down, left, right), drawn
    // uniformly; the cell itself when it has none.
    Cell GetRandomPosInt(engine::Vector3 pos);

    // The search's predecessors when the goal was reached; nullptr when it was not, or when no
    // walkable layer is set.
    const PathSearch* FindPath_V3int(Cell begin, Cell end);
    // World positions of the path, goal first and the start cell excluded (characters reverse it
    // before walking); none when there is no path. Empty when begin and end are the same cell.
    std::optional<std::vector<engine::Vector3>> FindPath_V3(Cell begin, Cell end);
    std::optional<std::vector<engine::Vector3>> FindPath_V3(engine::Vector3 begin, Cell end);

    // Searches from startPos to endPos; paints the path and gives true when the goal was reached.
    bool AStarSearchPath();
    // The walkable cells among up, right, left, down, in that order.
    std::vector<Cell> GetNeighbors(Cell cell);
    static int GetHeuristic(Cell a, Cell b);
    // Writes `tile_path` at every cell of the last path, goal to start (start excluded). Skipped
    // when no path tile is set: writing an empty tile would take the path off the walkable layer.
    void ShowPath();
    // Replaces path_world with the last path's standing points, goal first.
    void PathToWorld();

    const PathSearch& search() const { return search_; }

    engine::Ref<engine::Tilemap> m_tilemap;
    engine::Ref<engine::GridLayout> tileGrid;
    engine::Vector2 cell_offset{0, 0};
    std::string tile_path;  // tile name written onto path cells
    Cell startPos, endPos;
    std::vector<engine::Vector3> path_world;

    SIZZLE_FIELDS(MapController, m_tilemap, tileGrid, cell_offset, tile_path)

private:
    bool HasTile(Cell c) const { return m_tilemap && m_tilemap->HasTile(c); }
    // The layer the search's walkable cells were taken from, at which layout and z.
    std::shared_ptr<engine::Object*> walkLayer_;
    uint64_t walkVersion_ = 0;
    int walkZ_ = 0;
    // The cells (by box index) painted with `paintedTile_` since the layer's content was last at
    // `paintedVersion_`.
    std::vector<uint8_t> painted_;
    std::shared_ptr<engine::Object*> paintedLayer_;
    uint64_t paintedVersion_ = 0;
    std::string paintedTile_;
    PathSearch search_;
    std::vector<Cell> pathCells_;
};

}  // namespace sizzle
