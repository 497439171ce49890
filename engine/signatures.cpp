// Detached Ed25519 signatures of the update list (libsodium).
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/audio.h"
#include "engine/bundle.h"
#include "engine/bundle_detail.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "engine/web.h"
#include "engine/world.h"

namespace engine {

using json = nlohmann::ordered_json;
using namespace bundle_detail;

// ---------------------------------------------------------------- signatures

namespace {
bool SodiumReady() {
    // The static runs sodium_init once per process; it returns 1 if the library was already
    // initialised, hence the test for >= 0.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
}  // namespace

// Returns both keys as hex. The secret is libsodium's 64-byte form, seed followed by public key,
// so it takes 128 digits.
SigningKeyPair GenerateSigningKey() {
    SodiumReady();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    SigningKeyPair k{ToHex({reinterpret_cast<char*>(pk), sizeof pk}),
                     ToHex({reinterpret_cast<char*>(sk), sizeof sk})};
    // A plain memset on a dying buffer could be optimised away; sodium_memzero is not. The hex
    // copy in k remains for the caller to look after.
    sodium_memzero(sk, sizeof sk);
    return k;
}

// Accepts either a 32-byte seed (64 digits) or a full 64-byte secret key (128 digits), with
// surrounding blanks trimmed. Other input gives nullopt.
std::optional<SigningKeyPair> SigningKeyFromHex(std::string_view secretHex) {
    SodiumReady();
    secretHex = Trim(secretHex);
    std::string raw;
    if (!(IsHex(secretHex, 64) || IsHex(secretHex, 128)) || !FromHex(secretHex, raw)) return std::nullopt;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    // Reads just the first 32 bytes, which are the seed in both accepted forms, and derives the
    // complete pair from them.
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(raw.data()));
    // A full secret key carries its public key in the second half: it must agree with the seed.
    bool ok = raw.size() == crypto_sign_SEEDBYTES ||
              std::memcmp(raw.data() + crypto_sign_SEEDBYTES, pk, crypto_sign_PUBLICKEYBYTES) == 0;
    SigningKeyPair k{ToHex({reinterpret_cast<char*>(pk), sizeof pk}),
                     ToHex({reinterpret_cast<char*>(sk), sizeof sk})};
    sodium_memzero(sk, sizeof sk);
    sodium_memzero(raw.data(), raw.size());
    if (!ok) return std::nullopt;
    return k;
}

// Needs the full 128-digit secret, not the bare seed, and returns an empty string otherwise.
// Ed25519 is deterministic, so the same data and key give the same signature.
std::string SignDetached(std::string_view data, const SigningKeyPair& key) {
    SodiumReady();
    std::string sk;
    if (!IsHex(key.secretKeyHex, 128) || !FromHex(key.secretKeyHex, sk)) return {};
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         reinterpret_cast<const unsigned char*>(sk.data()));
    sodium_memzero(sk.data(), sk.size());
    return ToHex({reinterpret_cast<char*>(sig), sizeof sig});
}

bool VerifyDetached(std::string_view data, std::string_view signatureHex, std::string_view publicKeyHex) {
    SodiumReady();
    signatureHex = Trim(signatureHex);
    publicKeyHex = Trim(publicKeyHex);
    std::string sig, pk;
    // libsodium reads a fixed 64 signature bytes and 32 key bytes with no length argument, so both
    // sizes must be checked before the call.
    if (!IsHex(signatureHex, crypto_sign_BYTES * 2) || !IsHex(publicKeyHex, crypto_sign_PUBLICKEYBYTES * 2) ||
        !FromHex(signatureHex, sig) || !FromHex(publicKeyHex, pk))
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()),
                                       reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                       reinterpret_cast<const unsigned char*>(pk.data())) == 0;
}

}  // namespace engine
