// Small text helpers for ASCII-only transformations (names, hex digits, header fields); UTF-8 bytes
// above 0x7F are never changed.
#pragma once
#include <string>
#include <string_view>

namespace engine {

inline std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

inline std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// `s` without the spaces, tabs and line ends at its end.
inline std::string TrimEnd(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\n' || s[n - 1] == '\r')) --n;
    return std::string(s.substr(0, n));
}

}  // namespace engine
