// Records of what a World did (animations and sounds played, clicks), kept for tests and bots. A
// long run must not grow them without end, so each keeps only its most recent entries: once it
// holds 2 × `keep`, the oldest are dropped down to `keep` (amortised constant time per entry).
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

namespace engine {

template <typename T>
void AppendRecent(std::vector<T>& records, T record, size_t keep) {
    if (records.size() >= 2 * keep)
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(records.size() - keep));
    records.push_back(std::move(record));
}

}  // namespace engine
