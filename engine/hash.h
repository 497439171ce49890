// Digests and encodings shared by the client and its peers.
#pragma once
#include <string>
#include <string_view>

namespace engine {

std::string Md5Hex(std::string_view data);   // lower-case hex, 32 chars
std::string Sha1Hex(std::string_view data);  // lower-case hex, 40 chars
std::string Base64Encode(std::string_view data);
// Decodes standard Base64 (padding optional but complete when present, whitespace skipped); false on
// any other character, on a dangling character and on set bits after the last whole byte.
bool Base64Decode(std::string_view text, std::string& out);
std::string ToHex(std::string_view bytes);
bool FromHex(std::string_view hex, std::string& out);

}  // namespace engine
