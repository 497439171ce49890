// The hot update's file list ("files.txt": relative path, "|", lower-case MD5 per line).
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/audio.h"
#include "engine/bundle.h"
#include "engine/bundle_detail.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "engine/web.h"
#include "engine/world.h"

namespace engine {

using json = nlohmann::ordered_json;
using namespace bundle_detail;

// ---------------------------------------------------------------- files.txt

std::string BuildFileList(const std::string& dir, const std::vector<std::string>& exclude) {
    // Starts empty and stays so when no file is listed and read.
    std::string out;
    for (auto& rel : ListFiles(dir)) {
        // Compares the whole relative path, so naming a directory in `exclude` does not leave out
        // the files under it.
        if (std::find(exclude.begin(), exclude.end(), rel) != exclude.end()) continue;
        auto bytes = ReadFile(dir + "/" + rel);
        if (!bytes) continue;
        out += rel + "|" + Md5Hex(*bytes) + "\n";
    }
    return out;
}

bool ParseFileList(std::string_view text, std::vector<FileListEntry>& out, std::string* error) {
    // Entries are appended to `out`, which is not cleared first. When a bad line ends the parse,
    // the entries read before it stay there.
    size_t lineNo = 0, start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Without a final newline, end is text.size() and start lands one past it, which ends the
        // loop.
        start = end + 1;
        // Blank lines count too, so the number in the error matches the line in the file.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // The first bar splits the line; a second one would end up in the digest and fail the
        // check.
        size_t bar = line.find('|');
        std::string_view md5 =
            bar == std::string_view::npos ? std::string_view{} : Trim(line.substr(bar + 1));
        if (bar == std::string_view::npos || !IsHex(md5, 32)) {
            SetError(error, "files.txt line " + std::to_string(lineNo) + " is not \"path|md5\"");
            return false;
        }
        std::string lower(md5);
        for (auto& c : lower) c = Lower(c);
        out.push_back({std::string(Trim(line.substr(0, bar))), std::move(lower)});
    }
    return true;
}

}  // namespace engine
