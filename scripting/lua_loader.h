// Finds scripts by name for the Lua state: in registered in-memory chunks (the script bundles
// hand their text assets over), in chunk providers (looked up on demand), then in search folders.
//
// Names: a module name ("Logic.Game"), a path ("Logic/Game") or a file name ("Main.lua",
// "Logic/Game.lua.bytes") all stand for the script path "Logic/Game". A name that is absolute,
// climbs out with "..", or is empty is refused: scripts are only read below the search folders.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sizzle {

class LuaLoader {
public:
    struct Script {
        std::string path;  // normalised, no extension ("Logic/Game")
        std::string text;
        std::string origin;  // where it came from, for messages ("chunk", a file path)
    };
    // Gets the text of a script path (normalised, no extension) or nothing.
    using Provider = std::function<std::optional<std::string>(const std::string& path)>;

    void AddSearchPath(std::string folder);
    const std::vector<std::string>& searchPaths() const { return folders_; }
    // Registers (or replaces) the text of a script under its name.
    void AddChunk(std::string_view name, std::string text);
    void RemoveChunk(std::string_view name);
    void AddProvider(Provider provider);
    void Clear();

    std::optional<Script> Find(std::string_view name) const;

    // The script path a name stands for; nothing when the name is refused.
    static std::optional<std::string> Normalize(std::string_view name);

private:
    std::vector<std::string> folders_;
    std::map<std::string, std::string, std::less<>> chunks_;
    std::vector<Provider> providers_;
};

}  // namespace sizzle
