/*
 * Keeps a non-owning ScriptHost pointer per World; without a current World, reads give nullptr and
 * sets are dropped.
 */
#include "events/script_host.h"

#include "engine/world.h"

namespace sizzle {
namespace {
struct HostSlot {
    ScriptHost* host = nullptr;
};
}  // namespace

ScriptHost* CurrentScriptHost() {
    auto* w = engine::World::Current();
    return w ? w->Get<HostSlot>().host : nullptr;
}

void SetScriptHost(ScriptHost* host) {
    if (auto* w = engine::World::Current()) w->Get<HostSlot>().host = host;
}

}  // namespace sizzle
