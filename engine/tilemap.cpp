/*
 * Converts between cell indices, local points and world points on a rectangular grid, and stores
 * named tiles by cell. World-to-cell goes through WorldToLocal and then LocalToCell, with the
 * reverse path through CellToLocal and LocalToWorld. Both take the cell size and gap from virtual
 * getters, which a Tilemap answers from the Grid at or above it. Tile edits keep three things in
 * step with the map: the bounds and two version counters that tell readers when their derived data
 * is stale.
 */
#include "engine/tilemap.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Float error forgiven when a point is mapped to its cell, in cells.
constexpr float kCellSlack = 1e-4f;

// Floors rather than truncates, so -0.5 with step 1 is cell -1. The slack lifts a point just under
// an edge: 2.99995 with step 1 becomes 3.00005 and gives cell 3. The clamp comes before the cast
// because converting an out-of-range double to int is undefined.
int ToCell(float local, float step) {
    if (step == 0 || !std::isfinite(local)) return 0;
    double c = std::floor(static_cast<double>(local) / step + kCellSlack);
    return static_cast<int>(std::clamp(c, -2147483648.0, 2147483647.0));
}
float Div(float a, float b) {
    return b == 0 ? 0.0f : a / b;
}
}  // namespace

// ---------------------------------------------------------------- GridLayout

Vector3 GridLayout::CellToLocal(Vector3Int c) const {
    Vector3 s = LayoutCellSize(), g = LayoutCellGap();
    return {c.x * (s.x + g.x), c.y * (s.y + g.y), c.z * (s.z + g.z)};
}

Vector3Int GridLayout::LocalToCell(Vector3 p) const {
    Vector3 s = LayoutCellSize(), g = LayoutCellGap();
    return {ToCell(p.x, s.x + g.x), ToCell(p.y, s.y + g.y), ToCell(p.z, s.z + g.z)};
}

Vector3 GridLayout::LocalToWorld(Vector3 p) const {
    const Transform* t = transform();
    Vector3 o = t->position(), k = t->lossyScale();
    return {o.x + p.x * k.x, o.y + p.y * k.y, o.z + p.z * k.z};
}

// Undoes LocalToWorld axis by axis. An axis with scale 0 has no inverse, so Div gives 0 there.
Vector3 GridLayout::WorldToLocal(Vector3 p) const {
    const Transform* t = transform();
    Vector3 o = t->position(), k = t->lossyScale();
    return {Div(p.x - o.x, k.x), Div(p.y - o.y, k.y), Div(p.z - o.z, k.z)};
}

Vector3 GridLayout::CellToWorld(Vector3Int c) const {
    return LocalToWorld(CellToLocal(c));
}
Vector3Int GridLayout::WorldToCell(Vector3 p) const {
    return LocalToCell(WorldToLocal(p));
}

Vector3 GridLayout::GetCellCenterLocal(Vector3Int c) const {
    return CellToLocal(c) + LayoutCellSize() * 0.5f;
}
Vector3 GridLayout::GetCellCenterWorld(Vector3Int c) const {
    return LocalToWorld(GetCellCenterLocal(c));
}

// ---------------------------------------------------------------- Tilemap

Grid* Tilemap::layoutGrid() const {
    return gameObject() ? gameObject()->GetComponentInParent<Grid>() : nullptr;
}

Vector3 Tilemap::LayoutCellSize() const {
    Grid* g = layoutGrid();
    return g ? g->cellSize : Vector3{1, 1, 0};
}

Vector3 Tilemap::LayoutCellGap() const {
    Grid* g = layoutGrid();
    return g ? g->cellGap : Vector3{0, 0, 0};
}

// The anchor is a fraction of the cell size without the gap: with size 1, gap 0.5 and anchor 0.5,
// cell 2 has its corner at 3 and its centre at 3.5.
Vector3 Tilemap::GetCellCenterLocal(Vector3Int c) const {
    Vector3 s = LayoutCellSize();
    Vector3 corner = CellToLocal(c);
    return {corner.x + s.x * tileAnchor.x, corner.y + s.y * tileAnchor.y, corner.z + s.z * tileAnchor.z};
}

bool Tilemap::HasTile(Vector3Int cell) const {
    return tiles_.find(cell) != tiles_.end();
}

std::string Tilemap::GetTile(Vector3Int cell) const {
    auto it = tiles_.find(cell);
    return it == tiles_.end() ? std::string() : it->second;
}

// Empty bounds are replaced, not extended, or they would wrongly take in cell 0. The upper end is
// exclusive, hence the + 1: a box holding only (0,0,0) that grows by (2,-1,0) gets position
// (0,-1,0) and size (3,2,1).
void Tilemap::Grow(Vector3Int c) {
    if (bounds_.size.x == 0 || bounds_.size.y == 0 || bounds_.size.z == 0) {
        bounds_ = {c, {1, 1, 1}};
        return;
    }
    Vector3Int lo = bounds_.min(), hi = bounds_.max();
    lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
    hi = {std::max(hi.x, c.x + 1), std::max(hi.y, c.y + 1), std::max(hi.z, c.z + 1)};
    bounds_ = {lo, hi - lo};
}

void Tilemap::SetTile(Vector3Int cell, std::string_view tile) {
    if (tile.empty()) {
        // erase returns 0 or 1, so removing a missing tile leaves both versions alone.
        const size_t gone = tiles_.erase(cell);
        layout_ += gone;
        content_ += gone;
        return;
    }
    // A new entry starts with an empty name, which differs from the non-empty `tile`, so an added
    // cell raises content_ as well as layout_.
    auto [it, added] = tiles_.try_emplace(cell);
    if (it->second != tile) {
        it->second.assign(tile);
        ++content_;
    }
    layout_ += added;
    Grow(cell);
}

void Tilemap::ClearAllTiles() {
    tiles_.clear();
    bounds_ = {};
    ++layout_;
    ++content_;
}

void Tilemap::CompressBounds() {
    bounds_ = {};
    for (auto& [c, t] : tiles_) Grow(c);
}

std::vector<TileEntry> Tilemap::Tiles() const {
    std::vector<TileEntry> out;
    out.reserve(tiles_.size());
    for (auto& [c, t] : tiles_) out.push_back({c, t});
    std::sort(out.begin(), out.end(), [](const TileEntry& a, const TileEntry& b) { return a.cell < b.cell; });
    return out;
}

// The visitor works on a sorted copy, and the map is then rebuilt from whatever the list holds
// afterwards. If a cell is listed twice, the later entry wins.
void Tilemap::Reflect(FieldVisitor& v) {
    VisitField(v, "tileAnchor", tileAnchor);
    VisitField(v, "color", color);
    std::vector<TileEntry> list = Tiles();
    VisitField(v, "tiles", list);
    tiles_.clear();
    bounds_ = {};
    ++layout_;
    ++content_;
    for (auto& e : list) SetTile(e.cell, e.tile);
}

}  // namespace engine
