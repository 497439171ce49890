/*
 * Turns the assets folder into a package by filling a staging folder and then renaming it into
 * place. The asset steps first collect bundles in memory; dependencies are resolved once all
 * bundles are known, then the bundles are written, and the manifest hashes their finished bytes.
 * The file list is made from what staging holds at that point and the signature covers that list's
 * exact bytes, so a new output file has to be written before the list. Errors travel as exceptions
 * up to BuildPackage, which removes the staging folder and returns false.
 */
#include "apps/pack/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "apps/pack/art.h"
#include "engine/audio.h"
#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "engine/text.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace pack {

namespace {
using engine::Lower;

constexpr const char* kAtlasBundle = "atlas.vexa3d";
constexpr const char* kAudioBundle = "tikoaudio.vexa3d";
constexpr const char* kDependencyFile = "dependencies.txt";

// Not derived from std::exception, so a handler for that type does not see it; BuildPackage
// catches it separately.
struct Failure {
    std::string what;
};

[[noreturn]] void Fail(std::string what) {
    throw Failure{std::move(what)};
}

// A file that cannot be read ends the build. Where a file may be absent, callers ask IsFile first.
std::string Read(const std::string& path) {
    std::string why;
    auto data = engine::ReadFile(path, &why);
    if (!data) Fail(why);
    return *data;
}

// The error_code form makes a missing or unreachable path plain false instead of an exception.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string FileName(const std::string& rel) {
    size_t s = rel.find_last_of('/');
    return s == std::string::npos ? rel : rel.substr(s + 1);
}

// Drops the folders and the last extension only: "ui/main.v2.json" gives "main.v2". A leading dot
// does not count as an extension, so ".hidden" stays whole.
std::string Stem(const std::string& rel) {
    std::string f = FileName(rel);
    size_t dot = f.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? f : f.substr(0, dot);
}

std::string PngBytes(const engine::Texture2D& tex) {
    auto png = tex.EncodeToPNG();
    if (png.empty()) Fail("cannot encode the picture " + tex.name);
    return std::string(png.begin(), png.end());
}

// ---------------------------------------------------------------- the build

class Builder {
public:
    // Keeps references to both arguments, so they have to outlive the builder.
    Builder(const Options& o, Report& r) : opt_(o), report_(r) {}

    // The order of the steps matters: the four Pack steps add bundles, ResolveDependencies needs
    // the full set, WriteBundle needs the resolved names, and WriteManifest needs the built bytes.
    void Run(const std::string& staging) {
        staging_ = staging;
        if (!fs::is_directory(opt_.assetsDir)) Fail("no assets folder " + opt_.assetsDir);
        PackScripts();
        PackFolderBundles();
        PackArt();
        PackAudio();
        ResolveDependencies();
        for (auto& b : bundles_) WriteBundle(b);
        WriteManifest();
        CopyData();
        // Taken after the last content file and before files.txt and its signature exist, so
        // neither of those is listed.
        const std::string list = engine::BuildFileList(staging_);
        Write("files.txt", list);
        // Counts newlines, which equals the number of files as long as each line of the list ends
        // with one.
        report_.listedFiles = static_cast<size_t>(std::count(list.begin(), list.end(), '\n'));
        Sign(list);
    }

private:
    // Filled in stages: the writer and wantedDeps while packing, deps by ResolveDependencies,
    // bytes by WriteBundle. The unique_ptr makes it movable but not copyable.
    struct Bundle {
        std::string name;  // path in the package, e.g. "lua/lua_logic.vexa3d"
        std::unique_ptr<engine::BundleWriter> writer;
        std::vector<std::string> wantedDeps;  // as written in dependencies.txt
        std::vector<std::string> deps;        // resolved package paths
        // Kept after writing because the manifest hashes it.
        std::string bytes;
    };

    // Finds the bundle of this name or makes it, so scripts of one folder gather in one bundle.
    // The reference points into a vector and may dangle after the next call that adds a bundle;
    // callers finish with it before asking for another.
    Bundle& NewBundle(const std::string& name) {
        for (auto& b : bundles_)
            if (b.name == name) return b;
        Bundle b;
        b.name = name;
        b.writer = std::make_unique<engine::BundleWriter>(name);
        bundles_.push_back(std::move(b));
        return bundles_.back();
    }

    void AddAsset(Bundle& b, const std::string& name, engine::AssetKind kind, std::string bytes,
                  const std::string& file) {
        if (!b.writer->AddAsset(name, kind, std::move(bytes), file))
            Fail("bundle " + b.name + ": asset \"" + name + "\" (" + file +
                 ") clashes with another or has a bad name");
    }

    // Paths are relative to the staging folder, so nothing written here touches the existing
    // package.
    void Write(const std::string& rel, std::string_view data) {
        std::string why;
        if (!engine::WriteFileAtomic(staging_ + "/" + rel, data, &why)) Fail(why);
    }

    void PackScripts() {
        const std::string dir = opt_.assetsDir + "/lua";
        for (auto& rel : engine::ListFiles(dir)) {
            if (rel.ends_with(".md")) continue;  // notes beside the scripts (README.md)
            if (!rel.ends_with(".lua")) {
                report_.warnings.push_back("lua/" + rel + " is not a .lua script; left out");
                continue;
            }
            // For "logic/ai/boss.lua" the bundle is "lua/lua_logic_ai.vexa3d" and the asset
            // "boss.lua.bytes", while the file path given with it keeps its folders:
            // "logic/ai/boss.lua.bytes".
            Bundle& b = NewBundle(ScriptBundleOf(rel));
            AddAsset(b, ScriptAssetOf(rel), engine::AssetKind::Text, Read(dir + "/" + rel), rel + ".bytes");
            ++report_.scripts;
        }
    }

    // assets/bundles/<name>/… : one bundle per folder, assets by file type.
    void PackFolderBundles() {
        const std::string root = opt_.assetsDir + "/bundles";
        std::error_code ec;
        // The bundles folder is optional.
        if (!fs::is_directory(root, ec)) return;
        std::vector<std::string> folders;
        for (auto& e : fs::directory_iterator(root, ec))
            if (e.is_directory()) folders.push_back(e.path().filename().string());
        // Directory iteration has no fixed order; sorting keeps the order of the bundles, and so
        // of the manifest, the same from run to run.
        std::sort(folders.begin(), folders.end());
        for (auto& folder : folders) {
            // Lower-casing means that folders "UI" and "ui" fill the same bundle.
            const std::string bundleName = Lower(folder) + engine::kBundleExtension;
            if (!engine::IsSafeRelativePath(bundleName) || bundleName.find('/') != std::string::npos)
                Fail("bad bundle folder name \"" + folder + "\"");
            Bundle& b = NewBundle(bundleName);
            const std::string dir = root + "/" + folder;
            for (auto& rel : engine::ListFiles(dir)) {
                const std::string path = dir + "/" + rel;
                // Only the file at the top of the folder counts; one in a subfolder is packed as a
                // text asset. The names are just stored for now, since the bundles they mean may
                // not have been made yet.
                if (rel == kDependencyFile) {
                    b.wantedDeps = Lines(Read(path));
                    continue;
                }
                AddFileAsset(b, rel, Read(path));
            }
        }
    }

    // The extension, in any case, picks the asset kind and also the asset name. Templates, sprites
    // and clips are named without it, so "icons/hero.png" becomes "hero"; text and other files
    // keep it, so "notes/intro.txt" becomes "intro.txt".
    void AddFileAsset(Bundle& b, const std::string& rel, std::string bytes) {
        // Without a dot, substr starts at the end of the name and gives an empty extension, which
        // lands in the Bytes branch.
        const std::string ext = Lower(
            rel.substr(rel.find_last_of('.') == std::string::npos ? rel.size() : rel.find_last_of('.')));
        std::string why;
        if (ext == ".json") {
            // Parsed only to reject a broken template at build time; the bundle gets the original
            // bytes. The PNG branch does the same with a throwaway texture.
            if (!engine::ParseTemplate(bytes, Stem(rel), &why)) Fail(b.name + ": " + rel + ": " + why);
            AddAsset(b, Stem(rel), engine::AssetKind::Template, std::move(bytes), rel);
        } else if (ext == ".png") {
            if (!engine::Texture2D(0, 0).LoadImage(bytes))
                Fail(b.name + ": " + rel + " is not a readable PNG");
            AddAsset(b, Stem(rel), engine::AssetKind::Sprite, std::move(bytes), rel);
        } else if (ext == ".wav") {
            AddAsset(b, Stem(rel), engine::AssetKind::AudioClip, std::move(bytes), rel);
        } else if (ext == ".txt" || ext == ".bytes" || ext == ".lua") {
            AddAsset(b, FileName(rel), engine::AssetKind::Text, std::move(bytes), rel);
        } else {
            AddAsset(b, FileName(rel), engine::AssetKind::Bytes, std::move(bytes), rel);
        }
    }

    // Splits text into lines, cuts each at the first "#", trims blanks and a trailing carriage
    // return, and drops what is left empty. "a # x", an empty line and "b" give just "a" and "b".
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        // The last line needs no newline: end is then the text size and start moves one past it,
        // which ends the loop. After a final newline one more empty line is read and dropped.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (auto h = line.find('#'); h != std::string::npos) line.resize(h);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
                line.pop_back();
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.erase(0, 1);
            if (!line.empty()) out.push_back(line);
        }
        return out;
    }

    // Sprite names: the list file, then every "spriteName" in the JSON data under assets/.
    std::vector<SpriteGroup> CollectSprites() {
        // The list files are read before the JSON, because a bare name in the JSON is only added
        // when no group has it yet.
        std::vector<SpriteGroup> groups;
        for (auto& rel : engine::ListFiles(opt_.assetsDir + "/art")) {
            // art/sprites.txt and art/sprites-<part>.txt; a group may be continued in another list.
            if (rel.find('/') != std::string::npos || rel.rfind("sprites", 0) != 0 || !rel.ends_with(".txt"))
                continue;
            std::string why;
            if (!ParseSpriteList(Read(opt_.assetsDir + "/art/" + rel), groups, &why))
                Fail("art/" + rel + ": " + why);
        }
        for (auto& rel : engine::ListFiles(opt_.assetsDir)) {
            if (!rel.ends_with(".json") || rel.rfind("settings/", 0) == 0) continue;
            // The last argument turns off exceptions, so bad JSON comes back as a discarded value.
            json j = json::parse(Read(opt_.assetsDir + "/" + rel), nullptr, false);
            if (j.is_discarded()) continue;  // the bundle step reports broken templates
            CollectSpriteNames(j, groups);
        }
        return groups;
    }

    // Walks the whole JSON tree. A "spriteName" of "ui/btn_ok" adds btn_ok to the group ui; the
    // split is at the first slash, so "ui/a/b" gives the name "a/b". A bare "coin" goes to the
    // group "sprites", unless some group already lists it.
    static void CollectSpriteNames(const json& j, std::vector<SpriteGroup>& groups) {
        if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                // An empty or non-string "spriteName" takes the else branch, where plain values
                // are ignored and objects or arrays are searched further.
                if (it.key() == "spriteName" && it.value().is_string() &&
                    !it.value().get<std::string>().empty()) {
                    const std::string name = it.value().get<std::string>();
                    const size_t slash = name.find('/');
                    if (slash == std::string::npos) {
                        bool listed = false;
                        for (auto& g : groups)
                            listed =
                                listed || std::find(g.names.begin(), g.names.end(), name) != g.names.end();
                        if (!listed) AddSprite(groups, "sprites", name);
                    } else {
                        AddSprite(groups, name.substr(0, slash), name.substr(slash + 1));
                    }
                } else {
                    CollectSpriteNames(it.value(), groups);
                }
            }
        } else if (j.is_array()) {
            for (auto& e : j) CollectSpriteNames(e, groups);
        }
    }

    void PackArt() {
        auto groups = CollectSprites();
        // With no groups at all, no atlas bundle is made.
        if (groups.empty()) return;
        Bundle& b = NewBundle(kAtlasBundle);
        for (auto& g : groups) {
            // A group header without names gets no page.
            if (g.names.empty()) continue;
            std::vector<std::pair<std::string, std::shared_ptr<engine::Texture2D>>> pictures;
            for (auto& name : g.names) {
                // Real art wins over a placeholder: sprite coin of atlas ui is looked for at
                // art/ui/coin.png. A file that exists but cannot be decoded stops the build
                // instead of being replaced by a placeholder.
                const std::string real = opt_.assetsDir + "/art/" + g.atlas + "/" + name + ".png";
                std::shared_ptr<engine::Texture2D> pic;
                if (IsFile(real)) {
                    pic = engine::Texture2D::Create(0, 0, name);
                    if (!pic->LoadImage(Read(real)))
                        Fail("art/" + g.atlas + "/" + name + ".png is not a readable PNG");
                } else {
                    pic = PlaceholderSprite(name);
                    ++report_.placeholderSprites;
                }
                pictures.emplace_back(name, std::move(pic));
                ++report_.sprites;
            }
            AtlasPage page = PackAtlas(g.atlas, pictures);
            json sprites = json::array();
            for (auto& p : page.sprites)
                sprites.push_back(json{{"name", p.name},
                                       {"x", p.x},
                                       {"y", p.y},
                                       {"w", p.w},
                                       {"h", p.h},
                                       {"pivotX", 0.5},
                                       {"pivotY", 0.5}});
            const std::string pagePath = "pages/" + g.atlas + ".png";
            // The page goes in as a plain entry, not an asset; the atlas JSON added next refers to
            // it by this path, so the two have to agree.
            if (!b.writer->AddEntry(pagePath, PngBytes(*page.texture)))
                Fail("atlas page " + pagePath + " clashes");
            AddAsset(b, g.atlas, engine::AssetKind::Atlas,
                     json{{"texture", pagePath}, {"sprites", sprites}}.dump(1), g.atlas + ".json");
        }
    }

    // Each line of sounds.txt is a name and an optional length in seconds: "click 0.2" asks for
    // 0.2 seconds, "click" alone for 1. The length shapes only the placeholder tone, but it is
    // checked even when a real .wav is used.
    void PackAudio() {
        const std::string list = opt_.assetsDir + "/art/sounds.txt";
        if (!IsFile(list)) return;
        Bundle& b = NewBundle(kAudioBundle);
        for (auto& line : Lines(Read(list))) {
            const size_t sp = line.find_first_of(" \t");
            // Without a blank, sp is npos and substr takes the whole line.
            const std::string name = line.substr(0, sp);
            double seconds = 1;
            if (sp != std::string::npos) {
                // stod throws both for text that is no number and for one too large for a double.
                try {
                    seconds = std::stod(line.substr(sp + 1));
                } catch (...) {
                    Fail("art/sounds.txt: bad length for \"" + name + "\"");
                }
            }
            // Written as a negation so that NaN, which stod accepts and which fails both
            // comparisons, is refused too.
            if (!(seconds > 0 && seconds <= 600))
                Fail("art/sounds.txt: length of \"" + name + "\" out of range");
            const std::string real = opt_.assetsDir + "/art/audio/" + name + ".wav";
            std::string bytes;
            if (IsFile(real)) {
                bytes = Read(real);
            } else {
                bytes = PlaceholderWav(name, seconds);
                ++report_.placeholderClips;
            }
            AddAsset(b, name, engine::AssetKind::AudioClip, std::move(bytes), name + ".wav");
            ++report_.clips;
        }
    }

    // Turns the names from dependencies.txt into package paths, then checks for loops. It adds no
    // bundles, so references into bundles_ stay valid throughout.
    void ResolveDependencies() {
        for (auto& b : bundles_) {
            for (auto& want : b.wantedDeps) {
                std::string name = Lower(want);
                if (!name.ends_with(engine::kBundleExtension)) name += engine::kBundleExtension;
                // A full package path or just its last part will do, so a script bundle can be
                // named without "lua/". The first match in bundle order wins.
                auto it = std::find_if(bundles_.begin(), bundles_.end(), [&](const Bundle& o) {
                    return o.name == name || FileName(o.name) == name;
                });
                if (it == bundles_.end()) Fail(b.name + ": unknown dependency \"" + want + "\"");
                if (it->name == b.name) Fail(b.name + " depends on itself");
                b.deps.push_back(it->name);
            }
        }
        // The loader walks dependencies recursively: a loop would never be complete.
        std::map<std::string, int> state;  // 1 on the walk, 2 done
        // Depth-first walk; a name not yet in the map reads as 0, not visited. With A needing B, B
        // needing C and C needing A, the walk reaches C while A is still 1 and fails naming C and
        // A. A bundle shared by two others is 2 by the second time and is skipped. It is a
        // std::function so that the lambda can call itself.
        std::function<void(const Bundle&)> visit = [&](const Bundle& b) {
            state[b.name] = 1;
            for (auto& d : b.deps) {
                if (state[d] == 1) Fail("dependency loop through " + b.name + " and " + d);
                if (state[d] == 0)
                    visit(*std::find_if(bundles_.begin(), bundles_.end(),
                                        [&](const Bundle& o) { return o.name == d; }));
            }
            state[b.name] = 2;
        };
        for (auto& b : bundles_)
            if (state[b.name] == 0) visit(b);
    }

    void WriteBundle(Bundle& b) {
        // The writer has to know the dependencies before Build produces the bytes.
        for (auto& d : b.deps) b.writer->AddDependency(d);
        std::string why;
        b.bytes = b.writer->Build(&why);
        if (b.bytes.empty()) Fail(b.name + ": " + why);
        Write(b.name, b.bytes);
        report_.bundles.push_back(b.name);
    }

    // Lists each bundle with the MD5 of the bytes just written and its resolved dependencies. The
    // manifest bundle is built apart from bundles_, so it does not list itself.
    void WriteManifest() {
        engine::AssetBundleManifest manifest;
        for (auto& b : bundles_) manifest.Add({b.name, engine::Md5Hex(b.bytes), b.deps});
        engine::BundleWriter w(engine::kManifestBundleName);
        w.AddAsset(engine::kManifestAssetName, engine::AssetKind::Manifest, manifest.ToJson(),
                   std::string(engine::kManifestAssetName) + ".json");
        std::string why;
        std::string bytes = w.Build(&why);
        if (bytes.empty()) Fail("manifest: " + why);
        Write(engine::kManifestBundleName, bytes);
    }

    void CopyData() {
        const std::string dir = opt_.assetsDir + "/data";
        for (auto& rel : engine::ListFiles(dir)) {
            Write("data/" + rel, Read(dir + "/" + rel));
            ++report_.dataFiles;
        }
    }

    // An explicit key file wins over the default development key. With neither that nor makeDevKey
    // the package is left unsigned, with a warning and no failure.
    void Sign(const std::string& list) {
        std::string keyFile = opt_.signKeyFile;
        if (keyFile.empty() && opt_.makeDevKey) keyFile = kDefaultDevKey;
        if (keyFile.empty()) {
            report_.warnings.push_back("no signing key: files.txt is not signed");
            return;
        }
        report_.keyFile = keyFile;
        std::optional<engine::SigningKeyPair> key;
        // A key is made only when the file is missing, so repeated runs with --make-dev-key go on
        // using the same key.
        if (!IsFile(keyFile)) {
            if (!opt_.makeDevKey) Fail("no key file " + keyFile + " (use --make-dev-key to make one)");
            key = engine::GenerateSigningKey();
            WriteSecret(keyFile, key->secretKeyHex + "\n");
            std::string why;
            if (!engine::WriteFileAtomic(keyFile + ".pub", key->publicKeyHex + "\n", &why)) Fail(why);
            report_.keyCreated = true;
        } else {
            struct stat st {};
            // 077 masks the group and other bits: mode 0640 leaves 040 and warns, 0600 leaves 0.
            // The build goes on either way.
            if (::stat(keyFile.c_str(), &st) == 0 && (st.st_mode & 077))
                report_.warnings.push_back("key file " + keyFile +
                                           " can be read by other users (chmod 600 it)");
            key = engine::SigningKeyFromHex(Read(keyFile));
            if (!key) Fail("key file " + keyFile + " does not hold an Ed25519 secret key or seed in hex");
        }
        // Signs the same string that Run wrote to files.txt; changing that file afterwards would
        // make the signature fail.
        const std::string sig = engine::SignDetached(list, *key);
        if (sig.empty()) Fail("cannot sign files.txt");
        Write("files.txt.sig", sig);
        // Set last, since main takes a non-empty key to mean that the package is signed.
        report_.publicKeyHex = key->publicKeyHex;
    }

    static void WriteSecret(const std::string& path, const std::string& text) {
        std::error_code ec;
        const fs::path parent = fs::path(path).parent_path();
        // A bare file name has an empty parent path, so there is no folder to make.
        if (!parent.empty()) {
            fs::create_directories(parent, ec);
            ::chmod(parent.c_str(), 0700);
        }
        // O_EXCL refuses a path that already exists, so no earlier key is overwritten. Giving 0600
        // at creation means the file is at no moment open to other users, which a later chmod
        // could not ensure.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) Fail("cannot create the key file " + path);
        // A short write counts as a failure too, since part of a key is useless.
        const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!ok) Fail("cannot write the key file " + path);
    }

    const Options& opt_;
    Report& report_;
    std::string staging_;
    std::vector<Bundle> bundles_;
};

// A fresh folder beside `target` to build into.
std::string MakeStaging(const std::string& target) {
    // For "out/package" this makes a sibling like "package.new-" plus six random characters. Being
    // in the same parent folder lets Replace move it into place with a rename.
    std::error_code ec;
    fs::path t = fs::absolute(target, ec);
    // mkdtemp does not make parent folders. An error here is not looked at, because mkdtemp then
    // fails and reports it.
    fs::create_directories(t.parent_path(), ec);
    std::string tmpl = t.string() + ".new-XXXXXX";
    // mkdtemp writes the chosen letters over the X's in tmpl, so tmpl holds the real path from
    // here on.
    if (!::mkdtemp(tmpl.data())) Fail("cannot make a folder beside " + target);
    // mkdtemp makes it private; a package folder is read by the file server as any folder is.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(tmpl.c_str(), 0777 & ~mask);
    return tmpl;
}

// Puts `staging` in the place of `target`. An existing target is only replaced when it is empty
// or an earlier package (it has a files.txt), so a mistyped --out never wipes another folder.
void Replace(const std::string& staging, const std::string& target) {
    std::error_code ec;
    if (fs::exists(target, ec)) {
        if (!fs::is_directory(target, ec)) Fail("refusing to replace " + target + ": not a folder");
        const bool empty = fs::is_empty(target, ec);
        if (!empty && !fs::exists(fs::path(target) / "files.txt", ec))
            Fail("refusing to replace " + target + ": it is not an earlier package (no files.txt)");
        // staging has a unique name, so this one is unlikely to be taken.
        const std::string old = staging + ".old";
        // The old package is moved aside first, because a rename cannot replace a folder that has
        // files in it.
        fs::rename(target, old, ec);
        if (ec) Fail("cannot move " + target + " aside: " + ec.message());
        fs::rename(staging, target, ec);
        if (ec) {
            // Puts the earlier package back, so a failed swap does not leave the target missing.
            fs::rename(old, target, ec);
            Fail("cannot put the new package in place of " + target);
        }
        // An error here is ignored: the new package is already in place.
        fs::remove_all(old, ec);
        return;
    }
    fs::rename(staging, target, ec);
    if (ec) Fail("cannot create " + target + ": " + ec.message());
}

}  // namespace

// The folders joined with "_" and lower-cased name the bundle: "Logic/AI/boss.lua" gives
// "lua/lua_logic_ai.vexa3d", and a script at the top gives "lua/lua.vexa3d".
std::string ScriptBundleOf(const std::string& rel) {
    const size_t slash = rel.find_last_of('/');
    if (slash == std::string::npos) return "lua/lua.vexa3d";
    std::string folder = Lower(rel.substr(0, slash));
    std::replace(folder.begin(), folder.end(), '/', '_');
    return "lua/lua_" + folder + ".vexa3d";
}

// The folder is dropped and the case kept, so both "Logic/Boss.lua" and "Logic/Boss" give
// "Boss.lua.bytes".
std::string ScriptAssetOf(const std::string& rel) {
    std::string name = FileName(rel);
    if (!name.ends_with(".lua")) name += ".lua";
    return name + ".bytes";
}

// Publishing under updateRoot comes before the output is replaced, so a failure there leaves the
// existing output as it was.
bool BuildPackage(const Options& options, Report& report, std::string* error) {
    std::string staging;
    try {
        staging = MakeStaging(options.outDir);
        Builder(options, report).Run(staging);
        if (!options.updateRoot.empty()) {
            std::string path = options.updatePath;
            while (!path.empty() && path.back() == '/') path.pop_back();
            // The slashes are trimmed first, "HotUpdate/1/" to "HotUpdate/1", since MakeStaging
            // appends to the last part of the path to get a sibling folder.
            if (!engine::IsSafeRelativePath(path)) Fail("bad --update-path \"" + options.updatePath + "\"");
            const std::string target = options.updateRoot + "/" + path;
            // A second staging folder beside the update target, because the first is still needed
            // for outDir.
            const std::string copy = MakeStaging(target);
            std::error_code ec;
            try {
                fs::copy(staging, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                         ec);
                if (ec) Fail("cannot copy the package to " + target + ": " + ec.message());
                Replace(copy, target);
            } catch (...) {
                // The outer handlers know only the first staging folder, so the copy is removed
                // here before the error goes on to them.
                fs::remove_all(copy, ec);
                throw;
            }
        }
        Replace(staging, options.outDir);
        return true;
    } catch (const Failure& f) {
        if (error) *error = f.what;
    } catch (const std::exception& e) {
        // Covers library errors such as those from the filesystem calls used without an
        // error_code.
        if (error) *error = e.what();
    }
    std::error_code ec;
    // staging is still empty when MakeStaging itself failed, and then there is nothing to remove.
    if (!staging.empty()) fs::remove_all(staging, ec);
    return false;
}

}  // namespace pack
