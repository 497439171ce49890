// The vocabulary of the advert manager: advert purposes and placements (ADType), the reward
// callback, one impression record as the mediation SDK reports it (TopOnAdInfo) and the names of
// the advert networks by number.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/reflect.h"

namespace sizzle {

enum class ADType : int32_t {
    None = 0,
    CustomerAd = 1001,
    AutoServerAd = 1002,
    DoubleAD = 1003,
    GodMoneyAD = 1004,
    PublicityAD = 1005,
    RoyalWinAD = 1006,
    LuckyVideoAD = 1007,
    CleanTableAD = 1008,
    DoubleIncomAD = 1009,
    ImmBuyAD = 1010,
    ImmUpgradeAD = 1011,
    AddCurrencyAD = 1012,
    LuckyHongBaoAD = 1013,
    TimeRewardAD = 1014,
    SurpriseHongBaoAD = 1015,
    SuperHongBaoAD = 1016,
    HalfAD_LevelUp = 2001,
    HalfAD_ClockIn = 2002,
    HalfAD_SevenDays = 2003,
    HalfAD_DailyTask = 2004,
    HalfAD_ShopMgr = 2005,
    HalfAD_Redeem = 2006,
    HalfAD_NotOp = 2007,
    HalfAD_Buy = 2008,
    HalfAD_LevelUPReward = 2009,
    HalfAD_SevenDaysReward = 2010,
    HalfAD_DailyReward = 2011,
    HalfAD_AchievementReward = 2012,
    SplashAD = 3000,
    InterAD = 3001,
    NativeAD = 3002,
    InterAD_Redeem = 4001,
    InterAD_ClockInRedeem = 4002,
    InterAD_SevenDaysRedeem = 4003,
};

// The decimal code a report carries ("1001", "3000").
std::string ADTypeText(ADType type);

// The reward callback: network name, network placement id, revenue, custom reward data.
using AdCallBack = std::function<void(const std::string& name, const std::string& id,
                                      const std::string& reven, const std::string& userData)>;

// One impression or click as the mediation SDK reports it (its own field names).
struct TopOnAdInfo {
    std::string network_placement_id;
    std::string publisher_revenue;
    int32_t network_firm_id = 0;
    std::string reward_custom_data;
    SIZZLE_RECORD(TopOnAdInfo, network_placement_id, publisher_revenue, network_firm_id, reward_custom_data)

    std::string GetNetworkNmae() const;

    // The record in `json`, or none (after the JSON-to-object failure log) when the text is not a
    // JSON object. Fields are matched by exact name and missing ones stay empty; a text field that
    // the SDK sent as a JSON number takes the number's literal text (1.23E-05 stays 1.23E-05).
    static std::optional<TopOnAdInfo> Parse(std::string_view json);
};

class NetworkNameConfig {
public:
    // The display name of an advert network number; "NONE" for a number not in the map.
    static std::string GetNetWorkNameByID(int id);
};

}  // namespace sizzle
