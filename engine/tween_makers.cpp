// The shortcut makers: moves, scales, rotations, fades and value tweens of engine objects.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace engine {

// Internal access for the makers: a new tween joins the current World's manager.
struct TweenFactory {
    // Uses the World that is current when the maker runs. Both paths return the same non-null
    // handle, so a maker's caller can go on configuring the tween either way; without a World it
    // is simply inactive from the start.
    static TweenPtr Register(TweenPtr t) {
        if (World* w = World::Current())
            w->Get<TweenManager>().Add(t);
        else
            t->active_ = false;  // no World to run it
        return t;
    }
    // The tween is never handed to the manager, so no Update advances it and only the caller's
    // handle keeps it alive.
    static TweenPtr Dead(TweenPtr t) {
        t->active_ = false;
        return t;
    }
};

// ---------------------------------------------------------------- makers

namespace {

// Shared path of the makers that drive a value. `end` must hold one value per channel and no more
// than four, the size of the buffer it is copied into. `target` may be null for tweens that follow
// no engine object; otherwise the Tweener keeps its token to notice when the object is gone.
TweenPtr Make(Object* target, int channels, Tweener::Getter get, Tweener::Setter set,
              std::initializer_list<float> end, float duration) {
    float e[4] = {0, 0, 0, 0};
    int i = 0;
    for (float v : end) e[i++] = v;
    auto t = std::make_shared<Tweener>(channels, std::move(get), std::move(set), e, duration, target);
    return TweenFactory::Register(t);
}

// Stands in for a tween whose target is null. It has no getter or setter and is already inactive,
// so the makers can return it instead of a null pointer that callers would have to test.
TweenPtr DeadTween() {
    float e[4] = {0, 0, 0, 0};
    return TweenFactory::Dead(std::make_shared<Tweener>(1, nullptr, nullptr, e, 0.0f, nullptr));
}

}  // namespace

namespace Tweens {

// Nothing is read here: the getter runs when the Tweener starts up, so the move begins from
// wherever the transform is then, not where it was when the tween was made. The callbacks hold a
// raw pointer, which is why `t` is also passed as the target: the Tweener tests that token before
// it calls them.
TweenPtr Move(Transform* t, Vector3 to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 3,
        [t](float* o) {
            auto p = t->position();
            o[0] = p.x;
            o[1] = p.y;
            o[2] = p.z;
        },
        [t](const float* v) {
            t->position({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
}
// Drives x alone. Each write reads the whole position again and replaces one component, so a MoveY
// or other change to y and z running at the same time is kept.
TweenPtr MoveX(Transform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->position().x; },
        [t](const float* v) {
            auto p = t->position();
            p.x = v[0];
            t->position(p);
        },
        {to}, d);
}
TweenPtr MoveY(Transform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->position().y; },
        [t](const float* v) {
            auto p = t->position();
            p.y = v[0];
            t->position(p);
        },
        {to}, d);
}
// Same scheme as Move but through localPosition for both reading and writing, so the start and
// `to` are in the same space.
TweenPtr LocalMove(Transform* t, Vector3 to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 3,
        [t](float* o) {
            auto p = t->localPosition();
            o[0] = p.x;
            o[1] = p.y;
            o[2] = p.z;
        },
        [t](const float* v) {
            t->localPosition({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
}
// Rereads localPosition on each write for the same reason as MoveX: the other two components may
// be changing meanwhile.
TweenPtr LocalMoveX(Transform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->localPosition().x; },
        [t](const float* v) {
            auto p = t->localPosition();
            p.x = v[0];
            t->localPosition(p);
        },
        {to}, d);
}
TweenPtr LocalMoveY(Transform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->localPosition().y; },
        [t](const float* v) {
            auto p = t->localPosition();
            p.y = v[0];
            t->localPosition(p);
        },
        {to}, d);
}
// Two channels, so the Tweener copies just the first two of the four end values that Make
// prepares.
TweenPtr AnchorPos(RectTransform* t, Vector2 to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 2,
        [t](float* o) {
            auto p = t->anchoredPosition();
            o[0] = p.x;
            o[1] = p.y;
        },
        [t](const float* v) {
            t->anchoredPosition({v[0], v[1]});
        },
        {to.x, to.y}, d);
}
// Keeps the current y on each write, so it can run beside AnchorPosY on the same rect.
TweenPtr AnchorPosX(RectTransform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->anchoredPosition().x; },
        [t](const float* v) {
            auto p = t->anchoredPosition();
            p.x = v[0];
            t->anchoredPosition(p);
        },
        {to}, d);
}
TweenPtr AnchorPosY(RectTransform* t, float to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 1, [t](float* o) { o[0] = t->anchoredPosition().y; },
        [t](const float* v) {
            auto p = t->anchoredPosition();
            p.y = v[0];
            t->anchoredPosition(p);
        },
        {to}, d);
}
TweenPtr Scale(Transform* t, Vector3 to, float d) {
    if (!t) return DeadTween();
    return Make(
        t, 3,
        [t](float* o) {
            auto s = t->localScale();
            o[0] = s.x;
            o[1] = s.y;
            o[2] = s.z;
        },
        [t](const float* v) {
            t->localScale({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
}
// Uniform form: 2 becomes {2, 2, 2}. The null check is left to the vector overload.
TweenPtr Scale(Transform* t, float to, float d) {
    return Scale(t, Vector3{to, to, to}, d);
}

TweenPtr Rotate(Transform* t, Vector3 to, float d, RotateMode mode) {
    if (!t) return DeadTween();
    auto tw = Make(
        t, 3,
        [t](float* o) {
            auto e = t->eulerAngles();
            o[0] = e.x;
            o[1] = e.y;
            o[2] = e.z;
        },
        [t](const float* v) {
            t->eulerAngles({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
    // Make returns the base pointer but has just built a Tweener, so the cast holds. Setting the
    // flag after Make is early enough because angles are wrapped at startup. In Fast mode a turn
    // from 350 to 10 goes +20 degrees and ends at 370; in other modes it goes the plain
    // difference, -340.
    static_cast<Tweener&>(*tw).WrapAngles(mode == RotateMode::Fast);
    return tw;
}
TweenPtr LocalRotate(Transform* t, Vector3 to, float d, RotateMode mode) {
    if (!t) return DeadTween();
    auto tw = Make(
        t, 3,
        [t](float* o) {
            auto e = t->localEulerAngles();
            o[0] = e.x;
            o[1] = e.y;
            o[2] = e.z;
        },
        [t](const float* v) {
            t->localEulerAngles({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
    static_cast<Tweener&>(*tw).WrapAngles(mode == RotateMode::Fast);
    return tw;
}

TweenPtr Fade(Graphic* g, float alpha, float d) {
    if (!g) return DeadTween();
    return Make(
        g, 1, [g](float* o) { o[0] = g->color.a; }, [g](const float* v) { g->color.a = v[0]; }, {alpha}, d);
}
TweenPtr Fade(CanvasGroup* g, float alpha, float d) {
    if (!g) return DeadTween();
    auto tw = Make(
        g, 1, [g](float* o) { o[0] = g->alpha; }, [g](const float* v) { g->alpha = v[0]; }, {alpha}, d);
    // Limits what is written, not the ease: when a fade from 0 to 1 has an eased fraction of 1.1,
    // the group gets 1.
    static_cast<Tweener&>(*tw).ClampResult(0, 1);
    return tw;
}
// Inside Tweens the plain name Color means this function, so the type has to be written
// engine::Color. The setter replaces all four channels, alpha included, so a Fade running on the
// same graphic competes with it and the later write wins.
TweenPtr Color(Graphic* g, engine::Color to, float d) {
    if (!g) return DeadTween();
    return Make(
        g, 4,
        [g](float* o) {
            o[0] = g->color.r;
            o[1] = g->color.g;
            o[2] = g->color.b;
            o[3] = g->color.a;
        },
        [g](const float* v) { g->color = engine::Color(v[0], v[1], v[2], v[3]); }, {to.r, to.g, to.b, to.a},
        d);
}
TweenPtr FillAmount(Image* img, float to, float d) {
    if (!img) return DeadTween();
    auto tw = Make(
        img, 1, [img](float* o) { o[0] = img->fillAmount; },
        [img](const float* v) { img->fillAmount = v[0]; }, {to}, d);
    // Also covers relative ends: from 0.8 with a relative 0.5 the end is 1.3, but the image stays
    // at 1 once that is reached.
    static_cast<Tweener&>(*tw).ClampResult(0, 1);
    return tw;
}

// The getter hands back the constant `from`. With a null target there is no token to watch, so
// whatever the setter captures must outlive the tween or the tween must be killed first.
TweenPtr Value(float from, float to, float d, std::function<void(float)> setter) {
    return Make(
        nullptr, 1, [from](float* o) { o[0] = from; },
        [setter = std::move(setter)](const float* v) {
            // Calling an empty std::function throws, so a missing setter makes the tween act as a
            // plain timer.
            if (setter) setter(v[0]);
        },
        {to}, d);
}
TweenPtr Value(Vector3 from, Vector3 to, float d, std::function<void(Vector3)> setter) {
    return Make(
        nullptr, 3,
        [from](float* o) {
            o[0] = from.x;
            o[1] = from.y;
            o[2] = from.z;
        },
        [setter = std::move(setter)](const float* v) {
            if (setter) setter({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
}
// The getter supplies the start value at startup and is not polled on later frames, so outside
// changes to the value are overwritten by the setter. An empty getter counts as 0.
TweenPtr To(std::function<float()> getter, std::function<void(float)> setter, float to, float d) {
    return Make(
        nullptr, 1, [getter = std::move(getter)](float* o) { o[0] = getter ? getter() : 0; },
        [setter = std::move(setter)](const float* v) {
            if (setter) setter(v[0]);
        },
        {to}, d);
}
TweenPtr To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 to, float d) {
    return Make(
        nullptr, 3,
        [getter = std::move(getter)](float* o) {
            Vector3 v = getter ? getter() : Vector3{};
            o[0] = v.x;
            o[1] = v.y;
            o[2] = v.z;
        },
        [setter = std::move(setter)](const float* v) {
            if (setter) setter({v[0], v[1], v[2]});
        },
        {to.x, to.y, to.z}, d);
}

SequencePtr Sequence() {
    // Qualified because the function's own name hides the type here.
    auto s = std::make_shared<engine::Sequence>();
    // Set explicitly, so a sequence's own ease does not depend on the default of a new tween.
    s->SetEase(Ease::Linear);
    TweenFactory::Register(s);
    return s;
}

// Returns how many tweens were killed. Find may give null, and without a World or a manager there
// is nothing to kill, so the answer is 0.
int Kill(const Object* target, bool complete) {
    World* w = World::Current();
    auto* m = w ? w->Find<TweenManager>() : nullptr;
    return m ? m->Kill(target, complete) : 0;
}
void KillAll(bool complete) {
    World* w = World::Current();
    if (auto* m = w ? w->Find<TweenManager>() : nullptr) m->KillAll(complete);
}
size_t ActiveCount() {
    World* w = World::Current();
    auto* m = w ? w->Find<TweenManager>() : nullptr;
    return m ? m->ActiveCount() : 0;
}

}  // namespace Tweens

}  // namespace engine
