// Pieces the bundle sources share: small text checks, the asset decoders and zip entry reading.
// Internal to the engine's bundle code.
#pragma once
#include <zip.h>

#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio.h"
#include "engine/sprite.h"

namespace engine::bundle_detail {

// A null error means the caller does not want the text, so the decoders can report without
// checking.
inline void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Maps ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
inline char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Inherits the ASCII rule of Lower: "Icon.PNG" equals "icon.png", but accented letters must match
// byte for byte.
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The result points into the caller's characters and must not outlive them. Text made only of
// blanks gives an empty view.
inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The length must match exactly, so "ab12" passes for 4 digits and fails for 3 or 5. Both letter
// cases are accepted.
inline bool IsHex(std::string_view s, size_t digits) {
    if (s.size() != digits) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Fixed time stamp of every entry a BundleWriter stores (2020-01-01 00:00:00 UTC).
inline constexpr time_t kEntryTime = 1577836800;

std::shared_ptr<Texture2D> DecodePng(std::string_view bytes, const std::string& name, std::string* error);
std::shared_ptr<AudioClip> DecodeWav(std::string_view bytes, const std::string& name, std::string* error);
// Accepts either WAVE data or a small JSON object, told apart by the leading bytes.
std::shared_ptr<AudioClip> DecodeAudio(std::string_view bytes, const std::string& name, std::string* error);
bool ReadStringList(const nlohmann::ordered_json& j, std::vector<std::string>& out);
zip_t* Zip(void* z);
std::optional<std::string> ReadZipEntry(zip_t* za, std::string_view path, std::string* error);

}  // namespace engine::bundle_detail
