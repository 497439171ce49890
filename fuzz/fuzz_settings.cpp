// Settings files (TOML): the loader's type checks of the known keys and the typed getters.
#include "base/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sizzle::fuzz::FuzzWorld();
    sizzle::Settings s;
    std::string error;
    const bool ok = s.LoadText(sizzle::fuzz::Text(data, size), &error, "fuzz.toml");
    if (!ok && error.empty()) __builtin_trap();  // a refusal always says why
    if (ok != s.loaded()) __builtin_trap();
    for (const char* key :
         {"IsTest", "IsDebug", "IsIgnoreAD", "AuthKey", "server_url_debug", "server_url_release",
          "general_base_url_android", "general_base_app_key", "general_base_secret_key", "update_public_key",
          "update_public_key_file", "a.b", ""}) {
        s.Has(key);
        s.GetBool(key);
        s.GetInt(key);
        s.GetFloat(key);
        s.GetString(key);
    }
    return 0;
}
