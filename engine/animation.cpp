/*
 * Tracks how far animation clips have played; no pose is computed here. Play on either component
 * destroys the old graph and makes a new one, and each Update advances it by the frame's delta
 * time.
 */
#include "engine/animation.h"

#include "engine/world.h"

namespace engine {

namespace {
constexpr size_t kKeptClips = 64;
}

void PlayableGraph::Evaluate(double dt) {
    if (!valid_ || done_ || dt <= 0) return;
    time_ += dt;
    // A clip that does not loop stops exactly at its length and stays done; a looping one lets
    // time_ grow past it.
    if (!clip_.loop && time_ >= clip_.length) {
        time_ = clip_.length;
        done_ = true;
    }
}

std::shared_ptr<PlayableGraph> ClipAnimator::Play(const AnimationClip& clip) {
    // Callers may still hold the old graph through the returned pointer, so it is destroyed
    // explicitly, not just released.
    if (graph_) graph_->Destroy();
    graph_ = std::make_shared<PlayableGraph>(clip);
    history_.push_back(clip.name);
    // Trims in batches: at 129 names the oldest 65 go and 64 stay.
    if (history_.size() > 2 * kKeptClips) history_.erase(history_.begin(), history_.end() - kKeptClips);
    return graph_;
}

// A graph evaluated by the game clock's frame time: nothing to do without one, or once it had a
// frame at the stopped game clock.
static double GraphDue(const Component& c, const std::shared_ptr<PlayableGraph>& graph) {
    const World* w = c.world();
    if (!graph || (w && GameClockHeld(w->time()))) return kNeverDue;
    return kDueNow;
}

double ClipAnimator::NextUpdateDue() const {
    return GraphDue(*this, graph_);
}

double Animation::NextUpdateDue() const {
    return GraphDue(*this, graph_);
}

void ClipAnimator::Update() {
    if (graph_) graph_->Evaluate(Time::deltaTime());
}

const AnimationClip* Animation::GetClip(std::string_view name) const {
    if (!clip.name.empty() && clip.name == name) return &clip;
    for (const AnimationClip& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

bool Animation::Play() {
    return !clip.name.empty() && Play(clip.name);
}

bool Animation::Play(std::string_view name) {
    const AnimationClip* c = GetClip(name);
    // An unknown name leaves the current graph playing.
    if (!c) return false;
    if (graph_) graph_->Destroy();
    graph_ = std::make_shared<PlayableGraph>(*c);
    return true;
}

void Animation::Stop() {
    if (graph_) graph_->Destroy();
    graph_.reset();
}

void Animation::Start() {
    if (playAutomatically && !graph_) Play();
}

void Animation::Update() {
    if (graph_) graph_->Evaluate(Time::deltaTime());
}

}  // namespace engine
