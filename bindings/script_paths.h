// Paths that scripts name are kept inside a folder of the game: a path is taken relative to the
// folder (or as an absolute path below it); one that climbs out gives nothing, and so does every
// path when the folder is unknown (empty, or only "/").
#pragma once
#include <optional>
#include <string>

#include "engine/files.h"
#include "scripting/app_const.h"

namespace sizzle::bindings {

inline std::optional<std::string> InsideFolder(std::string base, std::string path) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) return std::nullopt;
    if (path.rfind(base + "/", 0) == 0) path = path.substr(base.size() + 1);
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
