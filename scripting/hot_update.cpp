/*
 * Judges the resource list of an update before its entries are used. ReadList turns list text into
 * entries with a local path and a lower-case MD5, so that they can be compared with what FileMd5
 * gives for files on disk. The signature side is separate: UpdatePublicKey supplies the key,
 * WellFormedPublicKey checks only its form and VerifyList checks the list against it. ReadList
 * does not call VerifyList, so a caller that wants both has to call both.
 */
#include "scripting/hot_update.h"

#include <cctype>

#include "base/constants_tool.h"
#include "base/game_tool.h"
#include "engine/files.h"
#include "engine/hash.h"

namespace sizzle::hot_update {

bool ReadList(std::string_view text, const std::string& dataPath, std::vector<ListEntry>& out,
              std::string* error, std::string* badPath) {
    out.clear();
    std::vector<engine::FileListEntry> entries;
    if (!engine::ParseFileList(text, entries, error)) {
        if (badPath) badPath->clear();
        return false;
    }
    // Trailing slashes go, so "/data//" becomes "/data"; the size check keeps a bare "/" from
    // turning into an empty base.
    std::string base = dataPath;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Entries collect here and reach `out` only after the last one passes, so a refusal halfway
    // leaves `out` empty, not partly filled.
    std::vector<ListEntry> resolved;
    resolved.reserve(entries.size());
    for (auto& e : entries) {
        std::string local;
        if (!engine::IsSafeRelativePath(e.path) || !engine::ResolveInside(base, e.path, &local)) {
            if (error) *error = "refused path \"" + e.path + "\": it leaves the data folder";
            if (badPath) *badPath = e.path;
            return false;
        }
        std::string md5 = e.md5;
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

bool WellFormedPublicKey(std::string_view publicKeyHex) {
    while (!publicKeyHex.empty() && (publicKeyHex.front() == ' ' || publicKeyHex.front() == '\t'))
        publicKeyHex.remove_prefix(1);
    // The end also loses line breaks, as a key read from a text file may carry one; blanks inside
    // the key still fail the digit check.
    while (!publicKeyHex.empty() && (publicKeyHex.back() == ' ' || publicKeyHex.back() == '\t' ||
                                     publicKeyHex.back() == '\n' || publicKeyHex.back() == '\r'))
        publicKeyHex.remove_suffix(1);
    if (publicKeyHex.size() != 64) return false;
    for (char c : publicKeyHex)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool VerifyList(std::string_view list, std::string_view signatureHex, std::string_view publicKeyHex) {
    return engine::VerifyDetached(list, signatureHex, publicKeyHex);
}

std::string CacheBreaker(int64_t unixSeconds) {
    return GameTool::GetTimestampFormat(unixSeconds, "yyyymmddhhmmss");
}

std::optional<std::string> FileMd5(const std::string& path) {
    auto bytes = engine::ReadFile(path);
    if (!bytes) return std::nullopt;
    return engine::Md5Hex(*bytes);
}

}  // namespace sizzle::hot_update
