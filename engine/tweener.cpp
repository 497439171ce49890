// A tween of up to four float channels between a getter and a setter.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace engine {

// ---------------------------------------------------------------- Tweener

Tweener::Tweener(int channels, Getter get, Setter set, const float* end, float duration, Object* target)
    : n_(std::clamp(channels, 1, 4)), get_(std::move(get)), set_(std::move(set)) {
    // A negative duration becomes 0, which Render treats as already at the end.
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

// Fixes start and change for each channel. With a current value of 10 and a relative 5, it runs 10
// to 15, or 15 to 10 after From.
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
        // Picks the shortest turn: start 10 and end 350 differ by 340, the remainder is -20, so
        // the end becomes -10.
        if (wrapAngles_ && !relative_)
            end[i] = start_[i] + static_cast<float>(std::remainder(end[i] - start_[i], 360.0));
        change_[i] = end[i] - start_[i];
    }
}

// Writes the start value at once instead of waiting for the first update. After startup it changes
// nothing.
TweenPtr Tweener::From() {
    if (!startedUp_ && active_ && !Lost()) {
        from_ = true;
        Startup();
        if (set_) set_(start_);
    }
    return shared_from_this();
}

// Computes the value from `to` alone, so no error builds up between frames. Lost is tested first
// because the getter and setter may hold raw pointers to the target.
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

}  // namespace engine
