// The pack tool: builds the game's package folder from assets/ (layout in assets/README.md):
//   lua/lua*.vexa3d       script bundles, one per script folder
//   <name>.vexa3d         one bundle per folder of assets/bundles/
//   atlas.vexa3d          the sprite atlases (listed art, placeholder pictures for the rest)
//   tikoaudio.vexa3d      the sound clips (listed clips, placeholder tones for the rest)
//   StreamingAssets       the manifest bundle: every bundle, its MD5 and its dependencies
//   data/…                assets/data copied as it is
//   files.txt             relative path "|" lower-case MD5 per line, for every file above
//   files.txt.sig         Ed25519 signature (hex) of the exact bytes of files.txt, when a key is given
// The output replaces the previous package only when the whole build succeeded.
#pragma once
#include <string>
#include <vector>

namespace pack {

struct Options {
    std::string assetsDir = "assets";
    std::string outDir = "out/package";
    // Secret signing key (hex seed or secret key); empty = files.txt is not signed.
    std::string signKeyFile;
    // Make the key file if it does not exist (default path kDefaultDevKey).
    bool makeDevKey = false;
    // Also publish the package under updateRoot/updatePath (the hot-update server's folder).
    std::string updateRoot;
    std::string updatePath = "HotUpdate/1/";
};

inline constexpr const char* kDefaultDevKey = "out/dev-keys/update-sign.key";

struct Report {
    std::vector<std::string> bundles;  // manifest order
    int scripts = 0;
    int sprites = 0;
    int placeholderSprites = 0;
    int clips = 0;
    int placeholderClips = 0;
    int dataFiles = 0;
    size_t listedFiles = 0;
    std::string keyFile;
    bool keyCreated = false;
    std::string publicKeyHex;  // "" when unsigned
    std::vector<std::string> warnings;
};

// False and `error` (one line) when the package cannot be built; the old output is then kept.
bool BuildPackage(const Options& options, Report& report, std::string* error);

// The bundle file of a script path relative to the script folder ("Logic/Game.lua" →
// "lua/lua_logic.vexa3d", "Main.lua" → "lua/lua.vexa3d") and its text asset name
// ("Game.lua.bytes").
std::string ScriptBundleOf(const std::string& relativePath);
std::string ScriptAssetOf(const std::string& relativePath);

}  // namespace pack
