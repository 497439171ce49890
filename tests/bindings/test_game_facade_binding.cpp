// The game facade from scripts, with the offline facade fixture.
#include "tests/game/game_offline.h"

using namespace game_offline;

TEST(GameMapMgrExtensionBinding, ScriptsReachTheFacade) {
    Offline o;
    o.Start();
    ConstantsTool::IsIgnoreAD(true);
    auto& lua = o.tw->Get<LuaState>();
    lua.Open();
    // Pushes one value, the class table or nil, and the pop below takes it off again so the stack
    // is level before the script runs.
    lua::PushClassTable(lua.L(), "GameMapMgrExtension");
    const bool registered = !lua_isnil(lua.L(), -1);
    lua_pop(lua.L(), 1);
    ASSERT_TRUE(registered) << "registered with the other bindings";

    std::string error;
    // The reward callback has to run before PlayRewardAD returns, because got is checked on the
    // next line. LuckyVideoAD and RequestIncom accept nil in place of a callback.
    ASSERT_TRUE(lua.DoString(R"(
        GameMapMgrExtension.UseProp(16, 1)
        GameMapMgrExtension.PlayFlyBalance(3, 9)
        GameMapMgrExtension.ShowImageTips(2, "+5")
        assert(GameMapMgrExtension.GetQueueRoleAmount() > 0)
        assert(GameMapMgrExtension.IsAutoOpenCleanTable() == false)
        got = nil
        GameMapMgrExtension.PlayRewardAD(1013, "d", function(n, i, r, u) got = n .. "|" .. i .. "|" .. r .. "|" .. u end)
        assert(got == "Default|Default|1|user_data", tostring(got))
        lucky = 0
        GameMapMgrExtension.LuckyVideoAD(nil)
        GameMapMgrExtension.RequestIncom(false, nil)
        GameMapMgrExtension.PlayHalfAd(2002)
    )",
                             "facade", &error))
        << error;
    // Comes from UseProp(16, 1), the first call of the script: an unknown prop type gives a tip,
    // not a Lua error.
    EXPECT_EQ(o.tips.front(), Ext::kTipBadPropType);
    EXPECT_EQ(o.flights, (Flights{{3, 9}}));
    EXPECT_EQ(o.images, (std::vector<Shown>{{2, "+5", "", ""}}));
    EXPECT_EQ(Ext::pacing().OpenSubPanel, 15);
    // Covers a wrong type, a missing argument, a number too large for a 32-bit integer, a table
    // and a callback that is not a function.
    for (const char* bad : {"GameMapMgrExtension.UseProp('x', 1)", "GameMapMgrExtension.UseProp(1)",
                            "GameMapMgrExtension.RequestUseADProps(2^40)",
                            "GameMapMgrExtension.InitGameMap({})", "GameMapMgrExtension.LuckyVideoAD(5)"})
        EXPECT_FALSE(lua.DoString(bad, "bad", &error)) << bad;
}
