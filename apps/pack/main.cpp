// sizzlewick-pack: builds the package folder (bundles, manifest, files.txt and its signature)
// from assets/.
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/pack/pack.h"

namespace {

// A raw string, so the quotes and line breaks print as typed. main sets no defaults of its own, so
// those quoted here have to match what a fresh pack::Options holds, and the exit statuses have to
// match the returns in main.
constexpr const char* kHelp = R"(Usage: sizzlewick-pack [options]

Builds the game's package folder from the assets folder: the script bundles (lua/lua*.vexa3d),
one bundle per folder of assets/bundles/, the sprite atlases (atlas.vexa3d, with placeholder
pictures for every listed sprite that has no art), the sound clips (tikoaudio.vexa3d, with
placeholder tones), the manifest bundle "StreamingAssets", assets/data copied as it is, the
resource list "files.txt" (relative path "|" lower-case MD5 per line) and, with a key,
"files.txt.sig" (Ed25519 signature in hex of the exact bytes of files.txt).
The output replaces an earlier package only when the whole build succeeded.

Options:
  --assets DIR        assets folder to read (default: assets)
  --out DIR           package folder to write (default: out/package); an existing folder is
                      only replaced when it is empty or holds an earlier package (a files.txt)
  --sign-key FILE     sign files.txt with the Ed25519 secret key in FILE (64 hex digits of a
                      seed, or 128 of a secret key); without it files.txt is not signed
  --make-dev-key      make the key file when it does not exist (mode 0600, with FILE.pub
                      beside it); the file is --sign-key FILE, or out/dev-keys/update-sign.key.
                      Never commit it. The public key is printed for the settings' update_public_key
  --update-root DIR   also publish the package under DIR/<update path>, the folder the
                      devserver's hot-update file server serves (its --files-root)
  --update-path PATH  the update path under --update-root (default: HotUpdate/1/)
  --quiet             print errors only
  --help              print this help and exit

Exit status: 0 when the package was built, 1 when it was not (one line on stderr says why),
2 for a wrong command line.
)";

// Fetches the word after option i and moves i onto it, so that the loop's own ++i then steps to
// the next option. With "--out build", i goes from the index of --out to that of build. When the
// option is the last word there is nothing to fetch: a message goes to stderr, i and out stay as
// they were, and the caller returns 2.
bool Value(int argc, char** argv, int& i, std::string& out) {
    if (i + 1 >= argc) {
        std::fprintf(stderr, "sizzlewick-pack: %s needs a value (see --help)\n", argv[i]);
        return false;
    }
    out = argv[++i];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    pack::Options opt;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Acts as soon as it is reached: options after it are not looked at, while a bad one
        // before it has already ended the run with 2.
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--assets") {
            if (!Value(argc, argv, i, opt.assetsDir)) return 2;
        } else if (a == "--out") {
            if (!Value(argc, argv, i, opt.outDir)) return 2;
        } else if (a == "--sign-key") {
            if (!Value(argc, argv, i, opt.signKeyFile)) return 2;
        } else if (a == "--make-dev-key") {
            opt.makeDevKey = true;
        } else if (a == "--update-root") {
            if (!Value(argc, argv, i, opt.updateRoot)) return 2;
        } else if (a == "--update-path") {
            if (!Value(argc, argv, i, opt.updatePath)) return 2;
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            // There are no positional arguments, so a bare word ends up here as well.
            std::fprintf(stderr, "sizzlewick-pack: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }

    pack::Report report;
    std::string error;
    // BuildPackage turns its failures into false and a text, so the report is read only after a
    // success.
    if (!pack::BuildPackage(opt, report, &error)) {
        std::fprintf(stderr, "sizzlewick-pack: error: %s\n", error.c_str());
        return 1;
    }
    // Skips the warnings too, among them the one that files.txt is not signed.
    if (quiet) return 0;
    for (auto& w : report.warnings) std::fprintf(stderr, "sizzlewick-pack: warning: %s\n", w.c_str());
    std::printf("package: %s\n", opt.outDir.c_str());
    std::printf(
        "bundles: %zu (%d scripts, %d sprites of which %d placeholders, %d clips of which %d placeholders)\n",
        report.bundles.size(), report.scripts, report.sprites, report.placeholderSprites, report.clips,
        report.placeholderClips);
    // The public key is filled in only after signing has succeeded, so an empty one means there is
    // no signature.
    std::printf("files.txt: %zu files%s\n", report.listedFiles,
                report.publicKeyHex.empty() ? ", not signed" : ", signed");
    if (!report.keyFile.empty())
        std::printf("key file: %s%s\n", report.keyFile.c_str(), report.keyCreated ? " (new)" : "");
    if (!report.publicKeyHex.empty())
        std::printf("update_public_key = \"%s\"\n", report.publicKeyHex.c_str());
    // Shows the update path as given, while BuildPackage drops its trailing slashes before use.
    if (!opt.updateRoot.empty())
        std::printf("published: %s/%s\n", opt.updateRoot.c_str(), opt.updatePath.c_str());
    return 0;
}
