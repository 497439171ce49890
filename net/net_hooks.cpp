/*
 * Finds the hook set of the current World and wraps some of its entries, so that an unset one
 * gives a default instead of throwing std::bad_function_call.
 */
#include "net/net_hooks.h"

#include "engine/world.h"
#include "game/constants_tool.h"

namespace sizzle {

NetHooks& NetHooks::Current() {
    if (auto* w = engine::World::Current()) return w->Slot<NetHooks>();
    thread_local NetHooks none;
    // Cleared on each call, so entries written through an earlier reference do not reach later
    // callers on this thread.
    none = NetHooks{};
    return none;
}

namespace {
std::string Or(const std::function<std::string()>& fn, std::string def) {
    return fn ? fn() : std::move(def);
}
}  // namespace

std::string NetHooks::UDID() const {
    return GetUDID ? GetUDID() : ConstantsTool::PackageNameKey() + "headless";
}
std::string NetHooks::PackageName() const {
    return Or(GetPackageName, "");
}
std::string NetHooks::Device() const {
    return Or(DeviceName, "");
}
std::string NetHooks::OS() const {
    return Or(OperatingSystem, "");
}
std::string NetHooks::Language() const {
    return Or(SystemLanguage, "ChineseSimplified");
}

void NetHooks::PromptLostConnect() const {
    if (LostConnect) LostConnect();
}

}  // namespace sizzle
