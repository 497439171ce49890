/*
 * Finds the text of a script by turning its path into a bundle name and an asset name. Load
 * registers the bundles from a fixed file list in a map, and Read looks them up there. The two
 * sides meet only through the key, so the name made from a file and the name made from a script
 * path must follow the same spelling.
 */
#include "scripting/script_bundles.h"

#include <filesystem>

#include "engine/bundle.h"
#include "engine/log.h"
#include "engine/text.h"

namespace sizzle {
namespace {
using engine::Lower;

}  // namespace

// Load tries only these files, so scripts in a new folder also need their bundle listed here.
const std::vector<std::string>& ScriptBundles::Files() {
    static const std::vector<std::string> files = {
        "lua/lua.vexa3d",
        "lua/lua_math.vexa3d",
        "lua/lua_system.vexa3d",
        "lua/lua_system_reflection.vexa3d",
        "lua/lua_vexaengine.vexa3d",
        "lua/lua_common.vexa3d",
        "lua/lua_logic.vexa3d",
        "lua/lua_view.vexa3d",
        "lua/lua_controller.vexa3d",
        "lua/lua_misc.vexa3d",
        "lua/lua_httpserver.vexa3d",
        "lua/lua_kscripts.vexa3d",
        "lua/lua_protobuf.vexa3d",
        "lua/lua_3rd_cjson.vexa3d",
        "lua/lua_3rd_luabitop.vexa3d",
        "lua/lua_3rd_pbc.vexa3d",
        "lua/lua_3rd_pblua.vexa3d",
        "lua/lua_3rd_sproto.vexa3d",
    };
    return files;
}

// The prefix is cut only at the start and the extension only at the end; other names are just
// lower-cased. "lua/lua_3rd_cjson.vexa3d" becomes "lua_3rd_cjson", the key BundleFor makes for the
// folder "3rd/cjson".
std::string ScriptBundles::RegisteredName(const std::string& file) {
    std::string name = file;
    if (name.rfind("lua/", 0) == 0) name = name.substr(4);
    if (name.ends_with(engine::kBundleExtension))
        name.resize(name.size() - std::string_view(engine::kBundleExtension).size());
    return Lower(name);
}

std::string ScriptBundles::BundleFor(const std::string& scriptPath) {
    const size_t slash = scriptPath.find_last_of('/');
    if (slash == std::string::npos) return "lua";
    std::string folder = Lower(scriptPath.substr(0, slash));
    for (auto& c : folder)
        if (c == '/') c = '_';
    return "lua_" + folder;
}

// The file name keeps its case, unlike the folder part. "Logic/Game" and "Logic/Game.lua" both
// give "Game.lua.bytes".
std::string ScriptBundles::AssetFor(const std::string& scriptPath) {
    const size_t slash = scriptPath.find_last_of('/');
    std::string file = slash == std::string::npos ? scriptPath : scriptPath.substr(slash + 1);
    if (!file.ends_with(".lua")) file += ".lua";
    return file + ".bytes";
}

int ScriptBundles::Load(const std::string& dataPath) {
    int loaded = 0;
    for (const std::string& file : Files()) {
        const std::string path = dataPath + file;
        std::error_code ec;
        // With the error code overload a failed file query does not throw; it counts as a missing
        // file.
        if (!std::filesystem::is_regular_file(path, ec)) continue;  // not shipped: skipped
        std::string error;
        auto bundle = engine::AssetBundle::LoadFromFile(path, &error);
        if (!bundle) {
            engine::LogError("LuaManager: script bundle " + file + " cannot be read: " + error);
            continue;
        }
        Add(RegisteredName(file), std::move(bundle));
        ++loaded;
    }
    return loaded;
}

void ScriptBundles::Add(const std::string& name, std::shared_ptr<engine::AssetBundle> bundle) {
    // Null bundles are refused, so Read can use a found entry without a check. A name already
    // present gets the new bundle.
    if (bundle) bundles_[name] = std::move(bundle);
}

std::optional<std::string> ScriptBundles::Read(const std::string& scriptPath) const {
    auto it = bundles_.find(BundleFor(scriptPath));
    if (it == bundles_.end()) return std::nullopt;
    const std::string assetName = AssetFor(scriptPath);
    // Asking first keeps an absent script quiet, while one that is present but fails to load is
    // logged below.
    if (!it->second->Contains(assetName)) return std::nullopt;
    std::string error;
    auto asset = it->second->LoadAsset(assetName, engine::AssetKind::Any, &error);
    if (!asset) {
        engine::LogError("LuaManager: " + scriptPath + " in " + it->first + " cannot be read: " + error);
        return std::nullopt;
    }
    // The load accepts any kind, so assets that hold no script text are turned away here.
    if (asset->kind != engine::AssetKind::Text && asset->kind != engine::AssetKind::Bytes)
        return std::nullopt;
    return asset->text;
}

void ScriptBundles::Clear() {
    bundles_.clear();
}

}  // namespace sizzle
