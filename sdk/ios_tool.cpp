/*
 * Keeps one device-services component per World in a slot: Awake claims it for the first instance
 * and OnDestroy releases it. The operations are static and do nothing or return an empty value, so
 * they need no instance.
 */
#include "sdk/ios_tool.h"

#include "engine/world.h"

namespace sizzle {

namespace {
struct IosToolSlot {
    engine::Ref<VexaiOSTool> instance;
};
IosToolSlot* Slot() {
    engine::World* w = engine::World::Current();
    return w ? &w->Slot<IosToolSlot>() : nullptr;
}
}  // namespace

VexaiOSTool* VexaiOSTool::sInstance() {
    auto* s = Slot();
    return s ? s->instance.get() : nullptr;
}

void VexaiOSTool::Awake() {
    auto* s = Slot();
    if (!s) return;
    if (s->instance && s->instance.get() != this) {
        engine::Destroy(gameObject());
        return;
    }
    s->instance = this;
    engine::DontDestroyOnLoad(gameObject());
}

void VexaiOSTool::OnDestroy() {
    auto* s = Slot();
    // A duplicate destroyed by Awake must not empty the slot that the first instance holds.
    if (s && s->instance.get() == this) s->instance.reset();
}

void VexaiOSTool::OnContactUs() {}
std::string VexaiOSTool::OnGetiOSUDID() {
    return {};
}
std::string VexaiOSTool::OnGetTimeZone() {
    return {};
}
void VexaiOSTool::OnInitFireBase() {}
void VexaiOSTool::OnTrackEvent(const std::string&) {}
void VexaiOSTool::OnSendWorthEvent(const std::string&) {}
void VexaiOSTool::OnFeedbackGenerator(const std::string&) {}
bool VexaiOSTool::OnisFullSecreen() {
    return false;
}
void VexaiOSTool::OnRateApp() {}
void VexaiOSTool::OnExitApp() {}

}  // namespace sizzle
