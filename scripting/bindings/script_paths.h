// Paths that scripts name are kept inside a folder of the game: a path is taken relative to the
// folder (or as an absolute path below it); one that climbs out gives nothing.
#pragma once
#include <optional>
#include <string>

#include "engine/files.h"
#include "scripting/app_const.h"

namespace sizzle::bindings {

inline std::optional<std::string> InsideFolder(std::string base, std::string path) {
    if (base.empty()) return std::nullopt;
    if (path.rfind(base, 0) == 0) path = path.substr(base.size());
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string out;
    if (!engine::ResolveInside(base, path, &out)) return std::nullopt;
    return out;
}

// Inside the data folder.
inline std::optional<std::string> InsideData(std::string path) {
    auto data = AppPaths::DataPath();
    if (!data) return std::nullopt;
    return InsideFolder(*data, std::move(path));
}

}  // namespace sizzle::bindings
