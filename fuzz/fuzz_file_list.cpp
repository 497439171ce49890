// The hot update's resource list "files.txt": the line parser, the path checks that keep every
// entry inside the data folder, and the signature check of "files.txt.sig".
#include <unistd.h>

#include <filesystem>

#include "engine/bundle.h"
#include "fuzz/fuzz_support.h"
#include "scripting/hot_update.h"

namespace {

const std::string& DataFolder() {
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sizzlewick-fuzz-XXXXXX").string();
        char* d = mkdtemp(tmpl.data());
        std::string path = d ? d : "/nonexistent-sizzlewick-fuzz";
        std::filesystem::create_directories(path + "/Lua");
        return path;
    }();
    return dir;
}

bool HasDotDotSegment(const std::string& p) {
    size_t start = 0;
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        if (p.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0 &&
            (slash == std::string::npos ? p.size() - start : slash - start) == 2)
            return true;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const engine::SigningKeyPair key = engine::GenerateSigningKey();
    // The list, then a signature and a public key as they would arrive.
    std::vector<std::string> parts = sizzle::fuzz::Parts(data, size, 3);
    const std::string& list = parts[0];
    const std::string& base = DataFolder();

    std::vector<sizzle::hot_update::ListEntry> out;
    std::string error, bad;
    if (sizzle::hot_update::ReadList(list, base, out, &error, &bad)) {
        for (const auto& e : out) {
            // An accepted entry stays below the data folder.
            if (e.local.compare(0, base.size() + 1, base + "/") != 0) __builtin_trap();
            if (e.path.empty() || e.path[0] == '/' || HasDotDotSegment(e.path)) __builtin_trap();
            if (e.path.find('\\') != std::string::npos) __builtin_trap();
            if (e.md5.size() != 32) __builtin_trap();
        }
    } else if (!out.empty()) {
        __builtin_trap();  // a refused list gives nothing to download
    }

    std::vector<engine::FileListEntry> entries;
    engine::ParseFileList(list, entries, &error);

    sizzle::hot_update::VerifyList(list, parts[1], parts[2]);
    sizzle::hot_update::VerifyList(list, parts[1], key.publicKeyHex);
    // The list's own signature verifies; any other key does not.
    const std::string sig = engine::SignDetached(list, key);
    if (!sizzle::hot_update::VerifyList(list, sig, key.publicKeyHex)) __builtin_trap();
    if (parts[2] != key.publicKeyHex && sizzle::hot_update::VerifyList(list, sig, parts[2]) &&
        parts[2].find_first_not_of(" \t\r\n") != std::string::npos) {
        // Only the same key (perhaps in upper case or with blanks) may verify.
        std::string k;
        for (char c : parts[2])
            if (!std::isspace(static_cast<unsigned char>(c))) k += static_cast<char>(std::tolower(c));
        if (k != key.publicKeyHex) __builtin_trap();
    }
    return 0;
}
