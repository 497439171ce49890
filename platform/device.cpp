/*
 * Looks up the Device set of a given World or of the current one.
 */
#include "platform/device.h"

#include "engine/world.h"

namespace platform {

Device& Device::Of(engine::World& w) {
    return w.Get<Device>();
}

Device* Device::Current() {
    engine::World* w = engine::World::Current();
    return w ? &Of(*w) : nullptr;
}

}  // namespace platform
