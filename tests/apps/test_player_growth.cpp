// A play that grows the restaurant: the autoplay spends its chips in the shop, the report's
// "restaurant" section agrees with the server's store (levels, hires, tables, dishes, the tables
// at the end) and with what the game played (the level-up effect, its sound, the placements the
// scripts asked for); and stays in the background during play (--background-every), whose return
// fetches the message list and, after half an hour, asks for a reconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "apps/devserver/devserver.h"
#include "apps/sizzlewick/embedded_server.h"
#include "apps/sizzlewick/session.h"
#include "simulation/table_manager.h"
#include "tests/apps/packed_suite.h"
#include "tests/support/test_world.h"

namespace sizzle::player {
namespace {

using Json = nlohmann::ordered_json;
using sizzle::testing::TempDir;

class GrowthTest : public sizzle::testing::PackedSuite {
protected:
    PlayOptions Options(double minutes, uint64_t seed) {
        PlayOptions o;
        o.root = SIZZLE_SOURCE_DIR;
        o.dataDir = run_.path() + "/device";
        o.embeddedServer = o.embeddedServerGiven = true;
        o.packageDir = Package();
        o.updatePublicKeyFile = PublicKey();
        o.minutes = minutes;
        o.seed = seed;
        o.progress = 0;
        o.quiet = true;
        return o;
    }
    static int Count(const Json& j, const char* key) { return j.contains(key) ? j[key].get<int>() : 0; }
    static int Owned(const Json& levels) {
        return static_cast<int>(
            std::count_if(levels.begin(), levels.end(), [](const Json& l) { return l > 0; }));
    }

    TempDir run_;
};

TEST_F(GrowthTest, TheShopperGrowsTheRestaurantAndTheReportAgreesWithTheServer) {
    Session s(Options(8, 4));
    ASSERT_EQ(s.Run(), 0) << s.failure();
    const Json& r = s.report();
    const Json& g = r["restaurant"];
    ASSERT_TRUE(g.is_object()) << r.dump();

    // What was bought is what the server sold, none refused.
    const int purchases = g["purchases"].get<int>();
    EXPECT_GT(purchases, 3);
    int byKind = 0;
    for (auto& [kind, n] : g["purchases_by_kind"].items()) byKind += n.get<int>();
    EXPECT_EQ(byKind, purchases);
    EXPECT_EQ(r["requests"]["game/upgrade"]["count"].get<int>(), purchases);
    EXPECT_EQ(s.embedded()->server().RequestCount("game/upgrade"), purchases);
    EXPECT_EQ(Count(r["taps"], "buy"), purchases);
    EXPECT_GT(g["chips_spent"].get<int64_t>(), 0);

    // The shop levelled up: each rise played the celebration (closed by the player) and "a005",
    // and asked for the level-up placement; each purchase asked for the buying one.
    const int ups = g["level"]["level_ups"].get<int>();
    EXPECT_GT(ups, 0);
    EXPECT_EQ(g["level"]["end"].get<int>() - g["level"]["start"].get<int>(), ups);
    EXPECT_EQ(Count(r["taps"], "level_up"), ups);
    EXPECT_EQ(Count(r["reach"]["sounds"]["played"], "a005"), ups);
    EXPECT_EQ(Count(g["half_adverts_asked"], "HalfAD_LevelUp"), ups);
    EXPECT_EQ(Count(g["half_adverts_asked"], "HalfAD_Buy"), purchases);
    EXPECT_EQ(r["log_errors"].get<int>(), 0);

    // The end figures are the store's.
    const Json user = Json::parse(s.embedded()->server().UserState(s.userId()));
    const Json& info = user["game_info"];
    EXPECT_EQ(g["level"]["end"], info["level"]);
    EXPECT_EQ(g["chefs_hired"]["end"].get<int>(), Owned(info["cook_status"]));
    EXPECT_EQ(g["dishes_unlocked"]["end"].get<int>(), Owned(info["menu_status"]));
    EXPECT_EQ(g["dish_levels"], info["menu_status"]);
    const int grew = g["chefs_hired"]["end"].get<int>() - g["chefs_hired"]["start"].get<int>() +
                     g["decorations_owned"]["end"].get<int>() - g["decorations_owned"]["start"].get<int>() +
                     g["dishes_unlocked"]["end"].get<int>() - g["dishes_unlocked"]["start"].get<int>();
    EXPECT_GT(grew, 0) << "something new was hired, bought or unlocked: " << g.dump();
    EXPECT_EQ(g["decorations_owned"]["end"].get<int>(), Owned(info["decorate_status"]));

    // The tables at the end, last in the section: their levels are the store's, an unowned one is
    // empty, a dirty one has had its fill of guests.
    EXPECT_EQ(std::prev(g.end()).key(), "tables");
    const Json& tables = g["tables"];
    ASSERT_EQ(tables.size(), 6u);
    int owned = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        const Json& t = tables[i];
        EXPECT_EQ(t["table"].get<int>(), static_cast<int>(i));
        EXPECT_EQ(t["level"], info["decorate_status"][TableManager::tableIndex[i]]) << i;
        if (t["level"] == 0) {
            EXPECT_EQ(t["guests"], 0) << i;
            EXPECT_EQ(t["seated"], 0) << i;
        } else {
            ++owned;
        }
        if (t["dirty"].get<bool>()) {
            EXPECT_GE(t["guests"].get<int>(), 15) << i;
        }
    }
    EXPECT_EQ(g["tables_owned"]["end"].get<int>(), owned);
}

// Broken answers to a purchase (cut off, without data, an array): the player plays on, the report
// counts only what an answer says was sold, and its end figures stay the store's.
TEST_F(GrowthTest, BrokenPurchaseAnswersAreNotCountedAndThePlayGoesOn) {
    for (const devserver::Fault fault :
         {devserver::Fault::TruncatedJson, devserver::Fault::NoData, devserver::Fault::TopLevelArray}) {
        SCOPED_TRACE(devserver::FaultName(fault));
        TempDir device;
        PlayOptions o = Options(5, 4);
        o.dataDir = device.path() + "/device";
        devserver::FaultRule rule;
        rule.fault = fault;
        rule.times = 2;
        rule.endpoint = "game/upgrade";
        o.serverFaults = {rule};
        Session s(o);
        ASSERT_EQ(s.Run(), 0) << s.failure();
        const Json& r = s.report();
        const Json& g = r["restaurant"];
        const Json& asked = r["requests"]["game/upgrade"];
        ASSERT_GT(asked["count"].get<int>(), 2) << "purchases go on after the broken answers";
        EXPECT_EQ(g["purchases"].get<int>(), asked["count"].get<int>() - 2) << asked.dump();
        const Json info = Json::parse(s.embedded()->server().UserState(s.userId()))["game_info"];
        EXPECT_EQ(g["level"]["end"], info["level"]);
        EXPECT_EQ(g["dish_levels"], info["menu_status"]);
        EXPECT_EQ(g["chefs_hired"]["end"].get<int>(), Owned(info["cook_status"]));
    }
}

// Stays in the background: each return fetches the message list and marks the message the
// server left; half an hour away (not a second less) brings the reconnect prompt, which the
// player answers with a new login.
TEST_F(GrowthTest, BackgroundStaysFetchTheMessagesAndHalfAnHourAwayAsksForAReconnect) {
    const struct {
        double seconds;
        bool reconnects;
    } cases[] = {{5, false}, {1799, false}, {1800, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("stays of " + std::to_string(c.seconds) + " s");
        TempDir device;
        PlayOptions o = Options(2.2, 6);
        o.dataDir = device.path() + "/device";
        o.backgroundEveryMinutes = 1;
        o.backgroundForSeconds = c.seconds;
        Session s(o);
        ASSERT_EQ(s.Run(), 0) << s.failure();
        const Json& r = s.report();
        const Json& b = r["background"];
        EXPECT_EQ(b["stays"], 2);
        EXPECT_EQ(b["messages_left"], 2);
        EXPECT_EQ(r["requests"]["message/list"]["count"], 2) << "each return fetches the list";
        EXPECT_EQ(b["reconnect_prompts"], c.reconnects ? 2 : 0);
        EXPECT_EQ(r["lost_connections"], c.reconnects ? 2 : 0);
        EXPECT_EQ(Count(r["taps"], "retry"), c.reconnects ? 2 : 0);
        if (!c.reconnects) {
            EXPECT_EQ(r["requests"]["message/mark"]["count"], 2) << "the left message is marked";
            EXPECT_FALSE(r["requests"].contains("user/auto_login"));
        } else {
            EXPECT_EQ(r["requests"]["user/auto_login"]["count"], 2) << "each reconnect logs in again";
        }
        // The game clock stands still while away; the play is as long as asked.
        EXPECT_DOUBLE_EQ(r["game_seconds"].get<double>(), 2.2 * 60);
        EXPECT_EQ(r["log_errors"].get<int>(), 0);
    }
}

}  // namespace
}  // namespace sizzle::player
