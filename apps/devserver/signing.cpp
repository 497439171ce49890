/*
 * Builds the texts that two request-signing schemes hash, and turns them into hex digests, with
 * plain functions that keep no state between calls. Each scheme takes two steps: a text builder
 * puts the parameters into a fixed order and appends the key, then a thin wrapper hashes that
 * text, with SHA-1 for one scheme and MD5 for the other. The last function compares two finished
 * digests, so a check computes the expected signature first and then compares it with the received
 * one.
 */
#include "apps/devserver/signing.h"

#include <algorithm>

#include "engine/hash.h"

namespace devserver {

std::string GameSignText(std::string_view token, const ParamList& params, std::string_view key) {
    // Holds pointers into `params`, so no strings are copied; they are good only while `params`
    // stays unchanged.
    std::vector<const std::pair<std::string, std::string>*> sorted;
    sorted.reserve(params.size());
    for (const auto& p : params) {
        if (p.first != "signature") sorted.push_back(&p);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    // Token "T", parameters b=2 and a=1 and key "K" give "Ta=1&b=2K": no separator stands after
    // the token or before the key.
    std::string text(token);
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i) text += '&';
        text += sorted[i]->first;
        text += '=';
        text += sorted[i]->second;
    }
    text += key;
    return text;
}

std::string GameSignature(std::string_view token, const ParamList& params, std::string_view key) {
    return engine::Sha1Hex(GameSignText(token, params, key));
}

std::string GeneralUrlEncode(std::string_view value) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // The unsigned type matters: with a signed char, byte 0xE7 would be negative and `c >> 4`
    // would index outside kHex. As it is, 0xE7 becomes "%E7".
    for (unsigned char c : value) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '!' || c == '*' || c == '(' || c == ')';
        if (keep) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string GeneralSignText(const std::map<std::string, std::string>& params, std::string_view app_key,
                            std::string_view secret_key) {
    std::string text;
    for (const auto& [k, v] : params) {
        text += k;
        text += '=';
        text += GeneralUrlEncode(v);
        text += '&';
    }
    // Each pair above left a trailing '&', so none is added here; with no parameters the text
    // starts at "app_key=".
    text += "app_key=";
    text += app_key;
    text += secret_key;
    // Runs after encoding and over the whole text, so escapes and the secret key are lowered too:
    // "%2F" ends up as "%2f".
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

std::string GeneralSignature(const std::map<std::string, std::string>& params, std::string_view app_key,
                             std::string_view secret_key) {
    std::string hex = engine::Md5Hex(GeneralSignText(params, app_key, secret_key));
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return hex;
}

bool SignatureEquals(std::string_view a, std::string_view b) {
    // Byte for byte: a signature is one text (lower-case hex for the game server, upper-case for
    // the general back-end), and a repeat is recognised by that text.
    if (a.size() != b.size()) return false;
    // Collects the differing bits of all positions instead of leaving at the first mismatch, so
    // the loop's length does not depend on where the texts differ.
    unsigned diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
    return diff == 0;
}

}  // namespace devserver
