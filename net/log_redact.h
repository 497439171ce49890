// Log redaction of server texts: answers are written to the debug log, and some carry credentials
// (the login answer holds the new token). A JSON text whose objects have members named like a
// credential is logged with those values replaced by "***"; other texts are logged as they are.
#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace sizzle {

// Whether a member name reads like a credential: it contains "token", "auth", "password" or
// "signature" (a signed request's signature lets anyone replay it), in any letter case.
bool IsCredentialName(std::string_view name);

// `text` for the log: unchanged when it is not JSON or has no credential member; otherwise its
// compact JSON form with every credential member's value (at any depth) masked as "***".
std::string RedactForLog(std::string_view text);
// The same for a `text` already read by JsonTool::TryParse into `parsed`.
std::string RedactForLog(std::string_view text, const nlohmann::ordered_json& parsed);

}  // namespace sizzle
