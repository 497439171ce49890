/*
 * Holds the player's state as the server last sent it and reconciles it with two client caches,
 * one for customers and one for decoration levels. A message is parsed into playerData, and
 * customers the client already holds are then taken out of the server's lists so that they cannot
 * be drawn a second time. Only then are the scripts and the OnRefreshData listeners told. Spawning
 * draws from these lists, and each customer drawn is recorded in the cache.
 */
#include "simulation/sync_manager.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/hooks.h"
#include "base/json_tool.h"
#include "engine/json_record.h"
#include "engine/log.h"
#include "events/script_host.h"
#include "simulation/map_types.h"
#include "storage/game_data.h"

namespace sizzle {

using Json = nlohmann::ordered_json;

namespace {

// A client level may be set for any decoration type the map knows, or any index the server lists.
constexpr int kPropTypeCount = static_cast<int>(PropType::count);

std::string Dump(const Json& j) {
    // Compact output with non-ASCII text left as it is. The replace handler matters for names and
    // other foreign text: invalid UTF-8 becomes a replacement character, where the default handler
    // would throw.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <class List, class Pred>
auto FindIf(List& list, Pred pred) {
    return std::find_if(list.begin(), list.end(), pred);
}

// Takes the entry with `id` out of `list`; true when there was one.
bool TakeById(std::vector<CustomerData>& list, int id) {
    auto it = FindIf(list, [id](const CustomerData& c) { return c.id == id; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

CustomerData PopFront(std::vector<CustomerData>& list) {
    // The list must not be empty; the callers test that first. The entry is copied out because
    // erasing it would leave a reference dangling.
    CustomerData c = list.front();
    list.erase(list.begin());
    return c;
}

// Refills a customer list from a message array; unreadable elements are logged and left out.
void ReadCustomers(const Json& gi, std::string_view key, std::vector<CustomerData>& list) {
    // An absent key keeps the customers already held, while a key that is present replaces them,
    // even with an empty list.
    if (!JsonTool::ContainsKey(gi, key)) return;
    list.clear();
    const Json& arr = gi.at(std::string(key));
    if (!arr.is_array()) return;  // a null or otherwise broken list grants nobody
    for (const Json& el : arr) {
        CustomerData c;
        std::string error;
        // Stricter than the reading of the profile in ParamJson: an element that converts but
        // reports an error is refused as well.
        if (!el.is_object() || !engine::FromJson(el, c, &error) || !error.empty()) {
            Debuger::LogError(">>>>>json转model失败: " + Dump(el));
            continue;
        }
        list.push_back(c);
    }
}

// Refills a level list; each element reads as an integer (numbers and numeric texts), anything
// else as 0 so the later elements keep their index. A member that is not a list (null, a text, an
// object) is ignored like an absent one: emptied, it would fire every chef and forget every dish.
void ReadLevels(const Json& gi, std::string_view key, std::vector<int>& list) {
    if (!JsonTool::ContainsKey(gi, key)) return;
    const Json& arr = gi.at(std::string(key));
    if (!arr.is_array()) {
        Debuger::LogError(">>>>>ignored " + std::string(key) + " that is not a list: " + arr.dump());
        return;
    }
    list.clear();
    list.reserve(arr.size());
    for (const Json& el : arr) list.push_back(JsonTool::ToInt(el));
}

}  // namespace

// Both caches start from what GameData has stored, so customers and decoration levels are there
// before the first message arrives.
SyncManager::SyncManager()
    : customerCache(GameData::CustomerCacheData()), propCache(GameData::PropCacheData()) {}

SyncManager::~SyncManager() = default;

// ------------------------------------------------------------------ messages

bool SyncManager::ParamJson(const std::string& jsonStr) {
    // Returns true only when the message carried game state. The two kinds of false can be told
    // apart by jsonData_msg_: it is null when the text was not JSON, and set when the message
    // merely had no game state. SyncData relies on this.
    Json parsed;
    if (!JsonTool::TryParse(jsonStr, parsed)) {
        Debuger::LogError(">>>>>json转model失败: " + jsonStr);
        jsonData_msg_.reset();
        return false;
    }
    // The whole message is kept, not just the parts read here, because MergeSyncData writes the
    // reduced game state back into it for the scripts.
    jsonData_msg_ = std::make_unique<Json>(std::move(parsed));
    const Json& msg = *jsonData_msg_;

    if (JsonTool::ContainsKey(msg, str_user_id)) user_id = JsonTool::GetString(msg, str_user_id);
    if (JsonTool::ContainsKey(msg, str_login_days)) login_days = JsonTool::GetInt(msg, str_login_days);
    if (JsonTool::ContainsKey(msg, str_wechat_info)) {
        const Json& info = msg.at(std::string(str_wechat_info));
        WechatInfo w;
        std::string error;
        // A partly readable profile is kept and its error logged. Anything that is not an object
        // clears the stored profile, and null does so without a log entry.
        if (info.is_object() && engine::FromJson(info, w, &error)) {
            if (!error.empty()) Debuger::LogError(">>>>>json转model失败: " + Dump(info));
            wechatInfo = std::move(w);
        } else {
            if (!info.is_null()) Debuger::LogError(">>>>>json转model失败: " + Dump(info));
            wechatInfo.reset();
        }
    }

    // Game state only in an object; anything else under the key counts as none.
    if (!JsonTool::ContainsKey(msg, str_player_data) || !msg.at(std::string(str_player_data)).is_object())
        return false;
    if (!playerData) playerData.emplace();
    ParamPlayerData(msg.at(std::string(str_player_data)));
    // Runs after the parse, since it compares the level just read with the one the client last
    // knew.
    RefreshShopLevel();
    if (links.CalcIncomeValue) links.CalcIncomeValue();
    return true;
}

void SyncManager::ParamPlayerData(const nlohmann::ordered_json& gi) {
    if (!playerData) playerData.emplace();
    PlayerData& p = *playerData;
    ReadCustomers(gi, str_natural_customer, p.natural_customer);
    ReadCustomers(gi, str_free_customer, p.free_customer);
    ReadCustomers(gi, str_ad_customer, p.ad_customer);
    ReadLevels(gi, str_menu_status, p.menu_status);
    ReadLevels(gi, str_decorate_status, p.decorate_status);
    ReadLevels(gi, str_cook_status, p.cook_status);

    // The lists above keep their content when their key is absent; the numbers below are assigned
    // on each message without such a test.
    auto GetInt = [](const Json& j, std::string_view k) { return JsonTool::GetInt(j, k); };
    auto GetLong = [](const Json& j, std::string_view k) { return JsonTool::GetLong(j, k); };
    p.recept = GetInt(gi, str_recept);
    p.level = GetInt(gi, "level");
    p.next_publicity = GetInt(gi, "next_publicity");
    p.next_god_money = GetInt(gi, "next_god_money");
    p.next_royal_wine = GetInt(gi, "next_royal_wine");
    p.next_makeup_difference = GetInt(gi, "next_makeup_difference");
    p.double_timestamp = GetLong(gi, "double_timestamp");
    p.last_income_timestamp = GetLong(gi, "last_income_timestamp");
    p.income_basic = GetInt(gi, "income_basic");
    p.income_max = GetInt(gi, "income_max");
    p.income = GetInt(gi, "income");
    p.daily_royal_wine = GetInt(gi, "daily_royal_wine");
    p.daily_god_money = GetInt(gi, "daily_god_money");
    p.daily_publicity = GetInt(gi, "daily_publicity");
    p.daily_double = GetInt(gi, "daily_double");
    p.daily_auto = GetInt(gi, "daily_auto");
    p.daily_customer_ad = GetInt(gi, "daily_customer_ad");
    p.daily_makeup_difference = GetInt(gi, "daily_makeup_difference");
    p.daily_lucky_red_bag = GetInt(gi, "daily_lucky_red_bag");
    p.daily_super_red_bag = GetInt(gi, "daily_super_red_bag");
}

void SyncManager::RefreshShopLevel() {
    if (!playerData) return;
    int level = playerData->level;
    // A negative clientShopLevel means that no level is known yet, so the first one is taken over
    // silently. Going from 3 to 5 plays the effect once, for level 5, and a lower level from the
    // server changes nothing.
    if (clientShopLevel >= 0 && clientShopLevel < level) Hooks::Current().PlayLevelUpEffect(level);
    if (level >= clientShopLevel) clientShopLevel = level;
}

void SyncManager::MergeSyncData() {
    // Nothing to reconcile against before the first game state: the cache stays as stored.
    if (!playerData) return;
    auto& items = customerCache.customers;
    for (size_t i = 0; i < items.size();) {
        // A cached customer stays only while the server still lists it, and the check removes it
        // from the server's list. With 7 and 8 cached and the server listing 8 and 9, 7 is
        // dropped, 8 stays cached and only 9 is left to draw.
        if (IsInSyncData(items[i].customer_id, true))
            ++i;
        else
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Comes second on purpose: an id the pass above has claimed is already gone from the server's
    // lists, so an entry waiting under the same id is dropped here instead of coming twice.
    auto& waiting = customerCache.freeCustomers;
    for (size_t i = 0; i < waiting.size();) {
        if (IsInFreeCache(waiting[i].id))
            ++i;
        else
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Puts the shortened lists into the kept message, so that the scripts receive the same state
    // the simulation draws from.
    if (jsonData_msg_ && jsonData_msg_->is_object())
        (*jsonData_msg_)[std::string(str_player_data)] = engine::ToJson(*playerData);
}

bool SyncManager::IsInSyncData(int id, bool remove) {
    if (!playerData) return false;
    // Stops at the first list that holds the id and takes out one entry at most. Without remove it
    // is a plain query.
    for (auto* list : {&playerData->ad_customer, &playerData->free_customer, &playerData->natural_customer}) {
        auto it = FindIf(*list, [id](const CustomerData& c) { return c.id == id; });
        if (it == list->end()) continue;
        if (remove) list->erase(it);
        return true;
    }
    return false;
}

bool SyncManager::IsInFreeCache(int id) {
    // Asking also consumes the entry: for an id listed once, the first call gives true and a
    // second one false.
    return playerData && TakeById(playerData->free_customer, id);
}

bool SyncManager::IsCreated(int id) const {
    return std::any_of(customerCache.customers.begin(), customerCache.customers.end(),
                       [id](const CustomerCacheItem& c) { return c.customer_id == id; });
}

// The starting counterpart of SyncData: it parses and merges in the same way but tells neither
// scripts nor listeners, and it also fills the decoration cache.
void SyncManager::InitData(const std::string& json) {
    str_jsonData = json;
    ParamJson(json);
    MergeSyncData();
    InitPropCache();
}

void SyncManager::SyncData(const std::string& jsonData) {
    str_jsonData = jsonData;
    if (!ParamJson(jsonData)) {
        // A text that is not JSON at all is dropped (logged by ParamJson); the scripts get
        // every interpretable message.
        if (jsonData_msg_) Util::CallMethod("Game", "SyncBalanceData", jsonData);
        return;
    }
    // The order matters: merging first means that the text sent to the scripts and the state the
    // listeners read are both already free of customers held in the cache.
    MergeSyncData();
    Util::CallMethod("Game", "SyncPlayerData", JsonDataMsgText());
    OnRefreshData.Invoke(*this);
}

std::string SyncManager::JsonDataMsgText() const {
    return jsonData_msg_ ? Dump(*jsonData_msg_) : "";
}

// ------------------------------------------------------------------ draws

bool SyncManager::OnMapOrCached(int id) const {
    // A customer counts as taken when it is in the cache or, if the link is set, on the map.
    // Without the link the cache alone decides.
    return IsCreated(id) || (links.IsCreatedCustomer && links.IsCreatedCustomer(id));
}

std::optional<CustomerCacheItem> SyncManager::GetNotOrganicCustomer() {
    auto& waiting = customerCache.freeCustomers;
    // Waiting free customers come before those from advertising. Entries already on the map or
    // cached are discarded as they are popped, so this loop either returns a customer or empties
    // the list.
    while (!waiting.empty()) {
        CustomerData c = PopFront(waiting);
        if (!OnMapOrCached(c.id)) return AddCustomer(c, kWayGranted);
    }
    if (!playerData) return std::nullopt;
    auto& ads = playerData->ad_customer;
    while (!ads.empty()) {
        CustomerData c = PopFront(ads);
        if (!OnMapOrCached(c.id)) return AddCustomer(c, kWayGranted);
    }
    return std::nullopt;
}

std::optional<CustomerCacheItem> SyncManager::GetOrganicCustomer() {
    if (!playerData) return std::nullopt;
    auto& natural = playerData->natural_customer;
    // The counter grows while the list shrinks: one call looks at no more than half the list
    // (rounded up); the rest wait for later calls.
    for (size_t k = 0; k < natural.size();) {
        // With five entries that are all taken already, the counter and size run 1 and 4, 2 and 3,
        // 3 and 2; the loop then stops after three, leaving two.
        CustomerData c = PopFront(natural);
        if (!OnMapOrCached(c.id)) return AddCustomer(c, kWayNatural);
        ++k;
    }
    return std::nullopt;
}

// Moves a free customer from the server's list to the waiting list. This step is what lets one in,
// because GetNotOrganicCustomer draws from the waiting list and never directly from free_customer.
void SyncManager::MoveFreeCustomer(int id) {
    if (!playerData) return;
    auto& list = playerData->free_customer;
    auto it = FindIf(list, [id](const CustomerData& c) { return c.id == id; });
    if (it == list.end()) return;
    // Copied before the erase, which invalidates the iterator.
    CustomerData c = *it;
    list.erase(it);
    customerCache.freeCustomers.push_back(c);
}

bool SyncManager::IsCustomerMax() const {
    int64_t n = static_cast<int64_t>(customerCache.customers.size());
    // Adds the customers the next publicity would bring to those cached and those still to be
    // drawn from advertising: 200 cached, 60 waiting and 40 to come make 300 and count as full.
    // Natural and free customers are left out. The sum is 64-bit so that large server values
    // cannot overflow it.
    if (playerData) n += static_cast<int64_t>(playerData->ad_customer.size()) + playerData->next_publicity;
    return n >= 300;
}

bool SyncManager::IsCreatPublicityRole() const {
    // The 15th is still within the limit; from 16 on the third special character stays away, as
    // CheckThirdCondition asks here.
    if (playerData && playerData->daily_customer_ad > 15) return false;
    return !IsCustomerMax();
}

std::string SyncManager::GetHeadImgPath() const {
    return wechatInfo ? wechatInfo->headimgurl : std::string();
}

void SyncManager::Clean() {
    customerCache.customers.clear();
    customerCache.freeCustomers.clear();
}

// ------------------------------------------------------------------ cache bookkeeping

CustomerCacheItem SyncManager::AddCustomer(const CustomerData& role, int type) {
    auto& items = customerCache.customers;
    // An id may appear only once in the cache. A repeated one returns the existing record
    // unchanged, so its order and status are not reset. The result is a copy; later changes have
    // to go through the update methods below.
    auto it = FindIf(items, [&](const CustomerCacheItem& c) { return c.customer_id == role.id; });
    if (it != items.end()) {
        Debuger::Log("错误！！玩家id重复：" + std::to_string(role.id));
        return *it;
    }
    CustomerCacheItem item;
    item.way = type;
    item.menu_id = 0;
    item.customer_id = role.id;
    item.reward = role.red_bag;
    item.bring_coins = role.bring_coins;
    item.status = 0;
    items.push_back(item);
    return item;
}

CustomerCacheItem SyncManager::UpdataCustomer_Order(int role, int order) {
    auto& items = customerCache.customers;
    auto it = FindIf(items, [role](const CustomerCacheItem& c) { return c.customer_id == role; });
    if (it != items.end()) {
        it->menu_id = order;
        return *it;
    }
    // An order for an unknown id still gets a record, so that it is not lost; the fields not set
    // here keep their defaults.
    CustomerCacheItem item;
    item.customer_id = role;
    item.menu_id = order;
    items.push_back(item);
    return item;
}

CustomerCacheItem SyncManager::UpdataCustomer_Status(int role) {
    auto& items = customerCache.customers;
    auto it = FindIf(items, [role](const CustomerCacheItem& c) { return c.customer_id == role; });
    if (it != items.end()) {
        // The status only goes from 0, as set by AddCustomer, to 1; no method here sets it back.
        it->status = 1;
        return *it;
    }
    CustomerCacheItem item;
    item.customer_id = role;
    item.status = 1;
    items.push_back(item);
    return item;
}

// ------------------------------------------------------------------ decorations

void SyncManager::InitPropCache() {
    auto& client = propCache.decorate_status;
    // Appends only the tail the client lacks and leaves existing levels alone: client 2 with
    // server 1, 3, 4 becomes 2, 3, 4.
    if (playerData && client.size() < playerData->decorate_status.size())
        client.insert(client.end(),
                      playerData->decorate_status.begin() + static_cast<std::ptrdiff_t>(client.size()),
                      playerData->decorate_status.end());
    GameData::PropCacheData(propCache);
}

int SyncManager::GetPropLevel(int prop) {
    auto& client = propCache.decorate_status;
    if (playerData && client.size() != playerData->decorate_status.size()) InitPropCache();
    if (prop < 0) return 0;
    size_t i = static_cast<size_t>(prop);
    // A positive client level wins over the server's, even when the server's is higher. A client
    // level of 0 or less falls through to the server's level, which is then remembered, and a
    // later save of the cache stores it too.
    if (i < client.size() && client[i] > 0) return client[i];
    int server = playerData && i < playerData->decorate_status.size() ? playerData->decorate_status[i] : 0;
    if (i < client.size()) client[i] = server;  // in memory only
    return server;
}

void SyncManager::SetClientProp(int type, int level) {
    auto& client = propCache.decorate_status;
    size_t serverSize = playerData ? playerData->decorate_status.size() : 0;
    // The widest of three ranges decides which types are accepted, so a type the map knows can be
    // set before the server has listed it.
    size_t limit = std::max({client.size(), serverSize, static_cast<size_t>(kPropTypeCount)});
    if (type < 0 || static_cast<size_t>(type) >= limit) {
        Debuger::LogError("SetClientProp: no decoration type " + std::to_string(type));
        return;
    }
    size_t i = static_cast<size_t>(type);
    if (i >= client.size()) {
        // Grow the way InitPropCache would (the server's levels), then with "not owned".
        if (playerData && client.size() < serverSize)
            client.insert(client.end(),
                          playerData->decorate_status.begin() + static_cast<std::ptrdiff_t>(client.size()),
                          playerData->decorate_status.end());
        // Example: with 2 client levels, 4 server levels and an accepted type 6, entries 2 and 3
        // come from the server, 4 to 6 become 0, and entry 6 then gets the new level.
        if (i >= client.size()) client.resize(i + 1, 0);
    }
    client[i] = level;
    GameData::PropCacheData(propCache);
    // Sent after the level is in place and stored. This is the same event a server message raises,
    // so the role manager refreshes on a local decoration change as well.
    OnRefreshData.Invoke(*this);
}

}  // namespace sizzle
