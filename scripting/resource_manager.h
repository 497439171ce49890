// ResourceManager: loads assets out of asset bundles for the script panels, the sound manager and
// the scripts. It reads the bundle manifest once ("StreamingAssets"), resolves short bundle names
// to the manifest's paths, loads each bundle with all its dependencies, merges concurrent requests
// for one bundle into one load, hands the loaded assets to a game callback or a script function,
// and counts references so that bundles can be unloaded.
//
// Everything runs on the main thread as routines hosted by the manager's component:
//  - a request for a bundle path that already has waiting requests joins them, so at most one load
//    routine runs per path and the waiting-list key doubles as the "loading" flag;
//  - assets are loaded one name per frame, so a request finishes no sooner than one frame after
//    its bundle is in memory;
//  - bundles are fetched through the World's hash-keyed bundle cache (engine/bundle.h).
//
// Log lines: "GetRealAssetPath Error:>>" + name (unknown bundle), "OnLoadAsset--->>>" + path (a
// bundle that could not be loaded; its waiting requests are dropped without callbacks),
// N + " assetbundle(s) in memory before unloading " / "after unloading " + path and
// path + " has been unloaded successfully".
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/bundle.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "scripting/framework_base.h"

namespace sizzle {

// A script function handed to a load: called once with the asset list, then released.
struct ScriptAssetsFunc {
    std::function<void(const engine::AssetList&)> call;
    explicit operator bool() const { return static_cast<bool>(call); }
};

struct LoadAssetRequest {
    engine::AssetKind assetType = engine::AssetKind::Template;
    std::vector<std::string> assetNames;
    ScriptAssetsFunc luaFunc;
    std::function<void(const engine::AssetList&)> sharpFunc;
};

struct AssetBundleInfo {
    std::shared_ptr<engine::AssetBundle> m_AssetBundle;
    int m_ReferencedCount = 0;
};

class ResourceManager : public Manager {
public:
    using AssetsCallback = std::function<void(const engine::AssetList&)>;
    using BundleTable = std::map<std::string, AssetBundleInfo>;

    const char* TypeName() const override { return "ResourceManager"; }

    // The World's manager (the last one made), or nullptr.
    static ResourceManager* Instance();

    // The bundle base address Initialize uses: the one set for this World, else on the device
    // "file:///" + the data folder; in the editor "file://" + the working folder +
    // "/Assets/StreamingAssets/"; in a desktop player "file://" + the package content folder.
    static std::string BundleBaseURL();
    static void SetBundleBaseURL(std::string url);
    // Receives the whole table of loaded bundles after every bundle fetch (the copy widget).
    static void SetBundleTableListener(std::function<void(const BundleTable&)> fn);

    void Initialize(const std::string& manifestName, std::function<void()> initOK = {});
    void LoadPrefab(const std::string& abName, const std::string& assetName, AssetsCallback callback);
    void LoadPrefab(const std::string& abName, const std::vector<std::string>& assetNames,
                    AssetsCallback callback);
    void LoadPrefab(const std::string& abName, const std::vector<std::string>& assetNames,
                    ScriptAssetsFunc func);
    void LoadAudioClip(const std::string& abName, const std::string& assetName, AssetsCallback callback);
    void UnloadAssetBundle(const std::string& abName, bool isThorough = false);

    void LoadAsset(engine::AssetKind kind, const std::string& abName,
                   const std::vector<std::string>& assetNames, AssetsCallback action, ScriptAssetsFunc func);
    std::string GetRealAssetPath(const std::string& abName);
    // The bundle if it and every bundle of its recorded dependency list are in memory.
    AssetBundleInfo* GetLoadedAssetBundle(const std::string& abName);

    std::string m_BaseDownloadingURL;
    std::optional<std::vector<std::string>> m_AllManifest;
    std::shared_ptr<engine::AssetBundleManifest> m_AssetBundleManifest;
    std::map<std::string, std::vector<std::string>> m_Dependencies;
    BundleTable m_LoadedAssetBundles;
    std::map<std::string, std::vector<LoadAssetRequest>> m_LoadRequests;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Routine OnLoadAsset(std::string abName);
    // `chain`: the bundles whose dependency walk led here, so that a dependency loop ends.
    engine::Routine OnLoadAssetBundle(std::string abName, engine::AssetKind type,
                                      std::vector<std::string> chain);
    void UnloadDependencies(const std::string& abName, bool isThorough);
    void UnloadAssetBundleInternal(const std::string& abName, bool isThorough);
};

}  // namespace sizzle
