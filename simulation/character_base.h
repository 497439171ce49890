// BaseCharacter: what every figure on the map (customer, chef, pet, special character) shares: a
// logic status with a change notice, a per-frame logic step, step-by-step walking along a path
// of world positions with one linear tween per step, a facing flag and an armature whose clips
// the kinds name per animation slot.
//
// Walking: MovePaths stores the points (next first), writes `move` and tweens to the first
// point; each completed step drops that point and starts the next, and the last one calls
// FinishedMove, which looks at `last_logicStatus` (the status the walk began in). Any status
// other than `move` at a step's completion ends the walk silently, and stopping the tween never
// runs its completion.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/armature.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "simulation/map_types.h"

namespace sizzle {

// Marker of everything that acts as a character.
class ICharactor {
public:
    virtual ~ICharactor() = default;
};

// "init", "move", ... for logs.
const char* CharacterStatusName(CharacterStatus s);

class BaseCharacter : public engine::Component, public ICharactor {
public:
    static constexpr float kMoveSpeed = 0.4f;  // seconds per path point

    virtual CharacterStatus LogicStatus() const { return current_logicStatus; }
    // A different value moves the current one to last_logicStatus and runs ChangeStatus; the
    // same value again does nothing.
    virtual void LogicStatus(CharacterStatus value);
    // Base: the status listener, when set.
    virtual void ChangeStatus();
    // Both status fields `init` (no notice) and the id.
    virtual void InitCharacter(int id);
    virtual void UpdataCharacter() {}
    virtual void UpdataLogic() {}
    virtual bool IsCanMove() const;
    // Base: `idle_stand`.
    virtual void FinishedMove();
    virtual std::string GetAnimName(AnimName anim) const;

    // Walks the points in order (nothing for an empty list).
    void MovePaths(std::vector<engine::Vector3> paths);
    // Starts the step to the first point; false when no point is left.
    bool MoveToNextNode();
    // A single straight step (status `move`); FinishedMove on arrival.
    void MoveToNode(engine::Vector3 end);
    // Stops the running step without its completion; the status stays.
    void BreakMove();
    // The armature's horizontal flip: true faces toward increasing x.
    bool FlipX() const;
    void FlipX(bool flip);
    // Plays the slot's clip; -1 = the clip's own play count.
    void PlayAnim(AnimName anim, int times = -1);

    CharacterStatus last_logicStatus = CharacterStatus::init;
    CharacterStatus current_logicStatus = CharacterStatus::init;
    std::function<void(BaseCharacter*)> OnStatusChange;
    int role_id = 0;
    float timer = 0;
    float move_speed = kMoveSpeed;
    std::vector<engine::Vector3> move_paths;
    engine::TweenPtr move_tweener;
    engine::Ref<engine::ArmatureComponent> anim_role;  // the armature on this object

    SIZZLE_FIELDS(BaseCharacter, role_id, move_speed, anim_role)

    // The status machines follow the game clock: once a character has had a frame at the
    // stopped clock without changing status in it, more frames before the clock runs again
    // change nothing.
    double NextUpdateDue() const override;

protected:
    void Awake() override;
    void Update() override { UpdataLogic(); }
    void OnDestroy() override { BreakMove(); }

    // The frame time on the scaled clock.
    static float DeltaTime();

private:
    bool flipFallback_ = false;  // facing of a character without an armature
    int64_t statusFrame_ = -1;   // the frame of the last status change
};

}  // namespace sizzle
