// GameData: the player data store. Every value is read-write and goes straight to the store;
// writing Chips, Money or Gold calls Game.RefreshBalance back, writing PropCacheData calls
// Game.PropClientCache. The three caches are records: they read as tables (OrderCache as nil
// while none is stored, and writing nil clears it) and take a table or a JSON object text; a value
// that does not fit the record is refused with an error and nothing is stored.
#include <nlohmann/json.hpp>

#include "base/json_tool.h"
#include "bindings/static_new.h"
#include "engine/json_record.h"
#include "engine/prefs.h"
#include "lua/binding.h"
#include "storage/game_data.h"

namespace sizzle::bindings {
namespace {

using Json = nlohmann::ordered_json;

// A record from argument `idx`: a table or a JSON object text. An empty Lua table reads as an
// empty JSON object, so a direct member that is an empty object is taken as an empty list (every
// direct member of the cached records is a list).
template <class T>
T CheckRecord(lua_State* L, int idx) {
    Json j;
    if (lua_type(L, idx) == LUA_TSTRING) {
        if (!JsonTool::TryParse(lua::check<std::string_view>(L, idx), j) || !j.is_object())
            luaL_argerror(L, idx, "not a JSON object text");
    } else if (lua_istable(L, idx)) {
        j = lua::check<Json>(L, idx);
        if (!j.is_object()) luaL_argerror(L, idx, "expected a table with named members");
        for (auto& member : j) {
            if (member.is_object() && member.empty()) member = Json::array();
        }
    } else {
        luaL_typerror(L, idx, "table or JSON text");
    }
    T rec{};
    std::string error;
    engine::FromJson(j, rec, &error);
    if (!error.empty()) luaL_argerror(L, idx, error.c_str());
    return rec;
}

int w_get_OrderCache(lua_State* L) {
    auto cache = GameData::OrderCache();
    if (!cache) return lua::push(L, nullptr);
    return lua::push(L, engine::ToJson(*cache));
}
int w_set_OrderCache(lua_State* L) {
    // nil clears the cache, so the nil read while none is stored also writes back.
    if (lua_isnoneornil(L, 1)) {
        engine::PlayerPrefs::DeleteKey(GameData::str_order_cache);
        return 0;
    }
    GameData::OrderCache(CheckRecord<OrderSaveData>(L, 1));
    return 0;
}
int w_get_CustomerCacheData(lua_State* L) {
    return lua::push(L, engine::ToJson(GameData::CustomerCacheData()));
}
int w_set_CustomerCacheData(lua_State* L) {
    GameData::CustomerCacheData(CheckRecord<CustomerCache>(L, 1));
    return 0;
}
int w_get_PropCacheData(lua_State* L) {
    return lua::push(L, engine::ToJson(GameData::PropCacheData()));
}
int w_set_PropCacheData(lua_State* L) {
    GameData::PropCacheData(CheckRecord<PropShowCache>(L, 1));
    return 0;
}

int w_CheckPassDay(lua_State*) {
    GameData::CheckPassDay();
    return 0;
}

// A read-write value of type T backed by GameData::Name() / GameData::Name(value).
#define GAMEDATA_VALUE(Name, T)                                              \
    {                                                                        \
#Name, [](lua_State* L) -> int { return lua::push(L, GameData::Name()); }, \
            [](lua_State* L) -> int {                                           \
                GameData::Name(lua::check<T>(L, 1));                            \
                return 0;                                                       \
            } \
    }

const lua::Property kStatics[] = {
    GAMEDATA_VALUE(ADCustomerCount, int),
    GAMEDATA_VALUE(AutoServerEndTime, int64_t),
    GAMEDATA_VALUE(Chips, int),
    GAMEDATA_VALUE(CreateTime, int64_t),
    {"CustomerCacheData", w_get_CustomerCacheData, w_set_CustomerCacheData},
    GAMEDATA_VALUE(DailyOnlineTime, int),
    GAMEDATA_VALUE(Gold, float),
    GAMEDATA_VALUE(IgnoreVersion, int),
    GAMEDATA_VALUE(IsGDPR, bool),
    GAMEDATA_VALUE(IsNotify, bool),
    GAMEDATA_VALUE(IsNotifyDidShow, bool),
    GAMEDATA_VALUE(IsNotify_Blitz, bool),
    GAMEDATA_VALUE(IsNotify_Dice, bool),
    GAMEDATA_VALUE(IsNotify_Spin, int),
    GAMEDATA_VALUE(LoginDays, int),
    GAMEDATA_VALUE(MediaSource, std::string_view),
    GAMEDATA_VALUE(Money, float),
    {"OrderCache", w_get_OrderCache, w_set_OrderCache},
    GAMEDATA_VALUE(Organic, std::string_view),
    GAMEDATA_VALUE(PassdayTime, int64_t),
    GAMEDATA_VALUE(PlayerAuth, std::string_view),
    GAMEDATA_VALUE(PlayerIDFA, std::string_view),
    GAMEDATA_VALUE(PlayerPassword, std::string_view),
    GAMEDATA_VALUE(PlayerUserName, std::string_view),
    {"PropCacheData", w_get_PropCacheData, w_set_PropCacheData},
    GAMEDATA_VALUE(RedeemCashEmail, std::string_view),
    GAMEDATA_VALUE(RedeemCashPhone, std::string_view),
    GAMEDATA_VALUE(Sound, bool),
    GAMEDATA_VALUE(TotalIncomeValue, int),
    GAMEDATA_VALUE(UDID, std::string_view),
    GAMEDATA_VALUE(VersionCode, int),
    GAMEDATA_VALUE(Vibration, bool),
};

#undef GAMEDATA_VALUE

constexpr char kName[] = "GameData";
const lua::Method kFunctions[] = {{"New", NewOfStatic<kName>}, {"CheckPassDay", w_CheckPassDay}};

}  // namespace

void wrap_GameData(lua_State* L) {
    lua::ClassBuilder(L, "GameData").Functions(kFunctions).StaticProperties(kStatics).Register();
}

}  // namespace sizzle::bindings
