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

// ---------------------------------------------------------------- easing

namespace {

double Bounce(double t) {
    constexpr double n1 = 7.5625, d1 = 2.75;
    if (t < 1 / d1) return n1 * t * t;
    if (t < 2 / d1) {
        t -= 1.5 / d1;
        return n1 * t * t + 0.75;
    }
    if (t < 2.5 / d1) {
        t -= 2.25 / d1;
        return n1 * t * t + 0.9375;
    }
    t -= 2.625 / d1;
    return n1 * t * t + 0.984375;
}

double EaseD(Ease e, double t) {
    using std::pow;
    constexpr double pi = std::numbers::pi;
    constexpr double c1 = 1.70158, c2 = c1 * 1.525, c3 = c1 + 1;
    constexpr double c4 = 2 * pi / 3, c5 = 2 * pi / 4.5;
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * pi / 2);
        case Ease::OutSine:
            return std::sin(t * pi / 2);
        case Ease::InOutSine:
            return -(std::cos(pi * t) - 1) / 2;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5 ? 2 * t * t : 1 - pow(-2 * t + 2, 2) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - pow(1 - t, 3);
        case Ease::InOutCubic:
            return t < 0.5 ? 4 * t * t * t : 1 - pow(-2 * t + 2, 3) / 2;
        case Ease::InQuart:
            return pow(t, 4);
        case Ease::OutQuart:
            return 1 - pow(1 - t, 4);
        case Ease::InOutQuart:
            return t < 0.5 ? 8 * pow(t, 4) : 1 - pow(-2 * t + 2, 4) / 2;
        case Ease::InQuint:
            return pow(t, 5);
        case Ease::OutQuint:
            return 1 - pow(1 - t, 5);
        case Ease::InOutQuint:
            return t < 0.5 ? 16 * pow(t, 5) : 1 - pow(-2 * t + 2, 5) / 2;
        case Ease::InExpo:
            return t <= 0 ? 0 : pow(2, 10 * t - 10);
        case Ease::OutExpo:
            return t >= 1 ? 1 : 1 - pow(2, -10 * t);
        case Ease::InOutExpo:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return t < 0.5 ? pow(2, 20 * t - 10) / 2 : (2 - pow(2, -20 * t + 10)) / 2;
        case Ease::InCirc:
            return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc:
            return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - pow(-2 * t + 2, 2)) + 1) / 2;
        case Ease::InElastic:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return -pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * c4);
        case Ease::OutElastic:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return pow(2, -10 * t) * std::sin((t * 10 - 0.75) * c4) + 1;
        case Ease::InOutElastic:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return t < 0.5 ? -(pow(2, 20 * t - 10) * std::sin((20 * t - 11.125) * c5)) / 2
                           : (pow(2, -20 * t + 10) * std::sin((20 * t - 11.125) * c5)) / 2 + 1;
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack:
            return 1 + c3 * pow(t - 1, 3) + c1 * pow(t - 1, 2);
        case Ease::InOutBack:
            return t < 0.5 ? (pow(2 * t, 2) * ((c2 + 1) * 2 * t - c2)) / 2
                           : (pow(2 * t - 2, 2) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::InBounce:
            return 1 - Bounce(1 - t);
        case Ease::OutBounce:
            return Bounce(t);
        case Ease::InOutBounce:
            return t < 0.5 ? (1 - Bounce(1 - 2 * t)) / 2 : (1 + Bounce(2 * t - 1)) / 2;
    }
    return t;
}

constexpr const char* kEaseNames[kEaseCount] = {
    "Linear",    "InSine",     "OutSine",    "InOutSine",    "InQuad",    "OutQuad",    "InOutQuad",
    "InCubic",   "OutCubic",   "InOutCubic", "InQuart",      "OutQuart",  "InOutQuart", "InQuint",
    "OutQuint",  "InOutQuint", "InExpo",     "OutExpo",      "InOutExpo", "InCirc",     "OutCirc",
    "InOutCirc", "InElastic",  "OutElastic", "InOutElastic", "InBack",    "OutBack",    "InOutBack",
    "InBounce",  "OutBounce",  "InOutBounce"};

}  // namespace

float EaseValue(Ease ease, float t) {
    double x = std::clamp(static_cast<double>(t), 0.0, 1.0);
    return static_cast<float>(EaseD(ease, x));
}

const char* EaseName(Ease ease) {
    int i = static_cast<int>(ease);
    return i >= 0 && i < kEaseCount ? kEaseNames[i] : "Linear";
}

float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const Keyframe& a = keys[i];
        const Keyframe& b = keys[i + 1];
        if (time > b.time) continue;
        float dt = b.time - a.time;
        if (dt <= 0) return b.value;
        if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;  // stepped key
        float s = (time - a.time) / dt, s2 = s * s, s3 = s2 * s;
        float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
        return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
    }
    return keys.back().value;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    float m = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
    return {{{t0, v0, 0, m}, {t1, v1, m, 0}}};
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return {{{t0, v0, 0, 0}, {t1, v1, 0, 0}}};
}

// ---------------------------------------------------------------- Tween

namespace {
constexpr double kEps = 1e-6;
constexpr int kMaxCyclesPerMove = 1000;
}  // namespace

// Internal access for the makers and the manager.
struct TweenFactory {
    static TweenPtr Register(TweenPtr t) {
        if (World* w = World::Current())
            w->Get<TweenManager>().Add(t);
        else
            t->active_ = false;  // no World to run it
        return t;
    }
    static TweenPtr Dead(TweenPtr t) {
        t->active_ = false;
        return t;
    }
};

Tween::~Tween() = default;

TweenPtr Tween::SetEase(Ease ease) {
    ease_ = ease;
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
    curve_ = [curve, len](float f) { return curve.Evaluate(len > 0 ? f * len : 0); };
    return shared_from_this();
}
TweenPtr Tween::SetDelay(float seconds) {
    delay_ = std::max(0.0f, seconds);
    return shared_from_this();
}
TweenPtr Tween::SetLoops(int loops, LoopType type) {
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
    ++gen_;
}

void Tween::Complete() {
    if (!active_ || complete_ || loops_ < 0 || nested_) return;
    if (Lost()) {
        active_ = false;
        return;
    }
    auto keep = shared_from_this();  // a callback may drop the last handle
    ++gen_;
    MoveTo(FullDuration());
    if (complete_ && active_ && autoKill_) active_ = false;
}

void Tween::Restart() {
    if (!active_ || nested_) return;
    auto keep = shared_from_this();
    ++gen_;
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

void Tween::MoveTo(double target) {
    if (!active_) return;
    const double full = FullDuration();
    target = std::clamp(target, 0.0, full);
    const int gen = gen_;
    auto changed = [&] { return gen != gen_ || !active_ || lostTarget_; };
    auto lose = [&] {
        if (lostTarget_) active_ = false;
    };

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
        for (;;) {
            const bool begin = cycleStartPending_;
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
                time_ = full;
                complete_ = true;
                Fire(onComplete_);
                return;
            }
            ++cycle_;
            pos_ = 0;
            cycleStartPending_ = true;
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
    cycleStartPending_ = pos_ <= 0;
    Fire(onUpdate_);
}

void Tween::Advance(float dt) {
    if (!active_ || !playing_ || complete_) return;
    if (Lost()) {
        active_ = false;  // the target is gone: stop without a word
        return;
    }
    auto keep = shared_from_this();
    MoveTo(time_ + std::max(0.0f, dt));
    if (complete_ && active_ && autoKill_) active_ = false;
}

// ---------------------------------------------------------------- Tweener

Tweener::Tweener(int channels, Getter get, Setter set, const float* end, float duration, Object* target)
    : n_(std::clamp(channels, 1, 4)), get_(std::move(get)), set_(std::move(set)) {
    duration_ = std::max(0.0f, duration);
    for (int i = 0; i < n_; ++i) given_[i] = end[i];
    if (target) target_ = target->token();
}

bool Tweener::Lost() const {
    return Tween::Lost() || (target_ && !*target_);
}
bool Tweener::AimsAt(const Object* target) const {
    return Tween::AimsAt(target) || (target_ && *target_ == target);
}

void Tweener::Release() {
    Tween::Release();
    get_ = nullptr;
    set_ = nullptr;
}

void Tweener::Startup() {
    startedUp_ = true;
    float now[4] = {0, 0, 0, 0};
    if (get_) get_(now);
    float end[4];
    for (int i = 0; i < n_; ++i) {
        if (!from_) {
            start_[i] = now[i];
            end[i] = relative_ ? now[i] + given_[i] : given_[i];
        } else {
            start_[i] = relative_ ? now[i] + given_[i] : given_[i];
            end[i] = now[i];
        }
        if (wrapAngles_ && !relative_)
            end[i] = start_[i] + static_cast<float>(std::remainder(end[i] - start_[i], 360.0));
        change_[i] = end[i] - start_[i];
    }
}

TweenPtr Tweener::From() {
    if (!startedUp_ && active_ && !Lost()) {
        from_ = true;
        Startup();
        if (set_) set_(start_);
    }
    return shared_from_this();
}

void Tweener::Render(double, double to, bool, bool) {
    if (Lost()) {
        lostTarget_ = true;
        return;
    }
    if (!startedUp_) Startup();
    float f = duration_ > 0 ? static_cast<float>(to / duration_) : 1.0f;
    float e = ease01(f);
    float out[4];
    for (int i = 0; i < n_; ++i) {
        out[i] = start_[i] + change_[i] * e;
        if (clamp_) out[i] = std::clamp(out[i], lo_, hi_);
    }
    if (set_) set_(out);
}

// ---------------------------------------------------------------- Sequence

SequencePtr Sequence::self() {
    return std::static_pointer_cast<Sequence>(shared_from_this());
}

bool Sequence::Accept(const TweenPtr& t) {
    const char* why = nullptr;
    if (!t)
        why = "no tween";
    else if (t.get() == this)
        why = "a sequence cannot hold itself";
    else if (nested_)
        why = "this sequence is already part of another";
    else if (started_ || rendering_)
        why = "this sequence has started";
    else if (t->nested_)
        why = "the tween is already in a sequence";
    else if (!t->active_)
        why = "the tween is dead";
    else if (t->started_)
        why = "the tween has started";
    if (why) LogWarning(std::string("Sequence: step refused: ") + why);
    return why == nullptr;
}

void Sequence::Shift(double by) {
    for (auto& i : items_) i.at += by;
    duration_ += by;
    lastInsert_ = 0;
}

SequencePtr Sequence::Prepend(TweenPtr t) {
    if (!Accept(t)) return self();
    double span = std::max(0.0, t->loops_ < 0 ? t->delay_ + t->duration_ : t->FullDuration());
    Shift(span);
    Place(0, std::move(t), true);
    return self();
}

SequencePtr Sequence::PrependInterval(float seconds) {
    if (started_ || rendering_ || nested_) {
        LogWarning("Sequence: step refused: this sequence has started");
        return self();
    }
    Shift(std::max(0.0f, seconds));
    return self();
}

void Sequence::Place(double at, TweenPtr t, bool prepend) {
    if (!prepend && !Accept(t)) return;
    at = std::max(0.0, at);
    t->nested_ = true;
    t->playing_ = true;
    if (t->loops_ < 0) {
        LogWarning("Sequence: endless loops inside a sequence play once");
        t->loops_ = 1;
    }
    Item item;
    item.at = at;
    item.tween = std::move(t);
    double end = at + item.span();
    // Prepended steps go before everything at the same time, the others after.
    auto pos = prepend ? items_.begin()
                       : std::upper_bound(items_.begin(), items_.end(), at,
                                          [](double v, const Item& i) { return v < i.at; });
    items_.insert(pos, std::move(item));
    duration_ = std::max(duration_, end);
    lastInsert_ = at;
}

SequencePtr Sequence::Append(TweenPtr t) {
    Place(duration_, std::move(t));
    return self();
}
SequencePtr Sequence::Join(TweenPtr t) {
    Place(lastInsert_, std::move(t));
    return self();
}
SequencePtr Sequence::Insert(float at, TweenPtr t) {
    Place(at, std::move(t));
    return self();
}
SequencePtr Sequence::AppendInterval(float seconds) {
    if (started_ || rendering_ || nested_) {
        LogWarning("Sequence: step refused: this sequence has started");
        return self();
    }
    lastInsert_ = duration_;
    duration_ += std::max(0.0f, seconds);
    return self();
}
SequencePtr Sequence::AppendCallback(TweenCallback fn) {
    return InsertCallback(static_cast<float>(duration_), std::move(fn));
}
SequencePtr Sequence::InsertCallback(float at, TweenCallback fn) {
    if (started_ || rendering_ || nested_) {
        LogWarning("Sequence: step refused: this sequence has started");
        return self();
    }
    Item item;
    item.at = std::max(0.0f, at);
    item.call = std::move(fn);
    lastInsert_ = item.at;
    duration_ = std::max(duration_, item.at);
    auto pos = std::upper_bound(items_.begin(), items_.end(), item.at,
                                [](double v, const Item& i) { return v < i.at; });
    items_.insert(pos, std::move(item));
    return self();
}

SequencePtr Sequence::SetLoops(int loops, LoopType type) {
    Tween::SetLoops(loops, type);
    return self();
}
SequencePtr Sequence::SetDelay(float seconds) {
    Tween::SetDelay(seconds);
    return self();
}
SequencePtr Sequence::SetUpdate(bool unscaledTime) {
    Tween::SetUpdate(unscaledTime);
    return self();
}
SequencePtr Sequence::SetAutoKill(bool autoKill) {
    Tween::SetAutoKill(autoKill);
    return self();
}
SequencePtr Sequence::SetLink(Object* owner) {
    Tween::SetLink(owner);
    return self();
}
SequencePtr Sequence::OnStart(TweenCallback fn) {
    Tween::OnStart(std::move(fn));
    return self();
}
SequencePtr Sequence::OnUpdate(TweenCallback fn) {
    Tween::OnUpdate(std::move(fn));
    return self();
}
SequencePtr Sequence::OnStepComplete(TweenCallback fn) {
    Tween::OnStepComplete(std::move(fn));
    return self();
}
SequencePtr Sequence::OnComplete(TweenCallback fn) {
    Tween::OnComplete(std::move(fn));
    return self();
}

void Sequence::Release() {
    Tween::Release();
    for (auto& i : items_)
        if (i.tween) i.tween->Release();
    items_.clear();
}

void Sequence::Render(double from, double to, bool cycleStart, bool rewind) {
    const int gen = gen_;
    rendering_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{rendering_};
    auto stop = [&](Tween& step) {
        if (step.lostTarget_) {
            lostTarget_ = true;  // a step lost its target: the whole sequence stops silently
            return true;
        }
        return gen != gen_ || !active_;
    };
    if (rewind) {
        for (size_t k = items_.size(); k-- > 0;) {
            TweenPtr t = items_[k].tween;
            if (!t) continue;
            t->MoveTo(0);
            if (stop(*t)) return;
        }
    }
    if (to >= from) {
        for (size_t k = 0; k < items_.size(); ++k) {
            const Item& it = items_[k];
            if (!it.tween) {
                bool crossed = (it.at > from || (cycleStart && it.at >= from)) && it.at <= to;
                if (crossed) {
                    Fire(it.call);
                    if (gen != gen_ || !active_) return;
                }
                continue;
            }
            double s = it.at, span = it.span();
            if (s > to || s + span < from) continue;
            TweenPtr t = it.tween;
            t->MoveTo(std::clamp(to - s, 0.0, span));
            if (stop(*t)) return;
        }
    } else {
        for (size_t k = items_.size(); k-- > 0;) {
            const Item& it = items_[k];
            if (!it.tween) continue;
            double s = it.at, span = it.span();
            if (s > from || s + span < to) continue;
            TweenPtr t = it.tween;
            t->MoveTo(std::clamp(to - s, 0.0, span));
            if (stop(*t)) return;
        }
    }
}

// ---------------------------------------------------------------- manager

TweenManager::TweenManager(World& w) : world_(w), alive_(std::make_shared<TweenManager*>(this)) {
    std::weak_ptr<TweenManager*> alive = alive_;
    w.AddSystem(Stage::Tweens, [alive] {
        if (auto a = alive.lock(); a && *a) (*a)->Update();
    });
}

TweenManager::~TweenManager() {
    *alive_ = nullptr;
    auto all = std::move(tweens_);
    for (auto& t : all) t->Release();
}

void TweenManager::Add(TweenPtr t) {
    if (t) tweens_.push_back(std::move(t));
}

void TweenManager::Update() {
    if (tweens_.empty()) return;
    const float dt = world_.time().deltaTime;
    const float udt = world_.time().unscaledDeltaTime;
    const size_t n = tweens_.size();  // tweens made during this stage wait for the next frame
    for (size_t i = 0; i < n && i < tweens_.size(); ++i) {
        TweenPtr t = tweens_[i];
        if (!t->active_ || t->nested_) continue;
        if (t->Lost()) {
            t->active_ = false;  // paused ones too: their target is gone for good
            continue;
        }
        t->Advance(t->unscaled_ ? udt : dt);
    }
    std::vector<TweenPtr> dead;
    std::erase_if(tweens_, [&](const TweenPtr& t) {
        if (!t->IsActive()) {
            dead.push_back(t);
            return true;
        }
        return t->IsSequenced();
    });
    for (auto& t : dead) t->Release();
}

int TweenManager::Kill(const Object* target, bool complete) {
    if (!target) return 0;
    int n = 0;
    for (size_t i = 0; i < tweens_.size(); ++i) {
        TweenPtr t = tweens_[i];
        if (!t->IsActive() || t->IsSequenced() || !t->AimsAt(target)) continue;
        t->Kill(complete);
        ++n;
    }
    return n;
}

void TweenManager::KillAll(bool complete) {
    for (size_t i = 0; i < tweens_.size(); ++i) {
        TweenPtr t = tweens_[i];
        if (t->IsActive() && !t->IsSequenced()) t->Kill(complete);
    }
}

size_t TweenManager::ActiveCount() const {
    size_t n = 0;
    for (auto& t : tweens_) n += t->IsActive() && !t->IsSequenced();
    return n;
}

// ---------------------------------------------------------------- makers

namespace {

TweenPtr Make(Object* target, int channels, Tweener::Getter get, Tweener::Setter set,
              std::initializer_list<float> end, float duration) {
    float e[4] = {0, 0, 0, 0};
    int i = 0;
    for (float v : end) e[i++] = v;
    auto t = std::make_shared<Tweener>(channels, std::move(get), std::move(set), e, duration, target);
    return TweenFactory::Register(t);
}

TweenPtr DeadTween() {
    float e[4] = {0, 0, 0, 0};
    return TweenFactory::Dead(std::make_shared<Tweener>(1, nullptr, nullptr, e, 0.0f, nullptr));
}

}  // namespace

namespace Tweens {

TweenPtr Move(Transform* t, Vector3 to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 3,
        [t](float* o) {
            auto p = t->position();
            o[0] = p.x;
            o[1] = p.y;
            o[2] = p.z;
        },
        [t](const float* v) {
            t->position({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
}
TweenPtr MoveX(Transform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->position().x; },
        [t](const float* v) {
            auto p = t->position();
            p.x = v[0];
            t->position(p);
        },
        {to}, d);
}
TweenPtr MoveY(Transform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->position().y; },
        [t](const float* v) {
            auto p = t->position();
            p.y = v[0];
            t->position(p);
        },
        {to}, d);
}
TweenPtr LocalMove(Transform* t, Vector3 to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 3,
        [t](float* o) {
            auto p = t->localPosition();
            o[0] = p.x;
            o[1] = p.y;
            o[2] = p.z;
        },
        [t](const float* v) {
            t->localPosition({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
}
TweenPtr LocalMoveX(Transform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->localPosition().x; },
        [t](const float* v) {
            auto p = t->localPosition();
            p.x = v[0];
            t->localPosition(p);
        },
        {to}, d);
}
TweenPtr LocalMoveY(Transform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->localPosition().y; },
        [t](const float* v) {
            auto p = t->localPosition();
            p.y = v[0];
            t->localPosition(p);
        },
        {to}, d);
}
TweenPtr AnchorPos(RectTransform* t, Vector2 to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 2,
        [t](float* o) {
            auto p = t->anchoredPosition();
            o[0] = p.x;
            o[1] = p.y;
        },
        [t](const float* v) {
            t->anchoredPosition({v[0], v[1]});
        },
        {to.x, to.y}, d);
}
TweenPtr AnchorPosX(RectTransform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->anchoredPosition().x; },
        [t](const float* v) {
            auto p = t->anchoredPosition();
            p.x = v[0];
            t->anchoredPosition(p);
        },
        {to}, d);
}
TweenPtr AnchorPosY(RectTransform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->anchoredPosition().y; },
        [t](const float* v) {
            auto p = t->anchoredPosition();
            p.y = v[0];
            t->anchoredPosition(p);
        },
        {to}, d);
}
TweenPtr Scale(Transform* t, Vector3 to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 3,
        [t](float* o) {
            auto s = t->localScale();
            o[0] = s.x;
            o[1] = s.y;
            o[2] = s.z;
        },
        [t](const float* v) {
            t->localScale({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
}
TweenPtr Scale(Transform* t, float to, float d) {
    return Scale(t, Vector3{to, to, to}, d);
}

TweenPtr Rotate(Transform* t, Vector3 to, float d, RotateMode mode) {
    if (!t) return DeadTween();
    auto tw = Make(
        t, 3,
        [t](float* o) {
            auto e = t->eulerAngles();
            o[0] = e.x;
            o[1] = e.y;
            o[2] = e.z;
        },
        [t](const float* v) {
            t->eulerAngles({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
    static_cast<Tweener&>(*tw).WrapAngles(mode == RotateMode::Fast);
    return tw;
}
TweenPtr LocalRotate(Transform* t, Vector3 to, float d, RotateMode mode) {
    if (!t) return DeadTween();
    auto tw = Make(
        t, 3,
        [t](float* o) {
            auto e = t->localEulerAngles();
            o[0] = e.x;
            o[1] = e.y;
            o[2] = e.z;
        },
        [t](const float* v) {
            t->localEulerAngles({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
    static_cast<Tweener&>(*tw).WrapAngles(mode == RotateMode::Fast);
    return tw;
}

TweenPtr Fade(Graphic* g, float alpha, float d) {
    if (!g) return DeadTween();
    return Make(
        g, 1, [g](float* o) { o[0] = g->color.a; }, [g](const float* v) { g->color.a = v[0]; }, {alpha}, d);
}
TweenPtr Fade(CanvasGroup* g, float alpha, float d) {
    if (!g) return DeadTween();
    auto tw = Make(
        g, 1, [g](float* o) { o[0] = g->alpha; }, [g](const float* v) { g->alpha = v[0]; }, {alpha}, d);
    static_cast<Tweener&>(*tw).ClampResult(0, 1);
    return tw;
}
TweenPtr Color(Graphic* g, engine::Color to, float d) {
    if (!g) return DeadTween();
    return Make(
        g, 4,
        [g](float* o) {
            o[0] = g->color.r;
            o[1] = g->color.g;
            o[2] = g->color.b;
            o[3] = g->color.a;
        },
        [g](const float* v) { g->color = engine::Color(v[0], v[1], v[2], v[3]); }, {to.r, to.g, to.b, to.a},
        d);
}
TweenPtr FillAmount(Image* img, float to, float d) {
    if (!img) return DeadTween();
    auto tw = Make(
        img, 1, [img](float* o) { o[0] = img->fillAmount; },
        [img](const float* v) { img->fillAmount = v[0]; }, {to}, d);
    static_cast<Tweener&>(*tw).ClampResult(0, 1);
    return tw;
}

TweenPtr Value(float from, float to, float d, std::function<void(float)> setter) {
    return Make(
        nullptr, 1, [from](float* o) { o[0] = from; },
        [setter = std::move(setter)](const float* v) {
            if (setter) setter(v[0]);
        },
        {to}, d);
}
TweenPtr Value(Vector3 from, Vector3 to, float d, std::function<void(Vector3)> setter) {
    return Make(
        nullptr, 3,
        [from](float* o) {
            o[0] = from.x;
            o[1] = from.y;
            o[2] = from.z;
        },
        [setter = std::move(setter)](const float* v) {
            if (setter) setter({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
}
TweenPtr To(std::function<float()> getter, std::function<void(float)> setter, float to, float d) {
    return Make(
        nullptr, 1, [getter = std::move(getter)](float* o) { o[0] = getter ? getter() : 0; },
        [setter = std::move(setter)](const float* v) {
            if (setter) setter(v[0]);
        },
        {to}, d);
}
TweenPtr To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 to, float d) {
    return Make(
        nullptr, 3,
        [getter = std::move(getter)](float* o) {
            Vector3 v = getter ? getter() : Vector3{};
            o[0] = v.x;
            o[1] = v.y;
            o[2] = v.z;
        },
        [setter = std::move(setter)](const float* v) {
            if (setter) setter({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
}

SequencePtr Sequence() {
    auto s = std::make_shared<engine::Sequence>();
    s->SetEase(Ease::Linear);
    TweenFactory::Register(s);
    return s;
}

int Kill(const Object* target, bool complete) {
    World* w = World::Current();
    auto* m = w ? w->Find<TweenManager>() : nullptr;
    return m ? m->Kill(target, complete) : 0;
}
void KillAll(bool complete) {
    World* w = World::Current();
    if (auto* m = w ? w->Find<TweenManager>() : nullptr) m->KillAll(complete);
}
size_t ActiveCount() {
    World* w = World::Current();
    auto* m = w ? w->Find<TweenManager>() : nullptr;
    return m ? m->ActiveCount() : 0;
}

}  // namespace Tweens
}  // namespace engine
