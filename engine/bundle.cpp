#include "engine/bundle.h"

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
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "engine/web.h"
#include "engine/world.h"

namespace engine {

using json = nlohmann::ordered_json;

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool IsHex(std::string_view s, size_t digits) {
    if (s.size() != digits) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Fixed time stamp of every entry a BundleWriter stores (2020-01-01 00:00:00 UTC).
constexpr time_t kEntryTime = 1577836800;

const char* const kKindNames[] = {"any",   "text",     "bytes", "texture", "sprite",
                                  "atlas", "template", "audio", "manifest"};

// ---------------------------------------------------------------- decoders

// The picture's size now, its pixels when something reads them (shared with every other load of
// the same picture in the process).
std::shared_ptr<Texture2D> DecodePng(std::string_view bytes, const std::string& name, std::string* error) {
    auto tex = Texture2D::FromPng(bytes, name);
    if (!tex) SetError(error, "not a readable PNG picture");
    return tex;
}

uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A RIFF/WAVE file: its "fmt " chunk gives rate and channels, the "data" chunk the length.
std::shared_ptr<AudioClip> DecodeWav(std::string_view bytes, const std::string& name, std::string* error) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        SetError(error, "not a RIFF/WAVE file");
        return nullptr;
    }
    uint16_t channels = 0, blockAlign = 0;
    uint32_t rate = 0;
    bool haveFmt = false;
    size_t pos = 12;
    while (pos + 8 <= n) {
        const uint32_t size = Le32(p + pos + 4);
        const size_t body = pos + 8;
        if (size > n - body) {
            SetError(error, "WAVE chunk runs past the end of the file");
            return nullptr;
        }
        if (std::memcmp(p + pos, "fmt ", 4) == 0) {
            if (size < 16) {
                SetError(error, "WAVE format chunk too short");
                return nullptr;
            }
            channels = Le16(p + body + 2);
            rate = Le32(p + body + 4);
            blockAlign = Le16(p + body + 12);
            haveFmt = true;
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            if (!haveFmt || channels == 0 || channels > 8 || rate == 0 || rate > 384000 || blockAlign == 0) {
                SetError(error, "WAVE data without a usable format chunk");
                return nullptr;
            }
            const double frames = static_cast<double>(size / blockAlign);
            return AudioClip::Create(name, static_cast<float>(frames / rate), static_cast<int>(rate),
                                     channels);
        }
        pos = body + size + (size & 1);
    }
    SetError(error, "WAVE file without a data chunk");
    return nullptr;
}

std::shared_ptr<AudioClip> DecodeAudio(std::string_view bytes, const std::string& name, std::string* error) {
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "RIFF") return DecodeWav(bytes, name, error);
    json j = json::parse(bytes, nullptr, false);
    if (!j.is_object() || !j.contains("length") || !j["length"].is_number()) {
        SetError(error, "audio entry is neither WAVE nor clip JSON with a \"length\"");
        return nullptr;
    }
    auto integer = [&](const char* key, int64_t def) -> int64_t {
        if (!j.contains(key)) return def;
        return j[key].is_number_integer() ? j[key].get<int64_t>() : -1;
    };
    const double length = j["length"].get<double>();
    const int64_t freq = integer("frequency", 44100);
    const int64_t ch = integer("channels", 2);
    if (!(length >= 0 && length < 86400) || freq <= 0 || freq > 384000 || ch <= 0 || ch > 8) {
        SetError(error, "audio clip JSON out of range");
        return nullptr;
    }
    return AudioClip::Create(name, static_cast<float>(length), static_cast<int>(freq), static_cast<int>(ch));
}

bool ReadStringList(const json& j, std::vector<std::string>& out) {
    if (!j.is_array()) return false;
    for (auto& e : j) {
        if (!e.is_string()) return false;
        out.push_back(e.get<std::string>());
    }
    return true;
}

// ---------------------------------------------------------------- zip access

zip_t* Zip(void* z) {
    return static_cast<zip_t*>(z);
}

std::optional<std::string> ReadZipEntry(zip_t* za, std::string_view path, std::string* error) {
    const std::string p(path);
    zip_int64_t idx = zip_name_locate(za, p.c_str(), 0);
    if (idx < 0) {
        SetError(error, "no entry \"" + p + "\"");
        return std::nullopt;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        SetError(error, "cannot read the entry \"" + p + "\"");
        return std::nullopt;
    }
    if (st.size > kMaxBundleEntryBytes) {
        SetError(error, "entry \"" + p + "\" is larger than the limit");
        return std::nullopt;
    }
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(idx), 0);
    if (!f) {
        SetError(error, "cannot open the entry \"" + p + "\": " + zip_strerror(za));
        return std::nullopt;
    }
    std::string data(static_cast<size_t>(st.size), '\0');
    zip_uint64_t got = 0;
    bool ok = true;
    while (got < st.size) {
        zip_int64_t r = zip_fread(f, data.data() + got, st.size - got);
        if (r <= 0) break;
        got += static_cast<zip_uint64_t>(r);
    }
    if (got == st.size) {
        // Reading past the end makes libzip check the CRC of the whole entry.
        char extra;
        if (zip_fread(f, &extra, 1) != 0) ok = false;
    } else {
        ok = false;
    }
    std::string why = ok ? "" : zip_file_strerror(f);
    zip_fclose(f);
    if (!ok) {
        SetError(error, "entry \"" + p + "\" is damaged" + (why.empty() ? "" : ": " + why));
        return std::nullopt;
    }
    return data;
}

}  // namespace

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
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

const char* AssetKindName(AssetKind k) {
    return kKindNames[static_cast<int>(k)];
}

std::optional<AssetKind> ParseAssetKind(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kKindNames)); ++i)
        if (name == kKindNames[i]) return static_cast<AssetKind>(i);
    return std::nullopt;
}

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

// ---------------------------------------------------------------- manifest

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string_view text, std::string* error) {
    json j = json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("bundles") || !j["bundles"].is_array()) {
        SetError(error, "manifest is not a JSON object with a \"bundles\" array");
        return nullptr;
    }
    auto m = std::make_shared<AssetBundleManifest>();
    std::vector<std::string> problems;
    for (size_t i = 0; i < j["bundles"].size(); ++i) {
        const json& b = j["bundles"][i];
        Entry e;
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) {
            problems.push_back("bundles[" + std::to_string(i) + "]: no name");
            continue;
        }
        e.name = b["name"].get<std::string>();
        if (!IsSafeRelativePath(e.name)) {
            problems.push_back("bundles[" + std::to_string(i) + "]: unsafe name \"" + e.name + "\"");
            continue;
        }
        if (m->Has(e.name)) {
            problems.push_back("bundles[" + std::to_string(i) + "]: duplicate \"" + e.name + "\"");
            continue;
        }
        if (b.contains("hash") && b["hash"].is_string()) e.hash = b["hash"].get<std::string>();
        if (b.contains("dependencies") && !ReadStringList(b["dependencies"], e.dependencies)) {
            problems.push_back("bundles[" + std::to_string(i) + "]: dependencies must be a list of names");
            e.dependencies.clear();
        }
        m->entries_.push_back(std::move(e));
    }
    // A dependency must name a bundle of the manifest.
    for (auto& e : m->entries_) {
        std::vector<std::string> kept;
        for (auto& d : e.dependencies) {
            if (m->Has(d) && d != e.name)
                kept.push_back(d);
            else
                problems.push_back(e.name + ": unknown dependency \"" + d + "\"");
        }
        e.dependencies = std::move(kept);
    }
    if (!problems.empty()) {
        std::string all;
        for (auto& p : problems) all += (all.empty() ? "" : "; ") + p;
        SetError(error, all);
    }
    return m;
}

std::string AssetBundleManifest::ToJson() const {
    json list = json::array();
    for (auto& e : entries_)
        list.push_back(json{{"name", e.name}, {"hash", e.hash}, {"dependencies", e.dependencies}});
    return json{{"bundles", std::move(list)}}.dump(1);
}

void AssetBundleManifest::Add(Entry e) {
    entries_.push_back(std::move(e));
}

const AssetBundleManifest::Entry* AssetBundleManifest::Find(std::string_view name) const {
    for (auto& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

bool AssetBundleManifest::Has(std::string_view name) const {
    return Find(name) != nullptr;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> r;
    for (auto& e : entries_) r.push_back(e.name);
    return r;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view name) const {
    const Entry* e = Find(name);
    return e ? e->dependencies : std::vector<std::string>{};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view name) const {
    std::vector<std::string> out;
    std::set<std::string, std::less<>> seen{std::string(name)};
    std::deque<std::string> queue{std::string(name)};
    while (!queue.empty()) {
        const Entry* e = Find(queue.front());
        queue.pop_front();
        if (!e) continue;
        for (auto& d : e->dependencies)
            if (seen.insert(d).second) {
                out.push_back(d);
                queue.push_back(d);
            }
    }
    return out;
}

std::string AssetBundleManifest::GetAssetBundleHash(std::string_view name) const {
    const Entry* e = Find(name);
    return e ? e->hash : std::string{};
}

// ---------------------------------------------------------------- bundle

AssetBundle::~AssetBundle() {
    if (zip_) zip_discard(Zip(zip_));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::string* error) {
    struct stat st {};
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
    std::string name =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    return LoadFromMemory(std::move(*bytes), name, error);
}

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
    std::shared_ptr<AssetBundle> b(new AssetBundle());
    b->bytes_ = std::move(bytes);
    b->name_ = name;
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(b->bytes_.data(), b->bytes_.size(), 0, &ze);
    zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
    if (!za) {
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
    json idx = json::parse(*indexText, nullptr, false);
    auto bad = [&](const std::string& what) {
        SetError(error, label + ": bad index: " + what);
        return nullptr;
    };
    if (!idx.is_object()) return bad("not a JSON object");
    if (idx.contains("format") && !(idx["format"].is_number_integer() && idx["format"].get<int64_t>() == 1))
        return bad("unsupported format");
    if (idx.contains("name")) {
        if (!idx["name"].is_string()) return bad("\"name\" must be a string");
        if (b->name_.empty()) b->name_ = idx["name"].get<std::string>();
    }
    if (!idx.contains("assets") || !idx["assets"].is_array()) return bad("no \"assets\" list");
    if (idx.contains("dependencies") && !ReadStringList(idx["dependencies"], b->dependencies_))
        return bad("\"dependencies\" must be a list of names");
    for (size_t i = 0; i < idx["assets"].size(); ++i) {
        const json& a = idx["assets"][i];
        const std::string at = "assets[" + std::to_string(i) + "]";
        if (!a.is_object()) return bad(at + " is not an object");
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
    if (!IsSafeRelativePath(path)) {
        SetError(error, "entry path \"" + std::string(path) + "\" leaves the bundle");
        return std::nullopt;
    }
    return ReadZipEntry(Zip(zip_), path, error);
}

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
            auto tex = DecodePng(*page, e->name, &why);
            if (!tex) break;
            auto atlas = std::make_shared<SpriteAtlas>(e->name);
            for (auto& s : j["sprites"]) {
                auto num = [&](const char* k, double def) {
                    return s.is_object() && s.contains(k) && s[k].is_number() ? s[k].get<double>() : def;
                };
                const double x = num("x", -1), y = num("y", -1), w = num("w", 0), h = num("h", 0);
                if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || x < 0 || y < 0 ||
                    w <= 0 || h <= 0 || x + w > tex->width() || y + h > tex->height()) {
                    why = "atlas sprite outside its page or without a name";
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
    const bool decoded = e->kind == AssetKind::Text || e->kind == AssetKind::Bytes || a->texture ||
                         a->sprite || a->atlas || a->prefab || a->clip || a->manifest;
    if (!decoded) {
        SetError(error, "asset \"" + e->name + "\" of bundle " + name_ + " does not decode: " + why);
        return nullptr;
    }
    if (handedOut_.size() > 64)
        std::erase_if(handedOut_, [](const std::weak_ptr<Asset>& w) { return w.expired(); });
    handedOut_.push_back(a);
    return a;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (unloadAllLoadedObjects)
        for (auto& w : handedOut_)
            if (auto a = w.lock()) a->Clear();
    handedOut_.clear();
    if (zip_) {
        zip_discard(Zip(zip_));
        zip_ = nullptr;
    }
}

// ---------------------------------------------------------------- writer

bool BundleWriter::AddAsset(std::string name, AssetKind kind, std::string bytes, std::string fileName) {
    if (name.empty() || kind == AssetKind::Any) return false;
    std::string path = "assets/" + (fileName.empty() ? name : fileName);
    if (!IsSafeRelativePath(path)) return false;
    for (auto& a : assets_)
        if (a.name == name) return false;
    for (auto& e : entries_)
        if (e.first == path) return false;
    assets_.push_back({name, kind, path});
    entries_.emplace_back(std::move(path), std::move(bytes));
    return true;
}

bool BundleWriter::AddEntry(std::string path, std::string bytes) {
    if (!IsSafeRelativePath(path) || path == kBundleIndexEntry) return false;
    for (auto& e : entries_)
        if (e.first == path) return false;
    entries_.emplace_back(std::move(path), std::move(bytes));
    return true;
}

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
        if (out) zip_source_free(out);
        return {};
    }
    zip_error_fini(&ze);
    zip_source_keep(out);
    bool ok = true;
    auto add = [&](const std::string& path, const std::string& bytes) {
        zip_source_t* s = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
        zip_int64_t i = s ? zip_file_add(za, path.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            if (s) zip_source_free(s);
            ok = false;
            return;
        }
        zip_file_set_mtime(za, static_cast<zip_uint64_t>(i), kEntryTime, 0);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9);
    };
    add(kBundleIndexEntry, index);
    for (auto& [path, bytes] : entries_) add(path, bytes);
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
            if (zip_source_read(out, data.data(), static_cast<zip_uint64_t>(n)) != n) data.clear();
        }
        zip_source_close(out);
    }
    zip_source_free(out);
    if (data.empty()) SetError(error, "cannot read the archive back");
    return data;
}

// ---------------------------------------------------------------- cache and requests

BundleCache::BundleCache(World& w) : world_(w) {}

std::string BundleCache::folder() const {
    return world_.temporaryCachePath() + "/AssetBundleCache";
}

bool BundleCache::IsValidHash(std::string_view hash) {
    return IsHex(hash, 32);
}

std::optional<std::string> BundleCache::Read(const std::string& hash) {
    if (!IsValidHash(hash)) return std::nullopt;
    const std::string path = folder() + "/" + hash;
    auto bytes = ReadFile(path);
    if (!bytes) return std::nullopt;
    if (!EqualsIgnoreCase(Md5Hex(*bytes), hash)) {
        ::unlink(path.c_str());  // damaged: fetch it again
        return std::nullopt;
    }
    return bytes;
}

void BundleCache::Store(const std::string& hash, std::string_view bytes) {
    if (!IsValidHash(hash) || !EqualsIgnoreCase(Md5Hex(bytes), hash)) return;
    std::string why;
    if (!WriteFileAtomic(folder() + "/" + hash, bytes, &why)) LogWarning("bundle cache: " + why);
}

void BundleCache::Clear() {
    for (auto& f : ListFiles(folder())) ::unlink((folder() + "/" + f).c_str());
}

std::shared_ptr<BundleRequest> BundleRequest::Get(std::string url, std::string hash) {
    return std::shared_ptr<BundleRequest>(new BundleRequest(std::move(url), std::move(hash)));
}

WaitAwaiter BundleRequest::Send() {
    auto self = shared_from_this();
    if (!started_) {
        started_ = true;
        world_ = World::Current();
        BundleCache* cache = world_ ? &world_->Get<BundleCache>() : nullptr;
        if (cache && BundleCache::IsValidHash(hash)) {
            if (auto cached = cache->Read(hash)) {
                ++cache->hits;
                fromCache_ = true;
                Finish(std::move(*cached));
            }
        }
        if (!done_) {
            if (cache) ++cache->downloads;
            web_ = WebRequest::Get(url);
            web_->Send();
        }
    }
    return Until([self] { return self->Poll(); });
}

bool BundleRequest::Poll() {
    if (done_ || !web_ || !web_->isDone()) return done_;
    auto web = std::move(web_);
    if (web->result() != WebResult::Success || web->isHttpError()) {
        error_ = "cannot fetch " + url + ": " + (web->error().empty() ? "no answer" : web->error());
        done_ = true;
        return true;
    }
    std::string bytes = web->bytes();
    if (world_ && BundleCache::IsValidHash(hash)) world_->Get<BundleCache>().Store(hash, bytes);
    Finish(std::move(bytes));
    return true;
}

void BundleRequest::Finish(std::string bytes) {
    std::string name = url.substr(url.find_last_of('/') == std::string::npos ? 0 : url.find_last_of('/') + 1);
    if (auto q = name.find('?'); q != std::string::npos) name.resize(q);
    bundle_ = AssetBundle::LoadFromMemory(std::move(bytes), name, &error_);
    done_ = true;
}

// ---------------------------------------------------------------- files.txt

std::string BuildFileList(const std::string& dir, const std::vector<std::string>& exclude) {
    std::string out;
    for (auto& rel : ListFiles(dir)) {
        if (std::find(exclude.begin(), exclude.end(), rel) != exclude.end()) continue;
        auto bytes = ReadFile(dir + "/" + rel);
        if (!bytes) continue;
        out += rel + "|" + Md5Hex(*bytes) + "\n";
    }
    return out;
}

bool ParseFileList(std::string_view text, std::vector<FileListEntry>& out, std::string* error) {
    size_t lineNo = 0, start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        size_t bar = line.find('|');
        std::string_view md5 =
            bar == std::string_view::npos ? std::string_view{} : Trim(line.substr(bar + 1));
        if (bar == std::string_view::npos || !IsHex(md5, 32)) {
            SetError(error, "files.txt line " + std::to_string(lineNo) + " is not \"path|md5\"");
            return false;
        }
        std::string lower(md5);
        for (auto& c : lower) c = Lower(c);
        out.push_back({std::string(Trim(line.substr(0, bar))), std::move(lower)});
    }
    return true;
}

// ---------------------------------------------------------------- signatures

namespace {
bool SodiumReady() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}
}  // namespace

SigningKeyPair GenerateSigningKey() {
    SodiumReady();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    SigningKeyPair k{ToHex({reinterpret_cast<char*>(pk), sizeof pk}),
                     ToHex({reinterpret_cast<char*>(sk), sizeof sk})};
    sodium_memzero(sk, sizeof sk);
    return k;
}

std::optional<SigningKeyPair> SigningKeyFromHex(std::string_view secretHex) {
    SodiumReady();
    secretHex = Trim(secretHex);
    std::string raw;
    if (!(IsHex(secretHex, 64) || IsHex(secretHex, 128)) || !FromHex(secretHex, raw)) return std::nullopt;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(raw.data()));
    // A full secret key carries its public key in the second half: it must agree with the seed.
    bool ok = raw.size() == crypto_sign_SEEDBYTES ||
              std::memcmp(raw.data() + crypto_sign_SEEDBYTES, pk, crypto_sign_PUBLICKEYBYTES) == 0;
    SigningKeyPair k{ToHex({reinterpret_cast<char*>(pk), sizeof pk}),
                     ToHex({reinterpret_cast<char*>(sk), sizeof sk})};
    sodium_memzero(sk, sizeof sk);
    sodium_memzero(raw.data(), raw.size());
    if (!ok) return std::nullopt;
    return k;
}

std::string SignDetached(std::string_view data, const SigningKeyPair& key) {
    SodiumReady();
    std::string sk;
    if (!IsHex(key.secretKeyHex, 128) || !FromHex(key.secretKeyHex, sk)) return {};
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         reinterpret_cast<const unsigned char*>(sk.data()));
    sodium_memzero(sk.data(), sk.size());
    return ToHex({reinterpret_cast<char*>(sig), sizeof sig});
}

bool VerifyDetached(std::string_view data, std::string_view signatureHex, std::string_view publicKeyHex) {
    SodiumReady();
    signatureHex = Trim(signatureHex);
    publicKeyHex = Trim(publicKeyHex);
    std::string sig, pk;
    if (!IsHex(signatureHex, crypto_sign_BYTES * 2) || !IsHex(publicKeyHex, crypto_sign_PUBLICKEYBYTES * 2) ||
        !FromHex(signatureHex, sig) || !FromHex(publicKeyHex, pk))
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                       reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                       reinterpret_cast<const unsigned char*>(pk.data())) == 0;
}

}  // namespace engine
