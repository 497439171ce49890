// SystemInformation: facts about the device, read-only. The operating system, device name, unique
// id and language come from the phone (empty without one); the hardware figures are those of the
// headless phone.
#include "lua/binding.h"
#include "platform/device.h"
#include "sdk/native_tool.h"

namespace sizzle::bindings {
namespace {

template <std::string platform::Device::*Field>
int FromPhone(lua_State* L) {
    const platform::Device* d = platform::Device::Current();
    return lua::push(L, d ? d->*Field : std::string());
}
int w_deviceUniqueIdentifier(lua_State* L) {
    return lua::push(L, NativeTool::GetUDID());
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
    {"operatingSystem", FromPhone<&platform::Device::operatingSystem>, nullptr},
    {"deviceName", FromPhone<&platform::Device::deviceName>, nullptr},
    {"deviceModel", FromPhone<&platform::Device::deviceName>, nullptr},
    {"deviceUniqueIdentifier", w_deviceUniqueIdentifier, nullptr},
    {"systemLanguage", FromPhone<&platform::Device::systemLanguage>, nullptr},
    {"systemMemorySize", w_systemMemorySize, nullptr},
    {"processorCount", w_processorCount, nullptr},
    {"graphicsDeviceName", w_graphicsDeviceName, nullptr},
};

}  // namespace

void wrap_SystemInformation(lua_State* L) {
    lua::ClassBuilder(L, "SystemInformation").StaticProperties(kStatics).Register();
}

}  // namespace sizzle::bindings
