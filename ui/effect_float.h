// Floating effects: an endless bob, and three one-shot rise-and-fade effects (a picture with a
// text, a picture, a text).
#pragma once
#include <string>

#include "engine/ui.h"
#include "ui/effect_base.h"

namespace sizzle {

// Looping: from the world height y0 at play, actTimes times up by distance/100 and back (each
// move over move_time); starts after delayTime, then repeats forever.
class FloatCycleEffect : public BaseEffect {
public:
    float distance = 20;
    float move_time = 0.5f;
    engine::AnimationCurve move_curve;
    int actTimes = 1;
    float delayTime = 0;
    bool IsAutoPlay = false;

    void Play() override;
    void Stop();

    SIZZLE_DERIVED_FIELDS(FloatCycleEffect, BaseEffect, distance, move_time, move_curve, actTimes, delayTime,
                          IsAutoPlay)

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// One-shot: a picture and a text in a canvas group that rise, hold and fade out, then
// OnCompleted. Init puts the group back at its origin.
class FloatGroupEffect : public BaseEffect {
public:
    float distance = 50;
    float move_time = 0.5f;
    engine::AnimationCurve move_curve;
    float delay_time = 0.5f;
    float fade_time = 0.3f;
    engine::AnimationCurve fade_curve;
    EffectCallback OnCompleted;
    engine::Ref<engine::CanvasGroup> canvasGroup;  // found on the object when not set
    engine::Ref<engine::Image> img_render;         // found on the object when not set
    engine::Ref<engine::Text> txt_render;          // found in a child when not set
    engine::Vector3 originPosition{-177, 37, 0};   // anchored position
    float begin_delay_time = 0;

    void SetSprite(const std::string& sprite);
    void SetText(const std::string& text);
    // Records the current anchored position as the origin.
    void SetOriginPosition();
    // Alpha 1, back at the origin.
    void Init() override;
    void Init(float delay);
    void Play() override;

    SIZZLE_DERIVED_FIELDS(FloatGroupEffect, BaseEffect, distance, move_time, move_curve, delay_time,
                          fade_time, fade_curve, canvasGroup, img_render, txt_render, originPosition,
                          begin_delay_time)

protected:
    void Awake() override;
};

// One-shot: a picture that rises, holds and fades out, then goes back to the pool.
class FloatImageEffect : public BaseEffect {
public:
    float distance = 50;
    float move_time = 0.5f;
    engine::AnimationCurve move_curve;
    float delay_time = 0.5f;
    float fade_time = 0.3f;
    engine::AnimationCurve fade_curve;
    engine::Ref<engine::Image> img_render;  // found on the object when not set

    // Sets the picture (by sprite name).
    void SetText(const std::string& sprite);
    // Image alpha 1.
    void Init() override;
    void Play() override;

    SIZZLE_DERIVED_FIELDS(FloatImageEffect, BaseEffect, distance, move_time, move_curve, delay_time,
                          fade_time, fade_curve, img_render)

protected:
    void Awake() override;
};

// One-shot: a text that rises, pauses and fades out, then play_callbak. Init returns it to the
// anchored position it had at its first Init, at full alpha.
class FloatTextEffect : public BaseEffect {
public:
    float distance = 50;
    float move_time = 0.5f;
    engine::AnimationCurve move_curve;
    float pause_time = 0.5f;
    float fade_time = 0.3f;
    engine::AnimationCurve fade_curve;
    engine::Ref<engine::Text> txt_score;           // found on the object when not set
    engine::Ref<engine::RectTransform> rectTrans;  // the object's own when not set
    engine::Vector3 origenPosition;                // anchored position recorded by the first Init
    EffectCallback play_callbak;

    void SetText(const std::string& text, EffectCallback callback);
    void Init() override;
    void Play() override;

    SIZZLE_DERIVED_FIELDS(FloatTextEffect, BaseEffect, distance, move_time, move_curve, pause_time, fade_time,
                          fade_curve, txt_score, rectTrans)

protected:
    void Awake() override;

private:
    void Find();
    bool originRecorded_ = false;
};

}  // namespace sizzle
