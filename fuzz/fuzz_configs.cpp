// The server's "configs" answer as the map reads it: the configuration text, the level entries of
// every chef (cook times and speeds come from them) and the invite section.
#include "fuzz/fuzz_support.h"
#include "simulation/configs_manager.h"

using sizzle::ConfigsManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sizzle::fuzz::FuzzWorld();
    ConfigsManager m;
    m.InitData(std::string(sizzle::fuzz::Text(data, size)));
    if (m.Configs() == nullptr && m.GetInviteConfig() != nullptr) __builtin_trap();
    volatile float sink = 0;
    for (int id = -1; id < 6; ++id)
        for (int level = -1; level < 40; ++level)
            if (const auto* cfg = m.GetChefLevelCfg(id, level)) sink = sink + static_cast<float>(cfg->time);
    if (const auto* invite = m.GetInviteConfig()) sink = sink + static_cast<float>(invite->small_task.size());
    // A second read replaces the first whatever it held.
    m.InitData("{}");
    return 0;
}
