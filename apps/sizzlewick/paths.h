// Paths the player's commands share: the source tree built into the program and absolute forms
// of the folders a command is given.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>

namespace sizzle::player {

// The source tree the program was built from (its assets/ is the default --root), or ".".
inline std::string SourceRoot() {
#ifdef SIZZLE_SOURCE_DIR
    return SIZZLE_SOURCE_DIR;
#else
    return ".";
#endif
}

// `path` made absolute and normal; as given when empty or when that fails.
inline std::string Absolute(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

}  // namespace sizzle::player
