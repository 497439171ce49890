// sizzlewick-pack: builds the package folder (bundles, manifest, files.txt and its signature)
// from assets/.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "apps/pack/pack.h"

namespace {

constexpr const char* kAbout =
    "Builds the game's package folder from the assets folder: the script bundles (lua/lua*.vexa3d), one "
    "bundle per folder of assets/bundles/, the sprite atlases (atlas.vexa3d, with placeholder pictures for "
    "every listed sprite that has no art), the sound clips (tikoaudio.vexa3d, with placeholder tones), the "
    "manifest bundle \"StreamingAssets\", assets/data copied as it is, the resource list \"files.txt\" "
    "(relative path \"|\" lower-case MD5 per line) and, with a key, \"files.txt.sig\" (Ed25519 signature in "
    "hex of the exact bytes of files.txt). The output replaces an earlier package only when the whole build "
    "succeeded.";
constexpr const char* kExit =
    "Exit status: 0 when the package was built, 1 when it was not (one line on stderr says why), 2 for a "
    "wrong command line.";

}  // namespace

// Defaults come from the member initialisers of pack::Options, and an option writes to opt only
// when it is given. The help texts below repeat those defaults in words, so a changed default in
// pack.h has to be changed here too. The return values 0, 1 and 2 must stay in step with kExit.
int main(int argc, char** argv) {
    pack::Options opt;
    bool quiet = false;
    CLI::App app{kAbout, "sizzlewick-pack"};
    app.footer(kExit);
    app.get_formatter()->column_width(24);
    app.add_option("--assets", opt.assetsDir, "assets folder to read (default: assets)")->type_name("DIR");
    app.add_option("--out", opt.outDir,
                   "package folder to write (default: out/package); an existing folder is only replaced when "
                   "it is empty or holds an earlier package (a files.txt)")
        ->type_name("DIR");
    app.add_option("--sign-key", opt.signKeyFile,
                   "sign files.txt with the Ed25519 secret key in FILE (64 hex digits of a seed, or 128 of a "
                   "secret key); without it files.txt is not signed")
        ->type_name("FILE");
    app.add_flag(
        "--make-dev-key", opt.makeDevKey,
        "make the key file when it does not exist (mode 0600, with FILE.pub beside it); the file is "
        "--sign-key FILE, or out/dev-keys/update-sign.key. Never commit it. The public key is printed "
        "for the settings' update_public_key");
    app.add_option("--update-root", opt.updateRoot,
                   "also publish the package under DIR/<update path>, the folder the devserver's hot-update "
                   "file server serves (its --files-root)")
        ->type_name("DIR");
    app.add_option("--update-path", opt.updatePath,
                   "the update path under --update-root (default: HotUpdate/1/)")
        ->type_name("PATH");
    app.add_flag("--quiet", quiet, "print errors only");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CLI::CallForHelp derives from CLI::ParseError, so its handler has to come first. In the
        // other order --help would be reported on stderr as a wrong command line and exit with 2.
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "sizzlewick-pack: %s (see --help)\n", e.what());
        return 2;
    }

    pack::Report report;
    std::string error;
    // A failed build leaves through this one exit with the single line from error, before any of
    // the report is read.
    if (!pack::BuildPackage(opt, report, &error)) {
        std::fprintf(stderr, "sizzlewick-pack: error: %s\n", error.c_str());
        return 1;
    }
    // Quiet also drops the warnings and the public key line, so a run with --make-dev-key and
    // --quiet does not show the key.
    if (quiet) return 0;
    // Warnings go to stderr, which keeps stdout to the report alone.
    for (auto& w : report.warnings) std::fprintf(stderr, "sizzlewick-pack: warning: %s\n", w.c_str());
    std::printf("package: %s\n", opt.outDir.c_str());
    std::printf(
        "bundles: %zu (%d scripts, %d sprites of which %d placeholders, %d clips of which %d placeholders)\n",
        report.bundles.size(), report.scripts, report.sprites, report.placeholderSprites, report.clips,
        report.placeholderClips);
    // An empty publicKeyHex is the mark of an unsigned package; the same test below decides
    // whether the key line is printed.
    std::printf("files.txt: %zu files%s\n", report.listedFiles,
                report.publicKeyHex.empty() ? ", not signed" : ", signed");
    if (!report.keyFile.empty())
        std::printf("key file: %s%s\n", report.keyFile.c_str(), report.keyCreated ? " (new)" : "");
    // Printed as a name = "value" line, so it can be copied into the settings.
    if (!report.publicKeyHex.empty())
        std::printf("update_public_key = \"%s\"\n", report.publicKeyHex.c_str());
    // The two parts are joined as they were given: root "srv" with the default path prints
    // "published: srv/HotUpdate/1/".
    if (!opt.updateRoot.empty())
        std::printf("published: %s/%s\n", opt.updateRoot.c_str(), opt.updatePath.c_str());
    return 0;
}
