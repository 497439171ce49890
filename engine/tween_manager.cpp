// The World's tween manager: updates live tweens on the scaled or unscaled clock, kills by target.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/time_due.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace engine {

// ---------------------------------------------------------------- manager

TweenManager::TweenManager(World& w) : world_(w), alive_(std::make_shared<TweenManager*>(this)) {
    std::weak_ptr<TweenManager*> alive = alive_;
    w.AddSystem(
        Stage::Tweens,
        [alive] {
            if (auto a = alive.lock(); a && *a) (*a)->Update();
        },
        [alive] {
            auto a = alive.lock();
            return a && *a ? (*a)->NextDue() : kNeverDue;
        });
}

TweenManager::~TweenManager() {
    *alive_ = nullptr;
    // Detached first, because Release drops callbacks whose captured objects may reach the manager
    // as they die.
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
    // Advancing can run callbacks that add tweens and reallocate the vector, hence the index, the
    // repeated size test and the owning copy.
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
    // Inactive tweens are collected and released only after the erase, since Release may destroy
    // captured objects that call back into the list. Sequenced tweens that are still active leave
    // the list without being released.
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
    // The size is read again each round, so tweens added by a kill's callbacks are visited too.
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

double TweenManager::NextDue() const {
    const TimeState& time = world_.time();
    double best = kNeverDue;
    for (const TweenPtr& t : tweens_) {
        if (t->nested_ || !t->active_) continue;
        if (!t->playing_ || t->complete_) continue;  // paused or done: moves only when told to
        if (t->Lost()) return kDueNow;               // stops on the next update
        const float scale = t->unscaled_ ? 1.0f : time.timeScale;
        if (scale <= 0) continue;  // frozen with the game clock
        // Still in its delay: nothing is read or moved before the delay ends.
        if (!t->started_ && t->time_ < t->delay_) {
            best = std::min(best, time.unscaledTime + (t->delay_ - t->time_) / static_cast<double>(scale));
            continue;
        }
        return kDueNow;
    }
    return best;
}

size_t TweenManager::ActiveCount() const {
    size_t n = 0;
    for (auto& t : tweens_) n += t->IsActive() && !t->IsSequenced();
    return n;
}

}  // namespace engine
