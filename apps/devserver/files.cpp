/*
 * Maps a request path to a regular file under the served root and chooses a content type from its
 * extension. ResolveFile decodes the path, rejects unwanted segments, resolves it on disk and then
 * checks that the result still lies under the root. The order matters: each check must see the
 * form produced by the step before it. Any refusal is a plain nullopt without a reason.
 */
#include "apps/devserver/files.h"

#include <filesystem>

#include "engine/text.h"

namespace devserver {

namespace fs = std::filesystem;

namespace {
std::optional<std::string> PercentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Two digits must follow the percent sign: "%41" decodes to 'A', while "%4" is refused.
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = engine::HexDigitValue(s[i + 1]), lo = engine::HexDigitValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Compares whole path components, so /srv/www2 is not inside /srv/www although the text begins
// alike. The root counts as inside itself.
bool IsInside(const fs::path& root, const fs::path& p) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (q == p.end() || *r != *q) return false;
    }
    return true;
}
}  // namespace

std::optional<std::string> ResolveFile(const std::string& root, const std::string& request_path) {
    if (root.empty()) return std::nullopt;
    auto decoded = PercentDecode(request_path);
    if (!decoded) return std::nullopt;
    // Leading slashes must go, because joining an absolute path to `base` would replace it.
    std::string rel = *decoded;
    while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
    if (rel.empty()) return std::nullopt;
    if (rel.find('\0') != std::string::npos || rel.find('\\') != std::string::npos) return std::nullopt;
    size_t start = 0;
    // Runs on decoded text, so "%2e%2e" is caught as well. Only a segment equal to ".." is
    // refused; "a..b" passes.
    while (start <= rel.size()) {
        size_t slash = rel.find('/', start);
        std::string seg = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (seg == "..") return std::nullopt;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::error_code ec;
    fs::path base = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    // canonical follows symbolic links and fails for a missing file, so IsInside judges the real
    // location.
    fs::path full = fs::canonical(base / rel, ec);
    if (ec || !IsInside(base, full)) return std::nullopt;
    if (!fs::is_regular_file(full, ec)) return std::nullopt;
    return full.string();
}

// The extension is compared case-sensitively, so ".PNG" gets the generic binary type.
const char* ContentTypeFor(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    if (ext == ".txt" || ext == ".lua") return "text/plain; charset=utf-8";
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".json") return "application/json; charset=utf-8";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    return "application/octet-stream";
}

}  // namespace devserver
