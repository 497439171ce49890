// Flying effects: a straight flight to an end point, the overlay's scatter-then-fly pictures, and a
// slide in from the left edge of the screen, hold and slide out to the right.
#pragma once
#include "engine/object.h"
#include "ui/effect_base.h"
#include "ui/trail_renderer.h"

namespace sizzle {

// One-shot: to endPos over fly_time, then the callback. endPos starts as the position the object
// had when it was created.
class FlyEffect : public BaseEffect {
public:
    float fly_time = 0.5f;
    engine::AnimationCurve fly_curve;
    engine::Vector3 endPos;  // world positions
    engine::Vector3 beginPos;
    EffectCallback completeCallback;
    // The trail behind the object: looked up among its children when not set; cleared and
    // switched on when the object is placed at a new start.
    engine::Ref<TrailRenderer> trailRenderer;

    using BaseEffect::Init;
    // Placed at `begin`, keeps `callback`.
    void Init(engine::Vector3 begin, EffectCallback callback);
    void Init(engine::Vector3 begin, engine::Vector3 end, EffectCallback callback);
    void Play() override;

    SIZZLE_DERIVED_FIELDS(FlyEffect, BaseEffect, fly_time, fly_curve, endPos, beginPos, trailRenderer)

protected:
    void Awake() override;
};

// One-shot: a hop by a random offset of up to ±distance/100 on x and y near the start over
// move_time, a pause of delay_time, then the flight to endPos over fly_time; then the callback,
// and the object hides itself. endPos starts as the position the object had when it started.
class FlyImageEffect : public BaseEffect {
public:
    float distance = 50;
    float move_time = 0.2f;
    engine::AnimationCurve move_curve;
    float delay_time = 0.1f;
    float fly_time = 0.5f;
    engine::AnimationCurve fly_curve;
    engine::Vector3 endPos;  // world positions
    engine::Vector3 beginPos;
    EffectCallback completeCallback;
    // As for FlyEffect: found among the children when not set, cleared and on at each start.
    engine::Ref<TrailRenderer> trailRenderer;

    using BaseEffect::Init;
    void Init(engine::Vector3 begin, EffectCallback callback);
    void Init(engine::Vector3 begin, engine::Vector3 end, EffectCallback callback);
    void Play() override;

    SIZZLE_DERIVED_FIELDS(FlyImageEffect, BaseEffect, distance, move_time, move_curve, delay_time, fly_time,
                          fly_curve, endPos, beginPos, trailRenderer)

protected:
    void Start() override;
};

// One-shot: from begin_pos (left of the screen) to mid_pos over move_in_time, hold delay_time,
// out to end_pos (right of the screen) over move_out_time, then the callback. mid_pos is where
// the object stood when it started; begin and end lie 1.2 × the UI camera's half view width
// (the world x of the screen's right edge) to either side.
class MoveInAndOutEffect : public BaseEffect {
public:
    float move_in_time = 0.3f;
    engine::AnimationCurve move_in_curve;
    float delay_time = 1.0f;
    float move_out_time = 0.3f;
    engine::AnimationCurve move_out_curve;
    engine::Vector3 begin_pos, mid_pos, end_pos;
    EffectCallback completeCallback;
    // The object tagged "GuiCamera" (looked up when not set).
    engine::Ref<engine::GameObject> uiCamera;

    using BaseEffect::Init;
    // Placed at begin_pos.
    void Init(EffectCallback callback);
    void Play() override;
    // Placed at mid_pos.
    void InitMoveOut(EffectCallback callback);
    void PlayMoveOut();

    // The world x of the screen's top-right corner as the UI camera sees it. The engine draws the
    // UI one world unit per screen pixel, centred on the camera.
    float ScreenRightWorldX() const;

    SIZZLE_DERIVED_FIELDS(MoveInAndOutEffect, BaseEffect, move_in_time, move_in_curve, delay_time,
                          move_out_time, move_out_curve, uiCamera)

protected:
    void Start() override;

private:
    void Finish();
};

}  // namespace sizzle
