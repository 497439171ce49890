// GameMapMgrExtension: the scripts' one entry into the restaurant and its boosts. Every operation
// is static and runs on the main thread.
//
// Game start and map facade (game_map_start.cpp, game_map_mgr_extension.cpp): InitGameMap starts
// the restaurant from the login and configuration replies, SyncServerData passes later server
// data to the synced state, and a handful of map queries and panel shortcuts.
//
// Advert-rewarded actions (game_map_adverts.cpp): each action checks whether the boost makes
// sense, asks the advert manager for a rewarded video, sends the funnel events, and once the
// video has paid out applies the local effect, asks the game server for the reward with the
// advert's revenue data and shows what was paid. The half-screen interstitials are paced by three
// counters that live for the run (one set per World).
//
// Script functions reach the operations as std::function values; an empty one is never called.
#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "sdk/ad_types.h"
#include "ui/img_tips_type.h"

namespace engine {
class World;
}

namespace sizzle {

class GameMapMgrExtension {
public:
    using Json = nlohmann::ordered_json;
    using Action = std::function<void()>;
    using BoolAction = std::function<void(bool)>;

    // --- texts ---
    static constexpr const char* kTipCustomerFull = "顾客人数已满，你不能再招揽客人了";
    static constexpr const char* kTipTableCleaned = "桌子干净了";
    static constexpr const char* kTipLuckyVideo = "累计一次幸运视频";
    static constexpr const char* kTipBadPropType = "装饰品类型非法！";
    static constexpr const char* kTipBadPropLevel = "装饰品等级非法！";
    static constexpr const char* kMailSubject = "你好，Sizzlewick！";
    // The support address comes from this setting; the fallback serves builds without one.
    static constexpr const char* kSupportMailSetting = "support_mail";
    static constexpr const char* kSupportMailFallback = "support@sizzlewick.dev";
    // Seconds of game time between two asks for the device risk token.
    static constexpr float kRiskTokenRetry = 3;
    // Seconds between a half-screen request and its show.
    static constexpr float kHalfAdDelay = 1;
    static constexpr int kHalfAdStep = 15;

    // --- pacing counters of the half-screen interstitials (chances in percent) ---
    struct Pacing {
        int32_t OpenSubPanel = 0;   // 2001 to 2006
        int32_t BuyOrUpgrade = 40;  // 2008, never changed
        int32_t GetReward = 0;      // 2009 to 2012
    };
    static Pacing& pacing();

    // ------------------------------------------------------------ game start and map facade
    // Starts the game: synced state and configuration from the replies, map set-up, the game
    // server client's refresh, the general back-end's device record (once per user on this
    // device) and login, the device risk token, the loading panel closed, the game-entry report,
    // then play.
    static void InitGameMap(const std::string& jsonLogin, const std::string& jsonCfg);
    static void SyncServerData(const std::string& jsonData);
    static void MoveFreeCustomer(int32_t id);
    // The synced state's local customer cache as JSON text (customers on the map, free customers
    // waiting), for the scripts to store; "" before the map exists.
    static std::string GetCustomerCache();
    // Places a decoration: type 0 to 15, level 1 to 10; otherwise a tip and nothing placed.
    static void UseProp(int32_t id, int32_t level);
    // Opens a prepared support mail in the mail app.
    static void ContactUs(const std::string& versionStr);
    static bool IsAutoOpenCleanTable();
    static void SpecialRoleLeave();
    // Customers waiting: the queue, plus the advert and free customers the player data holds.
    static int32_t GetQueueRoleAmount();
    static void ShowInvite();
    static void ShowInviteTips();
    static void LostConnect();

    // Sends the device risk-control token to the game server; while the native SDK has none,
    // asks again every 3 seconds of game time.
    static void SendAliSecurity();

    // ------------------------------------------------------------ advert-rewarded actions
    static void RequestAdCustomer();
    static void BeginAutoServer();
    static void BeginDoubleReward();
    static void LuckyVideoAD(Action action);
    static void RequestUseADProps(int32_t id);
    static void RequestCleanTable(int32_t tableID);
    static void RequestIncom(bool isDouble, BoolAction func);
    static void PlayRewardAD(int32_t adType, const std::string& adDes, AdCallBack func);
    static void PlayInterAd(int32_t type);
    static void PlayHalfAd(int32_t type);
    static void InitADSDK(const std::string& viedo, const std::string& inter, const std::string& halfInter);

    // ------------------------------------------------------------ feedback
    static void ShowTips(const std::string& content);
    static void ShowImageTips(int32_t type, const std::string& mainContent, const std::string& yuanbao = "",
                              const std::string& hongbao = "");
    // 1 money, 2 chips, 3 gold; other types do nothing.
    static void PlayFlyBalance(int32_t type, int32_t amount);

    // ------------------------------------------------------------ reward replies
    // What the success handlers show for the "data" of a reward answer. Missing keys, and data
    // that is not an object, read as 0 and show no amount.
    // The boosts (customers, automatic service, double income): money flight and red-packet
    // text for a money reward, gold text and flight for the gold paid on top, then the tip.
    static void ShowRewardDisplay(ImgTipsType kind, const std::string& mainContent, const Json& data);
    // A cleaned table: the reward's own flight and "+amount", the gold, a money-kind tip.
    static void ShowCleanTableReward(const Json& data);
    // A lucky video: money or chips flight, the tip, then `action`.
    static void ShowLuckyVideoReward(const Json& data, const Action& action);
    // A special character (ADType 1006, 1004 or 1005) whose captured value was `captured`: the
    // gold, the character's tip, the money flight for the royal wine, then its panel closed.
    static void ShowSpecialReward(ADType type, int captured, const Json& data);
};

}  // namespace sizzle
