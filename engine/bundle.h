// Asset bundles: the ".vexa3d" files the game loads its panels, sounds, pictures and scripts from.
//
// A bundle is a zip archive with an index entry "index.json":
//
//   {"format": 1, "name": "tikomain.vexa3d",
//    "assets": [{"name": "TikoMainPanel", "kind": "template", "path": "assets/TikoMainPanel.json"}],
//    "dependencies": ["common.vexa3d"]}
//
// Asset kinds and what their entry holds:
//   text, bytes   the raw bytes (scripts are text assets named "Game.lua.bytes")
//   texture       a PNG                      sprite    a PNG, one sprite of the whole picture
//   atlas         JSON {"texture": entry path of a PNG,
//                       "sprites": [{"name", "x", "y", "w", "h", "pivotX", "pivotY"}]}
//                 (pixel rectangles from the lower-left corner; pivots normalised, default 0.5)
//   template      template JSON (docs/scene-format.md)
//   audio         a RIFF/WAVE file, or JSON {"length": seconds, "frequency", "channels"}
//   manifest      the bundle manifest JSON (below)
//
// The manifest bundle "StreamingAssets" holds one asset "AssetBundleManifest" of kind manifest:
//
//   {"bundles": [{"name": "lua/lua.vexa3d", "hash": "<md5 of the file>", "dependencies": [...]}]}
//
// Reading never trusts the data: a file that is not a zip, a zip that fails its consistency
// check, a missing or malformed index, an index entry that is absolute or climbs out ("..") or
// names no entry of the archive, and entries over the size limit all give a clear error, never
// a crash. Assets are decoded when they are loaded; a broken asset loads as nothing.
//
// Fetching goes through BundleRequest: file:// and http(s):// addresses, and the World's
// BundleCache keyed by the bundle's hash, so that a bundle is downloaded once per version.
//
// The resource list "files.txt" (relative path "|" lower-case MD5 per line) and its Ed25519
// signature "files.txt.sig" are built and checked here too.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/routine.h"

namespace engine {

class Texture2D;
class Sprite;
class SpriteAtlas;
class AudioClip;
class World;
class WebRequest;
struct TemplateData;

inline constexpr const char* kBundleExtension = ".vexa3d";
inline constexpr const char* kManifestBundleName = "StreamingAssets";
inline constexpr const char* kManifestAssetName = "AssetBundleManifest";
inline constexpr const char* kBundleIndexEntry = "index.json";
// Largest entry (uncompressed) a bundle may hold, and the largest bundle file.
inline constexpr uint64_t kMaxBundleEntryBytes = 64ull << 20;
inline constexpr uint64_t kMaxBundleFileBytes = 256ull << 20;

// A relative path that stays below the folder it is joined to: not empty, not absolute, no ".."
// segment, no back slash, no NUL, no "?" or "#" (it also goes into addresses), no empty segment.
bool IsSafeRelativePath(std::string_view path);

enum class AssetKind { Any, Text, Bytes, Texture, Sprite, Atlas, Template, AudioClip, Manifest };
const char* AssetKindName(AssetKind k);  // "text", "template", …
std::optional<AssetKind> ParseAssetKind(std::string_view name);

class AssetBundleManifest;

// One loaded asset. The member of its kind is set; an asset of a bundle unloaded with its
// objects is emptied (`unloaded` true, every member reset).
struct Asset {
    std::string name;
    AssetKind kind = AssetKind::Any;
    std::string text;  // text, bytes
    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<Sprite> sprite;
    std::shared_ptr<SpriteAtlas> atlas;
    std::shared_ptr<const TemplateData> prefab;
    std::shared_ptr<AudioClip> clip;
    std::shared_ptr<AssetBundleManifest> manifest;
    bool unloaded = false;
    void Clear();
};
using AssetPtr = std::shared_ptr<Asset>;
using AssetList = std::vector<AssetPtr>;

// Every bundle of a build, its hash and its direct dependencies, in build order.
class AssetBundleManifest {
public:
    struct Entry {
        std::string name;
        std::string hash;
        std::vector<std::string> dependencies;
    };
    // Unsafe bundle names, duplicates and dependencies on unknown bundles are reported in
    // `error` and left out; text that is not a manifest gives nullptr.
    static std::shared_ptr<AssetBundleManifest> Parse(std::string_view json, std::string* error = nullptr);
    std::string ToJson() const;

    void Add(Entry e);
    bool Has(std::string_view name) const;
    std::vector<std::string> GetAllAssetBundles() const;
    std::vector<std::string> GetDirectDependencies(std::string_view name) const;
    // Direct and indirect dependencies, each once, nearest first; the bundle itself never (also
    // when the dependencies loop back to it).
    std::vector<std::string> GetAllDependencies(std::string_view name) const;
    std::string GetAssetBundleHash(std::string_view name) const;  // "" when unknown
    const std::vector<Entry>& entries() const { return entries_; }

private:
    const Entry* Find(std::string_view name) const;
    std::vector<Entry> entries_;
};

class AssetBundle {
public:
    struct IndexEntry {
        std::string name;
        AssetKind kind = AssetKind::Bytes;
        std::string path;
    };
    ~AssetBundle();
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    // Opens a bundle from its file bytes; nullptr and `error` when it is not a valid bundle.
    // `name` is used in messages and as the bundle's name when the index has none.
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes, std::string name = {},
                                                       std::string* error = nullptr);
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, std::string* error = nullptr);

    const std::string& name() const { return name_; }
    const std::vector<IndexEntry>& index() const { return index_; }
    const std::vector<std::string>& dependencies() const { return dependencies_; }
    std::vector<std::string> GetAllAssetNames() const;
    bool Contains(std::string_view assetName) const;
    // The asset named exactly `assetName` (else the first whose name matches ignoring case) if its
    // kind is `kind` (or `kind` is Any); nullptr when there is none, it is of another kind or it
    // does not decode (`error` says why). Each call decodes anew.
    AssetPtr LoadAsset(std::string_view assetName, AssetKind kind = AssetKind::Any,
                       std::string* error = nullptr);
    // The raw bytes of an archive entry named by the index (or nullopt).
    std::optional<std::string> ReadEntry(std::string_view path, std::string* error = nullptr);
    // Closes the archive; with `unloadAllLoadedObjects` every asset it handed out is emptied.
    void Unload(bool unloadAllLoadedObjects);
    bool unloaded() const { return zip_ == nullptr; }
    // The archive's bytes (shared by the process's bundles of the same bytes); nullptr once
    // unloaded.
    const std::string* archive() const { return bytes_.get(); }

private:
    AssetBundle() = default;
    const IndexEntry* FindEntry(std::string_view assetName) const;
    std::string name_;
    // The archive, shared read-only by every bundle of the same bytes in the process (a swarm's
    // clients load the same bundles); libzip reads from it in place.
    std::shared_ptr<const std::string> bytes_;
    void* zip_ = nullptr;
    std::vector<IndexEntry> index_;
    std::vector<std::string> dependencies_;
    std::vector<std::weak_ptr<Asset>> handedOut_;
};

// Builds a bundle file. Output is byte-for-byte reproducible: entries are stored in the order
// added with a fixed time stamp, so an unchanged bundle keeps its MD5 from build to build.
class BundleWriter {
public:
    explicit BundleWriter(std::string name) : name_(std::move(name)) {}
    // An asset stored under "assets/" + `fileName` (default: the asset name). False when the
    // name is taken or the path is not a safe relative path.
    bool AddAsset(std::string name, AssetKind kind, std::string bytes, std::string fileName = {});
    // An extra archive entry that assets refer to (an atlas page).
    bool AddEntry(std::string path, std::string bytes);
    void AddDependency(std::string bundle) { deps_.push_back(std::move(bundle)); }
    // The archive bytes; empty and `error` on failure.
    std::string Build(std::string* error = nullptr) const;
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::vector<AssetBundle::IndexEntry> assets_;
    std::vector<std::pair<std::string, std::string>> entries_;  // path, bytes
    std::vector<std::string> deps_;
};

// The World's hash-keyed bundle cache: files named by the bundle hash (32 hex digits) under the
// temporary cache folder. Entries are only written and only served when their MD5 equals the
// hash, so a damaged entry is fetched again.
class BundleCache {
public:
    explicit BundleCache(World& w);
    std::string folder() const;
    std::optional<std::string> Read(const std::string& hash);
    void Store(const std::string& hash, std::string_view bytes);
    void Clear();
    static bool IsValidHash(std::string_view hash);
    // Transfers started (network or file reads) and bundles served from the cache.
    int downloads = 0;
    int hits = 0;

private:
    World& world_;
};

// Fetches and opens a bundle, like the engine's asset bundle web request.
//
//   auto req = engine::BundleRequest::Get(url, hash);
//   co_await req->Send();
//   if (auto b = req->assetBundle()) ...
//
// With a valid hash the bundle comes from the World's BundleCache when it holds it, and a
// fetched bundle is stored there; without one it is always fetched.
class BundleRequest : public std::enable_shared_from_this<BundleRequest> {
public:
    static std::shared_ptr<BundleRequest> Get(std::string url, std::string hash = {});
    const std::string url;
    const std::string hash;

    // Starts on the current World; resumes the awaiting routine on a later frame, when done.
    WaitAwaiter Send();
    // Advances the transfer; true once done (Send's wait polls this).
    bool Poll();
    bool isDone() const { return done_; }
    bool fromCache() const { return fromCache_; }
    const std::string& error() const { return error_; }
    std::shared_ptr<AssetBundle> assetBundle() const { return bundle_; }

private:
    BundleRequest(std::string u, std::string h) : url(std::move(u)), hash(std::move(h)) {}
    void Finish(std::string bytes);
    World* world_ = nullptr;
    bool started_ = false, done_ = false, fromCache_ = false;
    std::shared_ptr<WebRequest> web_;
    std::shared_ptr<AssetBundle> bundle_;
    std::string error_;
};

// ---- the resource list "files.txt" and its signature "files.txt.sig" ----

struct FileListEntry {
    std::string path;
    std::string md5;
};

// "files.txt" for every file below `dir` (sorted, "/" separators), except the names in
// `exclude`: one line per file, path "|" lower-case MD5, each line ended by LF.
std::string BuildFileList(const std::string& dir,
                          const std::vector<std::string>& exclude = {"files.txt", "files.txt.sig"});
// Lines split at LF (a CR before it is dropped), empty lines skipped, each "path|md5" with both
// sides trimmed. False at the first line without "|" or without a 32-digit hex MD5 (`error`
// names the line); `out` then holds the entries before it.
bool ParseFileList(std::string_view text, std::vector<FileListEntry>& out, std::string* error = nullptr);

// Ed25519 (libsodium). Keys and signatures travel as lower-case hex: a public key is 64 digits,
// a secret key 128 (or the 64-digit seed it comes from), a signature 128.
struct SigningKeyPair {
    std::string publicKeyHex;
    std::string secretKeyHex;
};
SigningKeyPair GenerateSigningKey();
// The key pair of a secret key or seed in hex (surrounding white space ignored); nullopt when
// it is neither.
std::optional<SigningKeyPair> SigningKeyFromHex(std::string_view secretHex);
// The detached signature of exactly `data`, in hex ("" for an unusable key).
std::string SignDetached(std::string_view data, const SigningKeyPair& key);
// True when `signatureHex` (surrounding white space ignored) is a valid signature of exactly
// `data` under `publicKeyHex`. Anything malformed is false.
bool VerifyDetached(std::string_view data, std::string_view signatureHex, std::string_view publicKeyHex);

}  // namespace engine
