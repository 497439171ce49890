// The credential vault's files as found on disk: a key file and a secrets database of any content
// (damaged, truncated, another program's). Opening either refuses cleanly or gives a vault whose
// damaged entries read as absent and that keeps what is stored in it afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/vault.h"
#include "fuzz/fuzz_support.h"

namespace {

const std::string& Folder() {
    static const std::string dir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "sizzle-fuzz-vault-XXXXXX").string();
        if (!::mkdtemp(t.data())) std::abort();
        return t;
    }();
    return dir;
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sizzle::fuzz::FuzzWorld();
    // Two parts: the key file, then the database file (none when empty).
    std::vector<std::string> parts = sizzle::fuzz::Parts(data, size, 2);
    const std::string key = Folder() + "/vault.key", db = Folder() + "/vault.db";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
    Write(key, parts[0]);
    ::chmod(key.c_str(), 0600);
    if (!parts[1].empty()) Write(db, parts[1]);
    std::string error;
    auto vault = engine::OpenFileVault(db, key, &error);
    if (!vault) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    for (const char* name : {"PlayerAuth", "PlayerPassword", ""}) (void)vault->Get(name);
    // A database that refuses the write logs it; the value then reads as absent, never as another.
    vault->Set("PlayerAuth", "token-1");
    if (auto back = vault->Get("PlayerAuth"); back && *back != "token-1") __builtin_trap();
    vault->Delete("PlayerPassword");
    (void)vault->Has("PlayerPassword");
    return 0;
}
