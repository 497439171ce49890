/*
 * Builds three one-shot movements as tween sequences, each ending in a stored callback. Init
 * places the object and keeps the callback, then Play starts from wherever the object stands, so
 * Init belongs before Play. Default end points come from the object's own position, read in Awake
 * or Start, and an Init that takes an end point replaces that default.
 */
#include "ui/effect_fly.h"

#include "engine/world.h"

namespace sizzle {

namespace {
// The trail among the object's children (inactive ones too), when the scene set none.
void FindTrail(engine::Component& effect, engine::Ref<TrailRenderer>& trail) {
    if (!trail) trail = effect.gameObject()->GetComponentInChildren<TrailRenderer>(true);
}

// A new start: the trail forgets the last flight and draws again.
void RestartTrail(engine::Ref<TrailRenderer>& trail) {
    if (TrailRenderer* t = trail.get()) {
        t->Clear();
        t->set_enabled(true);
    }
}

engine::TweenPtr MoveTo(engine::Transform* t, engine::Vector3 to, float time,
                        const engine::AnimationCurve& curve) {
    return Curved(engine::Tweens::Move(t, to, time), curve);
}
}  // namespace

// ---------------------------------------------------------------- FlyEffect

void FlyEffect::Awake() {
    endPos = transform()->position();
    FindTrail(*this, trailRenderer);
}

void FlyEffect::Init(engine::Vector3 begin, EffectCallback callback) {
    beginPos = begin;
    transform()->position(begin);
    completeCallback = std::move(callback);
    FindTrail(*this, trailRenderer);
    // Comes after the jump to begin, so whatever the trail held up to then is cleared.
    RestartTrail(trailRenderer);
}

void FlyEffect::Init(engine::Vector3 begin, engine::Vector3 end, EffectCallback callback) {
    Init(begin, std::move(callback));
    endPos = end;
}

void FlyEffect::Play() {
    auto s = NewSequence();
    s->Append(MoveTo(transform(), endPos, fly_time, fly_curve))->OnComplete([this] {
        // A copy is called, not the field, so the callback may call Init and replace
        // completeCallback while it is still running.
        if (EffectCallback cb = completeCallback) cb();
    });
}

// ---------------------------------------------------------------- FlyImageEffect

void FlyImageEffect::Start() {
    // When Start runs after Init and Play, this replaces endPos, but the flight already built
    // keeps its end because MoveTo takes the point by value.
    endPos = transform()->position();
    FindTrail(*this, trailRenderer);
}

void FlyImageEffect::Init(engine::Vector3 begin, EffectCallback callback) {
    beginPos = begin;
    transform()->position(begin);
    completeCallback = std::move(callback);
    // Init may come before Start (a hidden picture shown for its first flight).
    FindTrail(*this, trailRenderer);
    RestartTrail(trailRenderer);
}

void FlyImageEffect::Init(engine::Vector3 begin, engine::Vector3 end, EffectCallback callback) {
    Init(begin, std::move(callback));
    endPos = end;
}

void FlyImageEffect::Play() {
    engine::Transform* t = transform();
    engine::Random& rnd = world()->random();
    const engine::Vector3 p = t->position();
    // The offsets are divided by 100 below: with distance 50 they lie within ±0.5 world units, so
    // r1 = 20 moves x from 3 to 3.2.
    const float r1 = rnd.Range(-distance, distance);
    const float r2 = rnd.Range(-distance, distance);
    auto s = NewSequence();
    s->Append(MoveTo(t, {p.x + r1 / 100.0f, p.y + r2 / 100.0f, p.z}, move_time, move_curve))
        ->AppendInterval(delay_time)
        ->Append(MoveTo(t, endPos, fly_time, fly_curve))
        ->OnComplete([this] {
            if (EffectCallback cb = completeCallback) cb();
            // Hiding follows the callback, so the object ends up inactive even if the callback
            // switched it on.
            gameObject()->SetActive(false);
        });
}

// ---------------------------------------------------------------- MoveInAndOutEffect

float MoveInAndOutEffect::ScreenRightWorldX() const {
    float cameraX = uiCamera ? uiCamera->transform()->position().x : 0.0f;
    return cameraX + static_cast<float>(engine::Screen::width()) / 2.0f;
}

void MoveInAndOutEffect::Start() {
    mid_pos = transform()->position();
    if (!uiCamera) uiCamera = engine::GameObject::FindWithTag("GuiCamera");
    // With a screen 1000 wide and the camera at x 0, the right edge is at 500 and w is 600, so an
    // object resting at 0 enters from -600 and leaves to 600.
    const float w = 1.2f * ScreenRightWorldX();
    begin_pos = {mid_pos.x - w, mid_pos.y, mid_pos.z};
    end_pos = {mid_pos.x + w, mid_pos.y, mid_pos.z};
    // Moves the object off to begin_pos and drops a callback stored earlier, so callers give
    // theirs after Start.
    Init(EffectCallback{});
}

void MoveInAndOutEffect::Init(EffectCallback callback) {
    // begin_pos is worked out in Start and has no useful value before it.
    transform()->position(begin_pos);
    completeCallback = std::move(callback);
}

void MoveInAndOutEffect::InitMoveOut(EffectCallback callback) {
    transform()->position(mid_pos);
    completeCallback = std::move(callback);
}

void MoveInAndOutEffect::Finish() {
    if (EffectCallback cb = completeCallback) cb();
}

void MoveInAndOutEffect::Play() {
    engine::Transform* t = transform();
    auto s = NewSequence();
    s->Append(MoveTo(t, mid_pos, move_in_time, move_in_curve))
        ->AppendInterval(delay_time)
        ->Append(MoveTo(t, end_pos, move_out_time, move_out_curve))
        ->OnComplete([this] { Finish(); });
}

// The second half of Play: InitMoveOut puts the object at mid_pos first, and the hold still comes
// before the slide out.
void MoveInAndOutEffect::PlayMoveOut() {
    auto s = NewSequence();
    s->AppendInterval(delay_time)
        ->Append(MoveTo(transform(), end_pos, move_out_time, move_out_curve))
        ->OnComplete([this] { Finish(); });
}

}  // namespace sizzle
