/*
 * Finds four-neighbour paths over a box of cells, keeping per-cell state in flat arrays indexed
 * row by row. The walkable cells are set first; Search then takes a remembered outcome or has Run
 * fill the stamps, predecessors and costs, from which GoalFirstPath walks back to the start.
 * Remember stores that path right after Run, while the arrays still hold it. While answered_ is 0
 * or more, the arrays may belong to another query, so Settle runs the search before per-cell
 * details are read.
 */
#include "simulation/path_search.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace sizzle {

namespace {
// Takes 64-bit values because two int coordinates can lie almost 2^32 apart, which an int
// difference could not hold.
int64_t Manhattan(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    return std::llabs(ax - bx) + std::llabs(ay - by);
}
}  // namespace

// The per-cell arrays keep their size and old stamps. Zeroing discovered_ is what makes
// Predecessor and Cost answer none until the next search, even for the old start.
void PathSearch::ClearWalkable() {
    Forget();
    minX_ = minY_ = width_ = height_ = 0;
    walkable_.clear();
    test_ = nullptr;
    walkableCount_ = 0;
    heap_.clear();
    reached_ = false;
    discovered_ = 0;
}

bool PathSearch::SetBox(int64_t x0, int64_t y0, int64_t w, int64_t h) {
    // A box too large to hold is kept to nothing rather than allocating without bound; the
    // restaurant is a few hundred cells.
    constexpr int64_t kMaxBoxCells = int64_t{1} << 26;
    // Each side is checked before the product, so w * h is at most 2^52 and cannot overflow.
    if (w <= 0 || h <= 0 || w > kMaxBoxCells || h > kMaxBoxCells || w * h > kMaxBoxCells) return false;
    // The far corner must fit an int too, since CellAt adds offsets to minX_ and minY_ in int.
    if (x0 < INT_MIN || y0 < INT_MIN || x0 + w - 1 > INT_MAX || y0 + h - 1 > INT_MAX) return false;
    minX_ = static_cast<int>(x0);
    minY_ = static_cast<int>(y0);
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
    // Per-cell search state is reused: stamps of earlier searches never match a later one.
    const size_t n = static_cast<size_t>(w * h);
    if (stamp_.size() < n) {
        stamp_.resize(n, 0);
        pred_.resize(n, -1);
        cost_.resize(n, 0);
    }
    return true;
}

void PathSearch::SetWalkable(const std::vector<Cell>& cells) {
    ClearWalkable();
    if (cells.empty()) return;
    int64_t x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const Cell& c : cells) {
        x0 = std::min<int64_t>(x0, c.x);
        y0 = std::min<int64_t>(y0, c.y);
        x1 = std::max<int64_t>(x1, c.x);
        y1 = std::max<int64_t>(y1, c.y);
    }
    // Cells (2,3) and (5,4) give a 4 x 2 box at (2,3). When the box is refused, the width stays 0
    // and no cell is walkable.
    if (!SetBox(x0, y0, x1 - x0 + 1, y1 - y0 + 1)) return;
    walkable_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    for (const Cell& c : cells) {
        uint8_t& bit = walkable_[static_cast<size_t>(IndexOf(c.x, c.y))];
        // A duplicate cell finds its byte already set and is not counted again.
        walkableCount_ += bit == 0;
        bit = 1;
    }
}

void PathSearch::SetArea(int x0, int y0, int width, int height, std::function<bool(int, int)> walkable) {
    ClearWalkable();
    if (!walkable || !SetBox(x0, y0, width, height)) return;
    test_ = std::move(walkable);
}

// Inverse of IndexOf: in a 4-wide box at (2,3), index 7 is x = 2 + 3, y = 3 + 1, so (5,4).
// kOutside has no place in the box and must be caught before the division.
PathSearch::Cell PathSearch::CellAt(int32_t index) const {
    if (index == kOutside) return start_;
    return {minX_ + index % width_, minY_ + index / width_, start_.z};
}

bool PathSearch::IsWalkable(int x, int y) const {
    const int32_t i = IndexOf(x, y);
    return i >= 0 && WalkableAt(i, x, y);
}

// Slots decide ties between equal scores, so the last-freed-first order here affects which of
// several equally short paths is found.
int32_t PathSearch::TakeSlot() {
    if (!freeSlots_.empty()) {
        const int32_t s = freeSlots_.back();
        freeSlots_.pop_back();
        return s;
    }
    return nextSlot_++;
}

// An outside start has no array entry but still counts, so discovered_ is above 0 after every run.
void PathSearch::Discover(int32_t index, int32_t pred, int cost) {
    ++discovered_;
    if (index == kOutside) return;
    const size_t i = static_cast<size_t>(index);
    stamp_[i] = gen_;
    pred_[i] = pred;
    cost_[i] = cost;
}

bool PathSearch::Search(Cell start, Cell goal) {
    start_ = start;
    goal_ = goal;
    answered_ = -1;
    if (test_) return Run();  // a test may answer differently between searches: nothing to reuse
    // The start's z is part of the key because the remembered cells carry it; the goal's z affects
    // nothing.
    const Query q{start.x, start.y, start.z, goal.x, goal.y};
    if (const int32_t i = Find(q); i >= 0) {
        answered_ = i;
        reached_ = outcomes_[static_cast<size_t>(i)].reached;
        ++rememberedAnswers_;
        return reached_;
    }
    const bool reached = Run();
    Remember(q, reached);
    return reached;
}

namespace {
// The closing shift folds high bits into the low ones, the only ones the table mask keeps.
size_t HashOf(int sx, int sy, int sz, int gx, int gy) {
    uint64_t h = static_cast<uint32_t>(sx) * 0x9E3779B97F4A7C15ull;
    for (int v : {sy, sz, gx, gy}) h = (h ^ static_cast<uint32_t>(v)) * 0x100000001B3ull + 0x7F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 29));
}
}  // namespace

int32_t PathSearch::Find(const Query& q) const {
    if (table_.empty()) return -1;
    const size_t mask = table_.size() - 1;
    // Linear probing ends because the table is at most half full, so an empty entry always turns
    // up.
    for (size_t at = HashOf(q.sx, q.sy, q.sz, q.gx, q.gy) & mask;; at = (at + 1) & mask) {
        const int32_t i = table_[at];
        if (i < 0) return -1;
        if (outcomes_[static_cast<size_t>(i)].query == q) return i;
    }
}

void PathSearch::Remember(const Query& q, bool reached) {
    if (outcomes_.size() >= kMaxRemembered) Forget();
    // The first query makes 64 entries, enough for 32 queries; the 33rd needs 66 and doubles them
    // to 128. Doubling keeps the size a power of two, as the masks require.
    if ((outcomes_.size() + 1) * 2 > table_.size()) {
        // Grow the table and place every remembered query again.
        table_.assign(std::max<size_t>(64, table_.size() * 2), -1);
        const size_t mask = table_.size() - 1;
        for (size_t i = 0; i < outcomes_.size(); ++i) {
            const Query& o = outcomes_[i].query;
            size_t at = HashOf(o.sx, o.sy, o.sz, o.gx, o.gy) & mask;
            while (table_[at] >= 0) at = (at + 1) & mask;
            table_[at] = static_cast<int32_t>(i);
        }
    }
    const size_t mask = table_.size() - 1;
    size_t at = HashOf(q.sx, q.sy, q.sz, q.gx, q.gy) & mask;
    while (table_[at] >= 0) at = (at + 1) & mask;
    table_[at] = static_cast<int32_t>(outcomes_.size());
    Outcome& o = outcomes_.emplace_back();
    o.query = q;
    o.reached = reached;
    // Needs answered_ at -1, as Search left it, so that the path is read from the fresh
    // predecessors.
    GoalFirstPath(o.goalFirst);
}

void PathSearch::Forget() {
    outcomes_.clear();
    table_.clear();
    answered_ = -1;
}

void PathSearch::Settle() const {
    if (answered_ < 0) return;
    // The details of a remembered query come from searching it now: the object is not const
    // where it was made, only this view of it.
    auto* self = const_cast<PathSearch*>(this);
    // Cleared first, so later readers use the arrays and a second Settle does nothing.
    self->answered_ = -1;
    self->Run();
}

bool PathSearch::Run() {
    const Cell start = start_, goal = goal_;
    reached_ = false;
    discovered_ = 0;
    heap_.clear();
    freeSlots_.clear();
    nextSlot_ = 0;
    if (++gen_ == 0) {  // stamps wrapped: forget every earlier search
        std::fill(stamp_.begin(), stamp_.end(), 0);
        gen_ = 1;
    }

    const int32_t startIndex = [&] {
        const int32_t i = IndexOf(start.x, start.y);
        return i >= 0 ? i : kOutside;
    }();
    // The start is its own predecessor, which is where GoalFirstPath stops.
    Discover(startIndex, startIndex, 0);
    heap_.push_back({Manhattan(start.x, start.y, goal.x, goal.y), TakeSlot(), startIndex, start.x, start.y});

    static constexpr int kDx[4] = {0, 1, -1, 0};  // up, right, left, down
    static constexpr int kDy[4] = {1, 0, 0, -1};
    while (!heap_.empty()) {
        std::pop_heap(heap_.begin(), heap_.end(), Later{});
        const Node cur = heap_.back();
        heap_.pop_back();
        // Freed before the neighbours are added, so the first one discovered inherits this slot.
        freeSlots_.push_back(cur.slot);

        const Cell c{cur.x, cur.y, start.z};
        // Tested before expansion, so a start equal to the goal succeeds at once, even on an
        // unwalkable cell.
        if (c.x == goal.x && c.y == goal.y) {
            reached_ = true;
            return true;
        }
        const int curCost = cur.index == kOutside ? 0 : cost_[static_cast<size_t>(cur.index)];
        // With open floor, start (0,0) and goal (2,0), up scores 1 + 3 = 4 in slot 0 and right 1 +
        // 1 = 2 in slot 1, so right is expanded next.
        for (int k = 0; k < 4; ++k) {
            const int64_t nx = int64_t{c.x} + kDx[k], ny = int64_t{c.y} + kDy[k];
            if (nx < INT_MIN || nx > INT_MAX || ny < INT_MIN || ny > INT_MAX) continue;
            const int32_t ni = IndexOf(static_cast<int>(nx), static_cast<int>(ny));
            // The box check must come first, as the other two index arrays with ni.
            if (ni < 0 || Discovered(ni) || !WalkableAt(ni, static_cast<int>(nx), static_cast<int>(ny)))
                continue;
            const int nCost = curCost + 1;
            Discover(ni, cur.index, nCost);
            heap_.push_back({nCost + Manhattan(nx, ny, goal.x, goal.y), TakeSlot(), ni, static_cast<int>(nx),
                             static_cast<int>(ny)});
            std::push_heap(heap_.begin(), heap_.end(), Later{});
        }
    }
    return false;
}

void PathSearch::GoalFirstPath(std::vector<Cell>& out) const {
    if (answered_ >= 0) {
        out = outcomes_[static_cast<size_t>(answered_)].goalFirst;
        return;
    }
    out.clear();
    if (!reached_) return;
    int32_t i = IndexOf(goal_.x, goal_.y);
    if (start_.x == goal_.x && start_.y == goal_.y) return;
    // The goal differs from the start, so it was discovered inside the box.
    while (i >= 0) {
        const int32_t p = pred_[static_cast<size_t>(i)];
        if (p == i) break;  // the start
        out.push_back(CellAt(i));
        i = p;
    }
}

std::vector<PathSearch::Cell> PathSearch::GoalFirstPath() const {
    std::vector<Cell> out;
    GoalFirstPath(out);
    return out;
}

std::optional<PathSearch::Cell> PathSearch::Predecessor(Cell c) const {
    Settle();
    if (discovered_ == 0) return std::nullopt;
    // Answered from start_, since a start outside the box has no array entry.
    if (c.x == start_.x && c.y == start_.y) return start_;
    const int32_t i = IndexOf(c.x, c.y);
    if (i < 0 || !Discovered(i)) return std::nullopt;
    return CellAt(pred_[static_cast<size_t>(i)]);
}

std::optional<int> PathSearch::Cost(Cell c) const {
    Settle();
    if (discovered_ == 0) return std::nullopt;
    if (c.x == start_.x && c.y == start_.y) return 0;
    const int32_t i = IndexOf(c.x, c.y);
    if (i < 0 || !Discovered(i)) return std::nullopt;
    return cost_[static_cast<size_t>(i)];
}

}  // namespace sizzle
