// The boot tests' world: a package built by the pack tool from tests/fixtures/boot/assets, a
// second build of (changed) assets published on the in-process devserver's hot-update folder,
// both signed with a key made for the test, and Worlds whose settings point at that devserver.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "apps/devserver/devserver.h"
#include "apps/pack/pack.h"
#include "base/settings.h"
#include "boot/boot.h"
#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "scripting/app_view.h"
#include "scripting/game_manager.h"
#include "scripting/lua_state.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/servers.h"
#include "tests/support/test_world.h"

namespace boottest {

namespace fs = std::filesystem;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;

inline const std::string kFixtureAssets = std::string(SIZZLE_SOURCE_DIR) + "/tests/fixtures/boot/assets";
inline const std::string kDevSettings = std::string(SIZZLE_SOURCE_DIR) + "/assets/settings/dev.toml";

inline void CopyTree(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

inline void WriteText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(engine::WriteFileAtomic(path, text)) << path;
}

inline std::string ReadText(const std::string& path) {
    return engine::ReadFile(path).value_or("");
}

// Steps frames (1/60 s of virtual time each) until `pred` holds; the download worker runs on
// real time, so each frame also gives it a millisecond. False after `realSeconds`.
inline bool StepUntil(engine::World& w, const std::function<bool()>& pred, double realSeconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        w.Step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline sizzle::GameManager* Game() {
    sizzle::AppFacade* f = sizzle::AppFacade::Instance();
    return f ? f->GetManager<sizzle::GameManager>(sizzle::ManagerName::Game) : nullptr;
}

// The boot ended, one way or the other.
inline bool BootEnded() {
    sizzle::GameManager* gm = Game();
    return gm && (gm->phase() == sizzle::GameManager::Phase::Ready ||
                  gm->phase() == sizzle::GameManager::Phase::Failed);
}

inline std::string LuaText(const std::string& expr) {
    auto* state = engine::World::Current()->Find<sizzle::LuaState>();
    if (!state || !state->L()) return "<no state>";
    std::string error;
    auto v = sizzle::testing::CheckExpr<std::string>(state->L(), expr, &error);
    return v ? *v : "<" + error + ">";
}

inline std::string Trace() {
    return LuaText("table.concat(BootTrace or {}, ',')");
}

inline sizzle::AppView* MessageView() {
    engine::GameObject* g = engine::GameObject::Find("GlobalGenerator");
    return g ? g->GetComponent<sizzle::AppView>() : nullptr;
}

class BootEnv {
public:
    // `changeServer` edits a copy of the fixture assets before the server's build.
    explicit BootEnv(const std::function<void(const std::string& assets)>& changeServer = DefaultChange) {
        root_ = tmp_.path();
        key_ = engine::GenerateSigningKey();
        keyFile_ = root_ + "/update-sign.key";
        WriteText(keyFile_, key_.secretKeyHex);

        Build(kFixtureAssets, package(), "");
        const std::string serverAssets = root_ + "/server-assets";
        CopyTree(kFixtureAssets, serverAssets);
        if (changeServer) changeServer(serverAssets);
        Build(serverAssets, root_ + "/server-package", serverRoot());

        devserver::Options o;
        o.settings_path = kDevSettings;
        o.files_root = serverRoot();
        server_ = std::make_unique<devserver::Server>(o);
        std::string error;
        started_ = server_->Start(&error);
        EXPECT_TRUE(started_) << error;
    }

    // The server's build differs from the package in one script.
    static void DefaultChange(const std::string& assets) {
        std::ofstream(assets + "/lua/Logic/Why.lua", std::ios::app)
            << "BootTrace[#BootTrace + 1] = \"Why v2\"\n";
    }

    std::string package() const { return root_ + "/package"; }
    std::string serverRoot() const { return root_ + "/server"; }
    std::string updateDir() const { return serverRoot() + "/HotUpdate/1/"; }
    std::string device() const { return root_ + "/device"; }
    std::string dataDir() const { return device() + "/persistent/sizzlewick/"; }
    const std::string& root() const { return root_; }
    const engine::SigningKeyPair& key() const { return key_; }
    devserver::Server& server() { return *server_; }
    bool started() const { return started_; }

    // Replaces the server's list (signed with the test key unless told otherwise).
    void PublishList(const std::string& text, bool sign = true) {
        WriteText(updateDir() + "files.txt", text);
        if (sign) WriteText(updateDir() + "files.txt.sig", engine::SignDetached(text, key_));
    }
    // Replaces a published file and lists it with its new MD5.
    void PublishFile(const std::string& rel, const std::string& bytes) {
        WriteText(updateDir() + rel, bytes);
        std::string list = ReadText(updateDir() + "files.txt");
        const std::string line = rel + "|";
        size_t at = list.find(line);
        ASSERT_NE(at, std::string::npos) << rel;
        list.replace(at + line.size(), 32, engine::Md5Hex(bytes));
        PublishList(list);
    }

    // A World on the device folder and package, settings pointing at the devserver, booted
    // (the scene is built; the boot runs on the next frames).
    std::unique_ptr<TestWorld> Boot(bool checkSignature = true) {
        sizzle::testing::TestWorldOptions o;
        o.dataRoot = device();
        o.packageDir = package();
        auto w = std::make_unique<TestWorld>(o);
        sizzle::Settings& s = sizzle::Settings::Current();
        std::string error;
        EXPECT_TRUE(s.LoadFile(kDevSettings, &error)) << error;
        sizzle::testing::PointServersAt(server_->GameBaseUrl(), server_->GeneralBaseUrl());
        s.SetString("WebUrl", server_->UpdateUrl());
        s.SetString("update_public_key", checkSignature ? key_.publicKeyHex : "");
        sizzle::BootOptions bo;
        bo.root = SIZZLE_SOURCE_DIR;
        bo.startSdk = false;
        auto r = sizzle::BootWorld(w->world(), bo);
        EXPECT_TRUE(r.ok) << r.error;
        return w;
    }

private:
    void Build(const std::string& assets, const std::string& out, const std::string& updateRoot) {
        pack::Options po;
        po.assetsDir = assets;
        po.outDir = out;
        po.signKeyFile = keyFile_;
        po.updateRoot = updateRoot;
        pack::Report report;
        std::string error;
        ASSERT_TRUE(pack::BuildPackage(po, report, &error)) << error;
    }

    TempDir tmp_;
    std::string root_;
    engine::SigningKeyPair key_;
    std::string keyFile_;
    std::unique_ptr<devserver::Server> server_;
    bool started_ = false;
};

// Paths of a files.txt whose MD5 differs between two lists (or that only the second has).
inline std::vector<std::string> ChangedPaths(const std::string& from, const std::string& to) {
    std::vector<engine::FileListEntry> a, b;
    engine::ParseFileList(from, a);
    engine::ParseFileList(to, b);
    std::vector<std::string> out;
    for (auto& e : b) {
        bool same = false;
        for (auto& o : a) same = same || (o.path == e.path && o.md5 == e.md5);
        if (!same) out.push_back(e.path);
    }
    return out;
}

}  // namespace boottest
