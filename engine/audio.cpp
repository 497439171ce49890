/*
 * Works out what a source is playing from stored times on the World's unscaled clock, without any
 * update per frame. A source resolves its clip name through the World's AudioClipLibrary, notes
 * when a play started, and compares that with the present time when asked. Starts are written to
 * the World's AudioLog. The listener's volume and pause only decide whether a record counts as
 * audible; they do not change the timing of a source.
 */
#include "engine/audio.h"

#include <cmath>
#include <limits>

#include "engine/log.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace engine {

namespace {
// Lives in a slot of the World, so each World has its own master settings, shared by the static
// AudioListener calls.
struct ListenerState {
    float volume = 1;
    bool pause = false;
};
ListenerState* Listener(World* w = World::Current()) {
    return w ? &w->Slot<ListenerState>() : nullptr;
}
// Judged once, at the start of a play; later volume or pause changes do not alter the record.
// Without a World the master volume counts as 1.
bool Audible(World* w, float vol, bool mute) {
    ListenerState* l = Listener(w);
    float master = l ? l->volume : 1.0f;
    bool paused = l && l->pause;
    return !mute && !paused && vol > 0 && master > 0;
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, float lengthSeconds, int frequency,
                                             int channels) {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->length = lengthSeconds > 0 ? lengthSeconds : 0;
    c->frequency = frequency;
    c->channels = channels;
    return c;
}

// Replacing a clip does not reach sources that already resolved the old one; they hold it until
// their clip name changes.
void AudioClipLibrary::Add(std::shared_ptr<AudioClip> clip) {
    if (!clip) return;
    for (auto& c : clips_)
        if (c->name == clip->name) {
            c = std::move(clip);
            return;
        }
    clips_.push_back(std::move(clip));
}

std::shared_ptr<AudioClip> AudioClipLibrary::Find(std::string_view name) const {
    for (auto& c : clips_)
        if (c->name == name) return c;
    return nullptr;
}

void AudioLog::Record(AudioPlayRecord r) {
    // Must come before the move below, which empties r.
    Counts& c = counts_[r.clip];
    ++c.played;
    c.audible += r.audible;
    AppendRecent(plays_, std::move(r), kKept);
}

size_t AudioLog::Count(std::string_view clip) const {
    size_t n = 0;
    for (auto& p : plays_) n += p.clip == clip;
    return n;
}

// Searches from the newest record, and an empty name matches any clip. The pointer is good only
// until the log changes.
const AudioPlayRecord* AudioLog::Last(std::string_view clip) const {
    for (auto it = plays_.rbegin(); it != plays_.rend(); ++it)
        if (clip.empty() || it->clip == clip) return &*it;
    return nullptr;
}

float AudioListener::volume() {
    ListenerState* l = Listener();
    return l ? l->volume : 1.0f;
}
void AudioListener::volume(float v) {
    // Negative volumes become 0, and there is no upper limit. Without a World the value is
    // dropped.
    if (ListenerState* l = Listener()) l->volume = v < 0 ? 0 : v;
}
bool AudioListener::pause() {
    ListenerState* l = Listener();
    return l && l->pause;
}
void AudioListener::pause(bool on) {
    if (ListenerState* l = Listener()) l->pause = on;
}

// ---------------------------------------------------------------- AudioSource

std::shared_ptr<AudioClip> AudioSource::clipPtr() const {
    // Looks the clip up again when the name has changed or the last lookup found nothing, so a
    // clip added to the library later is still picked up.
    if (clipName != resolvedFor_ || (!clip_ && !clipName.empty())) {
        resolvedFor_ = clipName;
        clip_.reset();
        World* w = world();
        if (!clipName.empty() && w)
            if (auto* lib = w->Find<AudioClipLibrary>()) clip_ = lib->Find(clipName);
    }
    return clip_;
}

AudioClip* AudioSource::clip() const {
    return clipPtr().get();
}

void AudioSource::clip(std::shared_ptr<AudioClip> c) {
    clipName = c ? c->name : std::string();
    // Marks the name as resolved, so clipPtr returns this very clip even if the library lacks it
    // or holds another of that name.
    resolvedFor_ = clipName;
    clip_ = std::move(c);
}

double AudioSource::Now() const {
    World* w = world();
    return w ? w->time().unscaledTime : 0.0;
}

double AudioSource::Length(const AudioClip& c) const {
    double p = std::fabs(pitch);
    // A pitch near 0 never finishes. Otherwise only its size counts: 3 s at pitch -2 last 1.5 s.
    if (p < 1e-6) return std::numeric_limits<double>::infinity();
    return c.length / p;
}

void AudioSource::Log(const AudioClip& c, AudioPlayKind kind, float vol) {
    World* w = world();
    if (!w) return;
    AudioPlayRecord r;
    r.clip = c.name;
    r.kind = kind;
    r.loop = kind == AudioPlayKind::Play && loop;
    r.volume = vol;
    r.mute = mute;
    r.audible = Audible(w, vol, mute);
    r.time = w->time().unscaledTime;
    r.frame = w->time().frameCount;
    r.source = ObjectPath(gameObject());
    r.position = transform()->position();
    w->Get<AudioLog>().Record(std::move(r));
}

void AudioSource::Play() {
    auto c = clipPtr();
    if (!c) return;
    if (!isActiveAndEnabled()) {
        LogWarning("Can not play a disabled audio source");
        return;
    }
    // Calling this during a play restarts it, and it also ends a pause.
    playing_ = true;
    paused_ = false;
    startedAt_ = Now();
    Log(*c, AudioPlayKind::Play, volume);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale) {
    if (!c) return;
    if (!isActiveAndEnabled()) {
        LogWarning("Can not play a disabled audio source");
        return;
    }
    double end = Now() + Length(*c);
    // Only the latest end is kept: with one-shots ending at 12 and 10, the source sounds until 12.
    // The pitch is read here, so later changes do not move the end.
    if (end > oneShotsEnd_) oneShotsEnd_ = end;
    Log(*c, AudioPlayKind::OneShot, volume * volumeScale);
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    // Ends the one-shots too.
    oneShotsEnd_ = 0;
}

void AudioSource::Pause() {
    if (!playing_ || paused_) return;
    paused_ = true;
    pausedAt_ = Now();
}

void AudioSource::UnPause() {
    if (!paused_) return;
    // Moves the start by the length of the pause. Started at 10, paused at 13 and resumed at 20,
    // the start becomes 17 and 3 s remain elapsed.
    startedAt_ += Now() - pausedAt_;
    paused_ = false;
}

bool AudioSource::isPlaying() const {
    double now = Now();
    if (!paused_ && now < oneShotsEnd_) return true;
    if (!playing_ || paused_) return false;
    AudioClip* c = clip();
    if (!c) return false;
    // playing_ stays set after a clip runs out, so the elapsed time decides.
    return loop || now - startedAt_ < Length(*c);
}

float AudioSource::time() const {
    AudioClip* c = clip();
    if (!c || !playing_) return 0;
    double elapsed = ((paused_ ? pausedAt_ : Now()) - startedAt_) * std::fabs(pitch);
    // Keeps fmod from dividing by 0.
    if (c->length <= 0) return 0;
    // After 5 s at pitch 2, a looping 4 s clip is at 10 mod 4 = 2; without looping the result
    // stays at 4.
    if (loop) return static_cast<float>(std::fmod(elapsed, static_cast<double>(c->length)));
    return static_cast<float>(std::min(elapsed, static_cast<double>(c->length)));
}

void AudioSource::PlayClipAtPoint(std::shared_ptr<AudioClip> c, Vector3 position, float vol) {
    World* w = World::Current();
    if (!c || !w) return;
    AudioPlayRecord r;
    r.clip = c->name;
    r.kind = AudioPlayKind::AtPoint;
    r.volume = vol;
    r.audible = Audible(w, vol, false);
    r.time = w->time().unscaledTime;
    r.frame = w->time().frameCount;
    r.position = position;
    w->Get<AudioLog>().Record(std::move(r));
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip()) Play();
}

void AudioSource::OnDisable() {
    // Clears the play, so enabling the source again does not resume it halfway.
    Stop();
}

}  // namespace engine
