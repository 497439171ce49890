#include "base/hooks.h"

#include "engine/world.h"

namespace sizzle {

Hooks& Hooks::Current() {
    if (auto* w = engine::World::Current()) return w->Slot<Hooks>();
    thread_local Hooks none;
    none = Hooks{};
    return none;
}

}  // namespace sizzle
