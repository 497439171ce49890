// Tile grids: Grid (cell size and gap; its object's position is the grid origin) and Tilemap (a
// layer of named tiles on the Grid it sits under).
//
// Conversion, as the engine's rectangular layout does it:
//   CellToLocal(c)  = c * (cellSize + cellGap)          per axis: the cell's corner, its origin
//   CellToWorld(c)  = object position + CellToLocal(c) * lossy scale
//   WorldToCell(p)  = floor((p - object position) / lossy scale / (cellSize + cellGap))
//   GetCellCenterWorld(c) = CellToWorld(c) + cellSize / 2 (a Tilemap uses its tileAnchor)
// A point on a cell's lower or left edge belongs to that cell; WorldToCell forgives float error
// of 1/10000 of a cell, so CellToWorld followed by WorldToCell always gives the cell back.
// An axis whose step (size + gap) is 0 maps to cell 0 (z with the default cell size).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/reflect.h"

namespace engine {

struct BoundsInt {
    Vector3Int position;  // lowest cell
    Vector3Int size;      // cells along each axis (0 when empty)
    Vector3Int min() const { return position; }
    Vector3Int max() const { return position + size; }  // exclusive
    int xMin() const { return position.x; }
    int yMin() const { return position.y; }
    int xMax() const { return position.x + size.x; }
    int yMax() const { return position.y + size.y; }
    bool Contains(Vector3Int c) const {
        return c.x >= position.x && c.y >= position.y && c.z >= position.z && c.x < position.x + size.x &&
               c.y < position.y + size.y && c.z < position.z + size.z;
    }
    bool operator==(const BoundsInt&) const = default;
};

class Grid;

// Cell <-> world conversion shared by Grid and Tilemap.
class GridLayout : public Component {
public:
    virtual Vector3 LayoutCellSize() const = 0;
    virtual Vector3 LayoutCellGap() const = 0;

    Vector3 CellToLocal(Vector3Int cell) const;
    Vector3Int LocalToCell(Vector3 local) const;
    Vector3 CellToWorld(Vector3Int cell) const;
    Vector3Int WorldToCell(Vector3 world) const;
    virtual Vector3 GetCellCenterLocal(Vector3Int cell) const;
    Vector3 GetCellCenterWorld(Vector3Int cell) const;
    // Through this object's transform (position and lossy scale).
    Vector3 LocalToWorld(Vector3 local) const;
    Vector3 WorldToLocal(Vector3 world) const;
};

class Grid final : public GridLayout {
public:
    Vector3 cellSize{1, 1, 0};
    Vector3 cellGap{0, 0, 0};
    Vector3 LayoutCellSize() const override { return cellSize; }
    Vector3 LayoutCellGap() const override { return cellGap; }
    SIZZLE_FIELDS(Grid, cellSize, cellGap)
};

struct TileEntry {
    Vector3Int cell;
    std::string tile;
    SIZZLE_RECORD(TileEntry, cell, tile)
};

// A layer of tiles by name. Cell size and gap come from the Grid on this object or above (1 × 1
// without one); positions from the Tilemap's own transform.
class Tilemap final : public GridLayout {
public:
    Vector3 tileAnchor{0.5f, 0.5f, 0};
    engine::Color color = engine::Color::white();

    Grid* layoutGrid() const;
    Vector3 LayoutCellSize() const override;
    Vector3 LayoutCellGap() const override;
    Vector3 GetCellCenterLocal(Vector3Int cell) const override;

    bool HasTile(Vector3Int cell) const;
    // The tile's name; empty when the cell has none.
    std::string GetTile(Vector3Int cell) const;
    // An empty name removes the tile.
    void SetTile(Vector3Int cell, std::string_view tile);
    void ClearAllTiles();
    int GetUsedTilesCount() const { return static_cast<int>(tiles_.size()); }
    // Changes whenever a cell gains or loses its tile (not when a tile is renamed), so a reader
    // can keep what it derived from which cells are tiled until it changes.
    uint64_t layoutVersion() const { return layout_; }
    // Changes whenever any tile is set to another name, added or removed.
    uint64_t contentVersion() const { return content_; }
    // Every tiled cell, in cell order.
    std::vector<TileEntry> Tiles() const;

    // Grows with every tile set; shrinks only on CompressBounds (as the engine keeps it).
    BoundsInt cellBounds() const { return bounds_; }
    Vector3Int origin() const { return bounds_.position; }
    Vector3Int size() const { return bounds_.size; }
    void CompressBounds();

    const char* TypeName() const override { return "Tilemap"; }
    // tileAnchor, color and "tiles": a list of {cell, tile}.
    void Reflect(FieldVisitor& v) override;

private:
    struct CellHash {
        size_t operator()(const Vector3Int& c) const {
            size_t h = static_cast<size_t>(static_cast<uint32_t>(c.x));
            h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(c.y);
            h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(c.z);
            return h;
        }
    };
    void Grow(Vector3Int c);
    std::unordered_map<Vector3Int, std::string, CellHash> tiles_;
    BoundsInt bounds_;
    uint64_t layout_ = 0;
    uint64_t content_ = 0;
};

}  // namespace engine
