// The restaurant headless: the cost of one frame of a full restaurant (10 customers queueing, the
// 12 seats taken by customers ordering, waiting and eating, 4 chefs cooking, a special guest at
// its stand, the pet), and game seconds simulated per wall second for the headless run of the
// tests (canned login and configuration, the scripted player) without network.
#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "engine/world.h"
#include "tests/fixtures/restaurant_player.h"
#include "tests/fixtures/restaurant_scene.h"

namespace {

using Json = nlohmann::ordered_json;
using sizzle::CharacterStatus;

engine::WorldOptions Options() {
    engine::WorldOptions o;
    o.seed = 42;
    o.startUnixTime = 1767225600;
    return o;
}

// The canned player with every table and chef, 300 advert customers, dishes that take 20 s
// to cook, and the three special guests' visits.
std::string FullLogin() {
    Json login = Json::parse(sizzle::fixtures::CannedLogin());
    auto& gi = login["game_info"];
    for (int t : sizzle::TableManager::tableIndex) gi["decorate_status"][t] = 1;
    gi["cook_status"] = Json::array({1, 1, 1, 1});
    return login.dump();
}
std::string SlowKitchen() {
    Json cfg = Json::parse(sizzle::fixtures::CannedConfigs());
    for (auto& dish : cfg["game_feature_configs"]["menu"])
        for (auto& level : dish["level_configs"]) level["time"] = 20;
    return cfg.dump();
}

void BM_FullRestaurantFrame(benchmark::State& state) {
    engine::World w(Options());
    engine::World::Scope scope(w);
    sizzle::fixtures::CountingScriptHost host;
    sizzle::GameMapManager* map = sizzle::fixtures::LoadRestaurant();
    if (!map) {
        state.SkipWithError("the restaurant scene does not load");
        return;
    }
    sizzle::fixtures::StartRestaurant(*map, FullLogin(), SlowKitchen());
    // Fill it: every second order button is tapped, the rest keep showing.
    auto tapHalf = [&] {
        int i = 0;
        for (auto& c : map->mgr_role->list_customer)
            if (c && c->IsOrderBtnShowing() && (i++ % 2 == 0)) c->btn_order->btn_order->Click();
    };
    for (int f = 0; f < 60 * 90; ++f) {
        if (f % 30 == 0) tapHalf();
        w.Step(1.0f / 60.0f);
    }
    double queue = 0, seated = 0, eating = 0, cooking = 0, guests = 0, frames = 0;
    for (auto _ : state) {
        w.Step(1.0f / 60.0f);
        state.PauseTiming();
        if (static_cast<int64_t>(frames) % 30 == 0) tapHalf();
        queue += static_cast<double>(map->mgr_role->list_queue_customer.size());
        for (auto& c : map->mgr_role->list_customer) {
            const CharacterStatus s = c->LogicStatus();
            seated += s == CharacterStatus::sit_idle || s == CharacterStatus::eat;
            eating += s == CharacterStatus::eat;
        }
        for (auto& chef : map->mgr_role->list_chef) cooking += chef->LogicStatus() == CharacterStatus::cook;
        guests += static_cast<double>(map->mgr_role->current_special_role.size());
        ++frames;
        state.ResumeTiming();
    }
    state.SetLabel("ns per frame");
    state.counters["queueing"] = queue / frames;
    state.counters["seated"] = seated / frames;
    state.counters["eating"] = eating / frames;
    state.counters["cooking"] = cooking / frames;
    state.counters["guests"] = guests / frames;
    state.counters["pet"] = map->obj_cat->activeSelf();
}
BENCHMARK(BM_FullRestaurantFrame)->Iterations(3600);

// Ten game minutes of the headless run per iteration, at 60 frames a second.
void BM_HeadlessRunWithoutNetwork(benchmark::State& state) {
    constexpr int kMinutes = 10;
    double gameSeconds = 0, wallSeconds = 0;
    int served = 0;
    for (auto _ : state) {
        engine::World w(Options());
        engine::World::Scope scope(w);
        w.log().set_enabled(false);
        sizzle::fixtures::CountingScriptHost host;
        sizzle::GameMapManager* map = sizzle::fixtures::LoadRestaurant();
        if (!map) {
            state.SkipWithError("the restaurant scene does not load");
            return;
        }
        sizzle::fixtures::StartRestaurant(*map, sizzle::fixtures::CannedLogin(),
                                          sizzle::fixtures::CannedConfigs());
        sizzle::fixtures::ScriptedPlayer player(*map, host, 120);
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kMinutes * 60 * 60; ++f) {
            player.Act();
            w.Step(1.0f / 60.0f);
        }
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gameSeconds += kMinutes * 60;
        served += player.orderTaps;
    }
    state.counters["game_s_per_wall_s"] = gameSeconds / wallSeconds;
    state.counters["orders_per_run"] = static_cast<double>(served) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HeadlessRunWithoutNetwork)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
