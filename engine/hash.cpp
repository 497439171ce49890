/*
 * Turns bytes into text and back: MD5 and SHA-1 digests through OpenSSL, hexadecimal, and Base64.
 * The two digest functions share Digest, which passes the raw digest bytes to ToHex. Both decoders
 * build their result in a local string and move it into `out` only at the end, so a false return
 * leaves `out` as it was.
 */
#include "engine/hash.h"

#include <openssl/evp.h>

namespace engine {
namespace {
std::string Digest(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
    return ToHex(std::string_view(reinterpret_cast<const char*>(out), len));
}
// A character's index is its six-bit value. The ranges in Base64Decode follow the same order, so
// the two must change together.
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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

std::string Base64Encode(std::string_view data) {
    std::string s;
    s.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as `i + 2 < size` because `size - 2` would wrap round for inputs shorter than two
    // bytes.
    for (; i + 2 < data.size(); i += 3) {
        unsigned v =
            (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8 | (unsigned char)data[i + 2];
        s += kB64[v >> 18];
        s += kB64[(v >> 12) & 63];
        s += kB64[(v >> 6) & 63];
        s += kB64[v & 63];
    }
    // One byte is left: its 8 bits are filled up with zeros to 12, giving two characters. "M" (77)
    // gives indices 19 and 16, so "TQ==".
    if (i + 1 == data.size()) {
        unsigned v = (unsigned char)data[i] << 16;
        s += kB64[v >> 18];
        s += kB64[(v >> 12) & 63];
        s += "==";
    } else if (i + 2 == data.size()) {
        unsigned v = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8;
        s += kB64[v >> 18];
        s += kB64[(v >> 12) & 63];
        s += kB64[(v >> 6) & 63];
        s += '=';
    }
    return s;
}

bool Base64Decode(std::string_view text, std::string& out) {
    std::string r;
    unsigned acc = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        // After the first '=' only whitespace and further '=' may follow.
        if (padding) return false;
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            return false;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        // Fewer than 8 bits remain after each step, so older bits in `acc` no longer matter. Bits
        // left at the end are dropped: "TQ" carries 12 bits, which yield one byte and 4 spare
        // bits.
        if (bits >= 8) {
            bits -= 8;
            r.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    out = std::move(r);
    return true;
}

}  // namespace engine
