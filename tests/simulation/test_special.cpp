// Special guests and the pet: the guests come in turn among those with visits left, one at a time,
// every 5 s of play at most; the publicity guest's extra condition; the automatic tap at 60 s and
// then every 5 s; the tap, the leave and the parking; the pet's sleeping and standing times.
#include <gtest/gtest.h>

#include <cmath>

#include "simulation/guest_role.h"
#include "simulation/map_const.h"
#include "simulation/pet_controller.h"
#include "tests/fixtures/restaurant_env.h"

using sizzle::CharacterStatus;
using sizzle::SpecialRoleController;
using sizzle::fixtures::RestaurantEnv;
using Json = RestaurantEnv::Json;

namespace {

// Sets the day's remaining visits (wine for guest 1, money for guest 2, publicity for guest 3) and
// empties the three customer lists. The fields are written before `env.Start()`, so a test that
// needs another login value must set it before this call; fields not named here, such as
// `next_publicity`, keep what the test gave them.
void StartWith(RestaurantEnv& env, int wine, int money, int publicity, int customerAd = 0) {
    auto& gi = env.GameInfo();
    gi["ad_customer"] = Json::array();
    gi["natural_customer"] = Json::array();
    gi["free_customer"] = Json::array();
    gi["daily_royal_wine"] = wine;
    gi["daily_god_money"] = money;
    gi["daily_publicity"] = publicity;
    gi["daily_customer_ad"] = customerAd;
    env.Start();
}

// Returns a borrowed pointer, null while no guest is on the map. A second guest is recorded as a
// test failure but does not stop the run, since a gtest ASSERT cannot be used in a function that
// returns a value.
SpecialRoleController* OnMap(RestaurantEnv& env) {
    auto& list = env.roles().current_special_role;
    EXPECT_LE(list.size(), 1u);
    return list.empty() ? nullptr : list.front().get();
}

// Plays `seconds`, tapping every guest that stands waiting and sending it away two seconds later;
// the ids of the guests that came, in order.
std::vector<int> Visits(RestaurantEnv& env, double seconds) {
    std::vector<int> ids;
    SpecialRoleController* last = nullptr;
    // Negative means no tap is outstanding. This keeps a waiting guest from being tapped again on
    // each frame of its two seconds.
    double tappedAt = -1;
    for (int f = 0; f < seconds * 60; ++f) {
        env.Frames(1);
        SpecialRoleController* s = OnMap(env);
        // A guest counts once, on the first frame its pointer differs from the previous frame's;
        // one already recycled when first seen is not a visit.
        if (s && s != last && s->LogicStatus() != CharacterStatus::recycle) ids.push_back(s->role_id);
        last = s;
        if (s && s->LogicStatus() == CharacterStatus::idle_stand && tappedAt < 0) {
            EXPECT_TRUE(s->btn_gift->Click());
            tappedAt = engine::Time::time();
        }
        if (tappedAt >= 0 && engine::Time::time() - tappedAt > 2) {
            env.roles().SpecialRoleLeave();
            // Cleared so that the next guest to stand waiting can be tapped.
            tappedAt = -1;
        }
        if (!s) last = nullptr;
    }
    return ids;
}

}  // namespace

// The turn passes over guests with nothing left: with counts 2, 0, 1 guest 1 comes, guest 2 is
// skipped, guest 3 comes, and the turn wraps to guest 1 for its second visit.
TEST(SpecialRoles, GuestsTakeTurnsAmongThoseWithVisitsLeft) {
    struct Case {
        int wine, money, publicity;
        std::vector<int> visits;
    } cases[] = {
        {0, 2, 0, {2, 2}},  // only character 2, twice at most by the local count
        {1, 1, 1, {1, 2, 3}},
        {2, 0, 1, {1, 3, 1}},
    };
    for (const Case& k : cases) {
        RestaurantEnv env;
        StartWith(env, k.wine, k.money, k.publicity);
        EXPECT_EQ(Visits(env, 240), k.visits) << k.wine << k.money << k.publicity;
        // Ids that never came are checked too, so a stray event for a guest with no visits fails
        // here.
        for (int id = 1; id <= 3; ++id)
            EXPECT_EQ(env.EventCount("Star_" + std::to_string(id)),
                      static_cast<size_t>(std::count(k.visits.begin(), k.visits.end(), id)));
    }
}

TEST(SpecialRoles, PublicityGuestNeedsRoomForAdvertCustomers) {
    // Wine and money are zero, so any visit at all must be the publicity guest. The two values sit
    // on either side of the limit: 15 lets it come, 16 does not.
    for (auto [customerAd, comes] : {std::pair{16, false}, {15, true}}) {
        RestaurantEnv env;
        StartWith(env, 0, 0, 3, customerAd);
        EXPECT_EQ(!Visits(env, 30).empty(), comes) << "daily_customer_ad " << customerAd;
    }
    RestaurantEnv full;  // 300 customers between the advert list, the next publicity and the cache
    Json ads = Json::array();
    for (int i = 0; i < 284; ++i) ads.push_back({{"id", 5000 + i}, {"red_bag", 1}, {"bring_coins", 0}});
    // 284 adverts plus the 16 of `next_publicity` give exactly 300, so the guest is refused at the
    // total itself, not only above it.
    full.GameInfo()["next_publicity"] = 16;
    StartWith(full, 0, 0, 3);
    // `StartWith` empties `ad_customer`, so the adverts have to arrive through a later sync built
    // from a copy of the login state.
    Json state = full.login;
    state["game_info"]["ad_customer"] = ads;
    full.sync().SyncData(state.dump());
    EXPECT_TRUE(Visits(full, 30).empty());
}

TEST(SpecialRoles, AGuestLeftAloneActsAsTappedAtSixtySecondsThenEveryFive) {
    RestaurantEnv env;
    StartWith(env, 1, 0, 0);
    ASSERT_TRUE(env.RunUntil(
        [&] { return OnMap(env) && OnMap(env)->LogicStatus() == CharacterStatus::idle_stand; }, 30));
    SpecialRoleController* s = OnMap(env);
    EXPECT_TRUE(s->btn_gift->gameObject()->activeSelf());
    EXPECT_TRUE(env.map->IsRoleStandPosInt(s, sizzle::GameMapConst::V3int_star_stand));
    EXPECT_EQ(s->anim_role->currentClip(), "act");
    const double arrived = engine::Time::time();
    std::vector<double> calls;
    size_t seen = 0;
    // 76 s covers the calls at 60, 65, 70 and 75 s and ends before the one due at 80 s, hence
    // exactly four.
    for (int f = 0; f < 60 * 76; ++f) {
        env.Frames(1);
        if (env.host.Count("Game.OpenSpecialCustomerUI") > seen) {
            seen = env.host.Count("Game.OpenSpecialCustomerUI");
            calls.push_back(engine::Time::time() - arrived);
            const auto& args = env.host.Last("Game.OpenSpecialCustomerUI")->args;
            // The first argument is the guest's id; the second is true for the automatic tap and
            // false for a tap by hand.
            EXPECT_EQ(std::get<int64_t>(args.at(0)), 1);
            EXPECT_EQ(std::get<bool>(args.at(1)), true);
        }
    }
    ASSERT_EQ(calls.size(), 4u);
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_NEAR(calls[i], 60 + 5.0 * static_cast<double>(i), 0.05);
    EXPECT_EQ(env.roles().star_waiting_leave.get(), s);
    EXPECT_EQ(s->LogicStatus(), CharacterStatus::idle_stand) << "waits for the screen";
}

TEST(SpecialRoles, ATappedGuestStaysUntilSentAwayThenIsParked) {
    RestaurantEnv env;
    // Guest 2 also has a visit left, so its absence during the wait shows that the standing guest
    // holds it back, not that no one remains.
    StartWith(env, 1, 1, 0);
    ASSERT_TRUE(env.RunUntil(
        [&] { return OnMap(env) && OnMap(env)->LogicStatus() == CharacterStatus::idle_stand; }, 30));
    SpecialRoleController* s = OnMap(env);
    env.roles().SpecialRoleLeave();  // nobody waits yet: nothing
    ASSERT_TRUE(s->btn_gift->Click());
    EXPECT_EQ(env.EventCount("Star_click_1"), 1u);
    const auto& args = env.host.Last("Game.OpenSpecialCustomerUI")->args;
    EXPECT_EQ(std::get<bool>(args.at(1)), false);
    // Long enough for several 5 s attempts at a new guest, yet short of the automatic tap at 60 s.
    env.Run(30);
    EXPECT_EQ(s->LogicStatus(), CharacterStatus::idle_stand);
    EXPECT_EQ(OnMap(env), s) << "no second guest meanwhile";

    env.roles().SpecialRoleLeave();
    EXPECT_FALSE(s->btn_gift->gameObject()->activeSelf());
    EXPECT_FALSE(env.roles().star_waiting_leave);
    // Leaving takes time: the button and the waiting reference clear at once, while the guest
    // stays in play until its status becomes recycle. It is then moved under the recycle parent,
    // so `s` can still be read.
    ASSERT_TRUE(env.RunUntil([&] { return s->LogicStatus() == CharacterStatus::recycle; }, 30));
    EXPECT_EQ(s->transform()->parent(), env.map->trans_recycle_parent.get());
    EXPECT_EQ(OnMap(env), nullptr);
    // One 5 s interval plus six frames of margin.
    ASSERT_TRUE(env.RunUntil([&] { return OnMap(env) != nullptr; }, 5.1))
        << "the next comes at the next attempt";
    EXPECT_EQ(OnMap(env)->role_id, 2);
}

TEST(SpecialRoles, ALeaveWhileWalkingInIsRefused) {
    RestaurantEnv env;
    StartWith(env, 1, 0, 0);
    ASSERT_TRUE(
        env.RunUntil([&] { return OnMap(env) && OnMap(env)->LogicStatus() == CharacterStatus::move; }, 10));
    SpecialRoleController* s = OnMap(env);
    // Calls the handler directly, while the guest is still walking, so that the leave that follows
    // is tried in the wrong state.
    env.roles().OnClickSpecialRole(s, false);
    env.roles().SpecialRoleLeave();
    ASSERT_TRUE(env.RunUntil([&] { return s->LogicStatus() != CharacterStatus::move; }, 30));
    EXPECT_EQ(s->LogicStatus(), CharacterStatus::idle_stand) << "it carries on to its stand and waits";
    EXPECT_TRUE(env.map->IsRoleStandPosInt(s, sizzle::GameMapConst::V3int_star_stand));
}

TEST(SpecialRoles, CountsComeBackWithTheNextSync) {
    RestaurantEnv env;
    StartWith(env, 1, 0, 0);
    EXPECT_EQ(Visits(env, 40), (std::vector<int>{1}));
    EXPECT_EQ(env.roles().list_special_roles[0]->role_count, 0);
    // The visit lowered only the local count; `env.login` is unchanged, so syncing it again
    // overwrites the 0 with 1.
    env.sync().SyncData(env.login.dump());  // the server still says 1
    EXPECT_EQ(env.roles().list_special_roles[0]->role_count, 1);
}

TEST(Pet, SleepsAtLeastFiveSecondsAndStandsAtLeastTwo) {
    RestaurantEnv env;
    StartWith(env, 0, 0, 0);
    auto* cat = env.map->obj_cat->GetComponent<sizzle::PetController>();
    ASSERT_TRUE(env.map->obj_cat->activeSelf()) << "the canned player owns the food bowl";
    EXPECT_EQ(env.map->obj_cat->transform()->parent(), env.map->trans_objs_parent.get());
    // Holds finished spans only: one is added when the status changes, so whatever the cat is
    // doing at the end is not measured.
    std::vector<std::pair<CharacterStatus, double>> spans;
    CharacterStatus cur = cat->LogicStatus();
    double since = 0;
    bool walked = false;
    for (int f = 1; f <= 60 * 600; ++f) {
        env.Frames(1);
        const double t = f / 60.0;
        if (cat->LogicStatus() != cur) {
            spans.emplace_back(cur, t - since);
            cur = cat->LogicStatus();
            since = t;
        }
        walked |= cur == CharacterStatus::move;
        ASSERT_NE(
            env.map->ctrl_map->m_tilemap->GetTile(env.map->ctrl_map->GetPosInt(cat->transform()->position())),
            "")
            << "the cat stays on the floor";
    }
    EXPECT_TRUE(walked);
    EXPECT_EQ(cat->move_speed, 0.8f);
    int sleeps = 0, draws = 0, standsAgain = 0;
    for (auto& [s, d] : spans) {
        if (s == CharacterStatus::sit_idle) {
            ++sleeps;
            EXPECT_GE(d, 5.0 - 1e-6);
        }
        if (s == CharacterStatus::idle_stand) {
            // 2 s, then 3 s more for each draw that says "stand again"; each timer ends on the
            // first frame at or past its end, so a span may run a frame long per timer.
            const int again = static_cast<int>(std::lround((d - 2.0) / 3.0));
            // The small allowance absorbs rounding from subtracting frame times.
            EXPECT_GE(d, 2.0 - 1e-6);
            EXPECT_GE(d, 2.0 + 3.0 * again - 1e-6) << "a stand of " << d << " s";
            EXPECT_LE(d, 2.0 + 3.0 * again + (again + 1) / 60.0 + 1e-6) << "a stand of " << d << " s";
            draws += 1 + again;
            standsAgain += again;
        }
        if (s == CharacterStatus::move) {
            EXPECT_NEAR(d, 0.8, 0.05) << "one neighbour cell";
        }
    }
    // Without enough spans the checks in the loop above would pass having tested nothing.
    EXPECT_GT(sleeps, 5);
    // Three draws in ten stand again: well away from none and from all.
    ASSERT_GT(draws, 50);
    // The bounds use integer division: 60 draws give 9 and 27, so 10 to 26 repeats pass.
    EXPECT_GT(standsAgain, draws * 15 / 100) << standsAgain << " of " << draws;
    EXPECT_LT(standsAgain, draws * 45 / 100) << standsAgain << " of " << draws;
}
