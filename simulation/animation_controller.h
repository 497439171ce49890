// AnimationController: plays clip animations on its own object through the engine's animator
// (engine::ClipAnimator, added to the object when it has none). Nothing in the simulation calls
// it; scenes place it where an object plays a clip of its own (a sign, a banner).
#pragma once
#include <memory>
#include <vector>

#include "engine/animation.h"
#include "engine/object.h"

namespace sizzle {

class AnimationController : public engine::Component {
public:
    engine::AnimationClip clip;                // what Play() plays
    std::vector<engine::AnimationClip> clips;  // what Play(index) chooses from

    // Shows the object and plays `clip`.
    void Play();
    // Shows the object and plays `src`.
    void Play(const engine::AnimationClip& src);
    // 0 for an index outside `clips`; otherwise shows the object, plays clips[index] and gives
    // that clip's length in seconds.
    float Play(int index);

    // The playback graph of the last play (nullptr before any).
    const std::shared_ptr<engine::PlayableGraph>& graph() const { return graph_; }

    SIZZLE_FIELDS(AnimationController, clip, clips)

protected:
    // A disabled object ends its play: the graph, when still valid, is destroyed.
    void OnDisable() override;

private:
    std::shared_ptr<engine::PlayableGraph> graph_;
};

}  // namespace sizzle
