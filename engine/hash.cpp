#include "engine/hash.h"

#include <openssl/evp.h>
#include <sodium.h>

namespace engine {
namespace {
std::string Digest(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
    return ToHex(std::string_view(reinterpret_cast<const char*>(out), len));
}
}  // namespace

std::string Md5Hex(std::string_view data) {
    return Digest(EVP_md5(), data);
}
std::string Sha1Hex(std::string_view data) {
    return Digest(EVP_sha1(), data);
}

std::string ToHex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    // The unsigned type matters: a negative char would index before the table. 0xAF gives 10 and
    // 15, so "af".
    for (unsigned char c : bytes) {
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 15]);
    }
    return s;
}

bool FromHex(std::string_view hex, std::string& out) {
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Each byte needs two digits. Empty input passes and decodes to an empty string.
    if (hex.size() % 2) return false;
    std::string r;
    r.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int a = val(hex[i]), b = val(hex[i + 1]);
        if (a < 0 || b < 0) return false;
        r.push_back(static_cast<char>(a * 16 + b));
    }
    out = std::move(r);
    return true;
}

// Standard Base64 through libsodium (constant-time, and strict about trailing bits).
std::string Base64Encode(std::string_view data) {
    const size_t room = sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string s(room, '\0');
    sodium_bin2base64(s.data(), room, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    s.resize(room - 1);  // the room counts the closing NUL
    return s;
}

bool Base64Decode(std::string_view text, std::string& out) {
    // Padding is optional: text with "=" must be padded in full, text without it may end anywhere
    // a whole byte ends. The whole text must be read (no stray character, nothing after padding).
    // A NUL byte is refused here: libsodium would take it for one of the skipped characters.
    if (text.find('\0') != std::string_view::npos) return false;
    const bool padded = text.find('=') != std::string_view::npos;
    const int variant = padded ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    std::string r(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(r.data()), r.size(), text.data(), text.size(),
                          " \t\r\n", &len, &end, variant) != 0 ||
        end != text.data() + text.size())
        return false;
    r.resize(len);
    out = std::move(r);
    return true;
}

}  // namespace engine
