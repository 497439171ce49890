/*
 * Advances named clips by elapsed time and tells listeners about starts, finished loops and
 * completions. ArmatureComponent holds one play at a time. AnimationState holds one current
 * TrackEntry per track, each with a linked queue behind it, and SkeletonCore feeds it the frame
 * delta on behalf of the two skeleton components. Listeners may start, stop or clear plays while
 * they are being called, so state is updated before each call and checked after it: the armature
 * compares generation_, a track compares its current entry.
 */
#include "engine/armature.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/records.h"
#include "engine/world.h"

namespace engine {

namespace {
// Caps the loops that one advance reports for a play, so a tiny duration cannot stall a frame.
// With 0.001 s clips and a 5 s step, about 5000 loops are due and 1000 are reported; the counters
// stay behind, so later updates catch up.
constexpr int kMaxLoopsPerUpdate = 1000;

// Without a current World, the time and frame of the record stay 0.
AnimationPlayRecord MakeRecord(std::string clip, int playTimes, int track, bool loop, bool queued) {
    AnimationPlayRecord r;
    r.clip = std::move(clip);
    r.playTimes = playTimes;
    r.track = track;
    r.loop = loop;
    r.queued = queued;
    if (World* w = World::Current()) {
        r.time = w->time().time;
        r.frame = w->time().frameCount;
    }
    return r;
}
}  // namespace

const char* ArmatureEvent::typeName() const {
    switch (type) {
        case ArmatureEventType::Start:
            return "start";
        case ArmatureEventType::LoopComplete:
            return "loopComplete";
        case ArmatureEventType::Complete:
            return "complete";
    }
    return "";
}

// ---------------------------------------------------------------- ArmatureComponent

const ArmatureClip* ArmatureComponent::Find(std::string_view name) const {
    // The first match wins. The pointer goes into clips, so it holds only until the table changes.
    for (auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

bool ArmatureComponent::HasClip(std::string_view name) const {
    return Find(name) != nullptr;
}

float ArmatureComponent::ClipLength(std::string_view name) const {
    const ArmatureClip* c = Find(name);
    return c ? c->duration : -1.0f;
}

// Overwrites an entry of the same name in place. A running play keeps the duration and count that
// Play copied, so new values count from the next Play.
void ArmatureComponent::AddClip(std::string name, float duration, int playTimes) {
    for (auto& c : clips)
        if (c.name == name) {
            c.duration = duration;
            c.playTimes = playTimes;
            return;
        }
    clips.push_back({std::move(name), duration, playTimes});
}

bool ArmatureComponent::Play(std::string_view name, int playTimes) {
    const ArmatureClip* c = Find(name);
    if (!c) {
        LogWarning("Armature " + armatureName + ": non-existent animation \"" + std::string(name) + "\"");
        return false;
    }
    current_ = c->name;
    duration_ = std::max(0.0f, c->duration);
    // A negative argument takes the clip's own count, and a negative count there becomes 0,
    // forever. So -1 with a data count of 3 gives 3, while an argument of 0 loops whatever the
    // data says.
    playTimes_ = playTimes < 0 ? std::max(0, c->playTimes) : playTimes;
    loopsDone_ = 0;
    time_ = 0;
    playing_ = true;
    completed_ = false;
    // Tells an Advance that is waiting on a listener that its play has been replaced.
    ++generation_;
    // Recorded before the Start event, so that a listener which starts another clip leaves the
    // history in play order.
    AppendRecent(history_, MakeRecord(current_, playTimes_, 0, playTimes_ == 0, false), kKeptPlays);
    Emit(ArmatureEventType::Start);
    return true;
}

// Sends no event and keeps the clip name, time and loop count. The new generation stops an Advance
// in progress from going on to emit Complete.
void ArmatureComponent::Stop() {
    playing_ = false;
    ++generation_;
}

int ArmatureComponent::AddEventListener(std::function<void(const ArmatureEvent&)> fn) {
    listeners_.push_back({++lastListener_, std::move(fn)});
    return lastListener_;
}

void ArmatureComponent::RemoveEventListener(int id) {
    std::erase_if(listeners_, [id](auto& l) { return l.first == id; });
}

void ArmatureComponent::Emit(ArmatureEventType type) {
    if (listeners_.empty()) return;
    ArmatureEvent e{type, current_};
    // Listeners may add or remove listeners during the call, which would break iteration over the
    // member itself. One removed meanwhile still gets this event.
    auto copy = listeners_;
    for (auto& [id, fn] : copy)
        if (fn) fn(e);
}

void ArmatureComponent::Advance(double dt) {
    if (!playing_ || dt <= 0) return;
    time_ += dt;
    const int gen = generation_;
    // A clip without length finishes on its first positive step and raises one LoopComplete
    // whatever its count: with 3 plays, playCount() becomes 3 after a single event.
    if (duration_ <= 0) {
        if (playTimes_ == 0) return;  // nothing to count
        loopsDone_ = playTimes_;
        playing_ = false;
        completed_ = true;
        Emit(ArmatureEventType::LoopComplete);
        if (gen == generation_) Emit(ArmatureEventType::Complete);
        return;
    }
    // time_ is the total of the whole play and is not wrapped at a loop, so no remainder is lost.
    // With duration 0.5 and time 1.2, the limits 0.5 and 1.0 are passed and 1.5 is not: two loops.
    for (int guard = 0; playing_ && guard < kMaxLoopsPerUpdate && time_ >= duration_ * (loopsDone_ + 1);
         ++guard) {
        ++loopsDone_;
        bool last = playTimes_ > 0 && loopsDone_ >= playTimes_;
        if (last) {
            // Cuts the overshoot and ends the play before the events go out, so a listener sees
            // the final state and can call Play itself.
            time_ = duration_ * playTimes_;
            playing_ = false;
            completed_ = true;
        }
        Emit(ArmatureEventType::LoopComplete);
        // A listener played or stopped something, so the members no longer belong to this play.
        if (gen != generation_) return;
        if (last) {
            Emit(ArmatureEventType::Complete);
            return;
        }
    }
}

void ArmatureComponent::Start() {
    // Stop leaves current_ set, so a clip played before the start blocks the automatic one even if
    // it was stopped again.
    if (!animationName.empty() && current_.empty()) Play(animationName, -1);
}

double ArmatureComponent::NextUpdateDue() const {
    const World* w = world();
    if (!playing_ || timeScale == 0 || (w && GameClockHeld(w->time()))) return kNeverDue;
    return kDueNow;
}

void ArmatureComponent::Update() {
    World* w = world();
    if (w) Advance(static_cast<double>(w->time().deltaTime) * timeScale);
}

// ---------------------------------------------------------------- AnimationState

AnimationState::AnimationState(std::function<float(std::string_view)> lookup) : lookup_(std::move(lookup)) {}

// Copies the duration into the entry, so later edits of the animation table do not reach entries
// already made. A missing lookup counts as an unknown animation.
std::shared_ptr<TrackEntry> AnimationState::Make(int track, std::string_view name, bool loop) {
    float d = lookup_ ? lookup_(name) : -1.0f;
    if (d < 0) {
        LogWarning("Animation not found: " + std::string(name));
        return nullptr;
    }
    auto e = std::make_shared<TrackEntry>();
    e->trackIndex = track;
    e->animation = std::string(name);
    e->loop = loop;
    e->animationDuration = d;
    return e;
}

void AnimationState::Begin(TrackEntry& e) {
    e.started_ = true;
    // Start and complete listeners share one list; the complete flag tells them apart.
    auto copy = listeners_;
    for (auto& l : copy)
        if (!l.complete && l.fn) l.fn(e);
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int track, std::string_view name, bool loop) {
    auto e = Make(track, name, loop);
    if (!e) return nullptr;
    // Drops the track's hold on the old entry and, through next_, on its queue. No completion is
    // raised for them.
    tracks_[track] = e;
    ++generation_;
    if (onRecord) onRecord(*e, false);
    Begin(*e);
    return e;
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int track, std::string_view name, bool loop,
                                                         float delay) {
    auto e = Make(track, name, loop);
    if (!e) return nullptr;
    auto it = tracks_.find(track);
    if (it == tracks_.end() || !it->second) {
        e->delay = std::max(0.0f, delay);
        // The wait is stored as negative track time: a delay of 2 starts at -2, and Advance calls
        // the start listeners once it reaches 0.
        e->trackTime = -e->delay;
        tracks_[track] = e;
        ++generation_;
        if (onRecord) onRecord(*e, true);
        if (e->trackTime >= 0) Begin(*e);
        return e;
    }
    TrackEntry* last = it->second.get();
    while (last->next_) last = last->next_.get();
    // The delay is measured on the last entry's track time. For a looping 2 s entry at 5 s, a
    // delay of -0.5 becomes 2 * (1 + 2) - 0.5 = 5.5, just before its third loop ends. A single
    // play at 0.5 s gives 2, its full length.
    if (delay <= 0) {
        float d = last->animationDuration;
        float t = std::max(0.0f, last->trackTime);
        if (d > 0)
            delay += last->loop ? d * (1 + static_cast<int>(t / d)) : std::max(d, t);
        else
            delay += t;
    }
    e->delay = std::max(0.0f, delay);
    last->next_ = e;
    if (onRecord) onRecord(*e, true);
    return e;
}

void AnimationState::ClearTrack(int track) {
    tracks_.erase(track);
    ++generation_;
}

void AnimationState::ClearTracks() {
    tracks_.clear();
    ++generation_;
}

TrackEntry* AnimationState::GetCurrent(int track) const {
    auto it = tracks_.find(track);
    return it == tracks_.end() ? nullptr : it->second.get();
}

int AnimationState::AddStartListener(Listener fn) {
    listeners_.push_back({++lastId_, false, std::move(fn)});
    return lastId_;
}

int AnimationState::AddCompleteListener(Listener fn) {
    listeners_.push_back({++lastId_, true, std::move(fn)});
    return lastId_;
}

void AnimationState::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const L& l) { return l.id == id; });
}

// The entry is taken by value, so it stays alive when a listener clears or replaces its track.
void AnimationState::Advance(std::shared_ptr<TrackEntry> e, float dt) {
    const int track = e->trackIndex;
    auto replaced = [&] {
        auto it = tracks_.find(track);
        return it == tracks_.end() || it->second != e;
    };
    // Runs the entry's own callbacks first, all of them, then the shared listeners unless the
    // track has changed. False tells the caller to leave this entry alone.
    auto complete = [&] {
        auto own = e->complete_;
        for (auto& fn : own)
            if (fn) fn(*e);
        if (replaced()) return false;
        auto copy = listeners_;
        for (auto& l : copy)
            if (l.complete && l.fn) l.fn(*e);
        return !replaced();
    };
    e->trackTime += dt * e->timeScale;
    if (e->trackTime < 0) return;  // still waiting for its delay
    if (!e->started_) {
        Begin(*e);
        if (replaced()) return;
    }
    const float d = e->animationDuration;
    if (d > 0 && e->loop) {
        // At track time 5 with a 2 s animation, two loops are due; if one was already counted, one
        // more completion is raised.
        int loops = static_cast<int>(std::floor(e->trackTime / d));
        for (int guard = 0; e->completedLoops < loops && guard < kMaxLoopsPerUpdate; ++guard) {
            ++e->completedLoops;
            if (!complete()) return;
        }
    } else if (e->completedLoops == 0 && e->trackTime >= d) {
        // The count doubles as a guard, since track time runs on past the end. A looping entry
        // without length also lands here and completes once.
        e->completedLoops = 1;
        if (!complete()) return;
    }
    if (auto next = e->next_; next && e->trackTime >= next->delay) {
        // The time past the handover goes to the next entry: at 2.3 with a delay of 2, it begins
        // 0.3 s in.
        float carry = e->trackTime - next->delay;
        tracks_[track] = next;
        next->trackTime = 0;
        Begin(*next);
        // If a start listener cleared the track, this lookup leaves an empty slot, which the other
        // methods treat as an empty track.
        if (tracks_[track] != next) return;
        // Advance multiplies by the entry's time scale again, so the carry is divided by it first.
        // The lower bound avoids dividing by 0. The recursion can pass through several short
        // entries in one update.
        Advance(next, carry / std::max(next->timeScale, 1e-6f));
    }
}

void AnimationState::Update(float dt) {
    if (dt < 0) dt = 0;
    // Listeners may change tracks_ during the loop, so it runs over a copy. An entry put on a
    // track meanwhile first advances in the next update.
    std::vector<std::shared_ptr<TrackEntry>> current;
    for (auto& [i, e] : tracks_)
        if (e) current.push_back(e);
    for (auto& e : current) {
        auto it = tracks_.find(e->trackIndex);
        if (it == tracks_.end() || it->second != e) continue;  // changed by a listener
        Advance(e, dt * timeScale);
    }
}

// ---------------------------------------------------------------- skeletons

SkeletonCore::SkeletonCore() : state_([this](std::string_view n) { return AnimationLength(n); }) {
    state_.onRecord = [this](const TrackEntry& e, bool queued) {
        AppendRecent(history_, MakeRecord(e.animation, e.loop ? 0 : 1, e.trackIndex, e.loop, queued),
                     kKeptPlays);
    };
}

bool SkeletonCore::HasAnimation(std::string_view name) const {
    return AnimationLength(name) >= 0;
}

float SkeletonCore::AnimationLength(std::string_view name) const {
    for (auto& a : animations)
        if (a.name == name) return std::max(0.0f, a.duration);
    return -1.0f;
}

void SkeletonCore::AddAnimationData(std::string name, float duration) {
    for (auto& a : animations)
        if (a.name == name) {
            a.duration = duration;
            return;
        }
    animations.push_back({std::move(name), duration});
}

bool SkeletonCore::SetSkin(std::string_view name) {
    if (!skins.empty() && std::find(skins.begin(), skins.end(), name) == skins.end()) {
        LogWarning("Skin not found: " + std::string(name));
        return false;
    }
    skin_ = std::string(name);
    return true;
}

void SkeletonCore::CoreStart() {
    // A skin chosen before the start is kept, and so is an animation already on track 0.
    if (skin_.empty()) skin_ = initialSkinName;
    if (!startingAnimation.empty() && !state_.GetCurrent(0))
        state_.SetAnimation(0, startingAnimation, startingLoop);
}

double SkeletonCore::CoreDue(const World* w) const {
    if (timeScale == 0) return kNeverDue;
    // The unscaled clock ignores a held game clock, so it is tested first.
    if (unscaledTime || !w || !GameClockHeld(w->time())) return kDueNow;
    return kNeverDue;
}

void SkeletonCore::CoreUpdate(float scaledDt, float unscaledDt) {
    // Three scales multiply: this one, the state's and the entry's. A 0.1 s frame with 2, 0.5 and
    // 3 moves the entry by 0.3 s.
    state_.Update((unscaledTime ? unscaledDt : scaledDt) * timeScale);
}

void SkeletonAnimation::Start() {
    CoreStart();
}
void SkeletonAnimation::Update() {
    if (World* w = world()) CoreUpdate(w->time().deltaTime, w->time().unscaledDeltaTime);
}

void SkeletonGraphic::Start() {
    CoreStart();
}
void SkeletonGraphic::Update() {
    if (World* w = world()) CoreUpdate(w->time().deltaTime, w->time().unscaledDeltaTime);
}

}  // namespace engine
