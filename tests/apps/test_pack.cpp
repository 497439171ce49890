// The pack tool: its package verifies (files.txt lines match the files, the signature checks),
// the bundles hold what the game loads by name, placeholder art covers every listed sprite, and
// a failed build leaves the earlier package alone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "apps/pack/art.h"
#include "apps/pack/pack.h"
#include "engine/audio.h"
#include "engine/bundle.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/sprite.h"
#include "engine/text.h"

using namespace engine;
namespace {

// A fresh folder under the system temp dir, removed afterwards.
class TempDir {
public:
    // mkdtemp writes a unique ending over the six X characters in place, so the template must be a
    // writable string. If it fails, the path stays empty.
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sizzlewick-pack-test-XXXXXX").string();
        if (char* d = ::mkdtemp(tmpl.data())) path_ = d;
    }
    // The error_code form keeps the destructor from throwing. With an empty path there is nothing
    // to remove.
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// ASSERT needs a function returning void, and on failure it leaves only Put: the test is marked
// failed but its caller runs on. Callers do not create parent folders, so the write has to.
void Put(const std::string& root, const std::string& rel, const std::string& text) {
    ASSERT_TRUE(WriteFileAtomic(root + "/" + rel, text)) << rel;
}

// A small assets folder in the layout of assets/README.md.
struct Assets {
    // Owns the folder, which is deleted with this object, so a test must keep its Assets alive
    // while it packs.
    TempDir dir;
    // Files that must be left alone sit among those to pack: lua/README.txt must not count as a
    // script, art/notes.txt would not parse as a sprite list, and settings/dev.toml must stay out
    // of the package.
    Assets() {
        Put(dir.path(), "lua/Main.lua", "function Main() end");
        Put(dir.path(), "lua/Logic/Game.lua", "Game = {}");
        Put(dir.path(), "lua/KScripts/KMain.lua", "KMain = {}");
        Put(dir.path(), "lua/3rd/cjson/util.lua", "return {}");
        Put(dir.path(), "lua/README.txt", "not a script");
        // No sprite list names logo_big. Only this template does, which is what should bring it
        // into the "sprites" atlas.
        Put(dir.path(), "bundles/TikoMain/TikoMainPanel.json",
            R"({"objects": {"name": "TikoMainPanel", "children": [{"name": "Logo", "rect": {},
                "components": [{"type": "Image", "fields": {"spriteName": "logo_big"}}]}]}})");
        // Names the bundle by its folder, without the file ending. The remark after # has to be
        // dropped, or the name would match no bundle.
        Put(dir.path(), "bundles/TikoMain/dependencies.txt", "common  # shared pictures\n");
        Put(dir.path(), "bundles/common/notes.txt", "hello");
        Put(dir.path(), "art/sprites.txt", "[atls_food]\nicon_food_{0..2}\n[atls_table]\nprop_table_1\n");
        // Continues atls_food from the first list: the range there gives icon_food_0 to
        // icon_food_2, icon_food_2 is repeated here and icon_food_3 is new, so the atlas ends up
        // with 3 + 1 = 4 sprites.
        Put(dir.path(), "art/sprites-more.txt", "[atls_food]\nicon_food_2\nicon_food_3\n");
        Put(dir.path(), "art/notes.txt", "not a sprite list [at all\n");
        Put(dir.path(), "art/sounds.txt", "a001 2.5\na002 0.1 # click\n");
        Put(dir.path(), "data/scenes/restaurant.json", "{}");
        Put(dir.path(), "settings/dev.toml", "IsDebug = true\n");
    }
    const std::string& path() const { return dir.path(); }
};

// A failed load is recorded with its reason and the null pointer is still returned, because ASSERT
// cannot be used in a function that returns a value.
std::shared_ptr<AssetBundle> OpenBundle(const std::string& pkg, const std::string& rel) {
    std::string error;
    auto b = AssetBundle::LoadFromFile(pkg + "/" + rel, &error);
    EXPECT_TRUE(b) << rel << ": " << error;
    return b;
}

}  // namespace

// Builds one package from the small assets folder and reads it back through the engine's own
// loaders, so the packer's output is checked against the code that consumes it.
TEST(PackTool, PackageVerifiesAndHoldsWhatTheGameLoads) {
    Assets assets;
    TempDir out;
    pack::Options opt;
    opt.assetsDir = assets.path();
    opt.outDir = out.path() + "/package";
    opt.signKeyFile = out.path() + "/keys/sign.key";
    // Neither the key nor its folder exists yet, and this lets the build make them. Without it a
    // missing key file fails the build, as the "missing key file" case further down shows.
    opt.makeDevKey = true;
    opt.updateRoot = out.path() + "/files-root";
    pack::Report report;
    std::string error;
    ASSERT_TRUE(pack::BuildPackage(opt, report, &error)) << error;
    const std::string pkg = opt.outDir;

    // files.txt: every file but itself and its signature, each line the file's MD5.
    const std::string list = *ReadFile(pkg + "/files.txt");
    std::vector<FileListEntry> entries;
    ASSERT_TRUE(ParseFileList(list, entries, &error)) << error;
    std::set<std::string> listed;
    for (auto& e : entries) {
        EXPECT_EQ(e.md5, Md5Hex(*ReadFile(pkg + "/" + e.path))) << e.path;
        listed.insert(e.path);
    }
    // Comparing whole sets catches both a packed file that is not listed and a listed file that is
    // not there. The list cannot hold its own hash, and the signature is made from the finished
    // list, so these two are left out.
    std::set<std::string> onDisk;
    for (auto& f : ListFiles(pkg))
        if (f != "files.txt" && f != "files.txt.sig") onDisk.insert(f);
    EXPECT_EQ(listed, onDisk);
    // Bundle names are lower case whatever the folder's spelling: bundles/TikoMain becomes
    // tikomain.vexa3d, and lua/KScripts becomes lua/lua_kscripts.vexa3d.
    for (const char* f : {"StreamingAssets", "lua/lua.vexa3d", "lua/lua_logic.vexa3d",
                          "lua/lua_kscripts.vexa3d", "lua/lua_3rd_cjson.vexa3d", "tikomain.vexa3d",
                          "common.vexa3d", "atlas.vexa3d", "tikoaudio.vexa3d", "data/scenes/restaurant.json"})
        EXPECT_TRUE(listed.contains(f)) << f;
    EXPECT_FALSE(listed.contains("settings/dev.toml"));

    // The signature covers the exact bytes, under the key the report names.
    const std::string sig = *ReadFile(pkg + "/files.txt.sig");
    EXPECT_TRUE(VerifyDetached(list, sig, report.publicKeyHex));
    // One more line changes the signed bytes, so the same signature must no longer match.
    EXPECT_FALSE(VerifyDetached(list + "x|" + std::string(32, '0') + "\n", sig, report.publicKeyHex));
    EXPECT_TRUE(report.keyCreated);
    struct stat st {};
    ASSERT_EQ(::stat(opt.signKeyFile.c_str(), &st), 0);
    // The mask keeps the permission bits of group and others: mode 0600 leaves 0, while 0644 would
    // leave 044.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the secret key is private";
    EXPECT_EQ(engine::TrimEnd(*ReadFile(opt.signKeyFile + ".pub")), report.publicKeyHex);

    // The manifest: every bundle with its MD5 and dependencies.
    auto manifestBundle = OpenBundle(pkg, "StreamingAssets");
    ASSERT_TRUE(manifestBundle);
    auto manifest = manifestBundle->LoadAsset("AssetBundleManifest", AssetKind::Manifest)->manifest;
    ASSERT_TRUE(manifest);
    // The recorded hash is the MD5 of the whole bundle file, so any change to a bundle after its
    // manifest entry is made would fail here.
    for (auto& name : manifest->GetAllAssetBundles())
        EXPECT_EQ(manifest->GetAssetBundleHash(name), Md5Hex(*ReadFile(pkg + "/" + name))) << name;
    EXPECT_EQ(manifest->GetAllDependencies("tikomain.vexa3d"), std::vector<std::string>{"common.vexa3d"});
    EXPECT_EQ(manifest->GetAllAssetBundles().size(), report.bundles.size());

    // Scripts by folder, as text assets named after the file plus ".bytes".
    EXPECT_EQ(OpenBundle(pkg, "lua/lua_logic.vexa3d")->LoadAsset("Game.lua.bytes", AssetKind::Text)->text,
              "Game = {}");
    EXPECT_TRUE(OpenBundle(pkg, "lua/lua.vexa3d")->Contains("Main.lua.bytes"));
    EXPECT_TRUE(OpenBundle(pkg, "lua/lua_3rd_cjson.vexa3d")->Contains("util.lua.bytes"));
    // Main, Game, KMain and util; the README beside them is not counted.
    EXPECT_EQ(report.scripts, 4);

    // The panel template under its name; the bundle records its dependency too.
    auto panel = OpenBundle(pkg, "tikomain.vexa3d");
    EXPECT_TRUE(panel->LoadAsset("TikoMainPanel", AssetKind::Template));
    EXPECT_EQ(panel->dependencies(), std::vector<std::string>{"common.vexa3d"});
    EXPECT_EQ(OpenBundle(pkg, "common.vexa3d")->LoadAsset("notes.txt")->text, "hello");

    // Every listed sprite has a picture; names used by templates land in "sprites".
    auto atlasBundle = OpenBundle(pkg, "atlas.vexa3d");
    for (auto [atlasName, sprite] : {std::pair{"atls_food", "icon_food_0"},
                                     {"atls_food", "icon_food_2"},
                                     {"atls_food", "icon_food_3"},
                                     {"atls_table", "prop_table_1"},
                                     {"sprites", "logo_big"}}) {
        auto atlas = atlasBundle->LoadAsset(atlasName, AssetKind::Atlas);
        ASSERT_TRUE(atlas && atlas->atlas) << atlasName;
        auto s = atlas->atlas->GetSprite(sprite);
        ASSERT_TRUE(s) << sprite;
        EXPECT_EQ(s->rect.width, pack::kSpriteSize);
    }
    EXPECT_EQ(atlasBundle->LoadAsset("atls_food", AssetKind::Atlas)->atlas->spriteCount(), 4)
        << "a group continued in another list keeps each name once";

    // Clips with their listed lengths.
    auto audio = OpenBundle(pkg, "tikoaudio.vexa3d");
    auto a001 = audio->LoadAsset("a001", AssetKind::AudioClip);
    ASSERT_TRUE(a001 && a001->clip);
    EXPECT_NEAR(a001->clip->length, 2.5, 0.01);
    EXPECT_TRUE(audio->LoadAsset("a002", AssetKind::AudioClip));

    // Published for the hot-update server, byte for byte.
    EXPECT_EQ(*ReadFile(opt.updateRoot + "/HotUpdate/1/files.txt"), list);
    EXPECT_EQ(*ReadFile(opt.updateRoot + "/HotUpdate/1/files.txt.sig"), sig);
}

// Builds twice from unchanged assets. The list holds the MD5 of each packed file, so an equal list
// means equal contents; a time stamp or an unstable order inside a bundle would show up here.
TEST(PackTool, RebuildIsIdenticalAndKeepsItsKey) {
    Assets assets;
    TempDir out;
    pack::Options opt;
    opt.assetsDir = assets.path();
    opt.outDir = out.path() + "/package";
    opt.signKeyFile = out.path() + "/sign.key";
    opt.makeDevKey = true;
    pack::Report first, second;
    std::string error;
    ASSERT_TRUE(pack::BuildPackage(opt, first, &error)) << error;
    const std::string list = *ReadFile(opt.outDir + "/files.txt");
    // A file with no source in the assets, which the second build must not carry over.
    WriteFileAtomic(opt.outDir + "/stale.vexa3d", "left from an older build");
    ASSERT_TRUE(pack::BuildPackage(opt, second, &error)) << error;
    EXPECT_EQ(*ReadFile(opt.outDir + "/files.txt"), list) << "unchanged assets, unchanged list";
    EXPECT_FALSE(std::filesystem::exists(opt.outDir + "/stale.vexa3d")) << "the package is built afresh";
    // The option to make a key is still on, but an existing key is used again. A new one would
    // leave clients that hold the old public key unable to verify the next list.
    EXPECT_FALSE(second.keyCreated);
    EXPECT_EQ(second.publicKeyHex, first.publicKeyHex);
}

// A good package is built first and every case then aims at the same output folder. Each must fail
// with a message naming its cause and leave the list already there unchanged.
TEST(PackTool, FailedBuildsSayWhyAndKeepTheOldPackage) {
    TempDir out;
    const std::string pkg = out.path() + "/package";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        // Only the key settings matter here, as the loop overwrites the assets and output folders.
        pack::Options opt;
        // A part of the message, so the words around it may change.
        const char* expected;
    };
    pack::Options noKey;
    noKey.signKeyFile = out.path() + "/absent.key";
    pack::Options badKey;
    badKey.signKeyFile = out.path() + "/bad.key";
    WriteFileAtomic(badKey.signKeyFile, "not a key");
    // In the loop case a needs b and b needs a, so neither can come first. In the clash case
    // A.json and sub/A.wav both become asset "A", because the subfolder and the file ending do not
    // count towards these names.
    Case cases[] = {
        {"broken template", {{"bundles/p/P.json", "{oops"}}, {}, "p.vexa3d: P.json"},
        {"unknown dependency",
         {{"bundles/p/dependencies.txt", "nowhere"}},
         {},
         "unknown dependency \"nowhere\""},
        {"dependency loop",
         {{"bundles/a/dependencies.txt", "b"}, {"bundles/b/dependencies.txt", "a"}},
         {},
         "dependency loop"},
        {"bad sprite list", {{"art/sprites.txt", "orphan\n"}}, {}, "art/sprites.txt: line 1"},
        {"bad sound length", {{"art/sounds.txt", "a001 forever\n"}}, {}, "bad length"},
        {"missing key file", {}, noKey, "no key file"},
        {"key file without a key", {}, badKey, "does not hold an Ed25519"},
        {"asset clash",
         {{"bundles/p/A.json", R"({"objects": {"name": "A"}})"}, {"bundles/p/sub/A.wav", "x"}},
         {},
         "asset \"A\""},
    };
    Assets good;
    pack::Options base;
    base.assetsDir = good.path();
    base.outDir = pkg;
    pack::Report r;
    std::string error;
    ASSERT_TRUE(pack::BuildPackage(base, r, &error)) << error;
    const std::string list = *ReadFile(pkg + "/files.txt");

    for (auto& c : cases) {
        // A new folder in each round, so the broken files of one case cannot cause the error of
        // the next.
        TempDir dir;
        // Gives the key cases, which list no files of their own, something to pack.
        Put(dir.path(), "lua/Main.lua", "x");
        for (auto& [rel, text] : c.files) Put(dir.path(), rel, text);
        pack::Options opt = c.opt;
        opt.assetsDir = dir.path();
        opt.outDir = pkg;
        pack::Report report;
        // Otherwise the message of the previous case could satisfy the search below.
        error.clear();
        EXPECT_FALSE(pack::BuildPackage(opt, report, &error)) << c.what;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(*ReadFile(pkg + "/files.txt"), list) << c.what << ": the old package stays";
    }
    // The test itself put bad.key and the package here. Any other entry would be a working folder
    // that a failed build left beside the package.
    std::set<std::string> leftovers;
    for (auto& e : std::filesystem::directory_iterator(out.path()))
        leftovers.insert(e.path().filename().string());
    EXPECT_EQ(leftovers, (std::set<std::string>{"bad.key", "package"})) << "no half-built folders are left";
}

// A rebuild discards what the output folder held, as the stale file in the rebuild test shows, so
// a folder that does not look like a package has to be refused before anything in it is touched.
TEST(PackTool, RefusesToReplaceAFolderThatIsNotAPackage) {
    Assets assets;
    TempDir out;
    Put(out.path(), "precious/thesis.txt", "do not delete");
    pack::Options opt;
    opt.assetsDir = assets.path();
    opt.outDir = out.path() + "/precious";
    pack::Report report;
    std::string error;
    EXPECT_FALSE(pack::BuildPackage(opt, report, &error));
    EXPECT_NE(error.find("not an earlier package"), std::string::npos) << error;
    EXPECT_EQ(*ReadFile(out.path() + "/precious/thesis.txt"), "do not delete");
}

// The folder part is put in lower case and its slashes become underscores, while scripts at the
// top go to lua/lua.vexa3d. The asset keeps the file name's own case and loses the folder:
// System/Reflection/X.lua is X.lua.bytes in lua/lua_system_reflection.vexa3d.
TEST(PackTool, ScriptPathsMapToTheirBundles) {
    struct Case {
        const char* path;
        const char* bundle;
        const char* asset;
    } cases[] = {
        {"Main.lua", "lua/lua.vexa3d", "Main.lua.bytes"},
        {"Logic/Game.lua", "lua/lua_logic.vexa3d", "Game.lua.bytes"},
        {"KScripts/KMain.lua", "lua/lua_kscripts.vexa3d", "KMain.lua.bytes"},
        {"3rd/cjson/util.lua", "lua/lua_3rd_cjson.vexa3d", "util.lua.bytes"},
        {"System/Reflection/X.lua", "lua/lua_system_reflection.vexa3d", "X.lua.bytes"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(pack::ScriptBundleOf(c.path), c.bundle) << c.path;
        EXPECT_EQ(pack::ScriptAssetOf(c.path), c.asset) << c.path;
    }
}

TEST(PlaceholderArt, SpriteListsExpandRangesAndRefuseJunk) {
    std::vector<pack::SpriteGroup> groups;
    std::string error;
    // The range gives x_1_y, x_2_y and x_3_y, and the indented x_2_y repeats one of them and is
    // dropped. The second [a] continues the first group instead of opening a third, so w becomes
    // its fourth name.
    ASSERT_TRUE(
        pack::ParseSpriteList("# c\n[a]\nx_{1..3}_y\n x_2_y \n[b]  \nz # note\n[a]\nw\n", groups, &error))
        << error;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].names, (std::vector<std::string>{"x_1_y", "x_2_y", "x_3_y", "w"}));
    EXPECT_EQ(groups[1].names, std::vector<std::string>{"z"});
    // In turn: a name before any group, a range running backwards, a range without an end, a space
    // inside a name, an empty group name, and a name with a path in it.
    for (const char* bad : {"orphan", "[a]\nx_{3..1}", "[a]\nx_{1..}", "[a]\nbad name", "[]", "[a]\n../x"}) {
        std::vector<pack::SpriteGroup> g;
        EXPECT_FALSE(pack::ParseSpriteList(bad, g, &error)) << bad;
    }
}

// The picture has to depend on the name alone, so the encoded PNG bytes are compared: equal for
// the same name, different for names that differ in one digit.
TEST(PlaceholderArt, NamesGetTheirOwnLabelledPictures) {
    const auto a = pack::PlaceholderSprite("prop_table_1");
    const auto b = pack::PlaceholderSprite("prop_table_2");
    EXPECT_EQ(a->width(), pack::kSpriteSize);
    EXPECT_NE(a->EncodeToPNG(), b->EncodeToPNG());
    EXPECT_EQ(a->EncodeToPNG(), pack::PlaceholderSprite("prop_table_1")->EncodeToPNG())
        << "the same name, the same picture";
    // Across the names of the game's atlases, shapes and colours vary.
    std::set<int> shapes;
    std::set<uint32_t> colours;
    // Nine names that differ only in their last digit: each must get its own colour, while shapes
    // may repeat as long as four kinds appear.
    for (int i = 0; i <= 8; ++i) {
        auto look = pack::LookOf("icon_food_" + std::to_string(i));
        shapes.insert(static_cast<int>(look.shape));
        // Packs the channels into one number, so two looks match only if all three do: red 1,
        // green 2, blue 3 gives 65536 + 512 + 3 = 66051.
        colours.insert(look.r << 16 | look.g << 8 | look.b);
    }
    EXPECT_GE(shapes.size(), 4u);
    EXPECT_EQ(colours.size(), 9u);
    // The label is drawn: the band holds dark pixels.
    int ink = 0;
    // Counts over rows 0 to 9 at full width. The comparison adds 1 for a pixel whose red is below
    // 60 and 0 otherwise.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < pack::kSpriteSize; ++x) ink += a->GetPixel32(x, y).r < 60;
    EXPECT_GT(ink, 30);
    // The limit is in characters: "prop_billboard_" is exactly 15 long and still fits, so only
    // "10" moves to the second line.
    EXPECT_EQ(pack::WrapLabel("prop_billboard_10", 15), (std::vector<std::string>{"prop_billboard_", "10"}));
}
