// GameData: the player's small values kept on the device between runs. Nothing is held in
// memory: every read and write goes straight to the World's preference store through
// LocalDataTool, so a value written is seen by every later read and survives a restart.
// The game server stays the authority on balances; the stored ones are a copy for the scripts.
//
// Each property has a read `X()` and a write `X(value)`. The login token and the account password
// are credentials: they live in the World's vault (encrypted at rest) under the same keys and
// never in the preference store.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/synced_records.h"

namespace sizzle {

class GameData {
public:
    // Named keys.
    static constexpr std::string_view str_data_udid = "data_local_udid";
    static constexpr std::string_view str_data_idfa = "data_local_idfa";
    static constexpr std::string_view str_gamedata_cash_email = "redeem_cash_email_";
    static constexpr std::string_view str_gamedata_cash_phone = "redeem_cash_phone_";
    static constexpr std::string_view str_order_cache = "tiko_order_cache";
    static constexpr std::string_view str_customer_cache = "tiko_customer_cache";
    static constexpr std::string_view str_prop_cache = "tiko_prop_cache";
    static constexpr std::string_view str_tiko_autoserver_end_time = "tiko_autoserver_end_time";
    static constexpr std::string_view str_tiko_adcustomer_count = "tiko_adcustomer_count";
    static constexpr std::string_view str_tiko_income_value = "tiko_income_value";

    // Upgrade check.
    static int VersionCode();
    static void VersionCode(int v);
    static int IgnoreVersion();
    static void IgnoreVersion(int v);

    // Cached balances; every write (even of the same value) then calls Game.RefreshBalance.
    static int Chips();
    static void Chips(int v);
    static float Money();
    static void Money(float v);
    static float Gold();
    static void Gold(float v);

    // Day bookkeeping on the game clock.
    static int64_t CreateTime();
    static void CreateTime(int64_t v);
    static int64_t PassdayTime();
    static void PassdayTime(int64_t v);
    static int LoginDays();
    static void LoginDays(int v);
    static int DailyOnlineTime();  // rolls the day first
    static void DailyOnlineTime(int v);

    // Settings and once-only flags.
    static bool IsNotifyDidShow();
    static void IsNotifyDidShow(bool v);
    static bool Sound();  // true when absent; a write refreshes the playing audio
    static void Sound(bool v);
    static bool Vibration();
    static void Vibration(bool v);

    // Identifiers, credentials and attribution.
    static std::string UDID();
    static void UDID(std::string_view v);
    static std::string PlayerIDFA();
    static void PlayerIDFA(std::string_view v);
    static std::string PlayerAuth();  // vault
    static void PlayerAuth(std::string_view v);
    static std::string Organic();
    static void Organic(std::string_view v);
    static std::string MediaSource();
    static void MediaSource(std::string_view v);
    static std::string PlayerUserName();
    static void PlayerUserName(std::string_view v);
    static std::string PlayerPassword();  // vault
    static void PlayerPassword(std::string_view v);

    // Script flags; the reads marked "rolls" run CheckPassDay first.
    static bool IsNotify();  // rolls; not reset by a rollover
    static void IsNotify(bool v);
    static bool IsNotify_Blitz();  // rolls; reset to false
    static void IsNotify_Blitz(bool v);
    static bool IsNotify_Dice();  // rolls; reset to false
    static void IsNotify_Dice(bool v);
    static int IsNotify_Spin();  // rolls; reset to 0
    static void IsNotify_Spin(int v);
    static bool IsGDPR();
    static void IsGDPR(bool v);

    // Cash-redemption contact of the current account, keyed by its player id. Without an account
    // (no player-id source, or it has none) a read gives "" and a write is dropped.
    static std::string RedeemCashEmail();
    static void RedeemCashEmail(std::string_view v);
    static std::string RedeemCashPhone();
    static void RedeemCashPhone(std::string_view v);

    // JSON caches, written whole and parsed anew at each read. Text that is not a JSON object
    // reads as none (order cache) or a new empty cache (the others), with an error log line.
    static std::optional<OrderSaveData> OrderCache();
    static void OrderCache(const OrderSaveData& v);
    static CustomerCache CustomerCacheData();
    static void CustomerCacheData(const CustomerCache& v);
    static PropShowCache PropCacheData();
    static void PropCacheData(const PropShowCache& v);  // then Game.PropClientCache(text)

    // Restaurant counters.
    static int64_t AutoServerEndTime();
    static void AutoServerEndTime(int64_t v);
    static int ADCustomerCount();
    static void ADCustomerCount(int v);
    static int TotalIncomeValue();
    static void TotalIncomeValue(int v);

    // Rolls the daily values over once now is past PassdayTime.
    static void CheckPassDay();
    // Start-up bookkeeping: the first start on this device sets CreateTime, PassdayTime and
    // LoginDays = 1; later starts run CheckPassDay.
    static void FirstRunCheck();
};

}  // namespace sizzle
