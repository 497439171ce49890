// Building a bundle file (what the pack tool writes).
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/audio.h"
#include "engine/bundle.h"
#include "engine/bundle_detail.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "engine/web.h"
#include "engine/world.h"

namespace engine {

using json = nlohmann::ordered_json;
using namespace bundle_detail;

// ---------------------------------------------------------------- writer

bool BundleWriter::AddAsset(std::string name, AssetKind kind, std::string bytes, std::string fileName) {
    // All checks come before the first change, so a refused asset leaves the writer as it was. Any
    // is refused because an asset needs a definite kind.
    if (name.empty() || kind == AssetKind::Any) return false;
    // Without a file name the asset name doubles as one: "hero" is stored as "assets/hero".
    std::string path = "assets/" + (fileName.empty() ? name : fileName);
    if (!IsSafeRelativePath(path)) return false;
    for (auto& a : assets_)
        if (a.name == name) return false;
    // Asset names and archive paths must each be unique, so two assets with different names still
    // cannot share a file.
    for (auto& e : entries_)
        if (e.first == path) return false;
    // The path is copied here and moved on the next line; swapping the two would record an empty
    // path.
    assets_.push_back({name, kind, path});
    entries_.emplace_back(std::move(path), std::move(bytes));
    return true;
}

bool BundleWriter::AddEntry(std::string path, std::string bytes) {
    // The index path is reserved because Build writes that entry itself.
    if (!IsSafeRelativePath(path) || path == kBundleIndexEntry) return false;
    for (auto& e : entries_)
        if (e.first == path) return false;
    entries_.emplace_back(std::move(path), std::move(bytes));
    return true;
}

// Assembles the archive in memory and returns its bytes, or an empty string with error set. The
// writer's own state is not changed, so Build can be called again after adding more.
std::string BundleWriter::Build(std::string* error) const {
    json assets = json::array();
    for (auto& a : assets_)
        assets.push_back(json{{"name", a.name}, {"kind", AssetKindName(a.kind)}, {"path", a.path}});
    const std::string index =
        json{{"format", 1}, {"name", name_}, {"assets", std::move(assets)}, {"dependencies", deps_}}.dump(1);

    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = out ? zip_open_from_source(out, ZIP_TRUNCATE, &ze) : nullptr;
    if (!za) {
        SetError(error, std::string("cannot start an archive: ") + zip_error_strerror(&ze));
        zip_error_fini(&ze);
        // libzip takes over the source only when the open succeeds, so here it still has to be
        // freed.
        if (out) zip_source_free(out);
        return {};
    }
    zip_error_fini(&ze);
    // The archive gives up its reference to the source on close or discard. This extra one keeps
    // the buffer alive to be read back, and is released by zip_source_free below.
    zip_source_keep(out);
    bool ok = true;
    auto add = [&](const std::string& path, const std::string& bytes) {
        // The buffer is not copied (the last argument is 0), and libzip reads it only in
        // zip_close, so index and entries_ must stay unchanged until then.
        zip_source_t* s = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
        zip_int64_t i = s ? zip_file_add(za, path.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            // A source belongs to the archive only after a successful add.
            if (s) zip_source_free(s);
            ok = false;
            return;
        }
        // Without a fixed time, libzip would stamp the entries with the current time and equal
        // content would give different bytes.
        zip_file_set_mtime(za, static_cast<zip_uint64_t>(i), kEntryTime, 0);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9);
    };
    add(kBundleIndexEntry, index);
    for (auto& [path, bytes] : entries_) add(path, bytes);
    // A failed zip_close leaves the archive open, so both failures end in zip_discard. The message
    // is taken first, while za still exists.
    if (!ok || zip_close(za) != 0) {
        SetError(error, std::string("cannot write the archive: ") + zip_strerror(za));
        zip_discard(za);
        zip_source_free(out);
        return {};
    }
    std::string data;
    if (zip_source_open(out) == 0) {
        zip_source_seek(out, 0, SEEK_END);
        zip_int64_t n = zip_source_tell(out);
        zip_source_seek(out, 0, SEEK_SET);
        if (n > 0) {
            data.resize(static_cast<size_t>(n));
            // A short read counts as failure; the cleared string leads to the error below.
            if (zip_source_read(out, data.data(), static_cast<zip_uint64_t>(n)) != n) data.clear();
        }
        zip_source_close(out);
    }
    zip_source_free(out);
    if (data.empty()) SetError(error, "cannot read the archive back");
    return data;
}

}  // namespace engine
