// Records of the server-synced player and customer state, and the order record kept in the order
// cache. All are plain records: their JSON members are the field names, in declaration order
// (engine/json_record.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/reflect.h"

namespace sizzle {

// A customer the server has granted.
struct CustomerData {
    int id = 0;           // the customer's id
    int red_bag = 0;      // money it pays
    int bring_coins = 0;  // gold it brings
    SIZZLE_RECORD(CustomerData, id, red_bag, bring_coins)
};

// The player's state as the server sends it in "game_info".
struct PlayerData {
    int level = 0;   // shop level
    int recept = 0;  // reception count (kept, not used by the simulation)
    std::vector<CustomerData> natural_customer;
    std::vector<CustomerData> ad_customer;
    std::vector<CustomerData> free_customer;
    std::vector<int> cook_status;      // level of chef i; 0 = not hired
    std::vector<int> menu_status;      // level of dish i + 1; 0 = locked
    std::vector<int> decorate_status;  // level per PropType; 0 = not owned
    int next_publicity = 0;
    int next_god_money = 0;
    int next_royal_wine = 0;
    int next_makeup_difference = 0;
    int64_t double_timestamp = 0;       // server seconds
    int64_t last_income_timestamp = 0;  // server seconds
    int income_basic = 0;
    int income_max = 0;
    int income = 0;
    int daily_royal_wine = 0;
    int daily_god_money = 0;
    int daily_publicity = 0;
    int daily_double = 0;
    int daily_auto = 0;
    int daily_makeup_difference = 0;
    int daily_super_red_bag = 0;
    int daily_customer_ad = 0;
    int daily_lucky_red_bag = 0;
    SIZZLE_RECORD(PlayerData, level, recept, natural_customer, ad_customer, free_customer, cook_status,
                  menu_status, decorate_status, next_publicity, next_god_money, next_royal_wine,
                  next_makeup_difference, double_timestamp, last_income_timestamp, income_basic, income_max,
                  income, daily_royal_wine, daily_god_money, daily_publicity, daily_double, daily_auto,
                  daily_makeup_difference, daily_super_red_bag, daily_customer_ad, daily_lucky_red_bag)
};

// A customer the client has put on the map.
struct CustomerCacheItem {
    int status = 0;   // 0 on the map, 1 finished and paid
    int menu_id = 0;  // 0 until it orders
    int customer_id = 0;
    int way = 0;     // 1 natural, 2 free or advert
    int reward = 0;  // from red_bag
    int bring_coins = 0;
    SIZZLE_RECORD(CustomerCacheItem, status, menu_id, customer_id, way, reward, bring_coins)
};

// The local customer cache (stored as GameData::CustomerCacheData).
struct CustomerCache {
    std::vector<CustomerCacheItem> customers;  // on the map and still listed by the server
    std::vector<CustomerData> freeCustomers;   // taken out of the server's free list, waiting to come
    SIZZLE_RECORD(CustomerCache, customers, freeCustomers)
};

// The client's decoration levels (stored as GameData::PropCacheData).
struct PropShowCache {
    std::vector<int> decorate_status;
    SIZZLE_RECORD(PropShowCache, decorate_status)
};

// The player's messaging-app profile.
struct WechatInfo {
    std::string nickname;
    std::string headimgurl;
    SIZZLE_RECORD(WechatInfo, nickname, headimgurl)
};

// One customer's order; also the element of the order cache.
struct Order {
    int menu_id = -1;      // the dish
    int customer_id = -1;  // the customer's id from the server
    int way = 0;           // 1 natural, 2 granted
    int chef_id = -1;      // -1 while no chef has taken it
    int reward = 0;        // money the customer pays
    int bring_coins = 0;   // gold the customer brings
    bool isShow = true;    // shown on the order papers
    bool isCompleted = false;
    SIZZLE_RECORD(Order, menu_id, customer_id, way, chef_id, reward, bring_coins, isShow, isCompleted)
};

// The order cache (stored as GameData::OrderCache).
struct OrderSaveData {
    std::vector<Order> list_order;
    SIZZLE_RECORD(OrderSaveData, list_order)
};

}  // namespace sizzle
