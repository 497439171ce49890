// The pieces of the boot's hot update that judge outside data: the resource list "files.txt"
// from the update server (and the package), its signature "files.txt.sig", and the cache
// breaker of the update addresses.
//
// A list is only used when every entry is safe: its path stays inside the data folder (no
// absolute path, no ".." segment, no back slash, no "?" or "#", nothing through a link that
// leads out) and its MD5 is 32 hex digits. When the build's settings carry the update public
// key ("update_public_key", Ed25519 in hex), the list must also verify against "files.txt.sig".
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle.h"

namespace sizzle::hot_update {

struct ListEntry {
    std::string path;   // relative path as listed (trimmed)
    std::string md5;    // lower-case hex
    std::string local;  // data folder + path
};

// Parses `text` and resolves every entry below `dataPath`. False, with `error` naming the first
// bad line or refused path (and `badPath` set to that path), when any entry is malformed or
// unsafe; `out` is then empty.
bool ReadList(std::string_view text, const std::string& dataPath, std::vector<ListEntry>& out,
              std::string* error, std::string* badPath = nullptr);

// The update public key of the current World's settings ("" when the list is not checked).
std::string UpdatePublicKey();
// True when `signatureHex` is a valid signature of exactly `list` under `publicKeyHex`.
// True when the key is 64 hex digits (surrounding blanks allowed), the form of a signing key.
bool WellFormedPublicKey(std::string_view publicKeyHex);
bool VerifyList(std::string_view list, std::string_view signatureHex, std::string_view publicKeyHex);

// The cache breaker of the update addresses: the local time of `unixSeconds` formatted with the
// pattern "yyyymmddhhmmss" (the minutes, not the month, in the second place; 12-hour hours).
std::string CacheBreaker(int64_t unixSeconds);

// The lower-case MD5 of a file's bytes; nothing when it cannot be read.
std::optional<std::string> FileMd5(const std::string& path);

}  // namespace sizzle::hot_update
