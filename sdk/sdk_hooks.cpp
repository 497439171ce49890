/*
 * Finds the hook set of the current World and routes both calls through it.
 */
#include "sdk/sdk_hooks.h"

#include "engine/world.h"
#include "net/net_hooks.h"

namespace sizzle {

SdkHooks& SdkHooks::Current() {
    if (auto* w = engine::World::Current()) return w->Slot<SdkHooks>();
    thread_local SdkHooks none;
    // Cleared on every call without a World, so entries set on it are gone at the next one.
    none = SdkHooks{};
    return none;
}

void SdkHooks::Tip(const std::string& text) {
    auto& h = Current();
    if (h.ShowTips) return h.ShowTips(text);
    CallHook(NetHooks::Current().ShowTips, text);
}

void SdkHooks::PromptLostConnect() {
    auto& h = Current();
    if (h.LostConnect) return h.LostConnect();
    NetHooks::Current().PromptLostConnect();
}

}  // namespace sizzle
