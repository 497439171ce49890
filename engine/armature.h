// Skeletal animation without drawing: the components keep the clip tables of their animation
// data, advance the playing clips on the scaled clock in their Update (so time scale 0 and an
// inactive object freeze them), raise completion events and record everything they were asked
// to play.
//
// ArmatureComponent: a character armature. Play(name, playTimes) plays a clip of the table:
// playTimes -1 = the clip's own count from the data, 0 = forever, n = n times, then the
// "complete" event. A name that is not in the table plays nothing (logged).
//
// SkeletonAnimation / SkeletonGraphic: an effect skeleton (world object / UI graphic) whose
// AnimationState runs named animations on numbered tracks, with queued animations and
// completion events after every loop.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/reflect.h"
#include "engine/ui.h"

namespace engine {

// One played animation, as recorded by the components (the most recent kKeptPlays or more of
// each component).
inline constexpr size_t kKeptPlays = 64;
struct AnimationPlayRecord {
    std::string clip;
    int playTimes = 0;  // armature: the resolved count (0 = forever); skeleton: 1 or 0 (loop)
    int track = 0;
    bool loop = false;
    bool queued = false;  // skeleton: AddAnimation
    double time = 0;      // scaled game seconds
    int64_t frame = 0;
};

// ---------------------------------------------------------------- armature

struct ArmatureClip {
    std::string name;
    float duration = 1;  // seconds of one play
    int playTimes = 0;   // the data's own count: 0 = forever
    SIZZLE_RECORD(ArmatureClip, name, duration, playTimes)
};

enum class ArmatureEventType { Start, LoopComplete, Complete };
struct ArmatureEvent {
    ArmatureEventType type;
    std::string clip;
    // "start", "loopComplete", "complete"
    const char* typeName() const;
};

class ArmatureComponent : public Component {
public:
    std::string armatureName;
    std::string animationName;  // played when the component starts, if set and nothing else plays
    bool flipX = false;
    bool flipY = false;
    float timeScale = 1;
    std::vector<ArmatureClip> clips;

    // Plays a clip from its start; false (nothing changes) for a clip not in the table.
    bool Play(std::string_view name, int playTimes = -1);
    void Stop();
    bool HasClip(std::string_view name) const;
    // Seconds of one play, -1 for a clip not in the table.
    float ClipLength(std::string_view name) const;
    void AddClip(std::string name, float duration, int playTimes = 0);
    void SetClips(std::initializer_list<ArmatureClip> list) { clips = list; }

    const std::string& currentClip() const { return current_; }
    int playTimes() const { return playTimes_; }  // resolved count of the current play
    int playCount() const { return loopsDone_; }  // completed loops of the current play
    bool isPlaying() const { return playing_; }
    bool isCompleted() const { return completed_; }
    float currentTime() const { return static_cast<float>(time_); }  // seconds since the play began

    int AddEventListener(std::function<void(const ArmatureEvent&)> fn);
    void RemoveEventListener(int id);
    const std::vector<AnimationPlayRecord>& history() const { return history_; }

    SIZZLE_FIELDS(ArmatureComponent, armatureName, animationName, flipX, flipY, timeScale, clips)

    // Plays on the game clock: nothing to do when stopped, or once it had a frame at the
    // stopped game clock.
    double NextUpdateDue() const override;

protected:
    void Start() override;
    void Update() override;

private:
    const ArmatureClip* Find(std::string_view name) const;
    void Emit(ArmatureEventType type);
    void Advance(double dt);
    std::string current_;
    double duration_ = 0;
    int playTimes_ = 0;
    int loopsDone_ = 0;
    double time_ = 0;
    bool playing_ = false;
    bool completed_ = false;
    int generation_ = 0;
    std::vector<std::pair<int, std::function<void(const ArmatureEvent&)>>> listeners_;
    int lastListener_ = 0;
    std::vector<AnimationPlayRecord> history_;
};

// ---------------------------------------------------------------- skeleton

struct SkeletonAnimationData {
    std::string name;
    float duration = 1;
    SIZZLE_RECORD(SkeletonAnimationData, name, duration)
};

class AnimationState;

class TrackEntry {
public:
    int trackIndex = 0;
    std::string animation;
    bool loop = false;
    float animationDuration = 0;
    float delay = 0;      // seconds after which a queued entry replaces the one before it
    float trackTime = 0;  // seconds since the entry started
    float timeScale = 1;
    int completedLoops = 0;
    bool IsComplete() const { return trackTime >= animationDuration; }
    // Runs after every completed loop of this entry.
    void OnComplete(std::function<void(TrackEntry&)> fn) { complete_.push_back(std::move(fn)); }

private:
    friend class AnimationState;
    std::vector<std::function<void(TrackEntry&)>> complete_;
    std::shared_ptr<TrackEntry> next_;  // queued
    bool started_ = false;
};

class AnimationState {
public:
    using Listener = std::function<void(TrackEntry&)>;
    // `lookup` gives an animation's duration, or a negative number when it does not exist.
    explicit AnimationState(std::function<float(std::string_view)> lookup);

    // Replaces what the track plays (and its queue); nullptr (logged) for an unknown animation.
    std::shared_ptr<TrackEntry> SetAnimation(int track, std::string_view name, bool loop);
    // Queues after the last entry of the track. delay <= 0: after the last entry's current loop
    // (plus delay); with an empty track it starts at once.
    std::shared_ptr<TrackEntry> AddAnimation(int track, std::string_view name, bool loop, float delay);
    void ClearTrack(int track);
    void ClearTracks();
    TrackEntry* GetCurrent(int track) const;
    void Update(float dt);

    float timeScale = 1;
    int AddStartListener(Listener fn);
    int AddCompleteListener(Listener fn);
    void RemoveListener(int id);

    // Filled by the owner so that plays are recorded.
    std::function<void(const TrackEntry&, bool queued)> onRecord;

private:
    std::shared_ptr<TrackEntry> Make(int track, std::string_view name, bool loop);
    void Begin(TrackEntry& e);
    void Advance(std::shared_ptr<TrackEntry> e, float dt);
    std::function<float(std::string_view)> lookup_;
    std::map<int, std::shared_ptr<TrackEntry>> tracks_;
    struct L {
        int id;
        bool complete;
        Listener fn;
    };
    std::vector<L> listeners_;
    int lastId_ = 0;
    int generation_ = 0;
};

// The animation data, state and history shared by the two skeleton components.
class SkeletonCore {
public:
    SkeletonCore();
    std::string skeletonDataAsset;
    std::string initialSkinName = "default";
    std::string startingAnimation;
    bool startingLoop = false;
    float timeScale = 1;
    bool unscaledTime = false;
    std::vector<SkeletonAnimationData> animations;
    std::vector<std::string> skins;  // empty: any skin name is taken

    AnimationState& state() { return state_; }
    bool HasAnimation(std::string_view name) const;
    float AnimationLength(std::string_view name) const;  // -1 when missing
    void AddAnimationData(std::string name, float duration);
    // False (skin unchanged) for a skin the data does not have.
    bool SetSkin(std::string_view name);
    const std::string& skin() const { return skin_; }
    const std::vector<AnimationPlayRecord>& history() const { return history_; }

protected:
    void CoreStart();
    void CoreUpdate(float scaledDt, float unscaledDt);
    // NextUpdateDue of the components: on the device clock every frame; on the game clock as the
    // armature's.
    double CoreDue(const World* w) const;

private:
    AnimationState state_;
    std::string skin_;
    std::vector<AnimationPlayRecord> history_;
};

// An effect skeleton in the world.
class SkeletonAnimation : public Component, public SkeletonCore {
public:
    SIZZLE_FIELDS(SkeletonAnimation, skeletonDataAsset, initialSkinName, startingAnimation, startingLoop,
                  timeScale, unscaledTime, animations, skins)
    double NextUpdateDue() const override { return CoreDue(world()); }

protected:
    void Start() override;
    void Update() override;
};

// An effect skeleton drawn by the UI.
class SkeletonGraphic : public Graphic, public SkeletonCore {
public:
    SIZZLE_DERIVED_FIELDS(SkeletonGraphic, Graphic, skeletonDataAsset, initialSkinName, startingAnimation,
                          startingLoop, timeScale, unscaledTime, animations, skins)
    double NextUpdateDue() const override { return CoreDue(world()); }

protected:
    void Start() override;
    void Update() override;
};

}  // namespace engine
