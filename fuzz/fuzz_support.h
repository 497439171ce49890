// Shared pieces of the fuzz targets: one World for the whole run of a target, and the split of
// an input into parts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/world.h"

namespace sizzle::fuzz {

// The World every input of a target runs in: virtual clock, in-memory preferences, a private
// temporary folder, no log kept (a run makes millions of lines). Made current on first use.
inline engine::World& FuzzWorld() {
    static engine::World* world = [] {
        engine::WorldOptions o;
        o.seed = 1;
        o.virtualClock = true;
        o.startUnixTime = 1767225600;  // 2026-01-01 00:00:00 UTC
        auto* w = new engine::World(o);
        static engine::World::Scope scope(*w);
        return w;
    }();
    return *world;
}

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input split at NUL bytes, so one input can carry several texts (real files hold no NUL
// and arrive whole as the first part). Missing parts are empty.
inline std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string> parts(count);
    size_t part = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && part + 1 < count) {
            ++part;
            continue;
        }
        parts[part] += static_cast<char>(data[i]);
    }
    return parts;
}

}  // namespace sizzle::fuzz
