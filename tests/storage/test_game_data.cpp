// The player data store: its keys and encodings, defaults on a fresh device, the day rollover,
// the notifications on write, damaged caches and credentials kept out of the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "base/hooks.h"
#include "engine/prefs.h"
#include "engine/vault.h"
#include "storage/game_data.h"
#include "tests/support/recording_host.h"
#include "tests/support/test_world.h"

using engine::PlayerPrefs;
using sizzle::GameData;
using sizzle::testing::RecordingScriptHost;
using sizzle::testing::TempDir;
using sizzle::testing::TestWorld;
using sizzle::testing::TestWorldOptions;

namespace {

// TestWorld starts at 2026-01-01 00:00:00 UTC, 08:00 on the game clock (UTC+8).
constexpr int64_t kStart = 1767225600;
// The game day ends 16 hours after the 08:00 start, at 1767225600 + 57600 = 1767283200.
constexpr int64_t kNextMidnight = kStart + 16 * 3600;

// Cuts off fractions of a second, matching the whole seconds in which the store keeps its times.
int64_t Now(TestWorld& w) {
    return static_cast<int64_t>(w->WallClock());
}

// Gives a marker instead of throwing when the call has no argument, several, or one that is not
// text.
std::string ScalarArg(const RecordingScriptHost::Entry& c) {
    return c.args.size() == 1 && std::holds_alternative<std::string>(c.args[0])
               ? std::get<std::string>(c.args[0])
               : "<not one text>";
}

}  // namespace

// Writes through each setter and reads the raw entry back under its literal key. A renamed key or
// a changed encoding fails here, where a round trip through GameData would still pass while values
// saved earlier could no longer be found.
TEST(GameData, KeysAndEncodings) {
    TestWorld w;
    struct Case {
        const char* what;
        std::function<void()> write;
        std::function<bool()> stored;
    };
    // The inner lambda copies k and v because it runs long after the helper has returned. The
    // fallback differs from the expected values in the table, so a missing key counts as a
    // failure. The two helpers below work the same way.
    auto str = [](const char* k, const char* v) {
        return [=] { return PlayerPrefs::GetString(k, "<absent>") == v; };
    };
    auto num = [](const char* k, int v) { return [=] { return PlayerPrefs::GetInt(k, -12345) == v; }; };
    auto flt = [](const char* k, float v) { return [=] { return PlayerPrefs::GetFloat(k, -12345) == v; }; };
    // Times are kept as decimal text and most flags as True or False under a key ending in Bool,
    // while sound and vibration are the integers 0 and 1. The floats 1.25 and 9.5 are exact in
    // binary, so comparing them with == is sound.
    const Case cases[] = {
        {"VersionCode", [] { GameData::VersionCode(7); }, num("Version_Code", 7)},
        {"IgnoreVersion", [] { GameData::IgnoreVersion(3); }, num("Ignore_Version_Code", 3)},
        {"Chips", [] { GameData::Chips(120); }, num("Player_Chips", 120)},
        {"Money", [] { GameData::Money(1.25f); }, flt("Player_Money", 1.25f)},
        {"Gold", [] { GameData::Gold(9.5f); }, flt("Player_Gold", 9.5f)},
        {"CreateTime", [] { GameData::CreateTime(1767225600); }, str("CreateTime", "1767225600")},
        {"PassdayTime", [] { GameData::PassdayTime(-20); }, str("PassdayTime", "-20")},
        {"LoginDays", [] { GameData::LoginDays(4); }, num("LoginDays", 4)},
        {"DailyOnlineTime", [] { GameData::DailyOnlineTime(33); }, num("OnlineTime", 33)},
        {"IsNotifyDidShow", [] { GameData::IsNotifyDidShow(true); }, str("ShowNotifyBool", "True")},
        {"Sound", [] { GameData::Sound(false); }, num("GameSound", 0)},
        {"Vibration", [] { GameData::Vibration(true); }, num("GameVibration", 1)},
        {"UDID", [] { GameData::UDID("u-1"); }, str("data_local_udid", "u-1")},
        {"PlayerIDFA", [] { GameData::PlayerIDFA("idfa"); }, str("data_local_idfa", "idfa")},
        {"Organic", [] { GameData::Organic("Organic"); }, str("Organic", "Organic")},
        {"MediaSource", [] { GameData::MediaSource("ms"); }, str("MediaSource", "ms")},
        {"PlayerUserName", [] { GameData::PlayerUserName("a@b.c"); }, str("PlayerUserName", "a@b.c")},
        {"IsNotify", [] { GameData::IsNotify(true); }, str("Notify_is_notify_allBool", "True")},
        {"IsNotify_Blitz", [] { GameData::IsNotify_Blitz(false); },
         str("Notify_is_notify_blitzBool", "False")},
        {"IsNotify_Dice", [] { GameData::IsNotify_Dice(true); }, str("Notify_is_notify_diceBool", "True")},
        {"IsNotify_Spin", [] { GameData::IsNotify_Spin(2); }, num("Notify_is_notify_spin", 2)},
        {"IsGDPR", [] { GameData::IsGDPR(true); }, str("is_GDPRBool", "True")},
        {"AutoServerEndTime", [] { GameData::AutoServerEndTime(1767226200); },
         str("tiko_autoserver_end_time", "1767226200")},
        {"ADCustomerCount", [] { GameData::ADCustomerCount(5); }, num("tiko_adcustomer_count", 5)},
        {"TotalIncomeValue", [] { GameData::TotalIncomeValue(88); }, num("tiko_income_value", 88)},
        {"OrderCache", [] { GameData::OrderCache({}); }, str("tiko_order_cache", R"({"list_order":[]})")},
        {"CustomerCacheData", [] { GameData::CustomerCacheData({}); },
         str("tiko_customer_cache", R"({"customers":[],"freeCustomers":[]})")},
        {"PropCacheData", [] { GameData::PropCacheData({}); },
         str("tiko_prop_cache", R"({"decorate_status":[]})")},
    };
    for (auto& c : cases) {
        c.write();
        EXPECT_TRUE(c.stored()) << c.what;
    }
    EXPECT_FALSE(PlayerPrefs::HasKey("is_GDPR")) << "a reader of the plain key finds nothing";
    EXPECT_TRUE(GameData::IsGDPR());
}

TEST(GameData, ValuesReadBackAndSurviveARestart) {
    // Declared outside the inner block so that the directory outlives both worlds that use it.
    TempDir dir;
    sizzle::OrderSaveData orders;
    orders.list_order.push_back({});
    orders.list_order[0].menu_id = 3;
    orders.list_order[0].isShow = false;
    {
        // The block ends this world before the next one opens the same directory, which is how the
        // test models a restart.
        TestWorld w(TestWorldOptions{.dataRoot = dir.path()});
        GameData::Money(3.75f);
        // Too large for 32 bits and negative, so a narrowed or unsigned encoding would not return
        // it.
        GameData::AutoServerEndTime(-9000000000LL);
        GameData::IsNotifyDidShow(true);
        GameData::Sound(false);
        GameData::OrderCache(orders);
        GameData::PlayerAuth("token-1");
    }
    TestWorld w(TestWorldOptions{.dataRoot = dir.path()});
    EXPECT_EQ(GameData::Money(), 3.75f);
    EXPECT_EQ(GameData::AutoServerEndTime(), -9000000000LL);
    EXPECT_TRUE(GameData::IsNotifyDidShow());
    EXPECT_FALSE(GameData::Sound());
    auto cache = GameData::OrderCache();
    ASSERT_TRUE(cache.has_value());
    ASSERT_EQ(cache->list_order.size(), 1u);
    EXPECT_EQ(cache->list_order[0].menu_id, 3);
    EXPECT_FALSE(cache->list_order[0].isShow);
    // chef_id was not set above, so its default of -1 has to come through the saved text as well.
    EXPECT_EQ(cache->list_order[0].chef_id, -1);
    EXPECT_EQ(GameData::PlayerAuth(), "token-1");
}

TEST(GameData, FreshDeviceDefaults) {
    TestWorld w;
    EXPECT_TRUE(GameData::Sound());
    EXPECT_FALSE(GameData::Vibration());
    EXPECT_EQ(GameData::Money(), 0.0f);
    EXPECT_EQ(GameData::Chips(), 0);
    EXPECT_EQ(GameData::LoginDays(), 0);
    EXPECT_EQ(GameData::CreateTime(), 0);
    EXPECT_EQ(GameData::PlayerAuth(), "");
    // An absent order cache is reported as no value, while the other two caches read as empty
    // objects.
    EXPECT_FALSE(GameData::OrderCache().has_value());
    EXPECT_TRUE(GameData::PropCacheData().decorate_status.empty());
    auto customers = GameData::CustomerCacheData();
    EXPECT_TRUE(customers.customers.empty() && customers.freeCustomers.empty());
    GameData::FirstRunCheck();
    // The first run counts as a login day itself, so the counter goes from 0 to 1.
    EXPECT_EQ(GameData::LoginDays(), 1);
}

TEST(GameData, StoredNumbersOnlyReadWhereTheyAreOne) {
    TestWorld w;
    // Sound and vibration are "on" exactly for the stored 1.
    for (int v : {0, 2, -1}) {
        // Written directly to the preferences, because the bool setters would not produce these
        // values.
        PlayerPrefs::SetInt("GameSound", v);
        PlayerPrefs::SetInt("GameVibration", v);
        EXPECT_FALSE(GameData::Sound()) << v;
        EXPECT_FALSE(GameData::Vibration()) << v;
    }
    // The first entry uses the method's name as its key and must have no influence. The second
    // uses the real key but holds a text that is neither True nor False.
    PlayerPrefs::SetString("IsGDPR", "True");
    PlayerPrefs::SetString("is_GDPRBool", "yes");
    EXPECT_FALSE(GameData::IsGDPR()) << "a bool entry that is not True/False reads false";
    // A time that does not parse as a number reads as 0, the same as an absent one.
    PlayerPrefs::SetString("CreateTime", "soon");
    EXPECT_EQ(GameData::CreateTime(), 0);
}

TEST(GameData, FirstRunSetsTheDayOnce) {
    TestWorld w;
    GameData::FirstRunCheck();
    EXPECT_EQ(GameData::CreateTime(), kStart);
    EXPECT_EQ(GameData::PassdayTime(), kNextMidnight);
    EXPECT_EQ(GameData::LoginDays(), 1);
    // One hour later it is 09:00 on the game clock, well before the stored midnight.
    w.Frame(3600);
    GameData::FirstRunCheck();  // same day: a rollover check that finds nothing to do
    EXPECT_EQ(GameData::CreateTime(), kStart);
    EXPECT_EQ(GameData::LoginDays(), 1);
}

TEST(GameData, RolloverOfDamagedStoredValuesStaysInRange) {
    TestWorld w;
    // Both values sit at the edge of their type. Subtracting this time from the current one would
    // overflow 64 bits, and adding a day to the largest int would overflow as well, so the
    // rollover has to avoid both.
    GameData::PassdayTime(std::numeric_limits<int64_t>::min());
    GameData::LoginDays(std::numeric_limits<int>::max());
    GameData::CheckPassDay();
    EXPECT_EQ(GameData::PassdayTime(), kNextMidnight) << "a time far in the past rolls over";
    EXPECT_EQ(GameData::LoginDays(), std::numeric_limits<int>::max()) << "the count stops at its limit";
    GameData::PassdayTime(std::numeric_limits<int64_t>::max());
    GameData::CheckPassDay();
    EXPECT_EQ(GameData::PassdayTime(), std::numeric_limits<int64_t>::max()) << "one far ahead does not";
}

TEST(GameData, RolloverStartsOneSecondAfterTheBoundary) {
    TestWorld w;
    // Puts the boundary exactly at the current time, so a single second decides between no change
    // and a rollover.
    GameData::PassdayTime(Now(w));
    GameData::LoginDays(5);
    // Each daily value gets something other than its reset value, so the checks after the rollover
    // can see the reset happen.
    GameData::IsNotify_Blitz(true);
    GameData::IsNotify_Dice(true);
    GameData::IsNotify_Spin(3);
    GameData::DailyOnlineTime(600);
    GameData::IsNotify(true);

    GameData::CheckPassDay();
    EXPECT_EQ(GameData::PassdayTime(), Now(w)) << "nothing changes at the boundary itself";
    EXPECT_EQ(GameData::LoginDays(), 5);
    EXPECT_TRUE(GameData::IsNotify_Blitz());

    w.Frame(1);
    GameData::CheckPassDay();
    // The new boundary is the next midnight of the game clock, 16 hours after the start, and not
    // the old boundary plus 24 hours, which would be 08:00 on the next day.
    EXPECT_EQ(GameData::PassdayTime(), kNextMidnight);
    EXPECT_EQ(GameData::LoginDays(), 6);
    EXPECT_FALSE(GameData::IsNotify_Blitz());
    EXPECT_FALSE(GameData::IsNotify_Dice());
    EXPECT_EQ(GameData::IsNotify_Spin(), 0);
    EXPECT_EQ(GameData::DailyOnlineTime(), 0);
    EXPECT_TRUE(GameData::IsNotify()) << "the all-notifications flag is not daily";
}

TEST(GameData, ThreeDaysAwayCountOneLoginDay) {
    TestWorld w;
    GameData::FirstRunCheck();
    // Jumps over several midnights at once, with no rollover check in between.
    w.Frame(3 * 86400);
    GameData::CheckPassDay();
    EXPECT_EQ(GameData::LoginDays(), 2);
    // The boundary is worked out from the current time. Three days after the 08:00 start, the next
    // midnight is the first one plus three days, so a single rollover catches up and adds one
    // login day.
    EXPECT_EQ(GameData::PassdayTime(), kNextMidnight + 3 * 86400);
    // The boundary now lies ahead, so checking again adds nothing.
    GameData::CheckPassDay();
    EXPECT_EQ(GameData::LoginDays(), 2);
}

TEST(GameData, DailyReadsRollTheDayFirst) {
    TestWorld w;
    GameData::FirstRunCheck();
    GameData::IsNotify_Blitz(true);
    GameData::IsNotify_Spin(4);
    // The jump is 57600 - 1 = 57599 seconds, a whole number that a float holds exactly, so the
    // clock stops one second short of midnight.
    w.Frame(static_cast<float>(kNextMidnight - kStart - 1));
    EXPECT_TRUE(GameData::IsNotify_Blitz()) << "one second before midnight";
    // Two seconds are needed: one would land on the boundary itself, where the day does not roll
    // yet.
    w.Frame(2);
    EXPECT_FALSE(GameData::IsNotify_Blitz()) << "after midnight the read rolls the day";
    EXPECT_EQ(GameData::IsNotify_Spin(), 0);
    // Several reads came after midnight, but the day was counted once, from 1 to 2.
    EXPECT_EQ(GameData::LoginDays(), 2);
}

TEST(GameData, BalanceWritesRefreshTheScripts) {
    TestWorld w;
    RecordingScriptHost host;
    GameData::Money(2.5f);
    GameData::Money(2.5f);  // unchanged value: still a refresh
    EXPECT_EQ(host.Count("Game.RefreshBalance"), 2u);
    EXPECT_EQ(GameData::Money(), 2.5f) << "stored before the scripts hear of it";
    GameData::Chips(1);
    GameData::Gold(1);
    // Two money writes, one of chips and one of gold make four refreshes.
    EXPECT_EQ(host.Count("Game.RefreshBalance"), 4u);
    ASSERT_NE(host.Last("Game.RefreshBalance"), nullptr);
    EXPECT_TRUE(host.Last("Game.RefreshBalance")->args.empty());

    // Clears the record so that the empty check below covers only the writes that follow.
    host.Clear();
    GameData::LoginDays(3);
    GameData::TotalIncomeValue(3);
    GameData::CustomerCacheData({});
    GameData::IsGDPR(true);
    EXPECT_TRUE(host.calls.empty()) << "no other write notifies";
}

TEST(GameData, PropCacheWriteHandsItsTextToTheScripts) {
    TestWorld w;
    RecordingScriptHost host;
    GameData::PropCacheData({});
    const auto* call = host.Last("Game.PropClientCache");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(ScalarArg(*call), R"({"decorate_status":[]})");
    // The scripts receive exactly the text that was stored, so both sides hold the same levels.
    EXPECT_EQ(ScalarArg(*call), PlayerPrefs::GetString("tiko_prop_cache"));

    sizzle::PropShowCache levels;
    levels.decorate_status = {1, 0, 3};
    GameData::PropCacheData(levels);
    // The last call is looked up again because the earlier pointer was taken for the first write.
    EXPECT_EQ(ScalarArg(*host.Last("Game.PropClientCache")), R"({"decorate_status":[1,0,3]})");
    EXPECT_EQ(GameData::PropCacheData().decorate_status, (std::vector<int>{1, 0, 3}));
}

TEST(GameData, SoundWriteRefreshesThePlayingAudio) {
    TestWorld w;
    int refreshed = 0;
    bool storedFirst = false;
    sizzle::Hooks::Current().RefreshAudioPlay = ([&] {
        ++refreshed;
        // Reads the setting back inside the hook. It is true only if the new value was stored
        // before the audio is refreshed, and audio that consulted the setting too early would
        // still see sound on.
        storedFirst = !GameData::Sound();
    });
    GameData::Sound(false);
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(storedFirst);
    GameData::Vibration(true);
    // The count stays at one because a vibration write does not touch the audio.
    EXPECT_EQ(refreshed, 1);
}

TEST(GameData, DamagedCachesReadAsDefined) {
    TestWorld w;
    // The first two texts do not parse, and the other four are valid JSON but not objects. Both
    // kinds must give the same result as an absent entry.
    const char* broken[] = {"not json", "{\"list_order\":", "[1,2]", "42", "null", "\"text\""};
    for (const char* text : broken) {
        PlayerPrefs::SetString("tiko_order_cache", text);
        PlayerPrefs::SetString("tiko_customer_cache", text);
        PlayerPrefs::SetString("tiko_prop_cache", text);
        EXPECT_FALSE(GameData::OrderCache().has_value()) << text;
        auto c = GameData::CustomerCacheData();
        EXPECT_TRUE(c.customers.empty() && c.freeCustomers.empty()) << text;
        EXPECT_TRUE(GameData::PropCacheData().decorate_status.empty()) << text;
    }
    EXPECT_TRUE(w.LogHas(">>>>>json转model失败: not json"));

    // Members of the wrong type keep their defaults; the readable rest is kept.
    PlayerPrefs::SetString(
        "tiko_customer_cache",
        R"({"customers":"lots","freeCustomers":[{"id":4,"red_bag":"x","bring_coins":2}]})");
    auto c = GameData::CustomerCacheData();
    // The customers member is text where a list belongs, so it stays empty without affecting
    // freeCustomers beside it.
    EXPECT_TRUE(c.customers.empty());
    ASSERT_EQ(c.freeCustomers.size(), 1u);
    EXPECT_EQ(c.freeCustomers[0].id, 4);
    EXPECT_EQ(c.freeCustomers[0].bring_coins, 2);
    // The unreadable amount falls back to 0 and the record keeps its id and bring_coins.
    EXPECT_EQ(c.freeCustomers[0].red_bag, 0);
}

TEST(GameData, CredentialsNeverReachTheFilesInClear) {
    TempDir dir;
    // Both values end in the same marker, so a single search finds either of them in a file, even
    // if only the tail was written.
    const std::string token = "tok-7f3a9c-CLEARTEXT-CANARY";
    const std::string password = "pw-5d1e-CLEARTEXT-CANARY";
    {
        // The block closes this world before the files are scanned, so the scan sees what is left
        // on disk after a run.
        TestWorld w(TestWorldOptions{.dataRoot = dir.path()});
        GameData::PlayerAuth(token);
        GameData::PlayerPassword(password);
        GameData::PlayerUserName("someone@example.com");
        EXPECT_FALSE(PlayerPrefs::HasKey("PlayerAuth"));
        EXPECT_FALSE(PlayerPrefs::HasKey("PlayerPassword"));
        // The token has to be in the vault under its own name, and the checks above show that the
        // preferences hold no entry for either credential.
        EXPECT_TRUE(w->vault().Has("PlayerAuth"));
        EXPECT_EQ(GameData::PlayerAuth(), token);
        EXPECT_EQ(GameData::PlayerPassword(), password);
        EXPECT_EQ(PlayerPrefs::GetString("PlayerUserName"), "someone@example.com");
    }
    // The scan does see the store's contents: the user name (not a credential) is in clear.
    bool sawUserName = false;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
        // Directories are visited too and cannot be read as files.
        if (!e.is_regular_file()) continue;
        // Opened as binary so the bytes are compared as they are on disk.
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("CLEARTEXT-CANARY"), std::string::npos) << e.path();
        sawUserName = sawUserName || bytes.find("someone@example.com") != std::string::npos;
    }
    // Without this the scan would also pass on an empty directory or on files it could not read.
    EXPECT_TRUE(sawUserName);

    // A new world on the same directory still has to read the token, so what is on disk must be
    // enough to recover it.
    TestWorld w(TestWorldOptions{.dataRoot = dir.path()});
    EXPECT_EQ(GameData::PlayerAuth(), token) << "kept across a restart";
    GameData::PlayerAuth("");
    EXPECT_EQ(GameData::PlayerAuth(), "");
    EXPECT_FALSE(w->vault().Has("PlayerAuth")) << "clearing removes the secret";
}

TEST(GameData, RedeemContactsAreKeyedByTheAccount) {
    TestWorld w;
    // No account id has been provided at this point, so there is no key to file the address under.
    GameData::RedeemCashEmail("dropped@example.com");
    EXPECT_EQ(GameData::RedeemCashEmail(), "") << "no account: nothing is kept";
    // The key is this prefix plus the account id. An entry under the bare prefix would be shared
    // by every session without an account.
    EXPECT_FALSE(PlayerPrefs::HasKey("redeem_cash_email_"));

    std::optional<int> id = 1001;
    // The hook holds id by reference, so changing the variable below switches the account without
    // installing the hook again.
    sizzle::Hooks::Current().AccountPlayerID = [&] { return id; };
    GameData::RedeemCashEmail("a@example.com");
    GameData::RedeemCashPhone("13800000000");
    EXPECT_EQ(PlayerPrefs::GetString("redeem_cash_email_1001"), "a@example.com");
    EXPECT_EQ(PlayerPrefs::GetString("redeem_cash_phone_1001"), "13800000000");
    id = 1002;
    EXPECT_EQ(GameData::RedeemCashEmail(), "") << "another account has its own entry";
    // With no account the read gives an empty text, although a phone number is still stored for
    // 1001.
    id.reset();
    EXPECT_EQ(GameData::RedeemCashPhone(), "");
}
