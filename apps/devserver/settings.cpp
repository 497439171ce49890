// Keys from a settings TOML file (the same file the client reads).
#include <toml++/toml.h>

#include "apps/devserver/devserver.h"

namespace devserver {

bool LoadKeysFromSettings(const std::string& path, Keys* keys, std::string* error) {
    toml::table table;
    try {
        table = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        if (error) *error = "cannot read settings " + path + ": " + std::string(e.description());
        return false;
    }
    struct Wanted {
        const char* name;
        std::string* out;
    } wanted[] = {{"AuthKey", &keys->auth_key},
                  {"general_base_app_key", &keys->general_app_key},
                  {"general_base_secret_key", &keys->general_secret_key}};
    for (const auto& w : wanted) {
        auto v = table[w.name].value<std::string>();
        if (!v || v->empty()) {
            if (error) *error = std::string("settings ") + path + " has no " + w.name;
            return false;
        }
        *w.out = *v;
    }
    return true;
}

}  // namespace devserver
