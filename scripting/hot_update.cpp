/*
 * Turns file list text into entries with checked local paths, and supplies the signature check,
 * the cache breaker and the file digests used to decide what to download.
 */
#include "scripting/hot_update.h"

#include "engine/files.h"
#include "engine/hash.h"
#include "game/tools/constants_tool.h"
#include "game/tools/game_tool.h"

namespace sizzle::hot_update {

// All or nothing: out is cleared first and filled only after every path has passed, so one refused
// entry leaves it empty.
bool ReadList(std::string_view text, const std::string& dataPath, std::vector<ListEntry>& out,
              std::string* error, std::string* badPath) {
    out.clear();
    std::vector<engine::FileListEntry> entries;
    if (!engine::ParseFileList(text, entries, error)) {
        if (badPath) badPath->clear();
        return false;
    }
    std::string base = dataPath;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::vector<ListEntry> resolved;
    resolved.reserve(entries.size());
    for (auto& e : entries) {
        std::string local;
        // The path must pass as relative text and also resolve inside the data folder; the
        // resolved result becomes the entry's local path.
        if (!engine::IsSafeRelativePath(e.path) || !engine::ResolveInside(base, e.path, &local)) {
            if (error) *error = "refused path \"" + e.path + "\": it leaves the data folder";
            if (badPath) *badPath = e.path;
            return false;
        }
        std::string md5 = e.md5;
        // Lowercases hex letters only, so "A1B2" becomes "a1b2" and matches a lowercase digest.
        for (auto& c : md5)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        resolved.push_back({e.path, std::move(md5), std::move(local)});
    }
    out = std::move(resolved);
    return true;
}

std::string UpdatePublicKey() {
    return ConstantsTool::update_public_key();
}

bool VerifyList(std::string_view list, std::string_view signatureHex, std::string_view publicKeyHex) {
    return engine::VerifyDetached(list, signatureHex, publicKeyHex);
}

std::string CacheBreaker(int64_t unixSeconds) {
    return GameTool::GetTimestampFormat(unixSeconds, "yyyymmddhhmmss");
}

std::optional<std::string> FileMd5(const std::string& path) {
    auto bytes = engine::ReadFile(path);
    // An unreadable file gives no digest, which the updater treats as a mismatch.
    if (!bytes) return std::nullopt;
    return engine::Md5Hex(*bytes);
}

}  // namespace sizzle::hot_update
