// Cost of the frame loop: an empty World, and a World with 1,000 objects each with an updating
// component.
#include <benchmark/benchmark.h>

#include "engine/world.h"

namespace {

class Spinner : public engine::Component {
public:
    float angle = 0;
    void Update() override { angle += engine::Time::deltaTime() * 90.f; }
};

void BM_EmptyWorldFrame(benchmark::State& state) {
    engine::World w;
    engine::World::Scope scope(w);
    for (auto _ : state) w.Step(1.0f / 60.0f);
    state.SetLabel("ns per frame");
}
BENCHMARK(BM_EmptyWorldFrame);

void BM_ThousandUpdatingObjects(benchmark::State& state) {
    engine::World w;
    engine::World::Scope scope(w);
    for (int i = 0; i < 1000; ++i)
        engine::GameObject::Create("o" + std::to_string(i))->AddComponent<Spinner>();
    w.Step(1.0f / 60.0f);
    for (auto _ : state) w.Step(1.0f / 60.0f);
    state.SetLabel("ns per frame");
    state.counters["objects"] = 1000;
}
BENCHMARK(BM_ThousandUpdatingObjects);

}  // namespace
