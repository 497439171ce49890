/*
 * Switches the object on and hands a clip to its ClipAnimator; all plays meet in the overload
 * taking a clip, which keeps the latest graph for OnDisable to destroy.
 */
#include "simulation/animation_controller.h"

namespace sizzle {

void AnimationController::Play() {
    Play(clip);
}

void AnimationController::Play(const engine::AnimationClip& src) {
    gameObject()->SetActive(true);
    engine::ClipAnimator* animator = gameObject()->GetComponent<engine::ClipAnimator>();
    if (!animator) animator = gameObject()->AddComponent<engine::ClipAnimator>();
    graph_ = animator->Play(src);
}

float AnimationController::Play(int index) {
    if (index < 0 || index >= static_cast<int>(clips.size())) return 0;
    // A copy, because activating the object can run code that changes `clips` before the length is
    // read.
    const engine::AnimationClip chosen = clips[static_cast<size_t>(index)];
    Play(chosen);
    return chosen.length;
}

void AnimationController::OnDisable() {
    if (graph_ && graph_->IsValid()) graph_->Destroy();
}

}  // namespace sizzle
