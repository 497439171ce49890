/*
 * Turns new entries of the game's audio log into voices and mixes them into one mono stream.
 * Follow runs on the caller's thread and hands each audible play to Start, which adds a voice; SDL
 * calls Mix on its audio thread to advance and drop the voices. The two sides share voices_ and
 * muted_, so outside Mix these are changed under the device lock. Open has to succeed first, or
 * Follow does nothing.
 */
#include "apps/sizzlewick/view_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "apps/pack/art.h"
#include "engine/audio.h"
#include "engine/world.h"

namespace sizzle::player {

namespace {

constexpr int kRate = 11025;    // the placeholder tones' rate; SDL converts to the device's
constexpr size_t kVoices = 16;  // sounds at once; the oldest one-shot gives way
constexpr size_t kHeader = 44;  // of the tones' RIFF/WAVE files

}  // namespace

// The device is closed before the subsystem and before the members go away, since Mix reads them
// through the userdata pointer.
WindowSound::~WindowSound() {
    if (device_) SDL_CloseAudioDevice(device_);
    if (sdl_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool WindowSound::Open(std::string* why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *why = SDL_GetError();
        return false;
    }
    // Noted before the device is opened, so that the destructor releases the subsystem even when
    // opening the device fails.
    sdl_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &WindowSound::Mix;
    want.userdata = this;
    // The last argument allows no change of format, so Mix can rely on 16-bit mono at kRate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        *why = SDL_GetError();
        return false;
    }
    // SDL opens a device paused; until this call Mix is not run.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void WindowSound::muted(bool on) {
    if (device_) SDL_LockAudioDevice(device_);
    muted_ = on;
    if (device_) SDL_UnlockAudioDevice(device_);
}

std::shared_ptr<const std::vector<int16_t>> WindowSound::Tone(const std::string& clip, double seconds) {
    const std::string key = clip + "/" + std::to_string(seconds);
    if (auto it = tones_.find(key); it != tones_.end()) return it->second;
    const std::string wav = pack::PlaceholderWav(clip, std::clamp(seconds, 0.05, 30.0));
    // A file no longer than the header gives no samples instead of wrapping below zero; 1144 bytes
    // give (1144 - 44) / 2 = 550 samples.
    auto pcm = std::make_shared<std::vector<int16_t>>((wav.size() - std::min(wav.size(), kHeader)) / 2);
    if (!pcm->empty()) std::memcpy(pcm->data(), wav.data() + kHeader, pcm->size() * 2);
    tones_[key] = pcm;
    return pcm;
}

void WindowSound::Start(const std::string& clip, double seconds, bool loop, float volume,
                        const std::string& source) {
    // The tone is made before the lock is taken, so the audio thread does not wait for it.
    Voice v{Tone(clip, seconds), 0, loop, std::clamp(volume, 0.0f, 1.0f), source};
    SDL_LockAudioDevice(device_);
    if (!source.empty()) std::erase_if(voices_, [&](const Voice& o) { return o.source == source; });
    if (voices_.size() >= kVoices) {
        auto oneShot = std::find_if(voices_.begin(), voices_.end(), [](const Voice& o) { return !o.loop; });
        // New voices go to the back, so the first match is the oldest; a loop is dropped only when
        // all the voices are loops.
        voices_.erase(oneShot != voices_.end() ? oneShot : voices_.begin());
    }
    voices_.push_back(std::move(v));
    SDL_UnlockAudioDevice(device_);
    ++started_;
}

void WindowSound::Follow(engine::World& w) {
    if (!device_) return;
    int64_t newest = lastFrame_;
    for (const engine::AudioPlayRecord& r : w.Get<engine::AudioLog>().plays()) {
        if (r.frame <= lastFrame_) continue;
        newest = std::max(newest, r.frame);
        if (!r.audible) continue;
        const auto clip = w.Get<engine::AudioClipLibrary>().Find(r.clip);
        const double seconds = clip && clip->length > 0 ? clip->length : 0.3;
        Start(r.clip, seconds, r.loop && r.kind == engine::AudioPlayKind::Play, r.volume,
              r.kind == engine::AudioPlayKind::Play ? r.source : std::string());
    }
    // Stored only after the loop: moving it earlier would skip further plays of the same frame.
    lastFrame_ = newest;
}

void WindowSound::Mix(void* self, Uint8* stream, int len) {
    auto* s = static_cast<WindowSound*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t n = static_cast<size_t>(len) / 2;
    std::vector<float> sum(n, 0.0f);
    for (Voice& v : s->voices_) {
        const auto& pcm = *v.pcm;
        for (size_t i = 0; i < n && !pcm.empty(); ++i) {
            if (v.at >= pcm.size()) {
                if (!v.loop) break;
                v.at = 0;
            }
            sum[i] += pcm[v.at++] * v.volume;
        }
    }
    // Finished one-shots go here, after mixing; a loop stays until its source starts again or it
    // has to give way.
    std::erase_if(s->voices_, [](const Voice& v) { return !v.loop && v.at >= v.pcm->size(); });
    // Limiting the sum keeps loud mixes from wrapping: two samples of 20000 give 32767. Muted
    // voices still advance, so unmuting does not replay what was missed.
    for (size_t i = 0; i < n; ++i)
        out[i] = s->muted_ ? 0 : static_cast<int16_t>(std::clamp(sum[i], -32767.0f, 32767.0f));
}

}  // namespace sizzle::player
