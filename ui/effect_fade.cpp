/*
 * Builds fades as tween sequences on a canvas group or an image. The one-shot fade is prepared by
 * an Init variant, which sets the starting alpha and callback, and then played; the play functions
 * animate from whatever alpha they find. The blink sets its own starting alpha and loops until it
 * is stopped or its object is disabled.
 */
#include "ui/effect_fade.h"

namespace sizzle {

// ---------------------------------------------------------------- AlphaInAndOutEffect

void AlphaInAndOutEffect::Awake() {
    Group();
}

void AlphaInAndOutEffect::Start() {
    Group();
    // An effect that nobody has prepared or played starts out invisible and without a callback.
    if (!prepared_) Init(EffectCallback{});
}

engine::CanvasGroup* AlphaInAndOutEffect::Group() {
    if (!canvasGroup) canvasGroup = GetComponent<engine::CanvasGroup>();
    return canvasGroup.get();
}

void AlphaInAndOutEffect::Init(EffectCallback callback) {
    prepared_ = true;
    if (auto* g = Group()) g->alpha = 0;
    completeCallback = std::move(callback);
}

void AlphaInAndOutEffect::InitMoveOut(EffectCallback callback) {
    prepared_ = true;
    if (auto* g = Group()) g->alpha = 1;
    completeCallback = std::move(callback);
}

void AlphaInAndOutEffect::Finish() {
    // Copied: the callback may prepare the effect again.
    if (EffectCallback cb = completeCallback) cb();
}

void AlphaInAndOutEffect::Play() {
    // Playing counts as preparing too; otherwise a later Start would set alpha to 0 in mid-play.
    prepared_ = true;
    auto* g = Group();
    // With the default times a play lasts 0.3 + 1.0 + 0.3 = 1.6 s before the callback.
    auto s = NewSequence();
    s->Append(Curved(engine::Tweens::Fade(g, 1, move_in_time), move_in_curve))
        ->AppendInterval(delay_time)
        ->Append(Curved(engine::Tweens::Fade(g, 0, move_out_time), move_out_curve))
        ->OnComplete([this] { Finish(); });
}

void AlphaInAndOutEffect::PlayMoveOut() {
    prepared_ = true;
    auto* g = Group();
    auto s = NewSequence();
    s->AppendInterval(delay_time)
        ->Append(Curved(engine::Tweens::Fade(g, 0, move_out_time), move_out_curve))
        ->OnComplete([this] { Finish(); });
}

// ---------------------------------------------------------------- AlphaWinkEffect

void AlphaWinkEffect::Awake() {
    if (!img_render) img_render = GetComponent<engine::Image>();
}

void AlphaWinkEffect::OnEnable() {
    if (bAutoPlay) Play();
}

void AlphaWinkEffect::OnDisable() {
    KillSequence();
}

void AlphaWinkEffect::Init(float begin, float end) {
    beginAlpha = begin;
    endAlpha = end;
}

void AlphaWinkEffect::Play() {
    engine::Image* img = img_render.get();
    // Set at once, so a restart in mid-blink begins at beginAlpha. The second fade ends on the
    // same value, so the loop repeats without a jump.
    if (img) img->color.a = beginAlpha;
    auto s = NewSequence();
    s->Append(Curved(engine::Tweens::Fade(img, endAlpha, beTime), beCurve))
        ->Append(Curved(engine::Tweens::Fade(img, beginAlpha, ebTime), ebCurve))
        ->SetLoops(-1);
}

void AlphaWinkEffect::Stop() {
    KillSequence();
}

}  // namespace sizzle
