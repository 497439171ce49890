// Request signatures of the game server and of the general back-end, as the devserver checks
// them. Both sides of the conversation must build the signed text byte for byte the same way.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

// Parameters in the order they arrived.
using ParamList = std::vector<std::pair<std::string, std::string>>;

// Game server: every parameter except "signature", ordered by name (byte order, equal names
// keep their order), written name=value and joined with "&", the signing key appended, the
// login token (possibly empty) put in front.
std::string GameSignText(std::string_view token, const ParamList& params, std::string_view key);
// SHA-1 of GameSignText, 40 lower-case hex digits.
std::string GameSignature(std::string_view token, const ParamList& params, std::string_view key);

// General back-end URL encoding of one value: letters, digits and - _ . ! * ( ) kept, space as
// "+", every other byte as %XX.
std::string GeneralUrlEncode(std::string_view value);
// key=urlencoded(value) in key order, then app_key=<app key>, joined with "&", the secret key
// appended, all lower-cased. `params` must not hold "signature".
std::string GeneralSignText(const std::map<std::string, std::string>& params, std::string_view app_key,
                            std::string_view secret_key);
// MD5 of GeneralSignText, 32 upper-case hex digits.
std::string GeneralSignature(const std::map<std::string, std::string>& params, std::string_view app_key,
                             std::string_view secret_key);

// Constant-time comparison of two signature texts, byte for byte (hex case included).
bool SignatureEquals(std::string_view a, std::string_view b);

}  // namespace devserver
