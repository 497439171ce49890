/*
 * Loads asset bundles with their dependencies and hands the requested assets to callbacks.
 * LoadAsset queues a request under the bundle's path and starts one coroutine per path;
 * OnLoadAsset has OnLoadAssetBundle fetch what is missing, then serves the queue over several
 * frames. Initialize has to finish first, because short bundle names and dependencies are resolved
 * through the manifest it loads. A loaded bundle stays in m_LoadedAssetBundles with a reference
 * count, which the unload methods lower.
 */
#include "scripting/resource_manager.h"

#include <algorithm>
#include <filesystem>

#include "engine/log.h"
#include "engine/text.h"
#include "engine/world.h"
#include "scripting/app_const.h"

namespace sizzle {

namespace {
using engine::Lower;

// Kept in a slot of the current World, so each World has its own manager, base URL override and
// listener.
struct ResourceSlots {
    engine::Ref<ResourceManager> instance;
    std::optional<std::string> baseUrl;
    std::function<void(const ResourceManager::BundleTable&)> tableListener;
};

ResourceSlots* Slots() {
    engine::World* w = engine::World::Current();
    return w ? &w->Slot<ResourceSlots>() : nullptr;
}

}  // namespace

ResourceManager* ResourceManager::Instance() {
    auto* s = Slots();
    return s ? s->instance.get() : nullptr;
}

std::string ResourceManager::BundleBaseURL() {
    auto* s = Slots();
    if (s && s->baseUrl) return *s->baseUrl;
    engine::World* w = engine::World::Current();
    if (!w) return {};
    if (w->isEditor()) {
        std::string cwd = std::filesystem::current_path().string();
        return "file://" + cwd + "/Assets/StreamingAssets/";
    }
    if (w->platform() == engine::Platform::Desktop) return "file://" + AppPaths::AppContentPath();
    auto data = AppPaths::DataPath();
    return data ? "file:///" + *data : std::string();
}

void ResourceManager::SetBundleBaseURL(std::string url) {
    if (auto* s = Slots()) s->baseUrl = std::move(url);
}

void ResourceManager::SetBundleTableListener(std::function<void(const BundleTable&)> fn) {
    if (auto* s = Slots()) s->tableListener = std::move(fn);
}

void ResourceManager::Awake() {
    if (auto* s = Slots()) s->instance = this;
}

void ResourceManager::OnDestroy() {
    auto* s = Slots();
    // Clears the slot only if it still points here; a manager that woke later has taken it over
    // and must stay registered.
    if (s && s->instance.get() == this) s->instance.reset();
}

// ---------------------------------------------------------------- requests

void ResourceManager::Initialize(const std::string& manifestName, std::function<void()> initOK) {
    // The base URL is copied here, so a later SetBundleBaseURL does not reach this manager until
    // Initialize runs again.
    m_BaseDownloadingURL = BundleBaseURL();
    LoadAsset(engine::AssetKind::Manifest, manifestName, {engine::kManifestAssetName},
              [this, initOK = std::move(initOK)](const engine::AssetList& objs) {
                  if (!objs.empty() && objs[0] && objs[0]->manifest) {
                      m_AssetBundleManifest = objs[0]->manifest;
                      m_AllManifest = m_AssetBundleManifest->GetAllAssetBundles();
                  }
                  // Runs even when the bundle held no manifest, but not when the bundle itself
                  // failed to load: OnLoadAsset then drops the request.
                  if (initOK) initOK();
              },
              {});
}

void ResourceManager::LoadPrefab(const std::string& abName, const std::string& assetName,
                                 AssetsCallback callback) {
    LoadAsset(engine::AssetKind::Template, abName, {assetName}, std::move(callback), {});
}

void ResourceManager::LoadPrefab(const std::string& abName, const std::vector<std::string>& assetNames,
                                 AssetsCallback callback) {
    LoadAsset(engine::AssetKind::Template, abName, assetNames, std::move(callback), {});
}

void ResourceManager::LoadPrefab(const std::string& abName, const std::vector<std::string>& assetNames,
                                 ScriptAssetsFunc func) {
    LoadAsset(engine::AssetKind::Template, abName, assetNames, {}, std::move(func));
}

void ResourceManager::LoadAudioClip(const std::string& abName, const std::string& assetName,
                                    AssetsCallback callback) {
    LoadAsset(engine::AssetKind::AudioClip, abName, {assetName}, std::move(callback), {});
}

// Turns a bundle name into its path in the manifest: the name is lower-cased, given the extension
// if it lacks it, and compared with the last path component of each entry, so "Login" can find an
// entry in folder "ui/". The first match wins. A name with a slash is returned without a look at
// the manifest. Empty means unresolved, which also happens, without a log line, before the
// manifest is loaded.
std::string ResourceManager::GetRealAssetPath(const std::string& abName) {
    if (abName == engine::kManifestBundleName) return abName;
    std::string name = Lower(abName);
    if (!name.ends_with(engine::kBundleExtension)) name += engine::kBundleExtension;
    if (name.find('/') != std::string::npos) return name;
    if (!m_AllManifest) return {};
    for (auto& path : *m_AllManifest) {
        size_t slash = path.find_last_of('/');
        if ((slash == std::string::npos ? path : path.substr(slash + 1)) == name) return path;
    }
    engine::LogError("GetRealAssetPath Error:>>" + name);
    return {};
}

void ResourceManager::LoadAsset(engine::AssetKind kind, const std::string& abName,
                                const std::vector<std::string>& assetNames, AssetsCallback action,
                                ScriptAssetsFunc func) {
    const std::string path = GetRealAssetPath(abName);
    // An unresolved name ends here, and neither callback is called.
    if (path.empty()) return;
    LoadAssetRequest request{kind, assetNames, std::move(func), std::move(action)};
    auto it = m_LoadRequests.find(path);
    if (it != m_LoadRequests.end()) {
        it->second.push_back(std::move(request));  // served by the load already under way
        return;
    }
    // An entry in m_LoadRequests marks a coroutine at work on that path. The request goes in
    // before the start because OnLoadAsset reads its kind and its work from this list.
    m_LoadRequests[path].push_back(std::move(request));
    StartCoroutine(OnLoadAsset(path));
}

// Counts a bundle as loaded only when its recorded dependencies are in the table too; nullptr can
// therefore mean that just a dependency is absent. The pointer refers into the table and dies with
// its entry.
AssetBundleInfo* ResourceManager::GetLoadedAssetBundle(const std::string& abName) {
    auto it = m_LoadedAssetBundles.find(abName);
    if (it == m_LoadedAssetBundles.end()) return nullptr;
    auto deps = m_Dependencies.find(abName);
    if (deps != m_Dependencies.end())
        for (auto& d : deps->second)
            if (!m_LoadedAssetBundles.contains(d)) return nullptr;
    return &it->second;
}

// The name is taken by value because the coroutine outlives the caller's string.
engine::Routine ResourceManager::OnLoadAsset(std::string abName) {
    if (!GetLoadedAssetBundle(abName)) {
        // The first request decides the kind for the whole bundle load; Manifest makes
        // OnLoadAssetBundle skip the dependency step.
        auto first = m_LoadRequests.find(abName);
        const engine::AssetKind kind = first != m_LoadRequests.end() && !first->second.empty()
                                           ? first->second.front().assetType
                                           : engine::AssetKind::Template;
        co_await OnLoadAssetBundle(abName, kind, {});
        if (!GetLoadedAssetBundle(abName)) {
            // All requests waiting on this path are dropped without their callbacks; removing the
            // entry lets a later request try again.
            m_LoadRequests.erase(abName);
            engine::LogError("OnLoadAsset--->>>" + abName);
            co_return;
        }
    }
    if (!m_LoadRequests.contains(abName)) co_return;
    // Requests appended while this one is served are served here too: the length is read anew.
    for (size_t i = 0; m_LoadRequests.contains(abName) && i < m_LoadRequests[abName].size(); ++i) {
        const engine::AssetKind kind = m_LoadRequests[abName][i].assetType;
        const std::vector<std::string> names = m_LoadRequests[abName][i].assetNames;
        // Shared ownership keeps the bundle object alive across the waits below, even if its table
        // entry goes.
        std::shared_ptr<engine::AssetBundle> bundle = m_LoadedAssetBundles[abName].m_AssetBundle;
        engine::AssetList result;
        for (auto& name : names) {
            std::string why;
            engine::AssetPtr asset;
            if (bundle && bundle->Contains(name)) {
                asset = bundle->LoadAsset(name, kind, &why);
                if (!asset && !why.empty()) engine::LogError(why);
            }
            // One frame passes per name, found or not: a request for three assets is answered
            // three frames after its turn begins.
            co_await engine::NextFrame();
            // A missing asset is stored as null, so result[k] always belongs to names[k].
            result.push_back(std::move(asset));
        }
        if (!m_LoadRequests.contains(abName) || i >= m_LoadRequests[abName].size()) break;
        // Callbacks may start further requests (which append to this list): take them out first.
        auto sharp = std::move(m_LoadRequests[abName][i].sharpFunc);
        auto lua = std::move(m_LoadRequests[abName][i].luaFunc);
        m_LoadRequests[abName][i].sharpFunc = nullptr;
        m_LoadRequests[abName][i].luaFunc = {};
        if (sharp) sharp(result);
        // Frees whatever the callback captured before the script function runs.
        sharp = nullptr;
        if (lua) lua.call(result);
        lua = {};
        // Adds one reference per served request, however many assets it named. The entry is looked
        // up again because a callback may have changed the table.
        if (auto it = m_LoadedAssetBundles.find(abName); it != m_LoadedAssetBundles.end())
            ++it->second.m_ReferencedCount;
    }
    // Nothing suspends between the last length check and this line, so no request can slip in and
    // be lost. A later one starts a new coroutine.
    m_LoadRequests.erase(abName);
}

// Fetches one bundle after walking its dependencies depth first. The chain is copied into each
// call and holds the path from the root: if a needs b and b needs a, the call for b has chain {a,
// b} and skips a, which ends the loop.
engine::Routine ResourceManager::OnLoadAssetBundle(std::string abName, engine::AssetKind type,
                                                   std::vector<std::string> chain) {
    const std::string url = m_BaseDownloadingURL + abName;
    std::shared_ptr<engine::BundleRequest> download;
    chain.push_back(abName);
    if (!engine::IsSafeRelativePath(abName)) {
        // A path that would leave the bundle folder is never fetched.
        engine::LogError("bundle path \"" + abName + "\" leaves the bundle folder");
    } else if (type == engine::AssetKind::Manifest) {
        // The manifest is fetched without dependencies or hash, as both are read from the manifest
        // itself.
        download = engine::BundleRequest::Get(url);
    } else {
        std::vector<std::string> deps;
        if (m_AssetBundleManifest) deps = m_AssetBundleManifest->GetAllDependencies(abName);
        if (!deps.empty()) {
            // Recorded before the dependencies load, so GetLoadedAssetBundle refuses this bundle
            // until they are present.
            m_Dependencies[abName] = deps;
            for (auto& d : deps) {
                if (auto it = m_LoadedAssetBundles.find(d); it != m_LoadedAssetBundles.end()) {
                    ++it->second.m_ReferencedCount;
                } else if (!m_LoadRequests.contains(d) &&
                           std::find(chain.begin(), chain.end(), d) == chain.end()) {
                    // (a bundle already on this walk's chain would only loop back to itself)
                    co_await OnLoadAssetBundle(d, type, chain);
                }
            }
        }
        download = engine::BundleRequest::Get(
            url, m_AssetBundleManifest ? m_AssetBundleManifest->GetAssetBundleHash(abName) : std::string{});
    }
    if (download) {
        co_await download->Send();
        // Another walk may have stored the same bundle during the wait; its entry and reference
        // count are kept.
        if (!m_LoadedAssetBundles.contains(abName)) {
            if (auto b = download->assetBundle())
                m_LoadedAssetBundles[abName] = AssetBundleInfo{std::move(b), 0};
            else
                engine::LogError(download->error());
        }
    }
    // Called at the end of each pass, dependencies' passes included, whether or not the download
    // succeeded.
    if (auto* s = Slots(); s && s->tableListener) s->tableListener(m_LoadedAssetBundles);
}

// ---------------------------------------------------------------- unloading

void ResourceManager::UnloadAssetBundle(const std::string& abName, bool isThorough) {
    const std::string path = GetRealAssetPath(abName);
    engine::LogInfo(std::to_string(m_LoadedAssetBundles.size()) +
                    " assetbundle(s) in memory before unloading " + path);
    // The bundle goes before its dependencies: GetLoadedAssetBundle returns nullptr once a
    // recorded dependency has left the table, and the bundle could then no longer be released.
    UnloadAssetBundleInternal(path, isThorough);
    UnloadDependencies(path, isThorough);
    engine::LogInfo(std::to_string(m_LoadedAssetBundles.size()) +
                    " assetbundle(s) in memory after unloading " + path);
}

void ResourceManager::UnloadDependencies(const std::string& abName, bool isThorough) {
    auto it = m_Dependencies.find(abName);
    if (it == m_Dependencies.end()) return;
    const std::vector<std::string> deps = it->second;
    for (auto& d : deps) UnloadAssetBundleInternal(d, isThorough);
    m_Dependencies.erase(abName);
}

void ResourceManager::UnloadAssetBundleInternal(const std::string& abName, bool isThorough) {
    AssetBundleInfo* bundle = GetLoadedAssetBundle(abName);
    if (!bundle) return;
    // A bundle with count 2 survives the first call at 1 and is unloaded by the second at 0. The
    // test is <= 0 because a bundle loaded purely as a dependency starts at 0 and drops to -1.
    if (--bundle->m_ReferencedCount <= 0) {
        // The count stays lowered, but the entry is kept for the coroutine that is still reading
        // it.
        if (m_LoadRequests.contains(abName)) return;  // still being served
        if (bundle->m_AssetBundle) bundle->m_AssetBundle->Unload(isThorough);
        m_LoadedAssetBundles.erase(abName);
        engine::LogInfo(abName + " has been unloaded successfully");
    }
}

}  // namespace sizzle
