// A plain, deliberately unoptimised transcription of the path search rules, used to check the
// real search: the open set is a slot table walked in full for the lowest score (first slot wins
// among equals; a removal frees its slot and the next insertion takes the most recently freed
// one), and discovery is a linear search of the list of every cell discovered so far.
#pragma once
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/math.h"

namespace sizzle::testing {

class ReferencePathSearch {
public:
    using Cell = engine::Vector3Int;
    using Walkable = std::function<bool(const Cell&)>;

    explicit ReferencePathSearch(Walkable walkable) : walkable_(std::move(walkable)) {}

    // True when the goal was reached.
    bool Search(Cell start, Cell goal) {
        startPos = start;
        endPos = goal;
        search.clear();
        freeSlots.clear();
        cost.clear();
        hadSearch.clear();
        pathSave.clear();

        Insert(start, Heuristic(start, goal));
        cost[Key(start)] = 0;
        hadSearch.push_back(start);
        pathSave[Key(start)] = start;

        while (OpenCount() > 0) {
            Cell current = GetShortestPos();
            if (Same(current, goal)) break;
            for (const Cell& n : GetNeighbors(current)) {
                bool seen = false;
                for (const Cell& h : hadSearch)
                    if (Same(h, n)) {
                        seen = true;
                        break;
                    }
                if (seen) continue;
                int c = cost[Key(current)] + 1;
                Insert(n, c + Heuristic(n, goal));
                cost[Key(n)] = c;
                pathSave[Key(n)] = current;
                hadSearch.push_back(n);
            }
        }
        return pathSave.count(Key(goal)) > 0;
    }

    // Goal first, start excluded.
    std::vector<Cell> GoalFirstPath() const {
        std::vector<Cell> out;
        if (!pathSave.count(Key(endPos))) return out;
        Cell c = endPos;
        while (!Same(c, startPos)) {
            Cell p = pathSave.at(Key(c));
            out.push_back({c.x, c.y, startPos.z});
            c = p;
        }
        return out;
    }

    size_t OpenCount() const {
        size_t n = 0;
        for (auto& s : search) n += s.has_value();
        return n;
    }
    size_t DiscoveredCount() const { return hadSearch.size(); }

private:
    using Key2 = std::pair<int, int>;
    static Key2 Key(const Cell& c) { return {c.x, c.y}; }
    static bool Same(const Cell& a, const Cell& b) { return a.x == b.x && a.y == b.y; }
    static int Heuristic(const Cell& a, const Cell& b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }

    void Insert(Cell c, int score) {
        if (!freeSlots.empty()) {
            int s = freeSlots.back();
            freeSlots.pop_back();
            search[static_cast<size_t>(s)] = std::make_pair(c, score);
        } else {
            search.push_back(std::make_pair(c, score));
        }
    }

    Cell GetShortestPos() {
        Cell best{0, 0, 0};
        int bestScore = INT_MAX;
        int bestSlot = -1;
        for (size_t i = 0; i < search.size(); ++i) {
            if (!search[i]) continue;
            if (search[i]->second < bestScore) {
                best = search[i]->first;
                bestScore = search[i]->second;
                bestSlot = static_cast<int>(i);
            }
        }
        search[static_cast<size_t>(bestSlot)].reset();
        freeSlots.push_back(bestSlot);
        return best;
    }

    std::vector<Cell> GetNeighbors(const Cell& c) const {
        std::vector<Cell> out;
        const Cell order[4] = {
            {c.x, c.y + 1, c.z}, {c.x + 1, c.y, c.z}, {c.x - 1, c.y, c.z}, {c.x, c.y - 1, c.z}};
        for (const Cell& n : order)
            if (walkable_(n)) out.push_back(n);
        return out;
    }

    Walkable walkable_;
    Cell startPos, endPos;
    std::vector<std::optional<std::pair<Cell, int>>> search;  // slot table
    std::vector<int> freeSlots;
    std::map<Key2, int> cost;
    std::vector<Cell> hadSearch;
    std::map<Key2, Cell> pathSave;
};

}  // namespace sizzle::testing
