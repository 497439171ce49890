// WAV files from a bundle and from the back-end: the engine's bundle decoder and the client's
// sound loader on the same bytes. A clip either comes with no error or none comes with one, and a
// clip's figures are the sane ones a player can use.
#include <cmath>

#include "engine/audio.h"
#include "engine/bundle_detail.h"
#include "fuzz/fuzz_support.h"
#include "net/common_server_client.h"

namespace {

void CheckClip(const std::shared_ptr<engine::AudioClip>& clip, const std::string& error) {
    if (!clip) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return;
    }
    if (clip->name != "clip") __builtin_trap();
    if (!(clip->length >= 0) || !std::isfinite(clip->length)) __builtin_trap();
    if (clip->frequency <= 0 || clip->channels <= 0) __builtin_trap();
    (void)clip->samples();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = sizzle::fuzz::Text(data, size);
    std::string error;
    CheckClip(engine::bundle_detail::DecodeWav(bytes, "clip", &error), error);
    error.clear();
    CheckClip(engine::bundle_detail::DecodeAudio(bytes, "clip", &error), error);
    error.clear();
    CheckClip(sizzle::CommonServerClient::DecodeWav(bytes, "clip", &error), error);
    return 0;
}
