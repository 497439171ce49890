/*
 * Moves objects up by world height and fades them, with one sequence per play. The bob uses
 * absolute targets and repeats, while the one-shot effects rise relative to where they stand and
 * end at alpha 0. They therefore need Init before being played again, to restore alpha and, for
 * the group and the text, the position.
 */
#include "ui/effect_float.h"

namespace sizzle {

namespace {
// Rises by `distance` hundredths of a world unit from wherever the step starts.
engine::TweenPtr Rise(engine::Transform* t, float distance, float time, const engine::AnimationCurve& curve) {
    // SetRelative makes the value an offset rather than a target height: a distance of 50 adds 0.5
    // to the current y.
    return Curved(engine::Tweens::MoveY(t, distance / 100.0f, time)->SetRelative(), curve);
}
}  // namespace

// ---------------------------------------------------------------- FloatCycleEffect

void FloatCycleEffect::OnEnable() {
    if (IsAutoPlay) Play();
}

void FloatCycleEffect::OnDisable() {
    KillSequence();
}

void FloatCycleEffect::Play() {
    // A second Play during a bob would read a raised height as y0, so it is ignored while the
    // sequence is active.
    if (SequenceActive()) return;
    engine::Transform* t = transform();
    const float y0 = t->position().y;
    auto s = NewSequence();
    // Both targets derive from the fixed y0, so repeated loops do not drift. With actTimes 2 and
    // move_time 0.5, one loop takes 2 × (0.5 + 0.5) = 2 s.
    for (int i = 0; i < actTimes; ++i) {
        s->Append(Curved(engine::Tweens::MoveY(t, y0 + distance / 100.0f, move_time), move_curve));
        s->Append(Curved(engine::Tweens::MoveY(t, y0, move_time), move_curve));
    }
    s->SetDelay(delayTime)->SetLoops(-1);
}

void FloatCycleEffect::Stop() {
    KillSequence();
}

// ---------------------------------------------------------------- FloatGroupEffect

void FloatGroupEffect::Awake() {
    if (!canvasGroup) canvasGroup = GetComponent<engine::CanvasGroup>();
    if (!img_render) img_render = GetComponent<engine::Image>();
    // Takes the first text found under the children in their order, inactive ones included. A text
    // on the object itself is not considered.
    if (!txt_render)
        for (engine::Transform* child : transform()->children())
            if (auto* text = child->gameObject()->GetComponentInChildren<engine::Text>(true)) {
                txt_render = text;
                break;
            }
}

void FloatGroupEffect::SetSprite(const std::string& sprite) {
    if (img_render) img_render->spriteName = sprite;
}

void FloatGroupEffect::SetText(const std::string& text) {
    if (txt_render) txt_render->text = text;
}

void FloatGroupEffect::SetOriginPosition() {
    if (auto* rt = gameObject()->rectTransform()) {
        engine::Vector2 p = rt->anchoredPosition();
        // The anchored position has only x and y, so z comes from the local position. Init puts
        // back x and y only.
        originPosition = {p.x, p.y, rt->localPosition().z};
    }
}

void FloatGroupEffect::Init() {
    if (canvasGroup) canvasGroup->alpha = 1;
    if (auto* rt = gameObject()->rectTransform()) rt->anchoredPosition({originPosition.x, originPosition.y});
}

void FloatGroupEffect::Init(float delay) {
    // Init() leaves the delay alone, so it can be stored before or after that call.
    Init();
    begin_delay_time = delay;
}

void FloatGroupEffect::Play() {
    auto s = NewSequence();
    // The start delay is a step of its own, added only when positive; delay_time is the hold
    // between rise and fade.
    if (begin_delay_time > 0) s->AppendInterval(begin_delay_time);
    s->Append(Rise(transform(), distance, move_time, move_curve))
        ->AppendInterval(delay_time)
        ->Append(Curved(engine::Tweens::Fade(canvasGroup.get(), 0, fade_time), fade_curve))
        ->OnComplete([this] {
            // The start delay serves one completed play. It is cleared before the callback, so a
            // callback that calls Init(delay) for the next play keeps its new value.
            begin_delay_time = 0;
            if (EffectCallback cb = OnCompleted) cb();
        });
}

// ---------------------------------------------------------------- FloatImageEffect

void FloatImageEffect::Awake() {
    if (!img_render) img_render = GetComponent<engine::Image>();
}

void FloatImageEffect::SetText(const std::string& sprite) {
    if (img_render) img_render->spriteName = sprite;
}

void FloatImageEffect::Init() {
    // Only alpha is restored. The rise is relative, so the next play starts from wherever the
    // object has been placed.
    if (img_render) img_render->color.a = 1;
}

void FloatImageEffect::Play() {
    // With the default times the picture goes back to the pool after 0.5 + 0.5 + 0.3 = 1.3 s.
    auto s = NewSequence();
    s->Append(Rise(transform(), distance, move_time, move_curve))
        ->AppendInterval(delay_time)
        ->Append(Curved(engine::Tweens::Fade(img_render.get(), 0, fade_time), fade_curve))
        ->OnComplete([this] { Kill(); });
}

// ---------------------------------------------------------------- FloatTextEffect

void FloatTextEffect::Awake() {
    Find();
}

// The overlay prepares its texts while they are hidden, possibly before they ever woke.
void FloatTextEffect::Find() {
    if (!txt_score) txt_score = GetComponent<engine::Text>();
    if (!rectTrans) rectTrans = gameObject()->rectTransform();
}

void FloatTextEffect::SetText(const std::string& text, EffectCallback callback) {
    Find();
    if (txt_score) txt_score->text = text;
    play_callbak = std::move(callback);
}

void FloatTextEffect::Init() {
    // A text prepared again starts over: the previous play must not move it or call back.
    KillSequence();
    Find();
    if (txt_score) txt_score->color.a = 1;
    if (!rectTrans) return;
    // Only the first Init records the position, and later ones return to it. Recording every time
    // would take the height reached by the last play as the new origin, and the text would climb
    // with each use.
    if (!originRecorded_) {
        engine::Vector2 p = rectTrans->anchoredPosition();
        origenPosition = {p.x, p.y, rectTrans->localPosition().z};
        originRecorded_ = true;
    } else {
        rectTrans->anchoredPosition({origenPosition.x, origenPosition.y});
    }
}

void FloatTextEffect::Play() {
    Find();
    auto s = NewSequence();
    s->Append(Rise(transform(), distance, move_time, move_curve))
        ->AppendInterval(pause_time)
        ->Append(Curved(engine::Tweens::Fade(txt_score.get(), 0, fade_time), fade_curve))
        ->OnComplete([this] {
            // The callback is copied before the call, because it may call SetText and so replace
            // play_callbak while it is still running.
            if (EffectCallback cb = play_callbak) cb();
        });
}

}  // namespace sizzle
