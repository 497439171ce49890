/*
 * Builds the tween sequences behind three effects. Each Play sets a starting pose on the object's
 * own transform, then appends curved tweens to a sequence obtained from the base class. The two
 * looping effects start from OnEnable when IsAutoPlay is set, ignore Play while a sequence is
 * active, and end through KillSequence in Stop or OnDisable. The damped bounce runs once and
 * reports back through a callback.
 */
#include "ui/effect_scale.h"

#include <cmath>

namespace sizzle {

// ---------------------------------------------------------------- ScaleCycleEffect

void ScaleCycleEffect::OnEnable() {
    if (IsAutoPlay) Play();
}

void ScaleCycleEffect::OnDisable() {
    KillSequence();
}

void ScaleCycleEffect::Init(float min, float max) {
    // The pulse then starts large and shrinks first: Init(0.9, 1.2) begins at 1.2 and goes down to
    // 0.9. The default fields run the other way, from 1 up to 1.1.
    beginScale = max;
    endScale = min;
}

void ScaleCycleEffect::Play() {
    if (SequenceActive()) return;
    engine::Transform* t = transform();
    t->localScale({beginScale, beginScale, beginScale});
    auto s = NewSequence();
    s->Append(Curved(engine::Tweens::Scale(t, endScale, toEndScaleTime), toEndScaleCurve))
        ->Append(Curved(engine::Tweens::Scale(t, beginScale, toBeginScaleTime), toBeginScaleCurve))
        ->SetLoops(-1);
}

void ScaleCycleEffect::Stop() {
    KillSequence();
}

// ---------------------------------------------------------------- ScaleDampEffect

void ScaleDampEffect::Init(float begin, float max, float damp) {
    beginScale = begin;
    MaxScale = max;
    dampScale = damp;
}

void ScaleDampEffect::Init(EffectCallback callback, float delayTime, float intervalTime) {
    onCompletedCallback = std::move(callback);
    fPlayDelay = delayTime;
    fIntervalTime = intervalTime;
}

void ScaleDampEffect::Play() {
    engine::Transform* t = transform();
    auto s = NewSequence();
    currentTime = scaleTime;
    currentCount = scaleChangeCount;
    t->localScale({beginScale, beginScale, beginScale});
    s->Append(Curved(engine::Tweens::Scale(t, MaxScale, currentTime), scaleCurve));
    currentScale = MaxScale;
    --currentCount;
    // With the defaults the targets are 1.3, 0.85, 1.075 and 0.9625, over 0.2, 0.1, 0.05 and 0.025
    // s. The overshoot is then 0.0375, so the loop ends and the closing tween reaches 1 in 0.0125
    // s.
    while (std::fabs(currentScale - 1) > 0.05f && currentCount > 0) {
        currentScale = 1 + (1 - currentScale) * dampScale;
        currentTime *= dampScale;
        s->Append(Curved(engine::Tweens::Scale(t, currentScale, currentTime), scaleCurve));
        --currentCount;
    }
    currentTime *= dampScale;
    s->Append(Curved(engine::Tweens::Scale(t, 1.0f, currentTime), scaleCurve));
    // Prepending shifts the whole bounce, while beginScale is already applied during the wait. The
    // trailing interval is part of the sequence, so it postpones the completion callback too.
    if (fPlayDelay > 0) s->PrependInterval(fPlayDelay);
    if (fIntervalTime > 0) s->AppendInterval(fIntervalTime);
    s->OnComplete([this] {
        // The local copy keeps the callable alive if the callback replaces onCompletedCallback
        // while it runs; an empty one is skipped.
        if (EffectCallback cb = onCompletedCallback) cb();
    });
}

// ---------------------------------------------------------------- RotateCycleEffect

void RotateCycleEffect::OnEnable() {
    if (IsAutoPlay) Play();
}

void RotateCycleEffect::OnDisable() {
    KillSequence();
}

void RotateCycleEffect::Init(float min, float max) {
    beginZ = max;
    endZ = min;
}

void RotateCycleEffect::Play() {
    if (SequenceActive()) return;
    engine::Transform* t = transform();
    engine::Vector3 e = t->localEulerAngles();
    t->localEulerAngles({e.x, e.y, e.z + beginZ});
    auto s = NewSequence();
    // One loop holds shackTimes pairs of swings: 3 * (0.1 + 0.1) = 0.6 s with the defaults.
    for (int i = 0; i < shackTimes; ++i) {
        s->Append(Curved(engine::Tweens::Rotate(t, {0, 0, endZ}, toEndTime), toEndCurve));
        s->Append(Curved(engine::Tweens::Rotate(t, {0, 0, beginZ}, toBeginTime), toBeginCurve));
    }
    s->SetDelay(delayTime)->SetLoops(-1);
}

void RotateCycleEffect::Stop() {
    KillSequence();
}

}  // namespace sizzle
