// ResourceManager: name resolution, merged requests, reference counts, dependencies, unloading
// and the failures that drop requests with a logged error.
#include <gtest/gtest.h>

#include <climits>

#include "engine/world.h"
#include "scripting/lua_manager.h"
#include "scripting/lua_state.h"
#include "scripting/resource_manager.h"
#include "tests/lua/lua_test_support.h"
#include "tests/scripting/test_bundles_support.h"

namespace sizzle::bindings {
// Declared here for the binding test at the end, which calls it itself when registering the
// framework has not set up the class.
void wrap_ResourceManager(lua_State* L);
}

using namespace engine;
using bundletest::Prefab;
using sizzle::ResourceManager;
using sizzle::ScriptAssetsFunc;
using sizzle::testing::TestWorld;

namespace {

// A test puts its bundles on the shelf, calls Init to write and load the manifest, asks for assets
// and lets Settle run the frames that answer. It then reads the manager's own tables: which
// bundles are in memory, their counts, the waiting requests and the recorded dependencies. Bundles
// must be put there before Init, because the manifest is written in it.
class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        rm = GameObject::Create("GameManager")->AddComponent<ResourceManager>();
        ResourceManager::SetBundleBaseURL(shelf.base());
    }
    // Loading takes frames, so the world runs until the callback has come. The address of the
    // shelf was set in SetUp, before this call needs it.
    void Init() {
        shelf.WriteManifest();
        bool done = false;
        rm->Initialize("StreamingAssets", [&] { done = true; });
        ASSERT_TRUE(w->RunUntil([&] { return done; }, 5)) << "the manifest loads";
    }
    // Runs frames until no request waits.
    void Settle() {
        // A request that fails is taken out of the table as well, so this also ends for broken
        // bundles; whether the callback ran has to be checked separately.
        ASSERT_TRUE(w->RunUntil([&] { return rm->m_LoadRequests.empty(); }, 5));
    }
    // INT_MIN stands for a bundle that is not in memory. 0 would not do, as a freshly loaded
    // dependency really has that count.
    int Count(const std::string& path) const {
        auto it = rm->m_LoadedAssetBundles.find(path);
        return it == rm->m_LoadedAssetBundles.end() ? INT_MIN : it->second.m_ReferencedCount;
    }
    bool InMemory(const std::string& path) const { return rm->m_LoadedAssetBundles.contains(path); }
    // A running total for the whole world that includes the manifest, so the tests compare it with
    // a value taken beforehand.
    int Downloads() { return w->Get<BundleCache>().downloads; }

    TestWorld w;
    bundletest::BundleShelf shelf;
    ResourceManager* rm = nullptr;
};

}  // namespace

TEST_F(ResourceManagerTest, ResolvesNamesThroughTheManifest) {
    shelf.Put("panels/tikomain.vexa3d", {Prefab("TikoMainPanel")});
    shelf.Put("a/dup.vexa3d", {Prefab("A")});
    shelf.Put("b/dup.vexa3d", {Prefab("B")});

    EXPECT_EQ(rm->GetRealAssetPath("TikoMain"), "") << "no manifest yet";
    EXPECT_FALSE(w.LogHas("GetRealAssetPath Error"))
        << "an unresolved name before the manifest is not an error";

    Init();
    ASSERT_TRUE(rm->m_AllManifest);
    // Only the three bundles of the shelf are listed; the manifest's own bundle is not among them.
    EXPECT_EQ(rm->m_AllManifest->size(), 3u);
    EXPECT_TRUE(InMemory("StreamingAssets")) << "the manifest bundle keeps its name";
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"StreamingAssets", "StreamingAssets"},         // never lower-cased or given the extension
        {"TikoMain", "panels/tikomain.vexa3d"},         // short name found by file name
        {"TIKOMAIN.vexa3d", "panels/tikomain.vexa3d"},  // the extension is not doubled
        {"dup", "a/dup.vexa3d"},                        // the first in manifest order wins
        {"ui/Other", "ui/other.vexa3d"},                // a folder part bypasses the manifest
    };
    // A short name is lower-cased, given the extension and compared with the file names in the
    // manifest: "TikoMain" becomes "tikomain.vexa3d" and matches "panels/tikomain.vexa3d".
    // "ui/Other" gets a path although no such bundle is on the shelf, so a path is no proof that
    // the bundle exists.
    for (auto& c : cases) EXPECT_EQ(rm->GetRealAssetPath(c.name), c.path) << c.name;

    EXPECT_EQ(rm->GetRealAssetPath("Nope"), "");
    EXPECT_TRUE(w.LogHas("GetRealAssetPath Error:>>nope.vexa3d"));
}

TEST_F(ResourceManagerTest, TwoRequestsInOneFrameCostOneFetchAndEndAtCountTwo) {
    shelf.Put("panels/tikomain.vexa3d", {Prefab("TikoMainPanel")});
    Init();
    const int before = Downloads();
    std::vector<std::string> order;
    // The callbacks run after record has returned, so who is captured by value; order outlives
    // them and is captured by reference.
    auto record = [&](const char* who) {
        return [&order, who](const AssetList& assets) {
            ASSERT_EQ(assets.size(), 1u);
            ASSERT_TRUE(assets[0] && assets[0]->prefab);
            order.push_back(who);
        };
    };
    rm->LoadPrefab("TikoMain", "TikoMainPanel", record("first"));
    rm->LoadPrefab("TikoMain", "TikoMainPanel", record("second"));
    // Requests wait under the resolved path, so both are answered by one load, in the order they
    // were made.
    EXPECT_EQ(rm->m_LoadRequests["panels/tikomain.vexa3d"].size(), 2u) << "the second joins the first";
    EXPECT_TRUE(order.empty()) << "nothing answers within the calling frame";
    Settle();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Downloads() - before, 1);
    // Every request counts as a use, even though the bundle was fetched once, so it takes two
    // unloads to free it.
    EXPECT_EQ(Count("panels/tikomain.vexa3d"), 2);
}

TEST_F(ResourceManagerTest, RequestsMadeWhileServingJoinTheSameLoad) {
    shelf.Put("p.vexa3d", {Prefab("A")});
    Init();
    const int before = Downloads();
    int served = 0;
    rm->LoadPrefab("p", "A", [&](const AssetList&) {
        ++served;
        // This request is added to the list while that list is being served, so the serving code
        // must allow for it growing under its hands. It is answered by the same load and raises
        // the count to 2.
        rm->LoadPrefab("p", "A", [&](const AssetList&) { ++served; });
    });
    Settle();
    EXPECT_EQ(served, 2);
    EXPECT_EQ(Downloads() - before, 1);
    EXPECT_EQ(Count("p.vexa3d"), 2);
}

TEST_F(ResourceManagerTest, UnloadingReleasesFreshDependenciesToo) {
    shelf.Put("dep2.vexa3d", {Prefab("D2")});
    shelf.Put("dep1.vexa3d", {Prefab("D1")}, {"dep2.vexa3d"});
    shelf.Put("main.vexa3d", {Prefab("M")}, {"dep1.vexa3d"});
    Init();
    std::vector<size_t> tableSizes;
    // Set after Init, so the manifest's own load is not noted.
    ResourceManager::SetBundleTableListener(
        [&](const ResourceManager::BundleTable& t) { tableSizes.push_back(t.size()); });

    bool loaded = false;
    rm->LoadPrefab("main", "M", [&](const AssetList&) { loaded = true; });
    Settle();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Count("main.vexa3d"), 1);
    EXPECT_EQ(Count("dep1.vexa3d"), 0) << "a dependency loaded for the bundle starts at 0";
    // dep1's own walk loaded dep2; main's walk then found it in memory and raised it.
    EXPECT_EQ(Count("dep2.vexa3d"), 1);
    // The recorded list holds dep2 as well, though main itself names only dep1.
    EXPECT_EQ(rm->m_Dependencies["main.vexa3d"], (std::vector<std::string>{"dep1.vexa3d", "dep2.vexa3d"}));
    // The sizes start at 2 because the manifest bundle is already in the table.
    EXPECT_EQ(tableSizes, (std::vector<size_t>{2, 3, 4})) << "the table goes out after every fetch";

    // Unloading lowers each count by one: main goes from 1 to 0, dep2 from 1 to 0 and dep1 from 0
    // to -1. Freeing must therefore happen at 0 or below; a test for exactly 0 would keep dep1 in
    // memory.
    rm->UnloadAssetBundle("main", false);
    EXPECT_FALSE(InMemory("main.vexa3d"));
    EXPECT_FALSE(InMemory("dep1.vexa3d"));
    EXPECT_FALSE(InMemory("dep2.vexa3d"));
    EXPECT_FALSE(rm->m_Dependencies.contains("main.vexa3d"));
    EXPECT_TRUE(w.LogHas("4 assetbundle(s) in memory before unloading main.vexa3d"));
    EXPECT_TRUE(w.LogHas("dep1.vexa3d has been unloaded successfully"));
    EXPECT_TRUE(w.LogHas("1 assetbundle(s) in memory after unloading main.vexa3d"));
}

TEST_F(ResourceManagerTest, DependencyInMemoryForAnotherBundleOnlyGoesDownByOne) {
    shelf.Put("shared.vexa3d", {Prefab("S")});
    shelf.Put("main.vexa3d", {Prefab("M")}, {"shared.vexa3d"});
    Init();
    rm->LoadPrefab("shared", "S", [](const AssetList&) {});
    Settle();
    ASSERT_EQ(Count("shared.vexa3d"), 1);
    const int before = Downloads();
    rm->LoadPrefab("main", "M", [](const AssetList&) {});
    Settle();
    EXPECT_EQ(Count("shared.vexa3d"), 2) << "found in memory: raised by one";
    EXPECT_EQ(Downloads() - before, 1) << "only the bundle itself is fetched";

    // The count of shared goes from 2 back to 1, the use by its own request, so it must not be
    // freed together with main.
    rm->UnloadAssetBundle("main", true);
    EXPECT_FALSE(InMemory("main.vexa3d"));
    EXPECT_EQ(Count("shared.vexa3d"), 1) << "still used by its own request";
}

TEST_F(ResourceManagerTest, EveryUnloadReleasesTheRecordedDependenciesEvenWhenTheBundleStays) {
    shelf.Put("dep.vexa3d", {Prefab("D")});
    shelf.Put("main.vexa3d", {Prefab("M")}, {"dep.vexa3d"});
    Init();
    rm->LoadPrefab("main", "M", [](const AssetList&) {});
    rm->LoadPrefab("main", "M", [](const AssetList&) {});
    Settle();
    ASSERT_EQ(Count("main.vexa3d"), 2);
    // The second request joined the first and did not go through the dependencies again, so dep
    // was not raised for it.
    ASSERT_EQ(Count("dep.vexa3d"), 0);

    rm->UnloadAssetBundle("main");
    EXPECT_EQ(Count("main.vexa3d"), 1) << "the bundle stays";
    EXPECT_FALSE(InMemory("dep.vexa3d")) << "its dependency was released all the same";
    EXPECT_FALSE(rm->m_Dependencies.contains("main.vexa3d")) << "and the list forgotten";
    EXPECT_TRUE(rm->GetLoadedAssetBundle("main.vexa3d")) << "without a list the bundle counts as loaded";
    // This takes main from 1 to 0 and frees it; its list is gone already, so no dependency is
    // lowered a second time.
    rm->UnloadAssetBundle("main");
    EXPECT_FALSE(InMemory("main.vexa3d"));
}

TEST_F(ResourceManagerTest, UnloadOfAnUnknownNameChangesNothing) {
    shelf.Put("p.vexa3d", {Prefab("A")});
    Init();
    // The unknown name resolves to an empty path, which is why the log lines below end without a
    // name. The one bundle they count is the manifest.
    rm->UnloadAssetBundle("ghost");
    EXPECT_TRUE(w.LogHas("GetRealAssetPath Error:>>ghost.vexa3d"));
    EXPECT_TRUE(w.LogHas("1 assetbundle(s) in memory before unloading "));
    EXPECT_TRUE(w.LogHas("1 assetbundle(s) in memory after unloading "));
    EXPECT_TRUE(InMemory("StreamingAssets"));
}

TEST_F(ResourceManagerTest, BrokenBundlesDropTheirRequestsWithALoggedError) {
    // The four ways to fail: a file that is no archive, an archive without an index, a bundle that
    // is listed but has no file, and a sound bundle whose dependency cannot be fetched.
    shelf.PutRaw("corrupt.vexa3d", "PK\x03\x04 this is not really a zip");
    shelf.PutRaw("noindex.vexa3d", bundletest::RawZip({{"assets/TikoMainPanel", "{}"}}));
    shelf.ListOnly("missing.vexa3d");
    shelf.Put("dep_missing.vexa3d", {Prefab("A")}, {"missing.vexa3d"});
    shelf.Put("good.vexa3d", {Prefab("G")});
    Init();
    struct Case {
        const char* name;
        const char* path;
        const char* cause;
    } cases[] = {
        {"corrupt", "corrupt.vexa3d", "is not a readable archive"},
        {"noindex", "noindex.vexa3d", "has no index"},
        {"missing", "missing.vexa3d", "cannot fetch"},
        {"dep_missing", "dep_missing.vexa3d", "cannot fetch"},  // its dependency is not there
    };
    for (auto& c : cases) {
        // Cleared for each case, so that a message from an earlier one cannot satisfy the checks.
        w->log().ClearCaptured();
        bool called = false;
        rm->LoadPrefab(c.name, "A", [&](const AssetList&) { called = true; });
        Settle();
        EXPECT_FALSE(called) << c.name;
        EXPECT_TRUE(w.LogHas(std::string("OnLoadAsset--->>>") + c.path)) << c.name;
        EXPECT_TRUE(w.LogHas(c.cause)) << c.name;
        EXPECT_FALSE(rm->GetLoadedAssetBundle(c.path)) << c.name;
    }
    bool good = false;
    rm->LoadPrefab("good", "G", [&](const AssetList& a) { good = a.size() == 1 && a[0]; });
    Settle();
    EXPECT_TRUE(good) << "loading goes on after the failures";
}

TEST_F(ResourceManagerTest, MissingAssetLeavesAnEmptyPlace) {
    shelf.Put("p.vexa3d", {Prefab("A"), Prefab("B"), {"Text", AssetKind::Text, "t"}});
    Init();
    AssetList got;
    bool called = false;
    // The result keeps one place for each name asked for, in the same order, so a caller can match
    // them by index. The places of "Nope" and "Text" are null and must be tested before use.
    rm->LoadPrefab("p", std::vector<std::string>{"A", "Nope", "Text", "B"}, [&](const AssetList& a) {
        called = true;
        got = a;
    });
    Settle();
    ASSERT_TRUE(called);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0]->name, "A");
    EXPECT_FALSE(got[1]);
    EXPECT_FALSE(got[2]) << "a text asset is not an object template";
    EXPECT_EQ(got[3]->name, "B");
}

TEST_F(ResourceManagerTest, ScriptFunctionRunsOnceAndIsReleased) {
    shelf.Put("p.vexa3d", {Prefab("A")});
    Init();
    // The function holds a copy of this pointer, so its use count tells how many copies of the
    // function are alive: 2 while the request waits, 1 once it is released.
    auto token = std::make_shared<int>(0);
    int calls = 0;
    // A call with a wrong list adds 100, so a total of 1 means exactly one call and a good list.
    rm->LoadPrefab("p", std::vector<std::string>{"A"}, ScriptAssetsFunc{[&calls, token](const AssetList& a) {
                       calls += a.size() == 1 && a[0] ? 1 : 100;
                   }});
    EXPECT_EQ(token.use_count(), 2);
    Settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(token.use_count(), 1) << "the function is released after its call";
}

TEST_F(ResourceManagerTest, BeforeInitializeOnlyFullPathsLoad) {
    shelf.Put("panels/tikomain.vexa3d", {Prefab("TikoMainPanel")});
    bool shortName = false, fullPath = false;
    rm->LoadPrefab("TikoMain", "TikoMainPanel", [&](const AssetList&) { shortName = true; });
    EXPECT_TRUE(rm->m_LoadRequests.empty()) << "dropped without a callback";
    // Init is not called here, so the download address is set by hand; a path with a folder needs
    // no manifest to be resolved.
    rm->m_BaseDownloadingURL = shelf.base();
    rm->LoadPrefab("panels/TikoMain", "TikoMainPanel",
                   [&](const AssetList& a) { fullPath = a.size() == 1 && a[0]; });
    Settle();
    EXPECT_FALSE(shortName);
    EXPECT_TRUE(fullPath);
}

TEST_F(ResourceManagerTest, ReloadComesFromTheHashCache) {
    shelf.Put("p.vexa3d", {Prefab("A")});
    Init();
    rm->LoadPrefab("p", "A", [](const AssetList&) {});
    Settle();
    rm->UnloadAssetBundle("p");
    ASSERT_FALSE(InMemory("p.vexa3d"));
    // Taken after the first load, so the second must add one hit and no download: unloading frees
    // the memory but leaves the cached bundle.
    const int downloads = Downloads(), hits = w->Get<BundleCache>().hits;
    bool again = false;
    rm->LoadPrefab("p", "A", [&](const AssetList& a) { again = a.size() == 1 && a[0]; });
    Settle();
    EXPECT_TRUE(again);
    EXPECT_EQ(Downloads(), downloads);
    EXPECT_EQ(w->Get<BundleCache>().hits, hits + 1);
}

TEST_F(ResourceManagerTest, UnloadWhileServedDoesNotFreeTheBundle) {
    shelf.Put("p.vexa3d", {Prefab("A"), Prefab("B"), Prefab("C")});
    Init();
    bool done = false;
    rm->LoadPrefab("p", std::vector<std::string>{"A", "B", "C"},
                   [&](const AssetList& a) { done = a.size() == 3 && a[2]; });
    // Stops as soon as the bundle is in memory, while its three assets are still being served. An
    // unload at this moment must leave the bundle alone, or the assets not yet read would be lost.
    ASSERT_TRUE(w->RunUntil([&] { return InMemory("p.vexa3d"); }, 5));
    rm->UnloadAssetBundle("p");
    EXPECT_TRUE(InMemory("p.vexa3d")) << "requests still wait on it";
    Settle();
    EXPECT_TRUE(done);
}

TEST_F(ResourceManagerTest, DependencyLoopStillEnds) {
    shelf.Put("a.vexa3d", {Prefab("A")}, {"b.vexa3d"});
    shelf.Put("b.vexa3d", {Prefab("B")}, {"c.vexa3d"});
    // b and c need each other, so the walk has to notice what it has already begun; otherwise it
    // would go round for ever and Settle would run out of time.
    shelf.Put("c.vexa3d", {Prefab("C")}, {"b.vexa3d"});
    Init();
    bool done = false;
    rm->LoadPrefab("a", "A", [&](const AssetList& l) { done = l.size() == 1 && l[0]; });
    Settle();
    EXPECT_TRUE(done);
    EXPECT_TRUE(InMemory("b.vexa3d") && InMemory("c.vexa3d"));
}

TEST_F(ResourceManagerTest, PathsThatLeaveTheBundleFolderAreNotFetched) {
    Init();
    bool called = false;
    // x goes one folder down and the two dots go two up, which ends one above the bundle folder.
    // The folder part bypasses the manifest, so the path is refused only when it is about to be
    // fetched.
    rm->LoadPrefab("x/../../secret", "A", [&](const AssetList&) { called = true; });
    Settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(w.LogHas("OnLoadAsset--->>>x/../../secret.vexa3d"));
    EXPECT_TRUE(w.LogHas("leaves the bundle folder"));
}

TEST_F(ResourceManagerTest, ScriptsLoadAndUnloadThroughTheBinding) {
    shelf.Put("panels/tikomain.vexa3d", {Prefab("TikoMainPanel"), {"notes", AssetKind::Text, "hi"}});
    // Only the manifest is written here; the script itself calls Initialize, so that call goes
    // through the binding too.
    shelf.WriteManifest();
    auto& state = w->Get<sizzle::LuaState>();
    lua_State* L = state.L();
    sizzle::RegisterFrameworkBindings(L);
    sizzle::lua::PushClassTable(L, "Sizzlewick.ResourceManager");
    const bool bound = !lua_isnil(L, -1);
    // The class table or nil was left on the Lua stack for the check and is taken off again to
    // keep the stack balanced.
    lua_pop(L, 1);
    if (!bound) sizzle::bindings::wrap_ResourceManager(L);
    sizzle::testing::SetGlobal(L, "rm", rm);
    ASSERT_EQ(sizzle::testing::RunLua(state, R"lua(
        ready, calls = false, 0
        rm:Initialize("StreamingAssets", function() ready = true end)
    )lua"),
              "");
    ASSERT_TRUE(w->RunUntil([&] { return sizzle::testing::CheckExpr<bool>(L, "ready").value_or(false); }, 5));
    // Lua lists start at 1, so the two names come back as objs[1] and objs[2].
    ASSERT_EQ(sizzle::testing::RunLua(state, R"lua(
        rm:LoadPrefab("TikoMain", {"TikoMainPanel", "Nope"}, function(objs)
            calls = calls + 1
            first, second = objs[1], objs[2]
        end)
    )lua"),
              "");
    Settle();
    // The copy is made before the unload, which marks the template the script still holds as
    // unloaded.
    EXPECT_EQ(sizzle::testing::RunLua(state, R"lua(
        assert(calls == 1, "called once")
        assert(first.name == "TikoMainPanel" and first.kind == "template", tostring(first and first.name))
        assert(second == nil, "a missing asset is nil")
        local panel = first:Instantiate()
        assert(panel.name == "TikoMainPanel(Clone)", panel.name)
        rm:UnloadAssetBundle("TikoMain", true)
        assert(first.unloaded)
    )lua"),
              "");
    EXPECT_FALSE(InMemory("panels/tikomain.vexa3d"));
}
