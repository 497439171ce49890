/*
 * Moves a character along a list of points and keeps its status, facing and animation in step. A
 * movement command enters at CtrlPlayerMove, which finds a path and passes it to MovePaths; from
 * there each finished tween starts the next until the list is empty and FinishedMove sets the
 * standing status. The status also acts as the walk's permit: tween completions go on only while
 * it is `move`, so setting another status ends the walk at the next node.
 */
#include "simulation/character_base.h"

#include <algorithm>

#include "engine/world.h"
#include "simulation/map_controller.h"
#include "simulation/map_manager.h"

namespace sizzle {

const char* CharacterStatusName(CharacterStatus s) {
    switch (s) {
        case CharacterStatus::init:
            return "init";
        case CharacterStatus::move:
            return "move";
        case CharacterStatus::idle_queue:
            return "idle_queue";
        case CharacterStatus::idle_stand:
            return "idle_stand";
        case CharacterStatus::sit_ready:
            return "sit_ready";
        case CharacterStatus::sit_idle:
            return "sit_idle";
        case CharacterStatus::cook:
            return "cook";
        case CharacterStatus::serving:
            return "serving";
        case CharacterStatus::eat:
            return "eat";
        case CharacterStatus::recycle:
            return "recycle";
    }
    // Reached by a value outside the enum, since the switch has no default.
    return "unknown";
}

// While the game clock is held a character rests, except that a status change still gets its
// update: a status set in frame 50 keeps it due while the count is 50, and from 51 on it is not
// due until the clock runs again.
double BaseCharacter::NextUpdateDue() const {
    const engine::World* w = world();
    if (!w || !engine::GameClockHeld(w->time()) || statusFrame_ >= w->time().frameCount)
        return engine::kDueNow;
    return engine::kNeverDue;
}

float BaseCharacter::DeltaTime() {
    return engine::Time::deltaTime();
}

void BaseCharacter::Awake() {
    // A component assigned beforehand is kept.
    if (!anim_role) anim_role = GetComponent<engine::ArmatureComponent>();
}

void BaseCharacter::LogicStatus(CharacterStatus value) {
    // Setting the present status again is no change: `last_logicStatus` survives and no listener
    // is called.
    if (value == current_logicStatus) return;
    last_logicStatus = current_logicStatus;
    current_logicStatus = value;
    if (const engine::World* w = world()) statusFrame_ = w->time().frameCount;
    // Comes last, so the listener sees both statuses and the frame already updated.
    ChangeStatus();
}

void BaseCharacter::ChangeStatus() {
    if (OnStatusChange) OnStatusChange(this);
}

// Writes the fields directly, past LogicStatus, so a reset calls no listener and stamps no frame.
void BaseCharacter::InitCharacter(int id) {
    last_logicStatus = CharacterStatus::init;
    current_logicStatus = CharacterStatus::init;
    role_id = id;
}

// `move` is not in the list, so CtrlPlayerMove ignores a new goal until the current walk has
// ended.
bool BaseCharacter::IsCanMove() const {
    switch (current_logicStatus) {
        case CharacterStatus::init:
        case CharacterStatus::idle_queue:
        case CharacterStatus::idle_stand:
        case CharacterStatus::cook:
        case CharacterStatus::serving:
        case CharacterStatus::eat:
            return true;
        default:
            return false;
    }
}

void BaseCharacter::FinishedMove() {
    LogicStatus(CharacterStatus::idle_stand);
}

std::string BaseCharacter::GetAnimName(AnimName) const {
    // PlayAnim takes the empty name as nothing to play.
    return {};
}

void BaseCharacter::MovePaths(std::vector<engine::Vector3> paths) {
    if (paths.empty()) return;
    move_paths = std::move(paths);
    // Must precede the first tween, whose completion does nothing unless the status is `move`. An
    // empty path has returned by now, leaving status and current tween as they were.
    LogicStatus(CharacterStatus::move);
    MoveToNextNode();
    PlayAnim(AnimName::walk, -1);
}

// Walks to the front node, which is removed on arrival, not on departure. With nodes A and B,
// arriving at A erases it and starts B; arriving at B empties the list, so the next call gives
// false and the walk finishes.
bool BaseCharacter::MoveToNextNode() {
    if (move_paths.empty()) return false;
    const engine::Vector3 next = move_paths.front();
    // From x 2 to x 5, d is -3 and the figure is flipped; a purely vertical step gives 0 and keeps
    // the facing.
    const float d = transform()->position().x - next.x;
    if (d > 0)
        FlipX(false);
    else if (d < 0)
        FlipX(true);
    BreakMove();
    engine::Ref<BaseCharacter> self(this);
    move_tweener = engine::Tweens::Move(transform(), next, move_speed)
                       ->SetEase(engine::Ease::Linear)
                       ->OnComplete([self] {
                           BaseCharacter* c = self.get();
                           // The character may be gone or in another status by the time the tween
                           // completes.
                           if (!c || c->current_logicStatus != CharacterStatus::move) return;
                           if (!c->move_paths.empty()) c->move_paths.erase(c->move_paths.begin());
                           if (!c->MoveToNextNode()) c->FinishedMove();
                       });
    return true;
}

// One straight tween without a path: it leaves `move_paths` alone and starts no walk animation.
// Unlike in MoveToNextNode, an equal x sets the flip to false.
void BaseCharacter::MoveToNode(engine::Vector3 end) {
    LogicStatus(CharacterStatus::move);
    FlipX(end.x > transform()->position().x);
    BreakMove();
    engine::Ref<BaseCharacter> self(this);
    move_tweener =
        engine::Tweens::Move(transform(), end, move_speed)->SetEase(engine::Ease::Linear)->OnComplete([self] {
            BaseCharacter* c = self.get();
            if (c && c->current_logicStatus == CharacterStatus::move) c->FinishedMove();
        });
}

// Called before each new tween, so that two never pull at the same transform.
void BaseCharacter::BreakMove() {
    if (move_tweener) {
        move_tweener->Kill(false);
        move_tweener.reset();
    }
}

bool BaseCharacter::FlipX() const {
    // The fallback remembers the facing while there is no armature; it is not carried over to one
    // set later.
    return anim_role ? anim_role->flipX : flipFallback_;
}

void BaseCharacter::FlipX(bool flip) {
    if (anim_role)
        anim_role->flipX = flip;
    else
        flipFallback_ = flip;
}

void BaseCharacter::PlayAnim(AnimName anim, int times) {
    if (!anim_role) return;
    const std::string clip = GetAnimName(anim);
    if (!clip.empty()) anim_role->Play(clip, times);
}

// ---------------------------------------------------------------- the map's movement command

void GameMapManager::CtrlPlayerMove(BaseCharacter* role, engine::Vector3Int endPosInt) {
    if (!role || !role->IsCanMove() || !ctrl_map) return;
    auto path = ctrl_map->FindPath_V3(role->transform()->position(), endPosInt);
    if (!path || path->empty()) return;  // no way there, or already in the goal cell
    const CharacterStatus s = role->LogicStatus();
    // Read before MovePaths changes the status to `move`.
    if (s == CharacterStatus::idle_queue || s == CharacterStatus::init) {
        // Queueing customers stand slightly scattered inside their cell.
        const engine::Vector2 cell = ctrl_map->CellOffset();
        engine::Random& r = world()->random();
        // The path arrives goal first, so the front is the final stop and only that is shifted.
        // With a cell offset of 1 by 1, x moves by -0.2 to 0.2 and y by 0 to 0.4.
        path->front().x += r.Range(-0.2f * cell.x, 0.2f * cell.x);
        path->front().y += r.Range(0.0f, 0.4f * cell.y);
    }
    // MovePaths walks from the front, so the nearest node has to come first.
    std::reverse(path->begin(), path->end());
    role->MovePaths(std::move(*path));
}

}  // namespace sizzle
