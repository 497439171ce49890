// SyncManager: the player state the game server sends at login and after every answer that
// carries game state. It parses the message into PlayerData, reconciles it with the customers the
// client has already put on the map (the local customer cache), hands customers out to the role
// manager one at a time, answers decoration levels with a client-side override, and raises the
// change notice OnRefreshData after every merged message.
//
// The map manager creates it (which reads both caches from the store) and links it to the
// parts of the map it calls back into (`links`); until a link is set its call is skipped.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/event.h"
#include "records/synced_records.h"

namespace sizzle {

class SyncManager {
public:
    // Message keys.
    static constexpr std::string_view str_user_id = "user_id";
    static constexpr std::string_view str_login_days = "login_days";
    static constexpr std::string_view str_wechat_info = "wechat_info";
    static constexpr std::string_view str_player_data = "game_info";
    static constexpr std::string_view str_recept = "recept";
    static constexpr std::string_view str_natural_customer = "natural_customer";
    static constexpr std::string_view str_free_customer = "free_customer";
    static constexpr std::string_view str_ad_customer = "ad_customer";
    static constexpr std::string_view str_cook_status = "cook_status";
    static constexpr std::string_view str_menu_status = "menu_status";
    static constexpr std::string_view str_decorate_status = "decorate_status";

    // Customer ways.
    static constexpr int kWayNatural = 1;
    static constexpr int kWayGranted = 2;

    // Callers into the rest of the map. Each is optional.
    struct Links {
        // Role manager: whether a customer with this id is on the map now.
        std::function<bool(int)> IsCreatedCustomer;
        // Map manager: recompute the offline income (after every message with game state).
        std::function<void()> CalcIncomeValue;
    };

    // Reads the customer cache and the decoration cache from the store.
    SyncManager();
    ~SyncManager();
    SyncManager(const SyncManager&) = delete;
    SyncManager& operator=(const SyncManager&) = delete;

    const std::string& UserID() const { return user_id; }
    int LoginDays() const { return login_days; }
    // The player data; nullptr until a message with game state arrived.
    PlayerData* PlayerGameInfo() { return playerData ? &*playerData : nullptr; }
    const PlayerData* PlayerGameInfo() const { return playerData ? &*playerData : nullptr; }

    // The login message: parse, merge with the cache, set up the decoration cache. No notice.
    void InitData(const std::string& json);
    // Any later message. Without game state the text goes to Game.SyncBalanceData; otherwise
    // merged, handed to Game.SyncPlayerData and announced through OnRefreshData.
    void SyncData(const std::string& jsonData);

    // The role manager's draws: the next customer to bring on, entered in the cache.
    std::optional<CustomerCacheItem> GetNotOrganicCustomer();
    std::optional<CustomerCacheItem> GetOrganicCustomer();
    // Moves a free customer from the server's list to the local waiting list.
    void MoveFreeCustomer(int id);
    bool IsCustomerMax() const;
    bool IsCreatPublicityRole() const;
    std::string GetHeadImgPath() const;
    // Empties both lists of the customer cache (connection lost).
    void Clean();

    // Cache bookkeeping; none of these writes the store (the scripts store the cache).
    CustomerCacheItem AddCustomer(const CustomerData& role, int type);
    CustomerCacheItem UpdataCustomer_Order(int role, int order);
    CustomerCacheItem UpdataCustomer_Status(int role);

    // Decoration level: the client's level when above 0, otherwise the server's.
    int GetPropLevel(int prop);
    // Sets the client's level, stores the decoration cache and raises the change notice.
    void SetClientProp(int type, int level);

    // --- steps of the above, reachable for the map's own use ---
    bool ParamJson(const std::string& jsonStr);
    void ParamPlayerData(const nlohmann::ordered_json& game_info);
    void MergeSyncData();
    bool IsInSyncData(int id, bool remove);
    bool IsInFreeCache(int id);
    bool IsCreated(int id) const;
    void RefreshShopLevel();
    void InitPropCache();

    // The last message as parsed, its "game_info" replaced by the merged player data
    // (nullptr before any message parsed).
    const nlohmann::ordered_json* jsonData_msg() const { return jsonData_msg_.get(); }
    std::string JsonDataMsgText() const;

    // --- state ---
    std::string str_jsonData;
    engine::Event<SyncManager&> OnRefreshData;
    std::string user_id;
    int login_days = 0;
    std::optional<WechatInfo> wechatInfo;
    std::optional<PlayerData> playerData;
    int clientShopLevel = -1;
    CustomerCache customerCache;
    PropShowCache propCache;
    Links links;

private:
    bool OnMapOrCached(int id) const;
    std::unique_ptr<nlohmann::ordered_json> jsonData_msg_;
};

}  // namespace sizzle
