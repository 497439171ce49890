// Boot time to Game.OnInitOK with a warm cache: the data folder already holds the extracted and
// updated files, so a boot checks the (signed) update list against every local file, loads the
// manifest, reads the script bundles and runs the entry scripts. The update server is a
// file:// folder holding the same build, so no file is fetched; the version check (a game
// server round trip) is left out: each iteration starts at AppFacade::StartUp.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "base/settings.h"
#include "boot/boot.h"
#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "scripting/app_facade.h"
#include "scripting/game_manager.h"
#include "scripting/lua_loader.h"
#include "scripting/script_bundles.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = SIZZLE_SOURCE_DIR;

// The fixture scripts as script bundles, their manifest, files.txt and its signature.
std::string BuildPackage(const std::string& dir, const engine::SigningKeyPair& key) {
    const std::string lua = kSource + "/tests/fixtures/boot/assets/lua";
    std::map<std::string, std::unique_ptr<engine::BundleWriter>> bundles;
    for (const std::string& rel : engine::ListFiles(lua)) {
        auto path = sizzle::LuaLoader::Normalize(rel);
        if (!path) continue;
        const std::string file = "lua/" + sizzle::ScriptBundles::BundleFor(*path) + ".vexa3d";
        auto& w = bundles[file];
        if (!w) w = std::make_unique<engine::BundleWriter>(file);
        w->AddAsset(sizzle::ScriptBundles::AssetFor(*path), engine::AssetKind::Text,
                    *engine::ReadFile(lua + "/" + rel));
    }
    engine::AssetBundleManifest manifest;
    for (auto& [file, w] : bundles) {
        const std::string bytes = w->Build();
        engine::WriteFileAtomic(dir + "/" + file, bytes);
        manifest.Add({file, engine::Md5Hex(bytes), {}});
    }
    engine::BundleWriter m(engine::kManifestBundleName);
    m.AddAsset(engine::kManifestAssetName, engine::AssetKind::Manifest, manifest.ToJson());
    engine::WriteFileAtomic(dir + "/" + engine::kManifestBundleName, m.Build());
    const std::string list = engine::BuildFileList(dir);
    engine::WriteFileAtomic(dir + "/files.txt", list);
    engine::WriteFileAtomic(dir + "/files.txt.sig", engine::SignDetached(list, key));
    return list;
}

// One boot from StartUp to Game.OnInitOK on its own World.
void Boot(const std::string& device, const std::string& package, const engine::SigningKeyPair& key) {
    engine::WorldOptions o;
    o.dataRoot = device;
    o.packageDir = package;
    engine::World world(o);
    engine::World::Scope scope(world);
    sizzle::Settings& s = sizzle::Settings::Current();
    if (!s.LoadFile(kSource + "/assets/settings/dev.toml")) throw std::runtime_error("settings");
    s.SetString("WebUrl", "file://" + package + "/");
    s.SetString("update_public_key", key.publicKeyHex);
    engine::RegisterEngineComponents();
    sizzle::RegisterBootComponents();
    sizzle::AppFacade::Instance()->StartUp();
    for (int frame = 0; !sizzle::GameManager::Initialized(); ++frame) {
        if (frame > 100000) throw std::runtime_error("the boot did not reach Game.OnInitOK");
        world.Step(1.0f / 60.0f);
        if (frame > 200) std::this_thread::yield();  // only if something waits on the worker
    }
}

void BM_BootToOnInitOK_WarmCache(benchmark::State& state) {
    std::string tmpl = (fs::temp_directory_path() / "sizzlewick-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string root = tmpl;
    const std::string package = root + "/package";
    const auto key = engine::GenerateSigningKey();
    BuildPackage(package, key);
    try {
        Boot(root + "/device", package, key);  // cold: extraction fills the data folder
        for (auto _ : state) Boot(root + "/device", package, key);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_BootToOnInitOK_WarmCache)->Unit(benchmark::kMillisecond);

}  // namespace
