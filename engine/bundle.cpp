// Asset bundles: asset kinds, safe entry paths, loading a bundle file and its assets.
#include "engine/bundle.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "engine/audio.h"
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

namespace {

// Indexed by the numeric value of AssetKind, so the order here must match the enum in bundle.h:
// Texture has value 3 and sits at index 3. A new kind needs its name at the same position in this
// table, or both conversion functions below shift.
const char* const kKindNames[] = {"any",   "text",     "bytes", "texture", "sprite",
                                  "atlas", "template", "audio", "manifest"};

}  // namespace

// Checks the path segment by segment, so ".." is refused only as a whole segment and a name like
// "a..b" passes.
bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    // The bound is <= so that a trailing slash is caught: for "a/" the second round starts at 2,
    // equal to the size, finds an empty segment and fails. For "a/b" start becomes 4 after the
    // last segment, past the size of 3, and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view seg = path.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        start = end + 1;
    }
    for (char c : path)
        if (c == '\\' || c == '\0' || c == '?' || c == '#') return false;
    if (path.size() >= 2 && path[1] == ':') return false;  // "c:..." drive paths
    return true;
}

// The value must be one of the enumerators, since the index is not checked.
const char* AssetKindName(AssetKind k) {
    return kKindNames[static_cast<int>(k)];
}

// Matches case-sensitively. "any" parses too, so the index reader has to refuse that kind itself.
std::optional<AssetKind> ParseAssetKind(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kKindNames)); ++i)
        if (name == kKindNames[i]) return static_cast<AssetKind>(i);
    return std::nullopt;
}

// Drops only this asset's references: a texture that someone else also holds lives on. The name
// and kind stay, so holders can still tell what the emptied asset was.
void Asset::Clear() {
    text.clear();
    texture.reset();
    sprite.reset();
    atlas.reset();
    prefab.reset();
    clip.reset();
    manifest.reset();
    unloaded = true;
}

// ---------------------------------------------------------------- bundle

AssetBundle::~AssetBundle() {
    // The destructor body runs before the members are destroyed, so bytes_ is still alive while
    // libzip lets go of the archive that reads from it.
    if (zip_) zip_discard(Zip(zip_));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::string* error) {
    struct stat st {};
    // Looks at the size first so that an oversized file is never read into memory. A failing stat
    // is not reported here; ReadFile then supplies the message.
    if (::stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > kMaxBundleFileBytes) {
        SetError(error, "bundle " + path + " is larger than the limit");
        return nullptr;
    }
    std::string why;
    auto bytes = ReadFile(path, &why);
    if (!bytes) {
        SetError(error, why);
        return nullptr;
    }
    // Keeps what follows the last slash: "data/ui/main.vexa3d" becomes "main.vexa3d", and a path
    // without a slash is used whole.
    std::string name =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    return LoadFromMemory(std::move(*bytes), name, error);
}

namespace {
// The archives of the process by the hash of their bytes; an entry goes when no bundle holds it.
struct ArchiveBytes {
    std::mutex mu;
    std::unordered_multimap<size_t, std::weak_ptr<const std::string>> byHash;

    std::shared_ptr<const std::string> Share(std::string bytes) {
        // Hashed before taking the lock, so other threads don't wait while a large archive is read
        // through.
        const size_t hash = std::hash<std::string>{}(bytes);
        std::lock_guard lock(mu);
        auto [from, to] = byHash.equal_range(hash);
        // Walks the archives with this hash and drops expired entries on the way. Erasing leaves
        // the end iterator of the range valid.
        for (auto it = from; it != to;) {
            auto held = it->second.lock();
            if (!held) {
                it = byHash.erase(it);
                continue;
            }
            // Equal hashes don't prove equal content, so the bytes are compared before an archive
            // is shared.
            if (*held == bytes) return held;
            ++it;
        }
        // Still under the lock, so two threads loading the same bytes can't both add a copy.
        auto made = std::make_shared<const std::string>(std::move(bytes));
        byHash.emplace(hash, made);
        return made;
    }
};
ArchiveBytes& TheArchiveBytes() {
    static auto* a = new ArchiveBytes();  // never destroyed: bundles may outlive main
    return *a;
}
}  // namespace

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes, std::string name,
                                                         std::string* error) {
    const std::string label = name.empty() ? std::string("bundle") : "bundle " + name;
    if (bytes.size() > kMaxBundleFileBytes) {
        SetError(error, label + " is larger than the limit");
        return nullptr;
    }
    if (bytes.empty()) {
        SetError(error, label + " is not a readable archive (empty file)");
        return nullptr;
    }
    // The constructor is private, which rules out make_shared. Once zip_ is set below, each early
    // return closes the archive through b's destructor.
    std::shared_ptr<AssetBundle> b(new AssetBundle());
    b->bytes_ = TheArchiveBytes().Share(std::move(bytes));
    b->name_ = name;
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 tells libzip not to free the buffer. It reads in place, so bytes_ must outlive the
    // archive.
    zip_source_t* src = zip_source_buffer_create(b->bytes_->data(), b->bytes_->size(), 0, &ze);
    // A successful open takes over the source; after a failed one it is still ours and is freed
    // below.
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
    if (!za) {
        // Copied before zip_error_fini, because the returned text belongs to the error object.
        std::string why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        if (src) zip_source_free(src);
        SetError(error, label + " is not a readable archive (" + why + ")");
        return nullptr;
    }
    zip_error_fini(&ze);
    b->zip_ = za;

    if (zip_name_locate(za, kBundleIndexEntry, 0) < 0) {
        SetError(error, label + " has no index (\"" + std::string(kBundleIndexEntry) + "\")");
        return nullptr;
    }
    std::string why;
    auto indexText = ReadZipEntry(za, kBundleIndexEntry, &why);
    if (!indexText) {
        SetError(error, label + ": index unreadable: " + why);
        return nullptr;
    }
    // With exceptions off, malformed text gives a discarded value, which the is_object check turns
    // into an error.
    json idx = json::parse(*indexText, nullptr, false);
    auto bad = [&](const std::string& what) {
        SetError(error, label + ": bad index: " + what);
        return nullptr;
    };
    if (!idx.is_object()) return bad("not a JSON object");
    // A missing "format" is accepted; a present one must be the integer 1, so 1.0 or "1" is
    // refused.
    if (idx.contains("format") && !(idx["format"].is_number_integer() && idx["format"].get<int64_t>() == 1))
        return bad("unsupported format");
    if (idx.contains("name")) {
        if (!idx["name"].is_string()) return bad("\"name\" must be a string");
        // The caller's name wins; the index name counts only when none was passed.
        if (b->name_.empty()) b->name_ = idx["name"].get<std::string>();
    }
    if (!idx.contains("assets") || !idx["assets"].is_array()) return bad("no \"assets\" list");
    if (idx.contains("dependencies") && !ReadStringList(idx["dependencies"], b->dependencies_))
        return bad("\"dependencies\" must be a list of names");
    for (size_t i = 0; i < idx["assets"].size(); ++i) {
        const json& a = idx["assets"][i];
        const std::string at = "assets[" + std::to_string(i) + "]";
        if (!a.is_object()) return bad(at + " is not an object");
        // Checked before the reads below, since operator[] on a const object requires the key to
        // exist.
        for (const char* k : {"name", "kind", "path"})
            if (!a.contains(k) || !a[k].is_string()) return bad(at + ": \"" + k + "\" must be a string");
        IndexEntry e;
        e.name = a["name"].get<std::string>();
        e.path = a["path"].get<std::string>();
        auto kind = ParseAssetKind(a["kind"].get<std::string>());
        if (e.name.empty()) return bad(at + ": empty name");
        if (!kind || *kind == AssetKind::Any)
            return bad(at + ": unknown kind \"" + a["kind"].get<std::string>() + "\"");
        e.kind = *kind;
        if (!IsSafeRelativePath(e.path) || e.path == kBundleIndexEntry)
            return bad(at + ": entry path \"" + e.path + "\" leaves the bundle");
        if (zip_name_locate(za, e.path.c_str(), 0) < 0) return bad(at + ": no entry \"" + e.path + "\"");
        // Compares exactly, so "Panel" and "panel" may both be listed; FindEntry tells them apart.
        for (auto& other : b->index_)
            if (other.name == e.name) return bad(at + ": duplicate asset \"" + e.name + "\"");
        b->index_.push_back(std::move(e));
    }
    return b;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> r;
    for (auto& e : index_) r.push_back(e.name);
    return r;
}

// The exact pass runs over the whole index first: with "Panel" listed before "panel", asking for
// "panel" finds the second. The pointer refers into index_, which is filled only while loading.
const AssetBundle::IndexEntry* AssetBundle::FindEntry(std::string_view assetName) const {
    for (auto& e : index_)
        if (e.name == assetName) return &e;
    for (auto& e : index_)
        if (EqualsIgnoreCase(e.name, assetName)) return &e;
    return nullptr;
}

bool AssetBundle::Contains(std::string_view assetName) const {
    return FindEntry(assetName) != nullptr;
}

std::optional<std::string> AssetBundle::ReadEntry(std::string_view path, std::string* error) {
    if (!zip_) {
        SetError(error, "bundle " + name_ + " is unloaded");
        return std::nullopt;
    }
    // Index paths were checked at load, but an atlas names its page in its own JSON, and that path
    // is first checked here.
    if (!IsSafeRelativePath(path)) {
        SetError(error, "entry path \"" + std::string(path) + "\" leaves the bundle");
        return std::nullopt;
    }
    return ReadZipEntry(Zip(zip_), path, error);
}

// Finds the index entry, checks its kind, reads its bytes and decodes them by kind. A failed
// decoder leaves its member null, which the check after the switch turns into the error carrying
// `why`.
AssetPtr AssetBundle::LoadAsset(std::string_view assetName, AssetKind kind, std::string* error) {
    const IndexEntry* e = FindEntry(assetName);
    if (!e) {
        SetError(error, "bundle " + name_ + " has no asset \"" + std::string(assetName) + "\"");
        return nullptr;
    }
    if (kind != AssetKind::Any && kind != e->kind) {
        SetError(error, "asset \"" + e->name + "\" of bundle " + name_ + " is " + AssetKindName(e->kind) +
                            ", not " + AssetKindName(kind));
        return nullptr;
    }
    std::string why;
    auto bytes = ReadEntry(e->path, &why);
    if (!bytes) {
        SetError(error, "bundle " + name_ + ": " + why);
        return nullptr;
    }
    auto a = std::make_shared<Asset>();
    a->name = e->name;
    a->kind = e->kind;
    switch (e->kind) {
        case AssetKind::Text:
        case AssetKind::Bytes:
            a->text = std::move(*bytes);
            break;
        case AssetKind::Texture:
            a->texture = DecodePng(*bytes, e->name, &why);
            break;
        case AssetKind::Sprite:
            if (auto tex = DecodePng(*bytes, e->name, &why)) a->sprite = Sprite::Create(tex, e->name);
            break;
        case AssetKind::Atlas: {
            json j = json::parse(*bytes, nullptr, false);
            if (!j.is_object() || !j.contains("texture") || !j["texture"].is_string() ||
                !j.contains("sprites") || !j["sprites"].is_array()) {
                why = "atlas JSON needs \"texture\" and \"sprites\"";
                break;
            }
            auto page = ReadEntry(j["texture"].get<std::string>(), &why);
            if (!page) break;
            // The page is decoded once and shared by the sprites cut from it.
            auto tex = DecodePng(*page, e->name, &why);
            if (!tex) break;
            auto atlas = std::make_shared<SpriteAtlas>(e->name);
            for (auto& s : j["sprites"]) {
                // The defaults make a missing field fail the check below: x and y become -1, w and
                // h become 0.
                auto num = [&](const char* k, double def) {
                    return s.is_object() && s.contains(k) && s[k].is_number() ? s[k].get<double>() : def;
                };
                const double x = num("x", -1), y = num("y", -1), w = num("w", 0), h = num("h", 0);
                // Touching the edge is allowed: on a page 128 wide, x 96 with w 32 ends at 128 and
                // passes, while x 97 ends at 129 and fails.
                if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || x < 0 || y < 0 ||
                    w <= 0 || h <= 0 || x + w > tex->width() || y + h > tex->height()) {
                    why = "atlas sprite outside its page or without a name";
                    // One bad sprite fails the whole atlas. The break leaves only the loop, so the
                    // null atlas is what gets stored below.
                    atlas.reset();
                    break;
                }
                atlas->Add(Sprite::Create(
                    tex,
                    Rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                         static_cast<float>(h)},
                    {static_cast<float>(num("pivotX", 0.5)), static_cast<float>(num("pivotY", 0.5))}, 100,
                    s["name"].get<std::string>()));
            }
            a->atlas = std::move(atlas);
            break;
        }
        case AssetKind::Template:
            a->prefab = ParseTemplate(*bytes, e->name, &why);
            break;
        case AssetKind::AudioClip:
            a->clip = DecodeAudio(*bytes, e->name, &why);
            break;
        case AssetKind::Manifest:
            a->manifest = AssetBundleManifest::Parse(*bytes, &why);
            break;
        case AssetKind::Any:
            break;
    }
    // Text and bytes count as decoded even when empty, as an empty entry is a valid asset.
    const bool decoded = e->kind == AssetKind::Text || e->kind == AssetKind::Bytes || a->texture ||
                         a->sprite || a->atlas || a->prefab || a->clip || a->manifest;
    if (!decoded) {
        SetError(error, "asset \"" + e->name + "\" of bundle " + name_ + " does not decode: " + why);
        return nullptr;
    }
    // Expired entries are swept only above 64, which keeps the list from growing with assets long
    // gone; live ones stay however many there are.
    if (handedOut_.size() > 64)
        std::erase_if(handedOut_, [](const std::weak_ptr<Asset>& w) { return w.expired(); });
    // Held weakly, so the bundle doesn't keep its assets alive but Unload can still reach them.
    handedOut_.push_back(a);
    return a;
}

// The index stays, so names and Contains still answer afterwards, while ReadEntry and LoadAsset
// report an error. A second call finds nothing left to release.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (unloadAllLoadedObjects)
        for (auto& w : handedOut_)
            if (auto a = w.lock()) a->Clear();
    handedOut_.clear();
    if (zip_) {
        // Must come before bytes_ is released, because the archive reads from that memory.
        zip_discard(Zip(zip_));
        zip_ = nullptr;
    }
    bytes_.reset();
}

}  // namespace engine
