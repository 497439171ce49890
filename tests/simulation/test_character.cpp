// Characters: status writes and their notice, step-by-step walking with one tween per point,
// facing, the map's movement command (paths come goal first and are walked reversed, queueing
// characters scatter inside the goal cell), cut walks, and the four kinds' clip and movement
// tables.
#include <gtest/gtest.h>

#include <vector>

#include "engine/tilemap.h"
#include "simulation/chef_controller.h"
#include "simulation/customer_controller.h"
#include "simulation/guest_role.h"
#include "simulation/map_controller.h"
#include "simulation/map_manager.h"
#include "simulation/pet_controller.h"
#include "tests/support/test_world.h"

using engine::GameObject;
using engine::Vector3;
using engine::Vector3Int;
using sizzle::AnimName;
using sizzle::BaseCharacter;
using sizzle::CharacterStatus;
using sizzle::GameMapManager;
using sizzle::MapController;

namespace {

// The base character with its arrivals counted.
class Walker : public BaseCharacter {
public:
    // The count goes up before the base handling runs, so an arrival is recorded whatever status
    // the base then sets.
    void FinishedMove() override {
        ++arrivals;
        BaseCharacter::FinishedMove();
    }
    int arrivals = 0;
};

// A 9 x 9 open floor around the origin on cells of 0.5 x 0.4, with a map manager that uses it.
class CharacterTest : public ::testing::Test {
protected:
    // Builds the floor first and the manager last, because the manager's movement command needs a
    // controller that already has its tilemap. Cells run from -4 to 4 on both axes, so (4, 4) is a
    // corner.
    void SetUp() override {
        auto* mapObj = GameObject::Create("Map");
        grid = mapObj->AddComponent<engine::Grid>();
        grid->cellSize = {0.5f, 0.4f, 0};
        tiles = GameObject::Create("Floor", mapObj->transform())->AddComponent<engine::Tilemap>();
        for (int y = -4; y <= 4; ++y)
            for (int x = -4; x <= 4; ++x) tiles->SetTile({x, y, 0}, "floor");
        ctrl = mapObj->AddComponent<MapController>();
        ctrl->m_tilemap = tiles;
        ctrl->tile_path = "path";
        map = GameObject::Create("GameMapManager")->AddComponent<GameMapManager>();
        map->ctrl_map = ctrl;
    }
    // Places the character on the standing point of the cell, the same point a finished walk is
    // compared with, so start and goal use one coordinate rule.
    template <class T = Walker>
    T* Make(Vector3Int cell) {
        T* c = GameObject::Create("role")->AddComponent<T>();
        c->transform()->position(ctrl->GetTilePosition_Role(cell));
        return c;
    }
    // Cells the character steps into, in order, until it stops walking.
    std::vector<Vector3Int> WalkedCells(BaseCharacter* c, double seconds = 10) {
        // Samples the front of move_paths before each frame. A point stays in front until its step
        // is done, so many frames see the same cell and consecutive repeats are dropped. The loop
        // ends when the status leaves move, or after 600 frames with the default of 10 seconds.
        std::vector<Vector3Int> cells;
        for (int f = 0; f < seconds * 60 && c->LogicStatus() == CharacterStatus::move; ++f) {
            if (!c->move_paths.empty()) {
                const Vector3Int next = ctrl->GetPosInt(c->move_paths.front());
                if (cells.empty() || cells.back() != next) cells.push_back(next);
            }
            w.Frame();
        }
        return cells;
    }

    // The world is declared first, so it is ready before SetUp creates any object. The raw
    // pointers below refer to objects made inside it and are not deleted by the fixture.
    sizzle::testing::TestWorld w;
    engine::Grid* grid = nullptr;
    engine::Tilemap* tiles = nullptr;
    MapController* ctrl = nullptr;
    GameMapManager* map = nullptr;
};

}  // namespace

TEST_F(CharacterTest, StatusWritesNotifyOncePerChange) {
    Walker* c = Make({0, 0, 0});
    int notices = 0;
    c->OnStatusChange = [&](BaseCharacter* who) {
        EXPECT_EQ(who, c);
        ++notices;
    };
    // The first write changes init to idle_stand and notifies. The second writes the same value,
    // so it neither notifies nor moves idle_stand into last_logicStatus, which still reads init.
    c->LogicStatus(CharacterStatus::idle_stand);
    c->LogicStatus(CharacterStatus::idle_stand);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(c->last_logicStatus, CharacterStatus::init);
    EXPECT_EQ(c->LogicStatus(), CharacterStatus::idle_stand);

    // Resetting sets both the current and the last status to init without going through the
    // notice, so a listener must not count on hearing about it.
    c->InitCharacter(7);  // a reset is silent
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(c->role_id, 7);
    EXPECT_EQ(c->last_logicStatus, CharacterStatus::init);
    EXPECT_EQ(c->LogicStatus(), CharacterStatus::init);
}

TEST_F(CharacterTest, WalkDropsPointsFromTheFrontAndArrivesOnceAfterTheLast) {
    Walker* c = Make({0, 0, 0});
    c->LogicStatus(CharacterStatus::idle_stand);
    const std::vector<Vector3> pts{{1, 0, 0}, {1, 1, 0}, {2, 1, 0}};
    c->MovePaths(pts);
    EXPECT_EQ(c->LogicStatus(), CharacterStatus::move);
    EXPECT_EQ(c->last_logicStatus, CharacterStatus::idle_stand);
    // A point leaves the list when its step ends, not when it begins. At 0.5 s the first step is
    // over and the second is under way, so pts[1] is still in front.
    w.Run(0.5);  // one step of 0.4 s is done
    ASSERT_EQ(c->move_paths.size(), 2u);
    EXPECT_EQ(c->move_paths.front(), pts[1]);
    EXPECT_EQ(c->arrivals, 0);
    // Now 1.3 s have passed, just beyond the three steps of 0.4 s that end at 1.2 s.
    w.Run(0.8);
    EXPECT_EQ(c->arrivals, 1);
    EXPECT_EQ(c->transform()->position(), pts[2]);
    EXPECT_EQ(c->LogicStatus(), CharacterStatus::idle_stand) << "the base arrival";
    w.Run(1);
    EXPECT_EQ(c->arrivals, 1);

    c->MovePaths({});  // nothing to walk: nothing happens
    EXPECT_EQ(c->LogicStatus(), CharacterStatus::idle_stand);
}

TEST_F(CharacterTest, FacingFollowsTheStepDirection) {
    struct Case {
        // The sign of dx decides the facing: positive sets the flip, negative clears it. With dx
        // at 0 the earlier facing is kept, which is why that case is tried from both values. The
        // point also lies 2 higher, to show that vertical movement has no say.
        float dx;  // of the point from the character
        bool before, after;
    } cases[] = {{3, false, true}, {-3, true, false}, {0, true, true}, {0, false, false}};
    for (const Case& k : cases) {
        Walker* c = Make({0, 0, 0});
        c->FlipX(k.before);
        const Vector3 p = c->transform()->position();
        c->MovePaths({{p.x + k.dx, p.y + 2, 0}});
        EXPECT_EQ(c->FlipX(), k.after) << "dx " << k.dx;
    }
}

TEST_F(CharacterTest, MoveCommandWalksTheSearchedPathFirstStepFirst) {
    // The expected cells follow from the search order of up, right, left, down with the first slot
    // winning ties. For (1, 1), up and right both score 1 + 1 = 2 and up is in the earlier slot.
    // For (-2, -2), left and down both score 1 + 3 = 4 and left comes first. A change in
    // tie-breaking shows up here even when the path length stays the same.
    struct Case {
        Vector3Int from, to;
        std::vector<Vector3Int> cells;
    } cases[] = {
        {{0, 0, 0}, {1, 1, 0}, {{0, 1, 0}, {1, 1, 0}}},  // up, then right
        {{0, 0, 0}, {-2, -2, 0}, {{-1, 0, 0}, {-1, -1, 0}, {-1, -2, 0}, {-2, -2, 0}}},
    };
    for (const Case& k : cases) {
        Walker* c = Make(k.from);
        // A standing character ends exactly on the standing point, which the position check below
        // relies on. A queueing one would be scattered inside the cell.
        c->LogicStatus(CharacterStatus::idle_stand);
        map->CtrlPlayerMove(c, k.to);
        EXPECT_EQ(WalkedCells(c), k.cells);
        EXPECT_EQ(c->arrivals, 1);
        EXPECT_EQ(c->transform()->position(), ctrl->GetTilePosition_Role(k.to))
            << "no scatter outside the queue";
    }
}

TEST_F(CharacterTest, MoveCommandLeavesRefusedOrPathlessCharactersAlone) {
    tiles->SetTile({4, 4, 0}, "");  // a hole: unreachable
    struct Case {
        CharacterStatus status;
        Vector3Int to;
    } cases[] = {
        {CharacterStatus::sit_idle, {2, 2, 0}},    // the base refuses while seated
        {CharacterStatus::recycle, {2, 2, 0}},     // and while parked
        {CharacterStatus::idle_stand, {0, 0, 0}},  // already in the goal cell
        {CharacterStatus::idle_stand, {4, 4, 0}},  // no way there
    };
    // Status and position are both checked after a second of running, so a walk that started and
    // was then dropped would also be noticed.
    for (const Case& k : cases) {
        Walker* c = Make({0, 0, 0});
        c->LogicStatus(k.status);
        const Vector3 before = c->transform()->position();
        map->CtrlPlayerMove(c, k.to);
        w.Run(1);
        EXPECT_EQ(c->LogicStatus(), k.status);
        EXPECT_EQ(c->transform()->position(), before);
    }
    // The command must accept a null character and return. There is nothing to compare, so the
    // test passes by not crashing.
    map->CtrlPlayerMove(nullptr, {1, 1, 0});
}

TEST_F(CharacterTest, QueueingGoalPointStaysInsideItsCell) {
    const Vector3Int goal{2, -3, 0};
    const Vector3 stand = ctrl->GetTilePosition_Role(goal);
    const float cw = 0.5f, ch = 0.4f;
    // The extremes start far outside the possible offsets, so the first sample replaces them all.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (CharacterStatus s : {CharacterStatus::idle_queue, CharacterStatus::init}) {
        // Two statuses with 200 samples each give 400 points, enough for the extremes to come near
        // the limits checked at the end.
        for (int i = 0; i < 200; ++i) {
            Walker* c = Make({-2, 2, 0});
            c->InitCharacter(0);
            c->LogicStatus(s);
            map->CtrlPlayerMove(c, goal);
            ASSERT_FALSE(c->move_paths.empty());
            // The controller's list is walked front to back, so the goal point is the last entry.
            const Vector3 p = c->move_paths.back();
            EXPECT_EQ(ctrl->GetPosInt(p), goal);
            minX = std::min(minX, p.x - stand.x);
            maxX = std::max(maxX, p.x - stand.x);
            minY = std::min(minY, p.y - stand.y);
            maxY = std::max(maxY, p.y - stand.y);
            engine::Destroy(c->gameObject());
        }
    }
    EXPECT_GE(minX, -0.2f * cw - 1e-5f);
    EXPECT_LE(maxX, 0.2f * cw + 1e-5f);
    EXPECT_GE(minY, -1e-5f);
    EXPECT_LE(maxY, 0.4f * ch + 1e-5f);
    // The limits above would also hold with no scatter at all. These checks need offsets beyond
    // 0.05 to either side and above 0.12 upwards, so a scatter that collapsed to one point fails.
    EXPECT_LT(minX, -0.1f * cw) << "spread over the whole range";
    EXPECT_GT(maxX, 0.1f * cw);
    EXPECT_GT(maxY, 0.3f * ch);
}

TEST_F(CharacterTest, CutWalksNeverArrive) {
    Walker* stopped = Make({0, 0, 0});
    Walker* redirected = Make({0, 0, 0});
    for (Walker* c : {stopped, redirected}) {
        c->LogicStatus(CharacterStatus::idle_stand);
        map->CtrlPlayerMove(c, {3, 0, 0});
    }
    // The walk has three steps of 0.4 s, so both characters are now inside the second one.
    w.Run(0.5);
    // Parked on the way (status and tween stopped), or only given another status.
    stopped->LogicStatus(CharacterStatus::recycle);
    // Changing the status does not end the running tween. BreakMove does, so a character parked in
    // mid-step needs both calls.
    stopped->BreakMove();
    redirected->LogicStatus(CharacterStatus::sit_idle);
    // Three seconds is far longer than the rest of the walk, so an arrival still pending would
    // have happened by now.
    w.Run(3);
    EXPECT_EQ(stopped->arrivals, 0);
    EXPECT_EQ(redirected->arrivals, 0);
    EXPECT_EQ(stopped->LogicStatus(), CharacterStatus::recycle);
    EXPECT_EQ(redirected->LogicStatus(), CharacterStatus::sit_idle);
    EXPECT_LT(redirected->transform()->position().x, ctrl->GetTilePosition_Role({3, 0, 0}).x)
        << "the step under way ends, no further one starts";
}

TEST_F(CharacterTest, SingleStepOntoASeat) {
    Walker* c = Make({0, 0, 0});
    c->LogicStatus(CharacterStatus::sit_ready);
    const Vector3 seat{-0.7f, 0.3f, 0};
    // MoveToNode goes straight to a point and needs no path over cells. It also starts from
    // sit_ready, a status that none of the movable lists in KindTables contains, so it is not held
    // back by IsCanMove.
    c->MoveToNode(seat);
    EXPECT_EQ(c->LogicStatus(), CharacterStatus::move);
    EXPECT_EQ(c->last_logicStatus, CharacterStatus::sit_ready);
    EXPECT_FALSE(c->FlipX()) << "the seat lies to the left";
    w.Run(0.5);
    EXPECT_EQ(c->arrivals, 1);
    EXPECT_EQ(c->transform()->position(), seat);
}

// What the four kinds change: clips per slot and the statuses that take a movement command.
TEST_F(CharacterTest, KindTables) {
    using S = CharacterStatus;
    // Clips are listed by AnimName value, so their order matters and there must be seven. Any
    // status missing from movable is expected to refuse a command. No kind lists move, so a
    // character already walking refuses a new one.
    struct Kind {
        const char* name;
        BaseCharacter* c;
        std::vector<std::string> clips;
        std::vector<S> movable;
    } kinds[] = {
        {"customer",
         Make<sizzle::CustomerController>({0, 0, 0}),
         {"idle", "walk", "walk", "sit_idle", "sit_hellow", "sit_eat", "idle"},
         {S::init, S::idle_queue, S::idle_stand, S::eat}},
        {"chef",
         Make<sizzle::ChefController>({0, 0, 0}),
         {"idle", "walk1", "walk2", "sit_idle", "sit_hellow", "sit_eat", "work"},
         {S::init, S::cook, S::serving}},
        {"pet",
         Make<sizzle::PetController>({0, 0, 0}),
         {"idle", "walk", "walk", "sleep", "sleep", "sleep", "idle"},
         {S::init, S::idle_stand, S::sit_idle}},
        {"special",
         Make<sizzle::SpecialRoleController>({0, 0, 0}),
         {"walk", "walk", "walk", "walk", "walk", "walk", "act"},
         {S::init, S::idle_stand}},
        {"base",
         Make<Walker>({0, 0, 0}),
         {"", "", "", "", "", "", ""},
         {S::init, S::idle_queue, S::idle_stand, S::cook, S::serving, S::eat}},
    };
    for (Kind& k : kinds) {
        for (int slot = 0; slot < 7; ++slot)
            EXPECT_EQ(k.c->GetAnimName(static_cast<AnimName>(slot)), k.clips[static_cast<size_t>(slot)])
                << k.name << " slot " << slot;
        for (int s = 0; s <= 9; ++s) {
            // The field is written directly, which skips the setter and its notice. Each status is
            // therefore judged on its own, with no trace of the previous one.
            k.c->current_logicStatus = static_cast<S>(s);
            const bool want =
                std::find(k.movable.begin(), k.movable.end(), static_cast<S>(s)) != k.movable.end();
            EXPECT_EQ(k.c->IsCanMove(), want)
                << k.name << " status " << sizzle::CharacterStatusName(static_cast<S>(s));
        }
    }
}

TEST_F(CharacterTest, ArrivalsByKindAndWalkStartStatus) {
    using S = CharacterStatus;
    struct Case {
        // The status held before the walk decides what an arrival means. A chef who left from cook
        // is bringing food and becomes serving, and one who left from serving is back and becomes
        // idle_stand. Where after is move, the kind has no rule for that start and leaves the
        // status as it was.
        const char* kind;
        S walkFrom, after;
    } cases[] = {
        {"chef", S::cook, S::serving},     {"chef", S::serving, S::idle_stand},
        {"chef", S::idle_stand, S::move},  {"pet", S::sit_idle, S::idle_stand},
        {"pet", S::init, S::idle_stand},   {"special", S::init, S::idle_stand},
        {"special", S::sit_idle, S::move},
    };
    for (const Case& k : cases) {
        BaseCharacter* c = std::string(k.kind) == "chef"
                               ? static_cast<BaseCharacter*>(Make<sizzle::ChefController>({0, 0, 0}))
                           : std::string(k.kind) == "pet"
                               ? static_cast<BaseCharacter*>(Make<sizzle::PetController>({0, 0, 0}))
                               : Make<sizzle::SpecialRoleController>({0, 0, 0});
        // Both fields are set by hand to stage the end of a walk, so FinishedMove is tested
        // without a path or any frames.
        c->last_logicStatus = k.walkFrom;
        c->current_logicStatus = S::move;
        c->FinishedMove();
        EXPECT_EQ(c->LogicStatus(), k.after)
            << k.kind << " walking from " << sizzle::CharacterStatusName(k.walkFrom);
    }
}
