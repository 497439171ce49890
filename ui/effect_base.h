// The UI effect family. Each effect is a component on a UI object that plays one kind of
// animation. Most build a tween sequence from durations (seconds), easing curves (an unset curve
// runs linearly) and distances in hundredths of a world unit (a distance of 50 moves 0.5 units).
//
// One-shot effects kill their previous sequence first, so Play() always restarts. Looping effects
// ignore Play() while their sequence is active, start by themselves when their object becomes
// active if their auto-play flag is set, and kill their sequence when the object becomes inactive
// and on Stop(). Kill() gives the object back to the effect pool under `poolId`.
#pragma once
#include <functional>

#include "engine/object.h"
#include "engine/tween.h"
#include "ui/effect_pool.h"

namespace sizzle {

using EffectCallback = std::function<void()>;

class BaseEffect : public engine::Component {
public:
    PoolEnums::PoolId poolId = PoolEnums::PoolId::None;
    // The running tween sequence of the tween effects.
    engine::SequencePtr sequence;

    virtual void Init() {}
    virtual void Play() {}
    // Returns the object to the pool under `poolId`.
    virtual void Kill();

    bool SequenceActive() const { return sequence && sequence->IsActive(); }

    SIZZLE_FIELDS(BaseEffect, poolId)

protected:
    // Stops the running sequence without its completion.
    void KillSequence();
    // A fresh sequence tied to this object (it stops silently when the object is destroyed).
    engine::SequencePtr NewSequence();
};

// An easing curve applied to one step.
inline engine::TweenPtr Curved(engine::TweenPtr t, const engine::AnimationCurve& curve) {
    return t->SetEase(curve);
}

}  // namespace sizzle
