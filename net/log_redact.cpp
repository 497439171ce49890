#include "net/log_redact.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "base/json_tool.h"

namespace sizzle {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kMask = "***";

// Masks credential members below `j`; true when anything was masked. Depth is bounded by the
// parser (JsonTool::kMaxDepth).
bool Mask(Json& j) {
    bool any = false;
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            // A matching name masks its whole value, even an object or array: {"auth":{"id":7}}
            // becomes {"auth":"***"}.
            if (IsCredentialName(it.key())) {
                it.value() = kMask;
                any = true;
            } else {
                any |= Mask(it.value());
            }
        }
    } else if (j.is_array()) {
        // |= still calls Mask after a hit, where || would skip the remaining elements.
        for (auto& e : j) any |= Mask(e);
    }
    return any;
}

// Whether any member below `j` is named like a credential.
bool HasCredential(const Json& j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (IsCredentialName(it.key()) || HasCredential(it.value())) return true;
    } else if (j.is_array()) {
        for (const auto& e : j)
            if (HasCredential(e)) return true;
    }
    return false;
}

}  // namespace

bool IsCredentialName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("token") != std::string::npos || lower.find("auth") != std::string::npos ||
           lower.find("password") != std::string::npos || lower.find("signature") != std::string::npos;
}

std::string RedactForLog(std::string_view text) {
    Json j;
    if (!JsonTool::TryParse(text, j)) return std::string(text);
    if (!Mask(j)) return std::string(text);
    // The replace handler substitutes invalid UTF-8; the default one would throw.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string RedactForLog(std::string_view text, const Json& parsed) {
    if (!HasCredential(parsed)) return std::string(text);
    Json j = parsed;
    Mask(j);
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace sizzle
