// Asset bundles read from memory (the zip, its index, every asset decoded) and the manifest
// bundle's JSON.
#include "engine/bundle.h"
#include "fuzz/fuzz_support.h"

// Feeds the same bytes to both parsers, so one corpus serves both formats. No result or error text
// is checked; a crash or sanitizer report is the only finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sizzle::fuzz::FuzzWorld();
    std::string bytes(sizzle::fuzz::Text(data, size));
    std::string error;
    if (auto b = engine::AssetBundle::LoadFromMemory(bytes, "fuzz", &error)) {
        for (const auto& e : b->index()) {
            b->LoadAsset(e.name, engine::AssetKind::Any, &error);
            b->ReadEntry(e.path, &error);
        }
        b->GetAllAssetNames();
        b->Contains("missing");
        // A fixed name takes the lookup past the index's own names, unless the input defines it.
        b->LoadAsset("MISSING", engine::AssetKind::Any, &error);
        b->Unload(true);
    }
    if (auto m = engine::AssetBundleManifest::Parse(bytes, &error)) {
        for (const auto& name : m->GetAllAssetBundles()) {
            m->GetAllDependencies(name);
            m->GetAssetBundleHash(name);
        }
        (void)m->ToJson();
    }
    return 0;
}
