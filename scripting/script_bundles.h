// The script bundles: the 18 asset bundle files under the data folder's "lua/" that hold the
// script layer. Each is registered under its file name without "lua/" and the extension,
// lower-cased ("lua/lua_logic.vexa3d" -> "lua_logic"). A script path is read from the bundle
// "lua" + "_" + its folder part lower-cased with "/" turned to "_" ("Logic/Game" -> lua_logic,
// "KScripts/KMain" -> lua_kscripts, a script without folder -> "lua"), as the text asset named
// after the file with ".lua" added when missing and then ".bytes" ("Game.lua.bytes").
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class AssetBundle;
}

namespace sizzle {

class ScriptBundles {
public:
    // The bundle files, relative to the data folder, in load order.
    static const std::vector<std::string>& Files();
    // "lua/lua_logic.vexa3d" -> "lua_logic".
    static std::string RegisteredName(const std::string& file);
    // The bundle and text asset a script path is read from.
    static std::string BundleFor(const std::string& scriptPath);
    static std::string AssetFor(const std::string& scriptPath);

    // Reads every bundle file present under `dataPath` (a folder ending in "/"). A missing file
    // is skipped quietly; a file that is not a valid bundle is logged as an error and skipped.
    // Returns the number of bundles loaded.
    int Load(const std::string& dataPath);
    void Add(const std::string& name, std::shared_ptr<engine::AssetBundle> bundle);
    bool Has(const std::string& name) const { return bundles_.contains(name); }
    size_t size() const { return bundles_.size(); }
    // The text of a script path (normalised, without extension), or nothing.
    std::optional<std::string> Read(const std::string& scriptPath) const;
    void Clear();

private:
    std::map<std::string, std::shared_ptr<engine::AssetBundle>> bundles_;
};

}  // namespace sizzle
