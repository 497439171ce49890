/*
 * Maps typed reads and writes onto stored entries, with small adapters for what a plain entry does
 * not cover: vault secrets, JSON caches and keys that carry the account's player id. Reads of the
 * daily values go through CheckPassDay first, so a mere read can write the store, raise the
 * login-day count and reset the day's flags. Writes never roll the day. Where a write has a
 * listener (balances, sound, the prop cache), the value is stored first and the listener called
 * afterwards, so it finds the new value when it reads back.
 */
#include "storage/game_data.h"

#include <limits>
#include <utility>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "engine/json_record.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/vault.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "storage/local_data_tool.h"

namespace sizzle {

using engine::World;

namespace {

// --- the game clock -----------------------------------------------------------------------------
// Seconds since 1970-01-01 08:00 on the local wall clock of the World's zone.
int64_t ClockNow() {
    return GameTool::GetTimestamp();
}
// Must work on the same scale as ClockNow, because CheckPassDay compares a boundary built from
// this value with a later ClockNow.
int64_t ClockDayStart(int64_t stamp) {
    return GameTool::GetDayStartStamp(stamp);
}

// --- keys ---------------------------------------------------------------------------------------
constexpr std::string_view kVersionCode = "Version_Code";
// The key strings are the names of entries already on players' devices: after a change of spelling
// the old value is no longer found and the property reads as its default.
constexpr std::string_view kIgnoreVersion = "Ignore_Version_Code";
constexpr std::string_view kChips = "Player_Chips";
constexpr std::string_view kMoney = "Player_Money";
constexpr std::string_view kGold = "Player_Gold";
constexpr std::string_view kCreateTime = "CreateTime";
constexpr std::string_view kPassdayTime = "PassdayTime";
constexpr std::string_view kLoginDays = "LoginDays";
constexpr std::string_view kOnlineTime = "OnlineTime";
constexpr std::string_view kShowNotify = "ShowNotify";
constexpr std::string_view kGameSound = "GameSound";
constexpr std::string_view kGameVibration = "GameVibration";
constexpr std::string_view kPlayerAuth = "PlayerAuth";
constexpr std::string_view kOrganic = "Organic";
constexpr std::string_view kMediaSource = "MediaSource";
constexpr std::string_view kPlayerUserName = "PlayerUserName";
constexpr std::string_view kPlayerPassword = "PlayerPassword";
constexpr std::string_view kNotifyAll = "Notify_is_notify_all";
constexpr std::string_view kNotifyBlitz = "Notify_is_notify_blitz";
constexpr std::string_view kNotifyDice = "Notify_is_notify_dice";
constexpr std::string_view kNotifySpin = "Notify_is_notify_spin";
constexpr std::string_view kGDPR = "is_GDPR";

// Called after the store write, never before it, so that a script reading the balance in response
// gets the new amount.
void RefreshBalance() {
    Util::CallMethod("Game", "RefreshBalance");
}

// --- credentials --------------------------------------------------------------------------------
std::string ReadSecret(std::string_view key) {
    // The World is looked up at each call rather than kept. No current World and no such secret
    // both give "", so a caller cannot tell the two apart.
    World* w = World::Current();
    if (!w) return "";
    return w->vault().Get(key).value_or("");
}

void WriteSecret(std::string_view key, std::string_view value) {
    World* w = World::Current();
    // Without a current World the value is dropped silently; a later read will not return it.
    if (!w) return;
    // Clearing (writing "") removes the secret rather than sealing an empty one.
    if (value.empty())
        w->vault().Delete(key);
    else
        w->vault().Set(key, value);
}

// --- JSON caches --------------------------------------------------------------------------------
template <class T>
std::optional<T> ReadCache(std::string_view key) {
    // An absent entry and an empty one both come back as "" and count as no cache, without an
    // error line in the log.
    std::string text = LocalDataTool::GetString(key);
    if (text.empty()) return std::nullopt;
    T rec;
    std::string error;
    // A false result means the text as a whole was unusable, so the record is discarded. A true
    // result can still leave a message in `error`, which is handled below and does not discard the
    // record.
    if (!engine::FromJsonText(text, rec, &error)) {
        Debuger::LogError(">>>>>json转model失败: " + text);
        return std::nullopt;
    }
    // Members of the wrong type keep their defaults; the rest of the cache is still good.
    if (!error.empty()) Debuger::LogError(">>>>>json转model失败: " + std::string(key) + ": " + error);
    return rec;
}

// Account-keyed entries: the key, or none without an account.
std::optional<std::string> AccountKey(std::string_view prefix) {
    // With the prefix "redeem_cash_email_" and player id 42 the key is "redeem_cash_email_42", so
    // accounts sharing a device keep separate contacts. The id is asked for at each call, so a
    // change of account takes effect at the next read or write.
    std::optional<int> id = Hooks::Current().AccountPlayerID();
    if (!id) return std::nullopt;
    return std::string(prefix) + std::to_string(*id);
}

}  // namespace

// ------------------------------------------------------------------ upgrade check

int GameData::VersionCode() {
    return LocalDataTool::GetInt(kVersionCode, 0);
}
void GameData::VersionCode(int v) {
    LocalDataTool::SetInt(kVersionCode, v);
}
int GameData::IgnoreVersion() {
    return LocalDataTool::GetInt(kIgnoreVersion, 0);
}
void GameData::IgnoreVersion(int v) {
    LocalDataTool::SetInt(kIgnoreVersion, v);
}

// ------------------------------------------------------------------ balances

int GameData::Chips() {
    return LocalDataTool::GetInt(kChips, 0);
}
void GameData::Chips(int v) {
    LocalDataTool::SetInt(kChips, v);
    RefreshBalance();
}
float GameData::Money() {
    return LocalDataTool::GetFloat(kMoney, 0);
}
void GameData::Money(float v) {
    LocalDataTool::SetFloat(kMoney, v);
    RefreshBalance();
}
float GameData::Gold() {
    return LocalDataTool::GetFloat(kGold, 0);
}
void GameData::Gold(float v) {
    LocalDataTool::SetFloat(kGold, v);
    RefreshBalance();
}

// ------------------------------------------------------------------ days

int64_t GameData::CreateTime() {
    return LocalDataTool::GetLong(kCreateTime);
}
void GameData::CreateTime(int64_t v) {
    LocalDataTool::SetLong(kCreateTime, v);
}
int64_t GameData::PassdayTime() {
    return LocalDataTool::GetLong(kPassdayTime);
}
void GameData::PassdayTime(int64_t v) {
    LocalDataTool::SetLong(kPassdayTime, v);
}
int GameData::LoginDays() {
    // Does not roll the day: after a day change it gives the old count until FirstRunCheck or one
    // of the rolling reads has run CheckPassDay.
    return LocalDataTool::GetInt(kLoginDays, 0);
}
void GameData::LoginDays(int v) {
    LocalDataTool::SetInt(kLoginDays, v);
}
int GameData::DailyOnlineTime() {
    CheckPassDay();
    return LocalDataTool::GetInt(kOnlineTime, 0);
}
// Stores the value as it is, without a day check. Code that adds to the total should read it
// first, since that read rolls the day and starts again from 0.
void GameData::DailyOnlineTime(int v) {
    LocalDataTool::SetInt(kOnlineTime, v);
}

// The stored boundary is the start of the next day. With a boundary of 86400, a call at 86400
// returns (86400 > 86399) and a call at 86401 rolls. An absent boundary reads as 0, so the first
// call rolls too.
void GameData::CheckPassDay() {
    int64_t now = ClockNow();
    // Compared without a subtraction that a damaged stored time (near the 64-bit limits) overflows.
    if (PassdayTime() > now - 1) return;
    // Computed from now, not from the old boundary, so after an absence of five days one call
    // catches up and LoginDays rises by one, not five. It counts days with a check, not calendar
    // days. Moving the boundary first also means that a rolling read made after this point returns
    // at once.
    PassdayTime(ClockDayStart(now) + 86400);
    const int days = LoginDays();
    // The count stays at the largest int instead of overflowing, which would be undefined
    // behaviour for a signed value.
    LoginDays(days < std::numeric_limits<int>::max() ? days + 1 : days);
    IsNotify_Blitz(false);
    IsNotify_Dice(false);
    IsNotify_Spin(0);
    DailyOnlineTime(0);
}

// Belongs at start-up. If a rolling read came earlier on a new device, it has already raised
// LoginDays from 0 to 1; the plain assignment of 1 below keeps that day from being counted twice.
void GameData::FirstRunCheck() {
    // Zero stands for "never started", and GetLong also gives it for an absent entry, so
    // CreateTime must not be set to 0 for a device already in use.
    if (CreateTime() != 0) {
        CheckPassDay();
        return;
    }
    // One reading of the clock serves both values, so the creation time and the boundary belong to
    // the same day even when the call falls on midnight.
    int64_t now = ClockNow();
    CreateTime(now);
    PassdayTime(ClockDayStart(now) + 86400);
    LoginDays(1);
}

// ------------------------------------------------------------------ settings

bool GameData::IsNotifyDidShow() {
    return LocalDataTool::GetBool(kShowNotify);
}
void GameData::IsNotifyDidShow(bool v) {
    LocalDataTool::SetBool(kShowNotify, v);
}

bool GameData::Sound() {
    // Only a stored 1 means on; any other number reads as off.
    return LocalDataTool::GetInt(kGameSound, 1) == 1;
}
void GameData::Sound(bool v) {
    LocalDataTool::SetInt(kGameSound, v ? 1 : 0);
    // Runs after the store write, so audio code that asks for Sound() here sees the new setting.
    Hooks::Current().RefreshAudioPlay();
}

bool GameData::Vibration() {
    // Uses PlayerPrefs directly instead of LocalDataTool. An absent entry reads as off, the
    // opposite of Sound.
    return engine::PlayerPrefs::GetInt(kGameVibration, 0) == 1;
}
void GameData::Vibration(bool v) {
    engine::PlayerPrefs::SetInt(kGameVibration, v ? 1 : 0);
}

// ------------------------------------------------------------------ identifiers

std::string GameData::UDID() {
    return LocalDataTool::GetString(str_data_udid);
}
void GameData::UDID(std::string_view v) {
    LocalDataTool::SetString(str_data_udid, v);
}
std::string GameData::PlayerIDFA() {
    return LocalDataTool::GetString(str_data_idfa);
}
void GameData::PlayerIDFA(std::string_view v) {
    LocalDataTool::SetString(str_data_idfa, v);
}
std::string GameData::PlayerAuth() {
    return ReadSecret(kPlayerAuth);
}
void GameData::PlayerAuth(std::string_view v) {
    WriteSecret(kPlayerAuth, v);
}
std::string GameData::Organic() {
    return LocalDataTool::GetString(kOrganic);
}
void GameData::Organic(std::string_view v) {
    LocalDataTool::SetString(kOrganic, v);
}
std::string GameData::MediaSource() {
    return LocalDataTool::GetString(kMediaSource);
}
void GameData::MediaSource(std::string_view v) {
    LocalDataTool::SetString(kMediaSource, v);
}
std::string GameData::PlayerUserName() {
    return LocalDataTool::GetString(kPlayerUserName);
}
void GameData::PlayerUserName(std::string_view v) {
    LocalDataTool::SetString(kPlayerUserName, v);
}
std::string GameData::PlayerPassword() {
    return ReadSecret(kPlayerPassword);
}
void GameData::PlayerPassword(std::string_view v) {
    WriteSecret(kPlayerPassword, v);
}

// ------------------------------------------------------------------ script flags

bool GameData::IsNotify() {
    // This flag outlives the day, but reading it still rolls the day, which may reset the blitz,
    // dice and spin values.
    CheckPassDay();
    return LocalDataTool::GetBool(kNotifyAll);
}
void GameData::IsNotify(bool v) {
    LocalDataTool::SetBool(kNotifyAll, v);
}
bool GameData::IsNotify_Blitz() {
    CheckPassDay();
    return LocalDataTool::GetBool(kNotifyBlitz);
}
void GameData::IsNotify_Blitz(bool v) {
    LocalDataTool::SetBool(kNotifyBlitz, v);
}
bool GameData::IsNotify_Dice() {
    CheckPassDay();
    return LocalDataTool::GetBool(kNotifyDice);
}
void GameData::IsNotify_Dice(bool v) {
    LocalDataTool::SetBool(kNotifyDice, v);
}
int GameData::IsNotify_Spin() {
    CheckPassDay();
    return LocalDataTool::GetInt(kNotifySpin, 0);
}
void GameData::IsNotify_Spin(int v) {
    LocalDataTool::SetInt(kNotifySpin, v);
}
bool GameData::IsGDPR() {
    return LocalDataTool::GetBool(kGDPR);
}
void GameData::IsGDPR(bool v) {
    LocalDataTool::SetBool(kGDPR, v);
}

// ------------------------------------------------------------------ cash redemption

std::string GameData::RedeemCashEmail() {
    // The optional keeps "no account" apart from a real key, so no contact is ever stored under
    // the bare prefix, where it would belong to nobody.
    auto key = AccountKey(str_gamedata_cash_email);
    return key ? LocalDataTool::GetString(*key) : std::string();
}
void GameData::RedeemCashEmail(std::string_view v) {
    if (auto key = AccountKey(str_gamedata_cash_email)) LocalDataTool::SetString(*key, v);
}
std::string GameData::RedeemCashPhone() {
    auto key = AccountKey(str_gamedata_cash_phone);
    return key ? LocalDataTool::GetString(*key) : std::string();
}
void GameData::RedeemCashPhone(std::string_view v) {
    if (auto key = AccountKey(str_gamedata_cash_phone)) LocalDataTool::SetString(*key, v);
}

// ------------------------------------------------------------------ caches

std::optional<OrderSaveData> GameData::OrderCache() {
    // Stays optional, so the caller can tell "no usable cache" from a stored order record with
    // default members.
    return ReadCache<OrderSaveData>(str_order_cache);
}
void GameData::OrderCache(const OrderSaveData& v) {
    LocalDataTool::SetString(str_order_cache, engine::ToJsonText(v));
}

// Returns a fresh copy parsed from the store. Changing it has no effect until it is passed back to
// the write, which replaces the whole entry.
CustomerCache GameData::CustomerCacheData() {
    return ReadCache<CustomerCache>(str_customer_cache).value_or(CustomerCache{});
}
void GameData::CustomerCacheData(const CustomerCache& v) {
    LocalDataTool::SetString(str_customer_cache, engine::ToJsonText(v));
}

PropShowCache GameData::PropCacheData() {
    return ReadCache<PropShowCache>(str_prop_cache).value_or(PropShowCache{});
}
void GameData::PropCacheData(const PropShowCache& v) {
    // Serialised once, so the store and the script receive exactly the same text.
    std::string text = engine::ToJsonText(v);
    LocalDataTool::SetString(str_prop_cache, text);
    Util::CallMethod("Game", "PropClientCache", text);
}

// ------------------------------------------------------------------ counters

int64_t GameData::AutoServerEndTime() {
    // Reads 0 when nothing was stored or the text is not a number.
    return LocalDataTool::GetLong(str_tiko_autoserver_end_time);
}
void GameData::AutoServerEndTime(int64_t v) {
    LocalDataTool::SetLong(str_tiko_autoserver_end_time, v);
}
int GameData::ADCustomerCount() {
    return LocalDataTool::GetInt(str_tiko_adcustomer_count, 0);
}
void GameData::ADCustomerCount(int v) {
    LocalDataTool::SetInt(str_tiko_adcustomer_count, v);
}
int GameData::TotalIncomeValue() {
    return LocalDataTool::GetInt(str_tiko_income_value, 0);
}
void GameData::TotalIncomeValue(int v) {
    LocalDataTool::SetInt(str_tiko_income_value, v);
}

}  // namespace sizzle
