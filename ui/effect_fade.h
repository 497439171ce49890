// Fading effects: a fade in, hold and fade out of a canvas group (the overlay's tips), and an
// endless blink of an image between two alphas.
#pragma once
#include "engine/ui.h"
#include "ui/effect_base.h"

namespace sizzle {

// One-shot: alpha 0 → 1 over move_in_time, hold delay_time, → 0 over move_out_time, then the
// callback.
class AlphaInAndOutEffect : public BaseEffect {
public:
    float move_in_time = 0.3f;
    engine::AnimationCurve move_in_curve;
    float delay_time = 1.0f;
    float move_out_time = 0.3f;
    engine::AnimationCurve move_out_curve;
    engine::Ref<engine::CanvasGroup> canvasGroup;  // found on the object when not set
    EffectCallback completeCallback;

    using BaseEffect::Init;
    // Alpha 0; keeps `callback` for the end of the next play.
    void Init(EffectCallback callback);
    void Play() override;
    // Alpha 1; keeps `callback` for the end of the next move out.
    void InitMoveOut(EffectCallback callback);
    // After delay_time, alpha → 0 over move_out_time, then the callback.
    void PlayMoveOut();

    SIZZLE_DERIVED_FIELDS(AlphaInAndOutEffect, BaseEffect, move_in_time, move_in_curve, delay_time,
                          move_out_time, move_out_curve, canvasGroup)

protected:
    void Awake() override;
    void Start() override;

private:
    engine::CanvasGroup* Group();
    void Finish();
    // Set once a caller has prepared the effect, so that the effect's own start (which may come a
    // frame after the first Init and Play) does not clear the caller's callback.
    bool prepared_ = false;
};

// Looping (but Play always restarts): the image alpha beginAlpha → endAlpha over beTime and back
// over ebTime, forever.
class AlphaWinkEffect : public BaseEffect {
public:
    bool bAutoPlay = false;
    float beginAlpha = 1;
    float endAlpha = 0;
    float beTime = 0.5f;
    engine::AnimationCurve beCurve;
    float ebTime = 0.5f;
    engine::AnimationCurve ebCurve;
    engine::Ref<engine::Image> img_render;  // found on the object when not set

    using BaseEffect::Init;
    void Init(float begin, float end);
    void Play() override;
    void Stop();

    SIZZLE_DERIVED_FIELDS(AlphaWinkEffect, BaseEffect, bAutoPlay, beginAlpha, endAlpha, beTime, beCurve,
                          ebTime, ebCurve, img_render)

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace sizzle
