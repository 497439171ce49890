// The .vexa3d bundle format, the manifest, the hash-keyed bundle cache, files.txt and its
// signature.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/audio.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "tests/scripting/test_bundles_support.h"

using namespace engine;
using bundletest::BuildBundle;
using bundletest::RawZip;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;

namespace {

// Wraps a JSON array of assets in an otherwise valid index, so a case that uses it can fail
// because of its assets and not because of the format number.
std::string Index(const std::string& assetsJson) {
    return R"({"format": 1, "assets": )" + assetsJson + "}";
}

// Encodes a one-colour image with the engine's own encoder. The result is a string because bundle
// entries are passed around as byte strings, which may hold NUL bytes.
std::string Png(int w, int h, Color32 c) {
    Texture2D t(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t.SetPixel32(x, y, c);
    auto png = t.EncodeToPNG();
    return {png.begin(), png.end()};
}

// Builds a silent 16-bit PCM WAVE file with a 44-byte header. Nothing is checked here, so a test
// can ask for a bad file: with 0 channels the block size and the data size both come out as 0, but
// the header is still written.
std::string Wav(uint16_t channels, uint32_t rate, uint32_t frames) {
    // Appends the low `n` bytes of `v`, least significant first, as RIFF needs whatever the byte
    // order of the host. 8000 is 0x1F40, so with n = 4 it gives 40 1F 00 00.
    auto le = [](std::string& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // A block is one sample for each channel at 2 bytes a sample. Two channels and 12000 frames
    // give block = 4 and data = 48000.
    const uint32_t block = channels * 2u, data = frames * block;
    std::string s = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, then the samples follow.
    le(s, 36 + data, 4);
    s += "WAVEfmt ";
    // In order: size of the format chunk (16), format tag 1 for PCM, channels, frames per second,
    // bytes per second, bytes per block, bits per sample. Order and widths are fixed by the
    // format, so a change here shifts each field after it.
    le(s, 16, 4), le(s, 1, 2), le(s, channels, 2), le(s, rate, 4), le(s, rate * block, 4), le(s, block, 2),
        le(s, 16, 2);
    s += "data";
    le(s, data, 4);
    s.append(data, '\0');
    return s;
}

// Opens the bytes under a fixed name, whatever name the writer was given. Tests rely on this when
// they look for "test.vexa3d" in a bundle's name or in an error.
std::shared_ptr<AssetBundle> Open(const std::string& bytes, std::string* error = nullptr) {
    return AssetBundle::LoadFromMemory(bytes, "test.vexa3d", error);
}

}  // namespace

// ---------------------------------------------------------------- format

TEST(BundleFormat, EveryAssetKindRoundTrips) {
    BundleWriter w("all.vexa3d");
    ASSERT_TRUE(w.AddAsset("Game.lua.bytes", AssetKind::Text, "return 1"));
    // The explicit length keeps the leading NUL; built from the bare literal, the string would be
    // empty and the test would no longer cover binary data.
    ASSERT_TRUE(w.AddAsset("blob", AssetKind::Bytes, std::string("\0\1\2", 3)));
    ASSERT_TRUE(w.AddAsset("tex", AssetKind::Texture, Png(4, 2, {255, 0, 0, 255})));
    ASSERT_TRUE(w.AddAsset("icon", AssetKind::Sprite, Png(8, 8, {0, 255, 0, 255})));
    // The page goes in as a plain entry, not as an asset: the atlas can refer to it by path, but
    // it has no asset name and is not counted among the names below.
    ASSERT_TRUE(w.AddEntry("pages/a.png", Png(20, 10, {0, 0, 255, 255})));
    // Two 10x10 sprites lie side by side on the 20x10 page. Just s2 sets a pivot, so the check on
    // its pivot shows that the value was read from the JSON.
    ASSERT_TRUE(
        w.AddAsset("atls", AssetKind::Atlas,
                   R"({"texture": "pages/a.png", "sprites": [{"name": "s1", "x": 0, "y": 0, "w": 10, "h": 10},
                               {"name": "s2", "x": 10, "y": 0, "w": 10, "h": 10, "pivotX": 0}]})"));
    ASSERT_TRUE(w.AddAsset("TikoMainPanel", AssetKind::Template, bundletest::TemplateJson("TikoMainPanel")));
    // 12000 frames at 8000 per second make the 1.5 s expected below; the length is worked out from
    // the WAVE data and not given anywhere.
    ASSERT_TRUE(w.AddAsset("a001", AssetKind::AudioClip, Wav(2, 8000, 12000)));
    // A clip may also be described by JSON alone, without samples.
    ASSERT_TRUE(
        w.AddAsset("a002", AssetKind::AudioClip, R"({"length": 0.25, "frequency": 22050, "channels": 1})"));
    ASSERT_TRUE(
        w.AddAsset("AssetBundleManifest", AssetKind::Manifest, R"({"bundles": [{"name": "x.vexa3d"}]})"));
    w.AddDependency("common.vexa3d");
    // The kind differs from that of the first "tex", yet the name is refused: uniqueness holds
    // across kinds. Both refused calls must leave the writer usable, since the bundle is built
    // from it next.
    EXPECT_FALSE(w.AddAsset("tex", AssetKind::Text, "again")) << "asset names are unique";
    EXPECT_FALSE(w.AddAsset("evil", AssetKind::Text, "x", "../evil")) << "entries stay inside the archive";

    std::string error;
    auto b = Open(w.Build(), &error);
    ASSERT_TRUE(b) << error;
    // The name comes from the load call; the writer was called "all.vexa3d".
    EXPECT_EQ(b->name(), "test.vexa3d");
    EXPECT_EQ(b->dependencies(), std::vector<std::string>{"common.vexa3d"});
    // Nine successful AddAsset calls; the page entry and the two refused assets do not count.
    EXPECT_EQ(b->GetAllAssetNames().size(), 9u);

    EXPECT_EQ(b->LoadAsset("Game.lua.bytes", AssetKind::Text)->text, "return 1");
    // Loading without a kind accepts whatever kind the asset has.
    EXPECT_EQ(b->LoadAsset("blob")->text, std::string("\0\1\2", 3));
    auto tex = b->LoadAsset("tex", AssetKind::Texture)->texture;
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 4);
    // (3, 1) is the corner of the 4x2 image farthest from the origin, so the whole size must have
    // been decoded.
    EXPECT_EQ(tex->GetPixel32(3, 1), Color32(255, 0, 0, 255));
    EXPECT_EQ(b->LoadAsset("icon")->sprite->rect.width, 8);
    auto atlas = b->LoadAsset("atls", AssetKind::Atlas)->atlas;
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->spriteCount(), 2);
    EXPECT_EQ(atlas->GetSprite("s2")->rect.x, 10);
    EXPECT_EQ(atlas->GetSprite("s2")->pivot.x, 0);
    // Compares pointers, not pixels: the sprites of an atlas must share one texture object instead
    // of each decoding the page again.
    EXPECT_EQ(atlas->GetSprite("s1")->texture.get(), atlas->GetSprite("s2")->texture.get()) << "one page";
    auto prefab = b->LoadAsset("TikoMainPanel", AssetKind::Template)->prefab;
    ASSERT_TRUE(prefab);
    auto wav = b->LoadAsset("a001", AssetKind::AudioClip)->clip;
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->name, "a001");
    EXPECT_FLOAT_EQ(wav->length, 1.5f);
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(b->LoadAsset("a002")->clip->frequency, 22050);
    EXPECT_EQ(b->LoadAsset("AssetBundleManifest", AssetKind::Manifest)->manifest->GetAllAssetBundles().size(),
              1u);

    // The lookup ignores case, but the asset comes back with the spelling it was stored under.
    EXPECT_EQ(b->LoadAsset("tikomainpanel", AssetKind::Template)->name, "TikoMainPanel")
        << "names match ignoring case";
    EXPECT_FALSE(b->LoadAsset("TikoMainPanel", AssetKind::AudioClip, &error))
        << "another kind is not handed out";
    EXPECT_NE(error.find("is template, not audio"), std::string::npos) << error;
    EXPECT_FALSE(b->LoadAsset("missing", AssetKind::Any, &error));
    EXPECT_NE(error.find("no asset \"missing\""), std::string::npos) << error;
}

// Builds the same bundle twice from scratch and compares the bytes. Anything that varies between
// runs, such as a time stamp in the archive or an unordered listing, would break the equality.
TEST(BundleFormat, BuildIsReproducible) {
    auto build = [] {
        return BuildBundle("p.vexa3d", {bundletest::Prefab("A"), bundletest::Clip("a001")}, {"d.vexa3d"});
    };
    const std::string a = build();
    // Without this, two failed builds would compare as equal empty strings and the test would
    // pass.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, build()) << "an unchanged bundle keeps its MD5, so the hot update skips it";
}

// Bundles of the same bytes (every swarm client loads the same ones) share one archive: one
// unloading leaves the other whole, and other bytes get their own.
TEST(BundleFormat, BundlesOfTheSameBytesShareOneArchive) {
    const std::string bytes = BuildBundle("p.vexa3d", {bundletest::Prefab("A")}, {});
    const std::string other = BuildBundle("q.vexa3d", {bundletest::Prefab("B")}, {});
    auto a = AssetBundle::LoadFromMemory(bytes, "p.vexa3d");
    auto b = AssetBundle::LoadFromMemory(bytes, "p.vexa3d");
    auto c = AssetBundle::LoadFromMemory(other, "q.vexa3d");
    ASSERT_TRUE(a && b && c);
    // Equal pointers mean sharing. Here `a` and `b` came from the same bytes under the same name,
    // while `c` has its own content.
    EXPECT_EQ(a->archive(), b->archive());
    EXPECT_NE(a->archive(), c->archive());
    // Unloading gives up this bundle's hold on the archive. Since `b` still holds it, the archive
    // must outlive the call, even though `true` also empties the objects `a` handed out.
    a->Unload(true);
    EXPECT_EQ(a->archive(), nullptr);
    EXPECT_TRUE(b->LoadAsset("A")) << "the other bundle of those bytes still reads";
    EXPECT_TRUE(c->LoadAsset("B"));
    EXPECT_FALSE(c->LoadAsset("A"));
    // With `a` and `b` gone, no bundle holds the archive of `bytes`; `c` holds a different one.
    // The load that follows must cope with that and not find a dead shared entry.
    a.reset();
    b.reset();
    auto again = AssetBundle::LoadFromMemory(bytes, "p.vexa3d");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->LoadAsset("A")) << "loaded afresh once no bundle held them";
}

// Each case breaks one thing, and the expected text pins down which check refused it. A new rule
// in the reader can make an older case fail earlier with another message, so the order of the
// checks matters to this table.
TEST(BundleFormat, BrokenFilesAreRefusedWithAClearError) {
    // Used just for the truncated case. A zip keeps its central directory at the end, so the first
    // half of the file has local entries but no directory to find them by.
    const std::string good = BuildBundle("g.vexa3d", {bundletest::Prefab("A")});
    // A well-formed asset list whose entry is left out of the zip, so the failure comes from the
    // missing entry and not from the index.
    const std::string asset = R"([{"name": "A", "kind": "text", "path": "assets/A"}])";
    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"empty file", "", "not a readable archive"},
        {"not a zip", "hello, world", "not a readable archive"},
        {"truncated zip", good.substr(0, good.size() / 2), "not a readable archive"},
        {"zip without index", RawZip({{"assets/A", "x"}}), "has no index"},
        {"index not JSON", RawZip({{"index.json", "{oops"}}), "bad index: not a JSON object"},
        {"index without assets", RawZip({{"index.json", "{}"}}), "no \"assets\" list"},
        {"future format", RawZip({{"index.json", R"({"format": 2, "assets": []})"}}), "unsupported format"},
        {"entry climbing out",
         RawZip({{"index.json", Index(R"([{"name": "A", "kind": "text", "path": "../A"}])")}}),
         "leaves the bundle"},
        {"absolute entry",
         RawZip({{"index.json", Index(R"([{"name": "A", "kind": "text", "path": "/etc/passwd"}])")}}),
         "leaves the bundle"},
        {"back slash entry",
         RawZip({{"index.json", Index(R"([{"name": "A", "kind": "text", "path": "a\\..\\A"}])")}}),
         "leaves the bundle"},
        {"entry not in the zip", RawZip({{"index.json", Index(asset)}}), "no entry \"assets/A\""},
        {"unknown kind",
         RawZip({{"index.json", Index(R"([{"name": "A", "kind": "movie", "path": "assets/A"}])")},
                 {"assets/A", "x"}}),
         "unknown kind"},
        {"duplicate asset",
         RawZip({{"index.json", Index(R"([{"name": "A", "kind": "text", "path": "assets/A"},
                                                             {"name": "A", "kind": "text", "path": "assets/A"}])")},
                 {"assets/A", "x"}}),
         "duplicate asset"},
        {"asset without a path", RawZip({{"index.json", Index(R"([{"name": "A", "kind": "text"}])")}}),
         "\"path\" must be a string"},
        {"dependencies not names", RawZip({{"index.json", R"({"assets": [], "dependencies": [1]})"}}),
         "\"dependencies\" must be a list"},
    };
    // An empty result alone would not do: the message has to give the cause and also the bundle,
    // as a client that loads many bundles could not otherwise tell which one failed.
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Open(c.bytes, &error)) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("test.vexa3d"), std::string::npos) << "the error names the bundle: " << error;
    }
}

// Opening reads the index but does not check the data of each entry, so damage shows when that
// entry is loaded and is confined to it.
TEST(BundleFormat, DamagedEntryFailsWhenLoadedNotWhenOpened) {
    std::string big(4000, 'x');
    // 7919 mod 26 is 15, so the letters step by 15 (a, p, e, t, ...) and repeat after 26. The text
    // is long enough for its packed data to reach past the byte damaged below.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7919) % 26);
    std::string bytes = BuildBundle("d.vexa3d", {{"Big", AssetKind::Text, big}, bundletest::Prefab("Fine")});
    // Damage the compressed data of "assets/Big", just after its local header.
    size_t at = bytes.find("assets/Big");
    // If the name were not found, npos + 50 would wrap round to 49 and a byte near the start of
    // the file would be damaged instead.
    ASSERT_NE(at, std::string::npos);
    // Skips the 10 characters of "assets/Big" and 40 bytes more, to land inside the entry's data.
    // XOR with a nonzero value is sure to change the byte, where assigning a constant might not.
    bytes[at + 10 + 40] ^= 0x5A;
    std::string error;
    auto b = Open(bytes, &error);
    ASSERT_TRUE(b) << error;
    EXPECT_FALSE(b->LoadAsset("Big", AssetKind::Text, &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_TRUE(b->LoadAsset("Fine", AssetKind::Template)) << "the other assets still load";
}

// Assets whose bytes are in the archive but make no sense for their kind. The sprite case needs x
// 15 + w 10 = 25 on a page 20 wide; the PNG is cut at 30 bytes, before its 33 bytes of signature
// and header are complete; the WAVE cut at 60 keeps 16 of 200 data bytes; 71101.5 s at 42050 Hz is
// about 2.99 billion samples, past the 2147483647 of a 32-bit int.
TEST(BundleFormat, BrokenAssetsLoadAsNothing) {
    struct Case {
        const char* what;
        AssetKind kind;
        std::string bytes;
    } cases[] = {
        {"texture that is not a PNG", AssetKind::Texture, "GIF89a"},
        {"sprite from a truncated PNG", AssetKind::Sprite, Png(4, 4, {1, 2, 3, 4}).substr(0, 30)},
        {"atlas sprite outside its page", AssetKind::Atlas,
         R"({"texture": "pages/p.png", "sprites": [{"name": "s", "x": 15, "y": 0, "w": 10, "h": 10}]})"},
        {"atlas without its page", AssetKind::Atlas, R"({"texture": "pages/none.png", "sprites": []})"},
        {"atlas page escaping", AssetKind::Atlas, R"({"texture": "../pages/p.png", "sprites": []})"},
        {"atlas not JSON", AssetKind::Atlas, "[[["},
        {"WAVE chunk past the end", AssetKind::AudioClip, Wav(1, 8000, 100).substr(0, 60)},
        {"WAVE without a format", AssetKind::AudioClip,
         std::string("RIFF\x10\0\0\0WAVEdata\x04\0\0\0abcd", 24)},
        {"WAVE with zero channels", AssetKind::AudioClip, Wav(0, 8000, 10)},
        {"clip JSON without length", AssetKind::AudioClip, R"({"frequency": 8000})"},
        {"clip JSON out of range", AssetKind::AudioClip, R"({"length": -1})"},
        {"clip JSON of more samples than an int counts", AssetKind::AudioClip,
         R"({"length": 71101.5, "frequency": 42050})"},
        {"template not JSON", AssetKind::Template, "<xml/>"},
        {"manifest not JSON", AssetKind::Manifest, "bundles"},
    };
    for (auto& c : cases) {
        BundleWriter w("b.vexa3d");
        // The page is really there, so the sprite outside it fails because of its rectangle and
        // not because a page is missing.
        w.AddEntry("pages/p.png", Png(20, 10, {9, 9, 9, 255}));
        // The writer takes the bytes without decoding them; the error checked below comes from the
        // load.
        w.AddAsset("broken", c.kind, c.bytes);
        w.AddAsset("ok", AssetKind::Text, "fine");
        std::string error;
        auto b = Open(w.Build(), &error);
        ASSERT_TRUE(b) << c.what << ": " << error;
        EXPECT_FALSE(b->LoadAsset("broken", c.kind, &error)) << c.what;
        EXPECT_NE(error.find("does not decode"), std::string::npos) << c.what << ": " << error;
        // A bad asset must not spoil its bundle: a sound one still loads after the failure.
        EXPECT_EQ(b->LoadAsset("ok")->text, "fine") << c.what;
    }
}

// Unload has two strengths. With false the bundle closes but objects already loaded stay usable;
// with true those objects are emptied as well, even while a caller still holds them.
TEST(BundleFormat, UnloadWithObjectsEmptiesWhatWasHandedOut) {
    auto b = Open(BuildBundle("u.vexa3d", {bundletest::Prefab("A"), bundletest::Prefab("B")}));
    ASSERT_TRUE(b);
    auto a = b->LoadAsset("A");
    b->Unload(false);
    EXPECT_TRUE(a->prefab) << "a plain unload keeps loaded objects";
    // "B" was not loaded before the unload, so there is no loaded object to hand out and the
    // closed bundle gives nothing.
    EXPECT_FALSE(b->LoadAsset("B")) << "an unloaded bundle hands out nothing";

    auto c = Open(BuildBundle("u.vexa3d", {bundletest::Prefab("A")}));
    auto a2 = c->LoadAsset("A");
    c->Unload(true);
    // The caller's pointer stays valid, but the asset is marked and its content released. Code
    // that keeps an asset across such an unload has to check for this.
    EXPECT_TRUE(a2->unloaded);
    EXPECT_FALSE(a2->prefab);
}

// Paths must be plain relative ones with forward slashes. Dots count as a climb when they form a
// whole segment, so "x..y" passes while "a/.." does not; empty segments, back slashes, colons, "?"
// and "#" are refused.
TEST(BundlePaths, SafeRelativePaths) {
    for (const char* ok : {"a", "lua/lua.vexa3d", "a/b/c.png", "StreamingAssets", "x..y"})
        EXPECT_TRUE(IsSafeRelativePath(ok)) << ok;
    for (const char* bad :
         {"", "/a", "../a", "a/../b", "a/..", "./a", "a//b", "a/", "a\\b", "c:/x", "a?b", "a#b"})
        EXPECT_FALSE(IsSafeRelativePath(bad)) << bad;
    // The explicit length carries the NUL into the check. As a C string this would be plain "a",
    // which is accepted above.
    EXPECT_FALSE(IsSafeRelativePath(std::string("a\0b", 3)));
}

// ---------------------------------------------------------------- manifest

TEST(BundleManifest, DependenciesAreWalkedOnceNearestFirstAndLoopsEnd) {
    // a, b and c form a loop, d enters it at two points and e stands alone.
    AssetBundleManifest m;
    m.Add({"a.vexa3d", "", {"b.vexa3d"}});
    m.Add({"b.vexa3d", "", {"c.vexa3d"}});
    m.Add({"c.vexa3d", "", {"a.vexa3d"}});
    m.Add({"d.vexa3d", "", {"b.vexa3d", "c.vexa3d"}});
    m.Add({"e.vexa3d", "", {}});
    // From a the walk finds b, then c; c leads back to a, which is the start and is left out of
    // its own list.
    EXPECT_EQ(m.GetAllDependencies("a.vexa3d"), (std::vector<std::string>{"b.vexa3d", "c.vexa3d"}));
    // d names b and c itself, then c adds a. What a and b depend on is already listed, so the walk
    // ends there.
    EXPECT_EQ(m.GetAllDependencies("d.vexa3d"),
              (std::vector<std::string>{"b.vexa3d", "c.vexa3d", "a.vexa3d"}));
    EXPECT_TRUE(m.GetAllDependencies("e.vexa3d").empty());
    // An unknown bundle looks the same as one without dependencies: an empty list and no error.
    EXPECT_TRUE(m.GetAllDependencies("unknown").empty());
    EXPECT_EQ(m.GetDirectDependencies("d.vexa3d").size(), 2u);

    // Writing and parsing again must keep the order of bundles and of dependencies, as the vectors
    // are compared element by element.
    auto back = AssetBundleManifest::Parse(m.ToJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetAllAssetBundles(), m.GetAllAssetBundles());
    EXPECT_EQ(back->GetAllDependencies("d.vexa3d"), m.GetAllDependencies("d.vexa3d"));
}

// Bad entries are skipped one by one and reported together, while the sound ones are kept.
// "ok.vexa3d" depends on "ui/x.vexa3d", which is listed after it, so whether a dependency is known
// can be decided only once the whole list has been read.
TEST(BundleManifest, ParseKeepsOnlySafeKnownEntries) {
    std::string error;
    auto m = AssetBundleManifest::Parse(R"({"bundles": [
        {"name": "ok.vexa3d", "hash": "00112233445566778899aabbccddeeff", "dependencies": ["gone.vexa3d", "ui/x.vexa3d"]},
        {"name": "../../etc/passwd"}, {"name": "/abs.vexa3d"}, {"hash": "no name"}, 7,
        {"name": "ok.vexa3d"}, {"name": "ui/x.vexa3d", "dependencies": "not a list"}]})",
                                        &error);
    // A manifest is returned although `error` is filled in: here the text is a list of warnings,
    // so callers must test the pointer and not the text.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetAllAssetBundles(), (std::vector<std::string>{"ok.vexa3d", "ui/x.vexa3d"}));
    EXPECT_EQ(m->GetDirectDependencies("ok.vexa3d"), std::vector<std::string>{"ui/x.vexa3d"});
    // The second "ok.vexa3d" has no hash; the first entry wins and keeps its own.
    EXPECT_EQ(m->GetAssetBundleHash("ok.vexa3d"), "00112233445566778899aabbccddeeff");
    for (const char* what :
         {"unsafe name \"../../etc/passwd\"", "unsafe name \"/abs.vexa3d\"", "no name",
          "duplicate \"ok.vexa3d\"", "unknown dependency \"gone.vexa3d\"", "must be a list"})
        EXPECT_NE(error.find(what), std::string::npos) << what << " in: " << error;

    // These have no usable "bundles" list at all, so nothing can be kept and the result is null.
    for (const char* broken : {"", "[]", "{}", R"({"bundles": {}})", "{\"bundles\": [", "null"})
        EXPECT_FALSE(AssetBundleManifest::Parse(broken)) << broken;
}

// ---------------------------------------------------------------- fetching and the cache

TEST(BundleRequest, FetchesOnceThenServesFromTheHashCache) {
    TestWorld w;
    TempDir dir;
    const std::string bytes = BuildBundle("c.vexa3d", {bundletest::Prefab("A")});
    WriteFileAtomic(dir.path() + "/c.vexa3d", bytes);
    // The hash is the MD5 of the whole bundle file, and it is also the file name of the cache
    // entry, as the paths below show.
    const std::string url = "file://" + dir.path() + "/c.vexa3d", hash = Md5Hex(bytes);
    // Sends one request and steps the World until it is done. The request is returned even when it
    // failed, so each caller checks the bundle itself.
    auto fetch = [&](const std::string& h) {
        auto req = BundleRequest::Get(url, h);
        req->Send();
        EXPECT_TRUE(w->RunUntil([&] { return req->Poll(); }, 5));
        return req;
    };
    auto& cache = w->Get<BundleCache>();

    auto first = fetch(hash);
    ASSERT_TRUE(first->assetBundle()) << first->error();
    EXPECT_FALSE(first->fromCache());
    // Same URL and hash: this time the bundle comes from disk, and the counters show one download
    // and one hit.
    auto second = fetch(hash);
    ASSERT_TRUE(second->assetBundle());
    EXPECT_TRUE(second->fromCache());
    EXPECT_EQ(cache.downloads, 1);
    EXPECT_EQ(cache.hits, 1);

    // A damaged cache entry is dropped and fetched again.
    WriteFileAtomic(cache.folder() + "/" + hash, "garbage");
    auto third = fetch(hash);
    EXPECT_TRUE(third->assetBundle());
    EXPECT_FALSE(third->fromCache());
    EXPECT_EQ(cache.downloads, 2);
    EXPECT_EQ(*ReadFile(cache.folder() + "/" + hash), bytes) << "the entry is repaired";

    // A hash that is not 32 hex digits never names a file.
    auto odd = fetch("../../escape");
    EXPECT_TRUE(odd->assetBundle());
    EXPECT_EQ(ListFiles(cache.folder()), std::vector<std::string>{hash});
    EXPECT_FALSE(std::filesystem::exists(w->temporaryCachePath() + "/../escape"));
}

// Two devices of one process: the second's cache entry is a link to the first's file (one copy
// on disk), each serves its own hits, and a copy damaged in place (which both names show) is
// fetched again by each device and stored anew instead of being linked once more.
TEST(BundleRequest, DevicesOfAProcessShareOneCopyAndRepairADamagedOne) {
    TempDir dir;
    const std::string bytes = BuildBundle("s.vexa3d", {bundletest::Prefab("S")});
    WriteFileAtomic(dir.path() + "/s.vexa3d", bytes);
    const std::string url = "file://" + dir.path() + "/s.vexa3d", hash = Md5Hex(bytes);
    TestWorld a, b;
    auto fetch = [&](TestWorld& w) {
        // The request is not given a World, and two are alive here, so the scope makes this device
        // the current one. It lasts until the lambda returns and so covers the polling too.
        World::Scope scope(w.world());
        auto req = BundleRequest::Get(url, hash);
        req->Send();
        EXPECT_TRUE(w->RunUntil([&] { return req->Poll(); }, 5));
        EXPECT_TRUE(req->assetBundle()) << req->error();
        return req->fromCache();
    };
    auto entry = [&](TestWorld& w) { return w->Get<BundleCache>().folder() + "/" + hash; };
    // Two paths with the same inode number are hard links to one file. A failed stat gives 0.
    auto inode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    EXPECT_FALSE(fetch(a));
    // The file is shared, but each device has its own cache: b has no entry yet and downloads
    // although a already has these bytes.
    EXPECT_FALSE(fetch(b));
    // Needed before the comparison, since two missing files would both give 0 and count as equal.
    ASSERT_NE(inode(entry(a)), 0u);
    EXPECT_EQ(inode(entry(a)), inode(entry(b))) << "one copy on disk";
    EXPECT_TRUE(fetch(a));
    EXPECT_TRUE(fetch(b));

    // Damaged in place: both devices see it, drop it and fetch again; the bytes are whole after.
    { std::ofstream(entry(a), std::ios::trunc) << "garbage"; }
    EXPECT_FALSE(fetch(a));
    // a has already repaired its entry, but b's name still points at the damaged file, so b has to
    // notice it and download for itself.
    EXPECT_FALSE(fetch(b));
    EXPECT_EQ(*ReadFile(entry(a)), bytes);
    EXPECT_EQ(*ReadFile(entry(b)), bytes);
    EXPECT_EQ(a->Get<BundleCache>().downloads, 2);
    EXPECT_EQ(b->Get<BundleCache>().downloads, 2);
}

// One file does not exist, the other can be read but is no bundle. Both requests must finish with
// an error text; one that stayed pending would fail the wait. No hash is given here.
TEST(BundleRequest, MissingOrBrokenFilesEndWithAnError) {
    TestWorld w;
    TempDir dir;
    WriteFileAtomic(dir.path() + "/junk.vexa3d", "not a bundle");
    for (const char* name : {"none.vexa3d", "junk.vexa3d"}) {
        auto req = BundleRequest::Get("file://" + dir.path() + "/" + name);
        req->Send();
        ASSERT_TRUE(w->RunUntil([&] { return req->Poll(); }, 5)) << name;
        EXPECT_FALSE(req->assetBundle()) << name;
        EXPECT_FALSE(req->error().empty()) << name;
    }
}

// ---------------------------------------------------------------- files.txt and its signature

TEST(FileList, LinesMatchTheFilesMd5) {
    TempDir dir;
    WriteFileAtomic(dir.path() + "/b.txt", "bee");
    WriteFileAtomic(dir.path() + "/lua/lua.vexa3d", "lua");
    WriteFileAtomic(dir.path() + "/a/deep/c.bin", std::string("\0\xff", 2));
    // The list and its signature lie in the same folder but are left out of the list: a file
    // cannot contain its own digest, and the signature is made after the list.
    WriteFileAtomic(dir.path() + "/files.txt", "old list");
    WriteFileAtomic(dir.path() + "/files.txt.sig", "old sig");
    const std::string text = BuildFileList(dir.path());
    // One "path|md5" line per file, ordered by path, with forward slashes and a line feed after
    // the last one too. The text is signed byte for byte, so the order and line ends are part of
    // the format.
    EXPECT_EQ(text, "a/deep/c.bin|" + Md5Hex(std::string("\0\xff", 2)) + "\nb.txt|" + Md5Hex("bee") +
                        "\nlua/lua.vexa3d|" + Md5Hex("lua") + "\n");
    std::vector<FileListEntry> entries;
    ASSERT_TRUE(ParseFileList(text, entries));
    ASSERT_EQ(entries.size(), 3u);
    for (auto& e : entries) EXPECT_EQ(e.md5, Md5Hex(*ReadFile(dir.path() + "/" + e.path))) << e.path;
}

// White space around the path and the digest, CR line ends and blank lines are accepted; a digest
// must be 32 hex digits and is stored in lower case, so it can be compared directly with Md5Hex.
TEST(FileList, ParseTrimsAndRefusesMalformedLines) {
    const std::string md5 = Md5Hex("x");
    std::vector<FileListEntry> entries;
    ASSERT_TRUE(ParseFileList("\n a.txt | " + md5 + " \r\n\nb|" + std::string(32, 'A') + "\n", entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "a.txt");
    EXPECT_EQ(entries[0].md5, md5);
    EXPECT_EQ(entries[1].md5, std::string(32, 'a')) << "digests are lower-cased";

    // No separator, an empty digest, 31 digits, 33 digits, and 32 characters of which the last is
    // not hex.
    for (std::string bad : {std::string("nopipe"), std::string("a|"), "a|" + md5.substr(1), "a|" + md5 + "0",
                            "a|" + std::string(31, 'a') + "g"}) {
        std::vector<FileListEntry> out;
        std::string error;
        EXPECT_FALSE(ParseFileList("ok|" + md5 + "\n" + bad + "\n", out, &error)) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
        // `out` is filled while parsing, so after a failure it holds a partial list. Callers must
        // go by the return value.
        EXPECT_EQ(out.size(), 1u) << "entries before the bad line are kept";
    }
}

// The signature covers the raw text of the list, not its parsed entries, so a line feed that
// parsing would ignore still makes it invalid.
TEST(FileListSignature, VerifiesTheExactBytesOnly) {
    const auto key = GenerateSigningKey();
    const std::string list = "a|" + Md5Hex("a") + "\n";
    const std::string sig = SignDetached(list, key);
    // 64 bytes written as hex. The cases below cut or extend this by whole bytes.
    ASSERT_EQ(sig.size(), 128u);
    EXPECT_TRUE(VerifyDetached(list, sig, key.publicKeyHex));
    // White space is trimmed from the signature and the key, which may come from text files, but
    // not from the signed list.
    EXPECT_TRUE(VerifyDetached(list, sig + "\n", " " + key.publicKeyHex))
        << "surrounding white space is ignored";

    std::string tampered = list;
    tampered[0] = 'b';
    EXPECT_FALSE(VerifyDetached(tampered, sig, key.publicKeyHex));
    EXPECT_FALSE(VerifyDetached(list + "\n", sig, key.publicKeyHex)) << "one more byte";
    EXPECT_FALSE(VerifyDetached(list, sig, GenerateSigningKey().publicKeyHex)) << "another key";
    // Empty, one byte short, one byte long, not hex, and last a well-formed signature of the right
    // length that does not fit the list.
    for (std::string badSig :
         {std::string(), sig.substr(2), sig + "00", std::string(128, 'z'), std::string(128, '0')})
        EXPECT_FALSE(VerifyDetached(list, badSig, key.publicKeyHex)) << badSig;
    // A malformed key has to give false like a wrong signature does; here empty, 63 digits, and 64
    // characters that are not hex.
    for (std::string badKey : {std::string(), key.publicKeyHex.substr(1), std::string(64, 'g')})
        EXPECT_FALSE(VerifyDetached(list, sig, badKey)) << badKey;
}

// A secret key is 128 hex digits: the 64 of the seed, then the 64 of the public key. The seed
// alone is enough to derive the public half, so both forms lead to the same key.
TEST(FileListSignature, KeysComeFromASeedOrASecretKey) {
    const auto key = GenerateSigningKey();
    auto again = SigningKeyFromHex(key.secretKeyHex + "\n");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->publicKeyHex, key.publicKeyHex);
    auto fromSeed = SigningKeyFromHex(key.secretKeyHex.substr(0, 64));
    ASSERT_TRUE(fromSeed);
    EXPECT_EQ(fromSeed->publicKeyHex, key.publicKeyHex);

    std::string mismatched = key.secretKeyHex;
    // Digit 127 is the last one of the public half. Swapping in '1' for '0' and '0' for anything
    // else is sure to change it, while the seed stays as it was.
    mismatched[127] = mismatched[127] == '0' ? '1' : '0';
    EXPECT_FALSE(SigningKeyFromHex(mismatched)) << "a secret key whose public half does not match its seed";
    // Just the two full lengths are accepted, so 63 digits fail, as do 64 characters that are not
    // hex.
    for (std::string bad :
         {std::string(), std::string("hello"), key.secretKeyHex.substr(0, 63), std::string(64, 'x')})
        EXPECT_FALSE(SigningKeyFromHex(bad)) << bad;
}
