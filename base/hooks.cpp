#include "base/hooks.h"

#include "engine/per_world.h"

namespace sizzle {

Hooks& Hooks::Current() {
    return engine::PerWorld<Hooks>();
}

}  // namespace sizzle
