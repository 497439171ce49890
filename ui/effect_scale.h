// Scale and rotation effects: an endless pulse, a damped bounce and an endless shake.
#pragma once
#include "ui/effect_base.h"

namespace sizzle {

// Looping: uniform scale beginScale → endScale over toEndScaleTime and back over
// toBeginScaleTime, forever.
class ScaleCycleEffect : public BaseEffect {
public:
    float beginScale = 1;
    float endScale = 1.1f;
    float toEndScaleTime = 0.5f;
    engine::AnimationCurve toEndScaleCurve;
    float toBeginScaleTime = 0.5f;
    engine::AnimationCurve toBeginScaleCurve;
    bool IsAutoPlay = false;

    using BaseEffect::Init;
    // beginScale = max, endScale = min.
    void Init(float min, float max);
    void Play() override;
    void Stop();

    SIZZLE_DERIVED_FIELDS(ScaleCycleEffect, BaseEffect, beginScale, endScale, toEndScaleTime, toEndScaleCurve,
                          toBeginScaleTime, toBeginScaleCurve, IsAutoPlay)

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// One-shot damped bounce: from beginScale up to MaxScale over scaleTime, then ever smaller swings
// around 1 (each swing's overshoot and time multiplied by dampScale) until the overshoot is at
// most 0.05 or scaleChangeCount steps are used, then to 1. Optional start delay, trailing
// interval and completion callback.
class ScaleDampEffect : public BaseEffect {
public:
    float beginScale = 1;
    float MaxScale = 1.3f;
    float dampScale = 0.5f;
    float scaleTime = 0.2f;
    int scaleChangeCount = 5;
    engine::AnimationCurve scaleCurve;
    float currentScale = 1;
    float currentTime = 0;
    int currentCount = 0;
    EffectCallback onCompletedCallback;
    float fPlayDelay = 0;
    float fIntervalTime = 0;

    using BaseEffect::Init;
    void Init(float begin, float max, float damp);
    void Init(EffectCallback callback, float delayTime, float intervalTime);
    void Play() override;

    SIZZLE_DERIVED_FIELDS(ScaleDampEffect, BaseEffect, beginScale, MaxScale, dampScale, scaleTime,
                          scaleChangeCount, scaleCurve, fPlayDelay, fIntervalTime)
};

// Looping shake: turns the object by beginZ degrees, then shackTimes times rotates to (0, 0, endZ)
// over toEndTime and back to (0, 0, beginZ) over toBeginTime; starts after delayTime, forever.
class RotateCycleEffect : public BaseEffect {
public:
    float beginZ = 10;
    float endZ = -10;
    float toEndTime = 0.1f;
    int shackTimes = 3;
    float delayTime = 1;
    engine::AnimationCurve toEndCurve;
    float toBeginTime = 0.1f;
    engine::AnimationCurve toBeginCurve;
    bool IsAutoPlay = false;

    using BaseEffect::Init;
    // beginZ = max, endZ = min.
    void Init(float min, float max);
    void Play() override;
    void Stop();

    SIZZLE_DERIVED_FIELDS(RotateCycleEffect, BaseEffect, beginZ, endZ, toEndTime, shackTimes, delayTime,
                          toEndCurve, toBeginTime, toBeginCurve, IsAutoPlay)

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace sizzle
