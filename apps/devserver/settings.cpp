// Keys from a settings TOML file (the same file the client reads).
#include <toml++/toml.h>

#include "apps/devserver/devserver.h"

namespace devserver {

namespace {

// Turns toml++'s parse_error into a false return with a message, so the loaders below need no try
// block. The parser reports an unreadable file through the same exception as bad syntax, and in
// both cases *table stays empty.
bool ParseSettings(const std::string& path, toml::table* table, std::string* error) {
    try {
        *table = toml::parse_file(path);
        return true;
    } catch (const toml::parse_error& e) {
        if (error) *error = "cannot read settings " + path + ": " + std::string(e.description());
        return false;
    }
}

}  // namespace

bool LoadKeysFromSettings(const std::string& path, Keys* keys, std::string* error) {
    toml::table table;
    if (!ParseSettings(path, &table, error)) return false;
    struct Wanted {
        const char* name;
        std::string* out;
    } wanted[] = {{"AuthKey", &keys->auth_key},
                  {"general_base_app_key", &keys->general_app_key},
                  {"general_base_secret_key", &keys->general_secret_key}};
    // A key that is missing, is not a string or is empty gives the same message. Outputs are
    // written one by one, so a failure on the second name leaves auth_key already replaced.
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

bool LoadServerSettings(const std::string& path, Options* options, std::string* error) {
    toml::table table;
    if (!ParseSettings(path, &table, error)) return false;
    // Both settings here are optional: an absent key makes the node false and leaves the value
    // already in *options.
    if (auto node = table["devserver_control_token"]) {
        auto v = node.value<std::string>();
        if (!v || v->empty()) {
            if (error) *error = "settings " + path + ": devserver_control_token must be a non-empty text";
            return false;
        }
        options->control_token = *v;
    }
    if (auto node = table["devserver_timestamp_window"]) {
        auto v = node.value<int64_t>();
        // value<int64_t>() would also convert a whole float such as 30.0; is_integer() refuses it.
        if (!node.is_integer() || !v || *v < 0) {
            if (error)
                *error = "settings " + path + ": devserver_timestamp_window must be seconds (0 or more)";
            return false;
        }
        options->timestamp_window = *v;
    }
    return true;
}

}  // namespace devserver
