/*
 * Converts between grid cells and world positions, and finds paths over the tiles of the walkable
 * layer. A path request stores its two ends, AStarSearchPath refreshes the search's walkable cells
 * if the layer changed, runs the search and paints the result, and the Vector3 form then turns the
 * cells into standing points. Painting and conversion both read the latest result held in search_
 * through the shared buffer pathCells_, so they must follow a successful search.
 */
#include "simulation/map_controller.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "engine/world.h"

namespace sizzle {

using engine::Vector2;
using engine::Vector3;

engine::GridLayout* MapController::TileGrid() {
    if (!tileGrid) tileGrid = GetComponent<engine::GridLayout>();
    return tileGrid.get();
}

Vector2 MapController::CellOffset() {
    if (cell_offset.x != 0 && cell_offset.y != 0) return cell_offset;
    if (engine::GridLayout* g = TileGrid()) {
        // Subtracting the origin cell's position removes the grid's own world offset: corners at
        // (10, 5) and (11, 5.5) give a cell size of (1, 0.5).
        const Vector3 a = g->CellToWorld({1, 1, 1});
        const Vector3 o = g->CellToWorld({0, 0, 0});
        cell_offset = {a.x - o.x, a.y - o.y};
    }
    return cell_offset;
}

MapController::Cell MapController::GetPosInt(Vector3 position) {
    engine::GridLayout* g = TileGrid();
    return g ? g->WorldToCell(position) : Cell{};
}

Vector3 MapController::GetTilePosition_Role(Cell cell) {
    engine::GridLayout* g = TileGrid();
    const Vector3 origin = g ? g->CellToWorld(cell) : Vector3{};
    return origin + Vector3{CellOffset().x / 2, 0, 0};
}

Vector3 MapController::GetTilePosition_Item(Cell cell) {
    engine::GridLayout* g = TileGrid();
    const Vector3 origin = g ? g->CellToWorld(cell) : Vector3{};
    const Vector2 off = CellOffset();
    return origin + Vector3{off.x / 2, off.y / 2, 0};
}

MapController::Cell MapController::GetRandomPosInt(Vector3 pos) {
    const Cell c = GetPosInt(pos);
    std::vector<Cell> open;
    for (const Cell& n :
         {Cell{c.x, c.y + 1, c.z}, Cell{c.x, c.y - 1, c.z}, Cell{c.x - 1, c.y, c.z}, Cell{c.x + 1, c.y, c.z}})
        if (HasTile(n)) open.push_back(n);
    if (open.empty()) return c;
    engine::World* w = world();
    // Without a World there is no random source, so the first walkable neighbour in the order
    // above is taken.
    const int i = w ? w->random().Range(0, static_cast<int>(open.size())) : 0;
    return open[static_cast<size_t>(i)];
}

const PathSearch* MapController::FindPath_V3int(Cell begin, Cell end) {
    if (!m_tilemap) return nullptr;
    startPos = begin;
    endPos = end;
    // The pointer leads to the member search_, so the next search replaces what the caller sees
    // through it.
    return AStarSearchPath() ? &search_ : nullptr;
}

std::optional<std::vector<Vector3>> MapController::FindPath_V3(Cell begin, Cell end) {
    if (!FindPath_V3int(begin, end)) return std::nullopt;
    PathToWorld();
    return path_world;
}

std::optional<std::vector<Vector3>> MapController::FindPath_V3(Vector3 begin, Cell end) {
    return FindPath_V3(GetPosInt(begin), end);
}

bool MapController::AStarSearchPath() {
    engine::Tilemap* tm = m_tilemap.get();
    if (!tm) return false;
    // The walkable cells are the layer's tiles at the start's z (neighbours carry that z), taken
    // again only when the layer gains or loses a tile.
    const int z = startPos.z;
    if (tm->token() != walkLayer_ || tm->layoutVersion() != walkVersion_ || z != walkZ_) {
        std::vector<Cell> cells;
        for (const engine::TileEntry& t : tm->Tiles())
            if (t.cell.z == z) cells.push_back(t.cell);
        search_.SetWalkable(cells);
        // An emptied painted_ also fails the size test in ShowPath, which then rebuilds it for the
        // new box.
        painted_.clear();  // indexes of another box
        walkLayer_ = tm->token();
        walkVersion_ = tm->layoutVersion();
        walkZ_ = z;
    }
    if (!search_.Search(startPos, endPos)) return false;
    ShowPath();
    return true;
}

std::vector<MapController::Cell> MapController::GetNeighbors(Cell c) {
    std::vector<Cell> out;
    for (const Cell& n :
         {Cell{c.x, c.y + 1, c.z}, Cell{c.x + 1, c.y, c.z}, Cell{c.x - 1, c.y, c.z}, Cell{c.x, c.y - 1, c.z}})
        if (HasTile(n)) out.push_back(n);
    return out;
}

int MapController::GetHeuristic(Cell a, Cell b) {
    // Widening to 64 bits first keeps the subtraction of far-apart coordinates from overflowing;
    // (1, -12) to (-4, 3) gives 5 + 15 = 20.
    const int64_t h = std::llabs(int64_t{a.x} - b.x) + std::llabs(int64_t{a.y} - b.y);
    return h > INT_MAX ? INT_MAX : static_cast<int>(h);
}

void MapController::ShowPath() {
    if (!m_tilemap || tile_path.empty()) return;
    engine::Tilemap* tm = m_tilemap.get();
    search_.GoalFirstPath(pathCells_);
    // Cells painted since the layer last changed in any other way still show the path tile.
    if (tm->token() != paintedLayer_ || tm->contentVersion() != paintedVersion_ ||
        tile_path != paintedTile_ || painted_.size() != search_.BoxCells()) {
        painted_.assign(search_.BoxCells(), 0);
        paintedLayer_ = tm->token();
        paintedTile_ = tile_path;
    }
    for (const Cell& c : pathCells_) {
        const int32_t i = search_.BoxIndex(c);
        // A cell outside the box has a negative index and no mark, so it is painted again each
        // time.
        if (i >= 0 && painted_[static_cast<size_t>(i)]) continue;
        tm->SetTile(c, tile_path);
        if (i >= 0) painted_[static_cast<size_t>(i)] = 1;
    }
    // Read after the writes, so that this method's own SetTile calls don't count as an outside
    // change and force a full repaint next time.
    paintedVersion_ = tm->contentVersion();
}

void MapController::PathToWorld() {
    search_.GoalFirstPath(pathCells_);
    std::vector<Vector3> out;
    out.reserve(pathCells_.size());
    for (const Cell& c : pathCells_) out.push_back(GetTilePosition_Role(c));
    path_world = std::move(out);
}

}  // namespace sizzle
