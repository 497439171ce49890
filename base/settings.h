// Build settings of one World: the build flags, server addresses and service keys, read from a
// TOML settings file (assets/settings/dev.toml by default, release.toml in a release build,
// another one chosen at start). Each
// World has its own, so two clients in one process can point at different servers.
//
// Known keys are type-checked on load: the flags `IsTest`, `IsDebug` and `IsIgnoreAD` must be
// booleans, the addresses and keys read by ConstantsTool must be strings. Other keys are kept as
// they are (tables flatten to dotted names) for the parts that read them. Error texts name the
// file, the line and the key, never a value: the file holds secrets.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace sizzle {

class Settings {
public:
    // Relative to the root the application passes (the checkout or the installed package). A
    // release build (NDEBUG) defaults to the release settings, whose build flags are all off.
    static constexpr const char* kDevFile = "assets/settings/dev.toml";
    static constexpr const char* kReleaseFile = "assets/settings/release.toml";
#ifdef NDEBUG
    static constexpr const char* kDefaultFile = kReleaseFile;
#else
    static constexpr const char* kDefaultFile = kDevFile;
#endif
    static std::string DefaultPath(const std::string& root);

    // The current World's settings (created empty on first use; engine::PerWorld: no World current
    // is a logged error).
    static Settings& Current();

    // Replace every value with those of the file / text. On failure the values are left as they
    // were and `error` says what is wrong. A file must also name the keys the game cannot run
    // without (the server addresses and the signing keys), each non-empty.
    bool LoadFile(const std::string& path, std::string* error = nullptr);
    bool LoadText(std::string_view text, std::string* error = nullptr,
                  const std::string& source = "settings");
    bool LoadDefault(const std::string& root, std::string* error = nullptr);

    bool loaded() const {
        return loaded_;
    }
    // The file the values came from ("" before a load).
    const std::string& source() const {
        return source_;
    }

    bool Has(std::string_view key) const;
    // A missing key, or one holding another type, gives `def`. Integers read as floats too.
    bool GetBool(std::string_view key, bool def = false) const;
    int64_t GetInt(std::string_view key, int64_t def = 0) const;
    double GetFloat(std::string_view key, double def = 0) const;
    std::string GetString(std::string_view key, std::string_view def = "") const;

    // A run-time change for this World only; the file is not written.
    void SetBool(std::string_view key, bool value);
    void SetString(std::string_view key, std::string value);
    void SetInt(std::string_view key, int64_t value);

private:
    using Value = std::variant<bool, int64_t, double, std::string>;
    bool Load(std::string_view text, std::string* error, const std::string& source, bool requireKeys);
    const Value* Find(std::string_view key) const;
    void WarnIfUnloaded() const;

    std::map<std::string, Value, std::less<>> values_;
    std::string source_;
    bool loaded_ = false;
    mutable bool warned_ = false;
};

}  // namespace sizzle
