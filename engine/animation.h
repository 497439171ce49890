// Clip animation of an object, without drawing. A clip has a name and a length in seconds and
// loops or plays once. The engine's animator (ClipAnimator) plays a clip on its object through a
// playback graph: one graph a play, advanced on the scaled clock while the object is active, done
// once a clip that does not loop has run its length; a destroyed graph is no longer valid and
// plays nothing. The older Animation component plays clips of its own list by name.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json_record.h"
#include "engine/object.h"
#include "engine/reflect.h"

namespace engine {

struct AnimationClip {
    std::string name;
    float length = 1;  // seconds of one play
    bool loop = false;
    SIZZLE_RECORD(AnimationClip, name, length, loop)
};

// One play of one clip.
class PlayableGraph {
public:
    explicit PlayableGraph(AnimationClip clip) : clip_(std::move(clip)) {}
    bool IsValid() const { return valid_; }
    void Destroy() { valid_ = false; }
    // Moves the play on by `dt` seconds (nothing once destroyed or done).
    void Evaluate(double dt);
    const AnimationClip& clip() const { return clip_; }
    double time() const { return time_; }
    bool isDone() const { return done_; }
    bool isPlaying() const { return valid_ && !done_; }

private:
    AnimationClip clip_;
    double time_ = 0;
    bool valid_ = true;
    bool done_ = false;
};

// The animator: each Play starts a new graph for the clip (the one before is destroyed) and
// keeps it running every frame.
class ClipAnimator : public Component {
public:
    std::shared_ptr<PlayableGraph> Play(const AnimationClip& clip);
    // The running graph (nullptr before the first play).
    const std::shared_ptr<PlayableGraph>& graph() const { return graph_; }
    // The clips played, oldest first (the most recent 64 or more).
    const std::vector<std::string>& history() const { return history_; }

    SIZZLE_FIELDS(ClipAnimator)

    // The graph runs on the game clock.
    double NextUpdateDue() const override;

protected:
    void Update() override;

private:
    std::shared_ptr<PlayableGraph> graph_;
    std::vector<std::string> history_;
};

// The older clip component: a default clip and a list to play by name, started when the object
// starts if playAutomatically is set.
class Animation : public Component {
public:
    AnimationClip clip;
    std::vector<AnimationClip> clips;
    bool playAutomatically = true;

    // Plays the default clip; false when it has no name.
    bool Play();
    // Plays the clip of that name (the default clip or one of the list); false when there is none.
    bool Play(std::string_view name);
    void Stop();
    bool isPlaying() const { return graph_ && graph_->isPlaying(); }
    bool IsPlaying(std::string_view name) const { return isPlaying() && graph_->clip().name == name; }
    // The clip of that name, nullptr when there is none.
    const AnimationClip* GetClip(std::string_view name) const;

    SIZZLE_FIELDS(Animation, clip, clips, playAutomatically)

    // The graph runs on the game clock.
    double NextUpdateDue() const override;

protected:
    void Start() override;
    void Update() override;

private:
    std::shared_ptr<PlayableGraph> graph_;
};

}  // namespace engine
