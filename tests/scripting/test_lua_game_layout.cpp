// The script layer of assets/lua as the boot gets it: packed by the pack tool into the script
// bundles, read back from those bundles by path, and run in the boot's order up to
// Game.OnInitOK. A script in a folder whose bundle the boot does not load would be missing here.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "apps/pack/pack.h"
#include "lua/binding.h"
#include "scripting/lua_state.h"
#include "scripting/script_bundles.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/test_world.h"

namespace sizzle {
namespace {

namespace fs = std::filesystem;
using testing::CheckExpr;
using testing::TempDir;
using testing::TestWorld;

// Checks that the pack tool and the runtime loader agree on where each script lives, then proves
// it by booting from a real package. The first test compares the two naming schemes file by file.
// The second packs a copy of the scripts, loads the resulting bundles and runs the boot steps
// through them. Both take their list of scripts from the source tree, so a new script is covered
// without editing the tests.
const fs::path kScripts = fs::path(SIZZLE_SOURCE_DIR) / "assets" / "lua";

std::vector<std::string> ScriptFiles() {
    std::vector<std::string> files;
    for (auto& e : fs::recursive_directory_iterator(kScripts))
        if (e.is_regular_file() && e.path().extension() == ".lua")
            files.push_back(fs::relative(e.path(), kScripts).generic_string());
    return files;
}

TEST(GameScriptLayout, EveryScriptLivesInABundleTheBootLoads) {
    const auto& boot = ScriptBundles::Files();
    std::set<std::string> loaded(boot.begin(), boot.end());
    const auto files = ScriptFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& rel : files) {
        EXPECT_TRUE(loaded.contains(pack::ScriptBundleOf(rel)))
            << rel << " is packed into " << pack::ScriptBundleOf(rel);
        // Drops the four characters of ".lua", as the loader works without the extension:
        // "Logic/Game.lua" becomes "Logic/Game".
        std::string path = rel.substr(0, rel.size() - 4);
        EXPECT_EQ("lua/" + ScriptBundles::BundleFor(path) + ".vexa3d", pack::ScriptBundleOf(rel)) << rel;
        EXPECT_EQ(ScriptBundles::AssetFor(path), pack::ScriptAssetOf(rel)) << rel;
    }
}

TEST(GameScriptLayout, PackedScriptsBootFromTheScriptBundles) {
    TempDir dir;
    const fs::path assets = fs::path(dir.path()) / "assets";
    fs::create_directories(assets);
    fs::copy(kScripts, assets / "lua", fs::copy_options::recursive);
    pack::Options o;
    o.assetsDir = assets.string();
    o.outDir = (fs::path(dir.path()) / "package").string();
    pack::Report report;
    std::string error;
    ASSERT_TRUE(pack::BuildPackage(o, report, &error)) << error;
    EXPECT_EQ(report.scripts, static_cast<int>(ScriptFiles().size()));

    TestWorld w;
    ScriptBundles bundles;
    EXPECT_GT(bundles.Load(o.outDir + "/"), 0);
    LuaState& state = w->Get<LuaState>();
    // Added before the first DoFile, so that even Main.lua is read out of the bundles.
    state.loader().AddProvider([&bundles](const std::string& path) { return bundles.Read(path); });
    state.StartHost();
    // Each && stops at the first failure, so a later script never runs on top of one that did not
    // load.
    EXPECT_TRUE(state.DoFile("Main.lua") && state.CallFunction("Main"));
    EXPECT_TRUE(state.DoFile("Logic/Game") && state.DoFile("Logic/Why") && state.DoFile("KScripts/KMain"));
    EXPECT_TRUE(state.CallFunction("Game.OnInitOK"));

    lua_State* L = state.L();
    EXPECT_EQ(CheckExpr<bool>(L, "Game.initialized"), true);
    // Joining the names makes a failure print the functions that are missing.
    EXPECT_EQ(CheckExpr<std::string>(L, "table.concat(Why.MissingFunctions(), ', ')"), "");
    EXPECT_FALSE(w.LogHas("Lua error")) << "a script failed while booting";
}

}  // namespace
}  // namespace sizzle
