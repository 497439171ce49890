// Files of the source tree for tests: a path under it, and a file's text read whole ("" when it
// cannot be read). Header only: SIZZLE_SOURCE_DIR is defined for each test binary.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

namespace sizzle::testing {

inline std::string SourcePath(const std::string& relative) {
    return std::string(SIZZLE_SOURCE_DIR) + "/" + relative;
}

inline std::string ReadSourceFile(const std::string& relative) {
    std::ifstream in(SourcePath(relative), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace sizzle::testing
