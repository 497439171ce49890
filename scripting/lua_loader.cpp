/*
 * Turns the accepted spellings of a script name into one path and looks it up in memory chunks,
 * then provider callbacks, then files below the search folders. Chunks are stored under the result
 * of Normalize and Find starts with it too, so both sides agree on the key. The first source that
 * has a text wins, so a chunk hides a file of the same path.
 */
#include "scripting/lua_loader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sizzle {
namespace fs = std::filesystem;

namespace {
bool StripSuffix(std::string& s, std::string_view suffix) {
    if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    s.resize(s.size() - suffix.size());
    return true;
}

std::optional<std::string> ReadFile(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

std::optional<std::string> LuaLoader::Normalize(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    // The outer suffix goes first: "Game.lua.bytes" becomes "Game.lua", then "Game". In the other
    // order ".lua" would stay.
    StripSuffix(s, ".bytes");
    StripSuffix(s, ".lua");
    // Dots separate folders only in a name without slashes: "Logic.Game" becomes "Logic/Game", but
    // "Logic/v1.2" keeps its dot. This has to follow the suffix step, or "Main.lua" would turn
    // into "Main/lua".
    if (s.find('/') == std::string::npos)
        for (char& c : s)
            if (c == '.') c = '/';
    if (s.empty() || s.front() == '/' || s.find(':') != std::string::npos ||
        s.find('\0') != std::string::npos)
        return std::nullopt;
    size_t start = 0;
    // The test is <= so that a trailing slash is caught: for "a/" start reaches 2, the size, and
    // the empty part is refused.
    while (start <= s.size()) {
        size_t slash = s.find('/', start);
        std::string_view part =
            std::string_view(s).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return s;
}

void LuaLoader::AddSearchPath(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    for (auto& f : folders_)
        if (f == folder) return;
    folders_.push_back(std::move(folder));
}

void LuaLoader::AddChunk(std::string_view name, std::string text) {
    // A refused name is dropped without a message.
    if (auto path = Normalize(name)) chunks_[*path] = std::move(text);
}

void LuaLoader::RemoveChunk(std::string_view name) {
    if (auto path = Normalize(name)) chunks_.erase(*path);
}

void LuaLoader::AddProvider(Provider provider) {
    providers_.push_back(std::move(provider));
}

void LuaLoader::Clear() {
    folders_.clear();
    chunks_.clear();
    providers_.clear();
}

std::optional<LuaLoader::Script> LuaLoader::Find(std::string_view name) const {
    auto path = Normalize(name);
    if (!path) return std::nullopt;
    if (auto it = chunks_.find(*path); it != chunks_.end()) return Script{*path, it->second, "chunk"};
    for (auto& p : providers_)
        if (auto text = p(*path)) return Script{*path, std::move(*text), "bundle"};
    for (auto& folder : folders_) {
        for (const char* ext : {".lua", ".bytes"}) {
            fs::path file = fs::path(folder) / (*path + ext);
            if (auto text = ReadFile(file)) return Script{*path, std::move(*text), file.string()};
        }
    }
    return std::nullopt;
}

}  // namespace sizzle
