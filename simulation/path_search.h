// PathSearch: the characters' path search on the four-neighbour grid.
//
// Best-first search with unit steps and the Manhattan estimate, in which a cell's cost and
// predecessor are fixed when it is first discovered (never re-scored or re-parented):
//   - the open cell with the lowest score (steps from the start + estimate to the goal) is
//     expanded next; among equal scores the one in the lowest open-set slot wins. A new open
//     entry takes the most recently freed slot, or a new slot at the end when none is free;
//   - neighbours are tried up (y + 1), right (x + 1), left (x - 1), down (y - 1), and only
//     walkable, undiscovered ones enter the open set;
//   - the search stops when the goal is taken from the open set, or fails when the set runs dry.
// The open set is a binary heap keyed by (score, slot) and discovery is a per-search stamp per
// cell, so each step costs O(log n) instead of a scan of the whole open set and of every cell
// discovered so far. Only x and y take part; z is carried from the start cell.
//
// The walkable cells are either a set handed in (a bitmap over their bounding box) or a box with a
// test asked per cell (a tile layer); cells outside the box are not walkable. A start cell that is
// not walkable is still searched from.
//
// With a handed-in set the search remembers each query's outcome and path until the set is
// replaced: the characters walk between the same fixed places over and over, and a search is a
// pure function of the set, the start and the goal, so a repeated query takes its remembered path
// instead of searching again. The per-cell details of the last query (Predecessor, Cost, the
// counts) are those of a real search of it: a remembered query runs that search when one of them
// is first asked for.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/math.h"

namespace sizzle {

class PathSearch {
public:
    using Cell = engine::Vector3Int;

    // Replaces the walkable set.
    void SetWalkable(const std::vector<Cell>& cells);
    // Walkable cells are those of the box [x0, x0 + width) x [y0, y0 + height) for which
    // `walkable(x, y)` holds, asked during each search (so the test may change between searches).
    void SetArea(int x0, int y0, int width, int height, std::function<bool(int, int)> walkable);
    void ClearWalkable();
    bool IsWalkable(int x, int y) const;
    bool IsWalkable(Cell c) const { return IsWalkable(c.x, c.y); }
    // Cells of the handed-in set (0 in the box-and-test form).
    size_t WalkableCount() const { return walkableCount_; }
    // Cells of the box, and a cell's index among them (-1 outside).
    size_t BoxCells() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }
    int32_t BoxIndex(Cell c) const { return IndexOf(c.x, c.y); }

    // Runs one search; true when the goal was reached.
    bool Search(Cell start, Cell goal);

    // Results of the last search.
    bool reached() const { return reached_; }
    Cell start() const { return start_; }
    Cell goal() const { return goal_; }
    // The cells from the goal back to the cell next to the start (start excluded); empty when the
    // goal was not reached or equals the start.
    std::vector<Cell> GoalFirstPath() const;
    void GoalFirstPath(std::vector<Cell>& out) const;
    // The predecessor of a discovered cell (the start is its own); none for other cells.
    std::optional<Cell> Predecessor(Cell c) const;
    // Steps from the start at which a discovered cell was reached; none for other cells.
    std::optional<int> Cost(Cell c) const;
    // Cells discovered by the last search (the start included), and cells left in the open set.
    size_t DiscoveredCount() const {
        Settle();
        return discovered_;
    }
    size_t OpenCount() const {
        Settle();
        return heap_.size();
    }
    // Forgets the remembered queries (the next of each searches again).
    void ForgetPaths() {
        Settle();
        Forget();
    }
    // Queries answered from what was remembered, since the object was made.
    uint64_t RememberedAnswers() const { return rememberedAnswers_; }

private:
    // Cell index of the start when it lies outside the walkable box.
    static constexpr int32_t kOutside = -2;
    struct Node {
        int64_t score;
        int32_t slot;
        int32_t index;
        int x, y;  // the cell (kept so that expanding it needs no division)
    };
    struct Later {  // min-heap order on (score, slot)
        bool operator()(const Node& a, const Node& b) const {
            return a.score != b.score ? a.score > b.score : a.slot > b.slot;
        }
    };

    struct Query {
        int sx, sy, sz, gx, gy;
        bool operator==(const Query&) const = default;
    };
    struct Outcome {
        Query query;
        bool reached = false;
        std::vector<Cell> goalFirst;
    };
    static constexpr size_t kMaxRemembered = 4096;

    int32_t Find(const Query& q) const;  // index into outcomes_, -1 when not remembered
    void Remember(const Query& q, bool reached);
    void Forget();
    bool Run();           // the search itself, for start_ and goal_
    void Settle() const;  // runs the search of a remembered query whose details are asked for
    bool SetBox(int64_t x0, int64_t y0, int64_t width, int64_t height);
    int32_t IndexOf(int x, int y) const {  // -1 outside the box
        const int64_t dx = int64_t{x} - minX_, dy = int64_t{y} - minY_;
        if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_) return -1;
        return static_cast<int32_t>(dy * width_ + dx);
    }
    bool WalkableAt(int32_t index, int x, int y) const {
        return test_ ? test_(x, y) : walkable_[static_cast<size_t>(index)] != 0;
    }
    Cell CellAt(int32_t index) const;
    bool Discovered(int32_t index) const { return stamp_[static_cast<size_t>(index)] == gen_; }
    int32_t TakeSlot();
    void Discover(int32_t index, int32_t pred, int cost);

    // Walkable box.
    int minX_ = 0, minY_ = 0, width_ = 0, height_ = 0;
    std::vector<uint8_t> walkable_;
    std::function<bool(int, int)> test_;
    size_t walkableCount_ = 0;

    // Per-search state, reused between searches.
    std::vector<uint32_t> stamp_;
    uint32_t gen_ = 0;
    std::vector<int32_t> pred_;
    std::vector<int32_t> cost_;
    std::vector<Node> heap_;
    std::vector<int32_t> freeSlots_;
    int32_t nextSlot_ = 0;
    size_t discovered_ = 0;
    Cell start_, goal_;
    bool reached_ = false;

    // Outcomes of the queries searched since the set was handed in (set form only), found
    // through an open-addressing table of their indexes (a power of two in size, at most half
    // full; -1 empty).
    std::vector<Outcome> outcomes_;
    std::vector<int32_t> table_;
    int32_t answered_ = -1;  // the last query's remembered outcome, until searched
    uint64_t rememberedAnswers_ = 0;
};

}  // namespace sizzle
