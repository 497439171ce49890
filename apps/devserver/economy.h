// The devserver's game economy: the configuration it hands out and the figures it derives from
// a player's levels. Everything is a pure function of its arguments, so tests and the server
// agree on every amount.
#pragma once
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace devserver::economy {

constexpr int kDishes = 8;  // menu positions, dish ids 1..8
constexpr int kChefs = 4;
constexpr int kDecorations = 16;  // indexed by decoration type, 0 sign .. 15 food bowl
constexpr int kMaxLevel = 10;
constexpr int kNaturalListSize = 10;  // the natural list is topped up to this length
constexpr int kFreeGrantPerDay = 5;
constexpr int kFreeListMax = 10;
constexpr int kAdCustomersPerVideo = 15;
constexpr int kAdCustomerCap = 300;
constexpr int kMaxCollectOrders = 100;
constexpr int64_t kDoubleSeconds = 600;
constexpr int64_t kDaySeconds = 86400;
// The game clock is Unix time; the game's day starts at midnight UTC+8.
constexpr int64_t kUtcPlus8 = 8 * 3600;

struct LevelConfig {
    int level = 0;
    int income = 0;    // chips a dish of this level earns
    int time = 0;      // cooking seconds of a dish of this level
    int unlock = 0;    // chips to reach level 1 (listed on level 1)
    int upgrade = 0;   // chips to go from this level to the next
    double speed = 0;  // cooking speed of a chef of this level
};

enum class Kind { Menu, Cook, Decorate };
bool ParseKind(const std::string& name, Kind* kind);
int ItemCount(Kind kind);
// `order` is the 1-based item id; level 1..kMaxLevel.
LevelConfig ItemLevel(Kind kind, int order, int level);
int DishWeight(int dish_id);

// Levels a new account starts with.
std::array<int, kDishes> StartMenu();
std::array<int, kChefs> StartCook();
std::array<int, kDecorations> StartDecorate();

// Shop level from the sum of every menu, chef and decoration level.
int ShopLevel(int level_sum);
// Offline income per minute and its cap, from the menu levels.
int IncomeBasic(const int* menu_levels, int count);
int IncomeMax(int income_basic);

// The "next_*" figures of the special rewards, by shop level.
int NextPublicity(int shop_level);         // customers
int NextGodMoney(int shop_level);          // chips
int NextRoyalWine(int shop_level);         // money
int NextMakeupDifference(int shop_level);  // money

// Daily counters after midnight (UTC+8).
struct Daily {
    int royal_wine = 3, god_money = 3, publicity = 3, double_income = 5, auto_service = 5,
        makeup_difference = 3, super_red_bag = 1, customer_ad = 0, lucky_red_bag = 10;
};

enum class CustomerKind { Natural, Ad, Free };
struct CustomerFigures {
    int red_bag = 0;
    int bring_coins = 0;
};
// Deterministic in (user, customer id), so a restart or a test sees the same figures.
CustomerFigures MakeCustomer(CustomerKind kind, int64_t user_id, int64_t customer_id);

// Invite rules.
constexpr int kInviteTarget = 30;          // customers a friend collects to activate
constexpr int64_t kActivationCents = 100;  // paid to the inviter when a friend activates
constexpr int64_t kCommissionCents = 1;    // paid to the inviter per customer a friend collects
constexpr double kCashRate = 0.1;
struct RedeemOption {
    const char* key;
    int64_t cents;
    int per_day;
};
extern const RedeemOption kRedeemOptions[4];
struct InviteTask {
    const char* key;  // "" for the large task
    int target;
    int64_t cents;
};
extern const InviteTask kSmallTasks[4];
extern const InviteTask kLargeTask;

// The "configs" data. `now` is the server clock (game-clock seconds).
nlohmann::ordered_json BuildConfigs(int64_t now);
// Midnights (UTC+8) after `now`, in game-clock seconds.
int64_t NextMidnight(int64_t now);
int64_t DayIndex(int64_t now);

}  // namespace devserver::economy
