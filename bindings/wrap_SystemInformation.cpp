// SystemInformation: facts about the device, read-only. The operating system, device name, unique
// id and language come from the phone (the World's device hooks, empty when unset); the hardware
// figures are those of the headless phone.
#include "base/hooks.h"
#include "lua/binding.h"

namespace sizzle::bindings {
namespace {

template <Hook<std::string()> Hooks::*H>
int FromPhone(lua_State* L) {
    return lua::push(L, (Hooks::Current().*H)());
}
int w_systemMemorySize(lua_State* L) {
    return lua::push(L, 4096);
}
int w_processorCount(lua_State* L) {
    return lua::push(L, 8);
}
int w_graphicsDeviceName(lua_State* L) {
    return lua::push(L, "Sizzlewick headless");
}

const lua::Property kStatics[] = {
    {"operatingSystem", FromPhone<&Hooks::OperatingSystem>, nullptr},
    {"deviceName", FromPhone<&Hooks::DeviceName>, nullptr},
    {"deviceModel", FromPhone<&Hooks::DeviceName>, nullptr},
    {"deviceUniqueIdentifier", FromPhone<&Hooks::GetUDID>, nullptr},
    {"systemLanguage", FromPhone<&Hooks::SystemLanguage>, nullptr},
    {"systemMemorySize", w_systemMemorySize, nullptr},
    {"processorCount", w_processorCount, nullptr},
    {"graphicsDeviceName", w_graphicsDeviceName, nullptr},
};

}  // namespace

void wrap_SystemInformation(lua_State* L) {
    lua::ClassBuilder(L, "SystemInformation").StaticProperties(kStatics).Register();
}

}  // namespace sizzle::bindings
