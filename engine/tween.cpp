// The tween base: settings, callbacks, loops and moving along its timeline.
#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace engine {

// ---------------------------------------------------------------- Tween

namespace {
// Slack in seconds when a time is compared with the end of the delay or of a cycle.
constexpr double kEps = 1e-6;
constexpr int kMaxCyclesPerMove = 1000;
}  // namespace

Tween::~Tween() = default;

TweenPtr Tween::SetEase(Ease ease) {
    ease_ = ease;
    // ease01 prefers curve_ to ease_, so an old curve must go for the named ease to count.
    curve_ = nullptr;
    return shared_from_this();
}
TweenPtr Tween::SetEase(std::function<float(float)> curve) {
    curve_ = std::move(curve);
    return shared_from_this();
}
TweenPtr Tween::SetEase(const AnimationCurve& curve) {
    if (curve.keys.empty()) return SetEase(Ease::Linear);  // an unset curve runs linearly
    float len = curve.keys.back().time;
    // The lambda owns a copy of the curve, so the caller's may go away. With the last key at time
    // 2, fraction 0.5 is evaluated at time 1.
    curve_ = [curve, len](float f) { return curve.Evaluate(len > 0 ? f * len : 0); };
    return shared_from_this();
}
TweenPtr Tween::SetDelay(float seconds) {
    delay_ = std::max(0.0f, seconds);
    return shared_from_this();
}
TweenPtr Tween::SetLoops(int loops, LoopType type) {
    // Any negative count means endless and 0 counts as 1. A nested tween may not be endless, since
    // its FullDuration would be infinite.
    loops_ = loops < 0 ? -1 : std::max(1, loops);
    if (nested_ && loops_ < 0) loops_ = 1;
    loopType_ = type;
    return shared_from_this();
}
TweenPtr Tween::SetUpdate(bool unscaledTime) {
    unscaled_ = unscaledTime;
    return shared_from_this();
}
TweenPtr Tween::SetRelative(bool relative) {
    relative_ = relative;
    return shared_from_this();
}
TweenPtr Tween::SetAutoKill(bool autoKill) {
    autoKill_ = autoKill;
    return shared_from_this();
}
TweenPtr Tween::SetLink(Object* owner) {
    if (owner)
        link_ = owner->token();
    else
        link_.reset();
    return shared_from_this();
}
TweenPtr Tween::From() {
    return shared_from_this();
}
TweenPtr Tween::OnStart(TweenCallback fn) {
    onStart_ = std::move(fn);
    return shared_from_this();
}
TweenPtr Tween::OnUpdate(TweenCallback fn) {
    onUpdate_ = std::move(fn);
    return shared_from_this();
}
TweenPtr Tween::OnStepComplete(TweenCallback fn) {
    onStepComplete_ = std::move(fn);
    return shared_from_this();
}
TweenPtr Tween::OnComplete(TweenCallback fn) {
    onComplete_ = std::move(fn);
    return shared_from_this();
}
TweenPtr Tween::Pause() {
    if (!nested_) playing_ = false;
    return shared_from_this();
}
TweenPtr Tween::Play() {
    if (!nested_) playing_ = true;
    return shared_from_this();
}

void Tween::Kill(bool complete) {
    if (!active_ || nested_) return;
    if (complete) Complete();
    active_ = false;
    // A MoveTo further up the stack, when Kill is called from a callback, compares gen_ with its
    // own copy and stops.
    ++gen_;
}

void Tween::Complete() {
    if (!active_ || complete_ || loops_ < 0 || nested_) return;
    if (Lost()) {
        active_ = false;
        return;
    }
    auto keep = shared_from_this();  // a callback may drop the last handle
    // Raised before MoveTo, so an outer move that led here through a callback sees the change and
    // stops, while the new move records the new value and runs through.
    ++gen_;
    MoveTo(FullDuration());
    // complete_ is checked again because OnComplete may have called Restart, and the tween must
    // then stay alive.
    if (complete_ && active_ && autoKill_) active_ = false;
}

void Tween::Restart() {
    if (!active_ || nested_) return;
    auto keep = shared_from_this();
    ++gen_;
    // Moves back through the timeline first, while time_, cycle_ and pos_ still say where the
    // tween is; the reset below would lose that. onStartFired_ is not reset, so OnStart does not
    // run again.
    if (started_ && !Lost()) MoveTo(0);
    time_ = 0;
    cycle_ = 0;
    pos_ = 0;
    completedLoops_ = 0;
    complete_ = false;
    started_ = false;
    cycleStartPending_ = true;
    playing_ = true;
}

// Leaves the delay out, unlike FullDuration.
float Tween::Duration(bool includeLoops) const {
    if (!includeLoops) return static_cast<float>(duration_);
    if (loops_ < 0) return std::numeric_limits<float>::infinity();
    return static_cast<float>(duration_ * loops_);
}

bool Tween::Lost() const {
    return link_ && !*link_;
}
bool Tween::AimsAt(const Object* target) const {
    return link_ && *link_ == target;
}

void Tween::Release() {
    onStart_ = onUpdate_ = onStepComplete_ = onComplete_ = nullptr;
    curve_ = nullptr;
}

// The delay counts once, not per loop: delay 0.5, duration 2 and 3 loops give 6.5.
double Tween::FullDuration() const {
    if (loops_ < 0) return std::numeric_limits<double>::infinity();
    return delay_ + duration_ * loops_;
}

double Tween::CyclePos(int cycle, double p) const {
    bool backwards = loopType_ == LoopType::Yoyo && (cycle % 2) == 1;
    return backwards ? duration_ - p : p;
}

float Tween::ease01(float t) const {
    return curve_ ? curve_(t) : EaseValue(ease_, t);
}

void Tween::Fire(const TweenCallback& fn) {
    if (!fn) return;
    TweenCallback copy = fn;  // the callback may replace itself or kill the tween
    copy();
}

// Render and Fire can run code that kills, completes or restarts this very tween. `changed` is
// therefore tested after them, and the move returns without writing its own state over the new
// one.
void Tween::MoveTo(double target) {
    if (!active_) return;
    const double full = FullDuration();
    target = std::clamp(target, 0.0, full);
    const int gen = gen_;
    auto changed = [&] { return gen != gen_ || !active_ || lostTarget_; };
    auto lose = [&] {
        if (lostTarget_) active_ = false;
    };

    // The second case lets a tween start when the clock does not move, as with a first move to
    // time 0 without a delay.
    if (target > time_ || (target == time_ && !started_)) {
        // Forward.
        if (target < delay_ - kEps) {
            time_ = target;
            return;
        }
        if (!started_) {
            started_ = true;
            cycle_ = 0;
            pos_ = 0;
            cycleStartPending_ = true;
            if (!onStartFired_) {
                onStartFired_ = true;
                Fire(onStart_);
                if (changed()) return lose();
            }
        }
        const double t1 = target - delay_;
        if (duration_ > 0 && loops_ != 1) {
            // Far behind (a huge frame): skip whole cycles, keeping the yoyo parity.
            double behind = (t1 - cycle_ * duration_) / duration_;
            // With duration 0.001 and t1 = 5.0005 at cycle 0, behind is 5000.5 and skip 4998, so
            // only the cycles from 4998 on are played. Direction follows from cycle_ itself, which
            // keeps the parity. Skipped cycles fire no callbacks but still count in
            // completedLoops_. With a finite count the last cycle is never skipped, so completion
            // still happens.
            if (behind > kMaxCyclesPerMove) {
                int skip = static_cast<int>(behind) - 2;
                if (loops_ > 0) skip = std::min(skip, loops_ - 1 - cycle_);
                if (skip > 0) {
                    cycle_ += skip;
                    pos_ = 0;
                    cycleStartPending_ = true;
                }
            }
        }
        // Each pass plays at most one cycle. With duration 1, 3 loops, cycle 0 at 0.5 and t1 =
        // 2.25, it renders 0.5 to 1, then 0 to 1, then 0 to 0.25, with OnStepComplete after the
        // first two.
        for (;;) {
            const bool begin = cycleStartPending_;
            // A Yoyo cycle begins where the last one ended, so only Restart loops after the first
            // need a rewind.
            const bool rewind = begin && cycle_ > 0 && loopType_ == LoopType::Restart;
            const double endPos = std::min(t1 - cycle_ * duration_, duration_);
            if (duration_ > 0 && endPos < duration_ - kEps) {
                Render(CyclePos(cycle_, pos_), CyclePos(cycle_, endPos), begin, rewind);
                cycleStartPending_ = false;
                pos_ = endPos;
                if (changed()) return lose();
                Fire(onUpdate_);
                if (changed()) return;
                break;
            }
            Render(CyclePos(cycle_, pos_), CyclePos(cycle_, duration_), begin, rewind);
            cycleStartPending_ = false;
            pos_ = duration_;
            if (changed()) return lose();
            Fire(onUpdate_);
            if (changed()) return;
            completedLoops_ = cycle_ + 1;
            Fire(onStepComplete_);
            if (changed()) return;
            if (loops_ >= 0 && completedLoops_ >= loops_) {
                // The final state is written before OnComplete runs, so the callback sees a
                // finished tween and can restart it without the result being overwritten.
                time_ = full;
                complete_ = true;
                Fire(onComplete_);
                return;
            }
            ++cycle_;
            pos_ = 0;
            cycleStartPending_ = true;
            // A move that ends right on a cycle boundary stops here with the end value showing.
            // The next cycle's start stays pending until the next move; going on now would show a
            // Restart loop's start value instead.
            if (duration_ <= 0 || t1 <= cycle_ * duration_ + kEps) break;
        }
        time_ = target;
        return;
    }

    if (target == time_) return;
    // Backward: only steps of a sequence (yoyo, rewinds) go this way.
    time_ = target;
    complete_ = false;
    if (!started_) return;
    const double t1 = std::max(target - delay_, 0.0);
    // Walks back cycle by cycle, rendering each down to its start. With duration 1, from cycle 2
    // at 0.25 to t1 = 0.5, it renders 0.25 to 0, 1 to 0, then 1 to 0.5. Step and completion
    // callbacks stay silent; OnUpdate fires once at the end.
    for (int guard = 0;; ++guard) {
        const double cycleBegin = cycle_ * duration_;
        if (t1 >= cycleBegin - kEps || cycle_ == 0 || duration_ <= 0 || guard > kMaxCyclesPerMove) {
            double p = std::clamp(t1 - cycleBegin, 0.0, duration_);
            Render(CyclePos(cycle_, pos_), CyclePos(cycle_, p), false, false);
            pos_ = p;
            break;
        }
        Render(CyclePos(cycle_, pos_), CyclePos(cycle_, 0), false, false);
        if (changed()) return lose();
        --cycle_;
        pos_ = duration_;
    }
    if (changed()) return lose();
    completedLoops_ = cycle_;
    // Back at the beginning of a cycle, the next forward move has to count as its start again.
    cycleStartPending_ = pos_ <= 0;
    Fire(onUpdate_);
}

void Tween::Advance(float dt) {
    if (!active_ || !playing_ || complete_) return;
    if (Lost()) {
        active_ = false;  // the target is gone: stop without a word
        return;
    }
    // A callback may drop the last handle, and the members are still read after MoveTo.
    auto keep = shared_from_this();
    // A negative dt counts as 0, so Advance never runs the clock backwards.
    MoveTo(time_ + std::max(0.0f, dt));
    if (complete_ && active_ && autoKill_) active_ = false;
}

}  // namespace engine
