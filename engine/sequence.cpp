// Sequences: tweens, intervals and callbacks placed on one timeline.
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

// ---------------------------------------------------------------- Sequence

SequencePtr Sequence::self() {
    // shared_from_this requires the sequence to be owned by a shared_ptr already.
    return std::static_pointer_cast<Sequence>(shared_from_this());
}

// Gatekeeper for new steps: the first matching reason is logged and the step is dropped without
// changing the timeline. The null test must come first, as the later ones read through t.
bool Sequence::Accept(const TweenPtr& t) {
    const char* why = nullptr;
    if (!t)
        why = "no tween";
    else if (t.get() == this)
        why = "a sequence cannot hold itself";
    else if (nested_)
        why = "this sequence is already part of another";
    else if (started_ || rendering_)
        why = "this sequence has started";
    else if (t->nested_)
        why = "the tween is already in a sequence";
    else if (!t->active_)
        why = "the tween is dead";
    else if (t->started_)
        why = "the tween has started";
    if (why) LogWarning(std::string("Sequence: step refused: ") + why);
    return why == nullptr;
}

// Moves every placed item later to open a gap at the front. Resetting lastInsert_ to 0 makes a
// following Join start together with whatever was prepended.
void Sequence::Shift(double by) {
    for (auto& i : items_) i.at += by;
    duration_ += by;
    lastInsert_ = 0;
}

SequencePtr Sequence::Prepend(TweenPtr t) {
    if (!Accept(t)) return self();
    // An endless tween counts as one pass here, because Place will cut its loops to 1. With a 2 s
    // timeline, prepending a 1 s tween moves the old items by 1, puts the new one at 0 and makes
    // the duration 3.
    double span = std::max(0.0, t->loops_ < 0 ? t->delay_ + t->duration_ : t->FullDuration());
    Shift(span);
    // The flag skips a second Accept, which had to run before Shift so that a refused tween leaves
    // no gap.
    Place(0, std::move(t), true);
    return self();
}

SequencePtr Sequence::PrependInterval(float seconds) {
    if (started_ || rendering_ || nested_) {
        LogWarning("Sequence: step refused: this sequence has started");
        return self();
    }
    Shift(std::max(0.0f, seconds));
    return self();
}

void Sequence::Place(double at, TweenPtr t, bool prepend) {
    if (!prepend && !Accept(t)) return;
    at = std::max(0.0, at);
    // Marking the tween nested makes any later attempt to place it, here or in another sequence,
    // fail in Accept.
    t->nested_ = true;
    t->playing_ = true;
    if (t->loops_ < 0) {
        LogWarning("Sequence: endless loops inside a sequence play once");
        t->loops_ = 1;
    }
    Item item;
    item.at = at;
    item.tween = std::move(t);
    double end = at + item.span();
    // Prepended steps go before everything at the same time, the others after.
    auto pos = prepend ? items_.begin()
                       : std::upper_bound(items_.begin(), items_.end(), at,
                                          [](double v, const Item& i) { return v < i.at; });
    items_.insert(pos, std::move(item));
    // Only a step that ends past the current end lengthens the timeline.
    duration_ = std::max(duration_, end);
    lastInsert_ = at;
}

SequencePtr Sequence::Append(TweenPtr t) {
    Place(duration_, std::move(t));
    return self();
}
SequencePtr Sequence::Join(TweenPtr t) {
    // Starts at the time of the latest placement, not at the end. After appending a 2 s and then a
    // 1 s tween, a joined one starts at 2.
    Place(lastInsert_, std::move(t));
    return self();
}
SequencePtr Sequence::Insert(float at, TweenPtr t) {
    Place(at, std::move(t));
    return self();
}
SequencePtr Sequence::AppendInterval(float seconds) {
    if (started_ || rendering_ || nested_) {
        LogWarning("Sequence: step refused: this sequence has started");
        return self();
    }
    // Taken before the duration grows, so a Join after an interval starts where the interval
    // starts, while an Append starts after it.
    lastInsert_ = duration_;
    duration_ += std::max(0.0f, seconds);
    return self();
}
SequencePtr Sequence::AppendCallback(TweenCallback fn) {
    return InsertCallback(static_cast<float>(duration_), std::move(fn));
}
SequencePtr Sequence::InsertCallback(float at, TweenCallback fn) {
    if (started_ || rendering_ || nested_) {
        LogWarning("Sequence: step refused: this sequence has started");
        return self();
    }
    Item item;
    item.at = std::max(0.0f, at);
    item.call = std::move(fn);
    lastInsert_ = item.at;
    duration_ = std::max(duration_, item.at);
    // upper_bound puts the callback behind items with the same time, so callbacks sharing a moment
    // fire in the order they were added.
    auto pos = std::upper_bound(items_.begin(), items_.end(), item.at,
                                [](double v, const Item& i) { return v < i.at; });
    items_.insert(pos, std::move(item));
    return self();
}

// This and the wrappers below forward to Tween and return SequencePtr, so that a call chain keeps
// access to Append, Join and the rest.
SequencePtr Sequence::SetLoops(int loops, LoopType type) {
    Tween::SetLoops(loops, type);
    return self();
}
SequencePtr Sequence::SetDelay(float seconds) {
    Tween::SetDelay(seconds);
    return self();
}
SequencePtr Sequence::SetUpdate(bool unscaledTime) {
    Tween::SetUpdate(unscaledTime);
    return self();
}
SequencePtr Sequence::SetAutoKill(bool autoKill) {
    Tween::SetAutoKill(autoKill);
    return self();
}
SequencePtr Sequence::SetLink(Object* owner) {
    Tween::SetLink(owner);
    return self();
}
SequencePtr Sequence::OnStart(TweenCallback fn) {
    Tween::OnStart(std::move(fn));
    return self();
}
SequencePtr Sequence::OnUpdate(TweenCallback fn) {
    Tween::OnUpdate(std::move(fn));
    return self();
}
SequencePtr Sequence::OnStepComplete(TweenCallback fn) {
    Tween::OnStepComplete(std::move(fn));
    return self();
}
SequencePtr Sequence::OnComplete(TweenCallback fn) {
    Tween::OnComplete(std::move(fn));
    return self();
}

void Sequence::Release() {
    Tween::Release();
    for (auto& i : items_)
        if (i.tween) i.tween->Release();
    items_.clear();
}

// Moves the steps from one timeline position to another. Callbacks and steps can run user code
// that ends this sequence, so gen_ and active_ are compared after each one, before items_ is read
// again.
void Sequence::Render(double from, double to, bool cycleStart, bool rewind) {
    const int gen = gen_;
    // While set, adding steps is refused, which keeps items_ from growing under the loops. The
    // guard below clears it on every way out, exceptions included.
    rendering_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{rendering_};
    auto stop = [&](Tween& step) {
        if (step.lostTarget_) {
            lostTarget_ = true;  // a step lost its target: the whole sequence stops silently
            return true;
        }
        return gen != gen_ || !active_;
    };
    if (rewind) {
        // Back to front, so when several steps drive the same value the earliest one writes its
        // start last.
        for (size_t k = items_.size(); k-- > 0;) {
            TweenPtr t = items_[k].tween;
            if (!t) continue;
            t->MoveTo(0);
            if (stop(*t)) return;
        }
    }
    if (to >= from) {
        for (size_t k = 0; k < items_.size(); ++k) {
            const Item& it = items_[k];
            if (!it.tween) {
                // The range excludes from and includes to, so a callback at 0.5 fires on the move
                // 0 to 0.5 and not again on 0.5 to 1. cycleStart admits one lying exactly on from,
                // such as a callback at 0.
                bool crossed = (it.at > from || (cycleStart && it.at >= from)) && it.at <= to;
                if (crossed) {
                    Fire(it.call);
                    if (gen != gen_ || !active_) return;
                }
                continue;
            }
            double s = it.at, span = it.span();
            if (s > to || s + span < from) continue;
            // The copied pointer keeps the tween alive even if MoveTo leads to items_ being
            // cleared.
            TweenPtr t = it.tween;
            // Clamping lands a step exactly on its end when a frame overshoots: start 1, span 2,
            // moving from 2.8 to 3.4 gives 2.4, cut to 2.
            t->MoveTo(std::clamp(to - s, 0.0, span));
            if (stop(*t)) return;
        }
    } else {
        // Moving backwards visits steps in reverse and fires no callbacks.
        for (size_t k = items_.size(); k-- > 0;) {
            const Item& it = items_[k];
            if (!it.tween) continue;
            double s = it.at, span = it.span();
            if (s > from || s + span < to) continue;
            TweenPtr t = it.tween;
            t->MoveTo(std::clamp(to - s, 0.0, span));
            if (stop(*t)) return;
        }
    }
}

}  // namespace engine
