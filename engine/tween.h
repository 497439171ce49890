// Tweens: values that move over time with an easing curve, run by the World's TweenManager in the
// tween stage of every frame.
//
//   auto t = engine::Tweens::Move(transform, to, 0.4f)->SetEase(engine::Ease::Linear)->OnComplete(fn);
//   auto s = engine::Tweens::Sequence();
//   s->Append(Tweens::Scale(tr, 1.3f, 0.2f))->AppendInterval(0.5f)->AppendCallback(fn)->SetLoops(-1);
//   t->Kill();   // never runs the completion; Kill(true) completes first
//
// Rules that game code relies on:
// - A tween starts by itself on the first frame after it is made; its start value is read then
//   (after its delay), so a tween appended to a sequence starts from wherever the previous step
//   left the target. From() is the exception: it jumps to its value at once.
// - The default ease of a tween is OutQuad; sequences run on linear time.
// - Loops: SetLoops(n) plays n times in total, -1 forever. Yoyo plays every second loop backwards.
// - Scaled tweens follow Time.deltaTime (frozen at time scale 0), SetUpdate(true) uses the
//   unscaled frame time.
// - A tween whose target (or SetLink object) has been destroyed stops silently: no completion.
//   A sequence stops the same way when one of its steps finds its target gone.
// - Tweens made while the tween stage runs (e.g. in a completion) first move on the next frame.
// - A tween added to a sequence belongs to it: Pause/Play/Kill/Complete/Restart on the step do
//   nothing; control the sequence. Steps are accepted only before the sequence starts.
// - Sequence callbacks fire when the timeline passes them going forward (not on yoyo returns).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/reflect.h"

namespace engine {

class World;
class Object;
class Transform;
class RectTransform;
class Graphic;
class CanvasGroup;
class Image;

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// The eased fraction for t in [0, 1] (t is clamped). Every curve gives 0 at 0 and 1 at 1; Back and
// Elastic overshoot in between.
float EaseValue(Ease ease, float t);
const char* EaseName(Ease ease);

// An editor-made curve: keys with Hermite tangents, clamped outside the first and last key.
struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;
    SIZZLE_RECORD(Keyframe, time, value, inTangent, outTangent)
};
struct AnimationCurve {
    std::vector<Keyframe> keys;
    float Evaluate(float time) const;
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    SIZZLE_RECORD(AnimationCurve, keys)
};

enum class LoopType { Restart, Yoyo };
// Fast: rotations take the shortest way round; FastBeyond360: the literal angle difference.
enum class RotateMode { Fast, FastBeyond360 };

class Tween;
class Sequence;
using TweenPtr = std::shared_ptr<Tween>;
using SequencePtr = std::shared_ptr<Sequence>;
using TweenCallback = std::function<void()>;

class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // --- settings, chainable ---
    TweenPtr SetEase(Ease ease);
    TweenPtr SetEase(std::function<float(float)> curve);  // maps 0..1 to the eased fraction
    TweenPtr SetEase(const AnimationCurve& curve);        // curve time is stretched over the tween
    TweenPtr SetDelay(float seconds);
    TweenPtr SetLoops(int loops, LoopType type = LoopType::Restart);
    TweenPtr SetUpdate(bool unscaledTime);
    TweenPtr SetRelative(bool relative = true);  // the end value is an offset from the start value
    TweenPtr SetAutoKill(bool autoKill);         // false: a finished tween stays for Restart()
    TweenPtr SetLink(Object* owner);             // stops silently once `owner` is destroyed
    // Plays from the given value to the current one; the target jumps to the given value now.
    virtual TweenPtr From();
    TweenPtr OnStart(TweenCallback fn);
    TweenPtr OnUpdate(TweenCallback fn);
    TweenPtr OnStepComplete(TweenCallback fn);  // after every loop
    TweenPtr OnComplete(TweenCallback fn);      // after the last loop; never on Kill()

    // --- control ---
    TweenPtr Pause();
    TweenPtr Play();
    // Stops the tween for good. With complete = true it first jumps to its end and runs its
    // completion (not for endless loops, which have no end).
    void Kill(bool complete = false);
    // Jumps to the end and runs the completion; nothing for endless loops or finished tweens.
    void Complete();
    // Back to the start (delay included) and playing.
    void Restart();

    // --- state ---
    bool IsActive() const { return active_; }
    bool IsPlaying() const { return active_ && playing_ && !complete_; }
    bool IsComplete() const { return complete_; }
    float Duration(bool includeLoops = true) const;
    float Elapsed() const { return static_cast<float>(time_); }  // delay included
    int CompletedLoops() const { return completedLoops_; }
    bool IsSequenced() const { return nested_; }

protected:
    friend class TweenManager;
    friend class Sequence;
    friend struct TweenFactory;
    Tween() = default;

    // Shows the tween at cycle position `to`, coming from `from` (positions within one cycle, in
    // seconds). cycleStart: this move begins a cycle; rewind: a Restart loop begins, put every
    // step back to its start first.
    virtual void Render(double from, double to, bool cycleStart, bool rewind) = 0;
    // A target or link is gone.
    virtual bool Lost() const;
    // The tween moves `target` or is linked to it.
    virtual bool AimsAt(const Object* target) const;
    // Drops callbacks (and nested steps) so that nothing captured outlives a dead tween.
    virtual void Release();

    // Moves the tween's own clock (delay included) to `target`, crossing loops and firing the
    // step and completion callbacks on the way forward.
    void MoveTo(double target);
    void Advance(float dt);
    double FullDuration() const;
    double CyclePos(int cycle, double p) const;
    void Fire(const TweenCallback& fn);
    void Finish();

    float ease01(float t) const;

    double duration_ = 0;  // one loop
    double delay_ = 0;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    Ease ease_ = Ease::OutQuad;
    std::function<float(float)> curve_;
    bool unscaled_ = false;
    bool relative_ = false;
    bool autoKill_ = true;
    bool active_ = true;
    bool playing_ = true;
    bool started_ = false;  // delay over, OnStart fired
    bool complete_ = false;
    bool nested_ = false;
    bool lostTarget_ = false;
    bool onStartFired_ = false;
    bool cycleStartPending_ = true;
    int gen_ = 0;  // bumped by Kill/Complete/Restart so that a running move stops
    std::shared_ptr<Object*> link_;

    double time_ = 0;  // total time, delay included
    int cycle_ = 0;
    double pos_ = 0;  // position in forward time within cycle_
    int completedLoops_ = 0;

    TweenCallback onStart_, onUpdate_, onStepComplete_, onComplete_;
};

// A tween of 1 to 4 float channels read and written through a getter and a setter.
class Tweener final : public Tween {
public:
    using Getter = std::function<void(float* out)>;
    using Setter = std::function<void(const float* in)>;
    Tweener(int channels, Getter get, Setter set, const float* end, float duration, Object* target);
    TweenPtr From() override;
    // Angles in degrees: the change is taken the short way round.
    void WrapAngles(bool on) { wrapAngles_ = on; }
    // Keeps the eased fraction inside [0, 1] (fill amounts, alpha).
    void ClampResult(float lo, float hi) {
        clamp_ = true;
        lo_ = lo;
        hi_ = hi;
    }

protected:
    void Render(double from, double to, bool cycleStart, bool rewind) override;
    bool Lost() const override;
    bool AimsAt(const Object* target) const override;
    void Release() override;

private:
    void Startup();
    int n_;
    Getter get_;
    Setter set_;
    float given_[4] = {0, 0, 0, 0};
    float start_[4] = {0, 0, 0, 0};
    float change_[4] = {0, 0, 0, 0};
    bool startedUp_ = false;
    bool from_ = false;
    bool wrapAngles_ = false;
    bool clamp_ = false;
    float lo_ = 0, hi_ = 1;
    std::shared_ptr<Object*> target_;
};

// Steps on one timeline: tweens, intervals and callbacks.
class Sequence final : public Tween {
public:
    Sequence() = default;
    // Adds a tween that has not started and is in no other sequence; others are refused (logged).
    SequencePtr Append(TweenPtr t);
    SequencePtr Join(TweenPtr t);              // starts with the step added last
    SequencePtr Insert(float at, TweenPtr t);  // at a fixed time of the sequence
    SequencePtr Prepend(TweenPtr t);           // at the start, moving every other step later
    SequencePtr AppendInterval(float seconds);
    SequencePtr PrependInterval(float seconds);
    SequencePtr AppendCallback(TweenCallback fn);
    SequencePtr InsertCallback(float at, TweenCallback fn);

    // Settings with the sequence's own type, so that chains keep going.
    SequencePtr SetLoops(int loops, LoopType type = LoopType::Restart);
    SequencePtr SetDelay(float seconds);
    SequencePtr SetUpdate(bool unscaledTime);
    SequencePtr SetAutoKill(bool autoKill);
    SequencePtr SetLink(Object* owner);
    SequencePtr OnStart(TweenCallback fn);
    SequencePtr OnUpdate(TweenCallback fn);
    SequencePtr OnStepComplete(TweenCallback fn);
    SequencePtr OnComplete(TweenCallback fn);
    size_t StepCount() const { return items_.size(); }

protected:
    void Render(double from, double to, bool cycleStart, bool rewind) override;
    void Release() override;

private:
    struct Item {
        double at = 0;
        TweenPtr tween;      // or
        TweenCallback call;  // a callback at `at`
        double span() const { return tween ? tween->FullDuration() : 0; }
    };
    SequencePtr self();
    bool Accept(const TweenPtr& t);
    void Place(double at, TweenPtr t, bool prepend = false);
    void Shift(double by);
    std::vector<Item> items_;  // ordered by start time, then by insertion
    double lastInsert_ = 0;
    bool rendering_ = false;
};

// The World's running tweens; its update is the World's tween stage.
class TweenManager {
public:
    explicit TweenManager(World& w);
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    void Add(TweenPtr t);
    void Update();
    // Kills the tweens aimed at or linked to `target`; returns how many.
    int Kill(const Object* target, bool complete = false);
    void KillAll(bool complete = false);
    // Live tweens that are not steps of a sequence.
    size_t ActiveCount() const;
    // When a tween next moves (engine/time_due.h): now while one plays on a running clock, the
    // end of its delay while it waits, never while every one is paused or frozen with the game
    // clock.
    double NextDue() const;

private:
    World& world_;
    std::vector<TweenPtr> tweens_;
    std::shared_ptr<TweenManager*> alive_;
};

// Makers of the usual tweens (registered with the current World's TweenManager). A missing target
// gives a dead tween that can still be chained.
namespace Tweens {
TweenPtr Move(Transform* t, Vector3 to, float duration);
TweenPtr MoveX(Transform* t, float to, float duration);
TweenPtr MoveY(Transform* t, float to, float duration);
TweenPtr LocalMove(Transform* t, Vector3 to, float duration);
TweenPtr LocalMoveX(Transform* t, float to, float duration);
TweenPtr LocalMoveY(Transform* t, float to, float duration);
TweenPtr AnchorPos(RectTransform* t, Vector2 to, float duration);
TweenPtr AnchorPosX(RectTransform* t, float to, float duration);
TweenPtr AnchorPosY(RectTransform* t, float to, float duration);
TweenPtr Scale(Transform* t, Vector3 to, float duration);
TweenPtr Scale(Transform* t, float to, float duration);
// Euler angles in degrees (z for 2D); world rotation and local rotation.
TweenPtr Rotate(Transform* t, Vector3 to, float duration, RotateMode mode = RotateMode::Fast);
TweenPtr LocalRotate(Transform* t, Vector3 to, float duration, RotateMode mode = RotateMode::Fast);
TweenPtr Fade(Graphic* g, float alpha, float duration);
TweenPtr Fade(CanvasGroup* g, float alpha, float duration);
TweenPtr Color(Graphic* g, engine::Color to, float duration);
TweenPtr FillAmount(Image* img, float to, float duration);
TweenPtr Value(float from, float to, float duration, std::function<void(float)> setter);
TweenPtr Value(Vector3 from, Vector3 to, float duration, std::function<void(Vector3)> setter);
TweenPtr To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration);
TweenPtr To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 to, float duration);
SequencePtr Sequence();
int Kill(const Object* target, bool complete = false);
void KillAll(bool complete = false);
size_t ActiveCount();
}  // namespace Tweens

}  // namespace engine
