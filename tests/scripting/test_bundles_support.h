// Bundles for tests: a folder of .vexa3d files with their manifest bundle "StreamingAssets".
#pragma once
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "tests/support/test_world.h"

namespace bundletest {

inline std::string TemplateJson(const std::string& rootName) {
    return R"({"objects": {"name": ")" + rootName + R"("}})";
}

inline std::string ClipJson(double seconds) {
    return R"({"length": )" + std::to_string(seconds) + "}";
}

struct AssetSpec {
    std::string name;
    engine::AssetKind kind;
    std::string bytes;
};

inline AssetSpec Prefab(const std::string& name) {
    return {name, engine::AssetKind::Template, TemplateJson(name)};
}
inline AssetSpec Clip(const std::string& name, double seconds = 0.5) {
    return {name, engine::AssetKind::AudioClip, ClipJson(seconds)};
}

inline std::string BuildBundle(const std::string& name, const std::vector<AssetSpec>& assets,
                               const std::vector<std::string>& deps = {}) {
    engine::BundleWriter w(name);
    for (auto& a : assets) w.AddAsset(a.name, a.kind, a.bytes);
    for (auto& d : deps) w.AddDependency(d);
    return w.Build();
}

// A zip with exactly these entries (no index unless given), to forge broken bundles.
inline std::string RawZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &ze);
    zip_source_keep(out);
    for (auto& [name, bytes] : entries)
        zip_file_add(za, name.c_str(), zip_source_buffer(za, bytes.data(), bytes.size(), 0),
                     ZIP_FL_ENC_UTF_8);
    zip_close(za);
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    std::string data(static_cast<size_t>(zip_source_tell(out)), '\0');
    zip_source_seek(out, 0, SEEK_SET);
    zip_source_read(out, data.data(), data.size());
    zip_source_close(out);
    zip_source_free(out);
    zip_error_fini(&ze);
    return data;
}

class BundleShelf {
public:
    const std::string& dir() const { return tmp_.path(); }
    std::string base() const { return "file://" + tmp_.path() + "/"; }

    // Writes the bundle file `path` and lists it in the manifest with its MD5 and dependencies.
    void Put(const std::string& path, const std::vector<AssetSpec>& assets,
             const std::vector<std::string>& deps = {}) {
        PutRaw(path, BuildBundle(path, assets, deps), deps);
    }
    // Any bytes under a bundle name (a damaged or foreign file).
    void PutRaw(const std::string& path, const std::string& bytes,
                const std::vector<std::string>& deps = {}) {
        engine::WriteFileAtomic(dir() + "/" + path, bytes);
        manifest_.Add({path, engine::Md5Hex(bytes), deps});
    }
    // Lists a bundle whose file is missing.
    void ListOnly(const std::string& path, const std::vector<std::string>& deps = {}) {
        manifest_.Add({path, "", deps});
    }
    void WriteManifest() {
        engine::BundleWriter w(engine::kManifestBundleName);
        w.AddAsset(engine::kManifestAssetName, engine::AssetKind::Manifest, manifest_.ToJson());
        engine::WriteFileAtomic(dir() + "/" + engine::kManifestBundleName, w.Build());
    }

private:
    sizzle::testing::TempDir tmp_;
    engine::AssetBundleManifest manifest_;
};

}  // namespace bundletest
