// The script-facing NativeTool: scripts call the device queries through the binding and get the
// phone's answers; wrong arguments are Lua errors, not crashes.
#include <gtest/gtest.h>

#include "lua/binding.h"
#include "scripting/lua_state.h"
#include "tests/sdk/sdk_world.h"

namespace sizzle::bindings {
// Declared by hand so the test can register the class itself when the opened state does not have
// it.
void wrap_NativeTool(lua_State* L);
}

TEST(NativeToolBinding, ScriptsReachTheDeviceQueries) {
    sdktest::SdkWorld w;
    platform::Profile p;
    // GetUDID answers this id behind a prefix, so "lua-dev" comes back as "mpvon2_lua-dev".
    p.device_unique_id = "lua-dev";
    p.has_notch = true;
    auto& phone = w.Phone(p);
    auto& lua = w->Get<sizzle::LuaState>();
    lua.Open();
    sizzle::lua::PushClassTable(lua.L(), "NativeTool");
    // Read before the pop, while the class table or nil is still on top of the stack.
    bool registered = !lua_isnil(lua.L(), -1);
    lua_pop(lua.L(), 1);
    if (!registered) sizzle::bindings::wrap_NativeTool(lua.L());

    std::string error;
    ASSERT_TRUE(lua.DoString(R"(
        assert(NativeTool.GetUDID() == "mpvon2_lua-dev")
        assert(NativeTool.GetPackageName() == "com.vexa.sizzlewick")
        assert(NativeTool.HasNotchInScreen() == true)
        assert(NativeTool.IsNetworkAvailable() == true)
        assert(NativeTool.GetTimeZone() == "Asia/Shanghai")
        assert(NativeTool.GetLanguage() == "zh")
        assert(type(NativeTool.GetDeviceInfo()) == "string")
        assert(NativeTool.GetIDFA() == "")
        NativeTool.SetMopubAdsUnitId("a", "b")
        NativeTool.Vibrate(300)
    )",
                             "native_tool", &error))
        << error;
    // The phone records the duration as text, so the number 300 from the script appears as "300".
    EXPECT_EQ(phone.record().vibrations, (std::vector<std::string>{"300"}));
    EXPECT_FALSE(lua.DoString("NativeTool.Vibrate('soon')", "bad", &error));
    EXPECT_FALSE(lua.DoString("NativeTool.Vibrate()", "bad", &error));
    // Still the one vibration from the good script: both refused calls failed before they reached
    // the phone.
    EXPECT_EQ(phone.record().vibrations.size(), 1u);
}
