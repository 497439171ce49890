/*
 * Computes prices, incomes, rewards and day boundaries from fixed formulas and small tables, and
 * packs them into the configuration JSON. ItemLevel is the base: BuildConfigs lists its figures
 * for each item and level through ItemsJson, and IncomeBasic sums its dish incomes, so a changed
 * formula shows in both. Day arithmetic goes through DayIndex, which NextMidnight turns back into
 * a clock time. Nothing here keeps state between calls.
 */
#include "apps/devserver/economy.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace devserver::economy {

using json = nlohmann::ordered_json;

// Amounts are whole cents and become yuan only in BuildConfigs: option "1" is 30 cents, sent as
// 0.3. The last number, per_day, is not part of that JSON.
const RedeemOption kRedeemOptions[4] = {{"1", 30, 1}, {"2", 100, 1}, {"3", 500, 1}, {"4", 1000, 1}};
const InviteTask kSmallTasks[4] = {{"1", 1, 50}, {"2", 3, 100}, {"3", 5, 200}, {"4", 8, 300}};
const InviteTask kLargeTask = {"", 10, 2000};

// Matches exact lower-case names; on an unknown one *kind is left untouched.
bool ParseKind(const std::string& name, Kind* kind) {
    if (name == "menu")
        *kind = Kind::Menu;
    else if (name == "cook")
        *kind = Kind::Cook;
    else if (name == "decorate")
        *kind = Kind::Decorate;
    else
        return false;
    return true;
}

int ItemCount(Kind kind) {
    switch (kind) {
        case Kind::Menu:
            return kDishes;
        case Kind::Cook:
            return kChefs;
        case Kind::Decorate:
            return kDecorations;
    }
    return 0;
}

// Fields that a kind does not use stay 0. The unlock price appears on level 1 only, and upgrade is
// 0 at kMaxLevel because no level follows.
LevelConfig ItemLevel(Kind kind, int order, int level) {
    LevelConfig c;
    c.level = level;
    switch (kind) {
        case Kind::Menu:
            // Dearer dishes earn more and take longer; each level adds the base income again.
            c.income = (4 + 3 * (order - 1)) * level;
            // Dish 3 at level 2 earns (4 + 3*2) * 2 = 20 chips in 5 seconds and costs 50*3*2 = 300
            // to upgrade; its level 1 unlock is 200*2*2 = 800. Dishes 1 and 2 unlock for nothing,
            // in line with StartMenu.
            c.time = 2 + order;
            c.unlock = level == 1 ? (order <= 2 ? 0 : 200 * (order - 1) * (order - 1)) : 0;
            c.upgrade = level < kMaxLevel ? 50 * order * level : 0;
            c.speed = 0;
            break;
        case Kind::Cook:
            // Each level adds a quarter of the base speed, so level 5 cooks at 2.0. Chef 3 unlocks
            // for 500*2 = 1000.
            c.speed = 1.0 + 0.25 * (level - 1);
            c.unlock = level == 1 ? (order <= 2 ? 0 : 500 * (order - 1)) : 0;
            c.upgrade = level < kMaxLevel ? 100 * (order + 1) * level : 0;
            break;
        case Kind::Decorate:
            // Only the unlock price depends on the item, from 300 for the first to 1800 for the
            // sixteenth; the upgrade price depends on the level alone.
            c.unlock = level == 1 ? 300 + 100 * (order - 1) : 0;
            c.upgrade = level < kMaxLevel ? 150 * level : 0;
            break;
    }
    return c;
}

int DishWeight(int dish_id) {
    // Weights fall from 9 for dish 1 to 2 for dish 8; the floor of 1 takes effect from dish 9 on.
    return std::max(1, 10 - dish_id);
}

std::array<int, kDishes> StartMenu() {
    return {1, 1, 0, 0, 0, 0, 0, 0};
}
std::array<int, kChefs> StartCook() {
    return {1, 1, 0, 0};
}
std::array<int, kDecorations> StartDecorate() {
    std::array<int, kDecorations> d{};
    d[0] = 1;  // sign
    d[1] = 1;  // table_1
    d[2] = 1;  // table_2
    return d;
}

int ShopLevel(int level_sum) {
    // The sum of the levels in StartMenu, StartCook and StartDecorate, so it has to change with
    // them. Sums up to 9 give shop level 1, 10 gives 2, and each further 3 levels add one.
    constexpr int kStartSum = 2 + 2 + 3;
    return 1 + std::max(0, level_sum - kStartSum) / 3;
}

int IncomeBasic(const int* menu_levels, int count) {
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        // Level 0 means the dish is not unlocked. Array slot i holds dish i + 1.
        if (menu_levels[i] > 0) sum += ItemLevel(Kind::Menu, i + 1, menu_levels[i]).income;
    }
    // The start menu gives (4 + 7) / 2 = 5 with integer division; the minimum of 1 covers an empty
    // menu.
    return std::max(1, sum / 2);
}

int IncomeMax(int income_basic) {
    // Two hours of per-minute income: a basic income of 5 is capped at 600.
    return income_basic * 120;
}

int NextPublicity(int shop_level) {
    return 10 + 2 * shop_level;
}
int NextGodMoney(int shop_level) {
    return 200 * shop_level;
}
int NextRoyalWine(int shop_level) {
    return 20 + 5 * shop_level;
}
int NextMakeupDifference(int shop_level) {
    return 10 * shop_level;
}

namespace {
// Scrambles the bits so that neighbouring inputs give unrelated figures. Unsigned overflow wraps,
// so results are the same on every platform.
uint64_t Mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}
}  // namespace

CustomerFigures MakeCustomer(CustomerKind kind, int64_t user_id, int64_t customer_id) {
    // The multiplier keeps user 1 with customer 2 apart from user 2 with customer 1. Changing it
    // or Mix changes the figures for the same ids.
    uint64_t r = Mix(static_cast<uint64_t>(user_id) * 1000003ULL + static_cast<uint64_t>(customer_id));
    CustomerFigures f;
    switch (kind) {
        case CustomerKind::Natural:
            // The red bag comes from the whole number and the coin from the bits above the lowest
            // 8, which keeps the two draws largely independent. Here that gives 1 to 3, and a coin
            // about one time in four.
            f.red_bag = 1 + static_cast<int>(r % 3);
            f.bring_coins = (r >> 8) % 4 == 0 ? 1 : 0;
            break;
        case CustomerKind::Ad:
            f.red_bag = 2 + static_cast<int>(r % 4);
            f.bring_coins = (r >> 8) % 3 == 0 ? 1 : 0;
            break;
        case CustomerKind::Free:
            f.red_bag = 1 + static_cast<int>(r % 2);
            f.bring_coins = 0;
            break;
    }
    return f;
}

int64_t DayIndex(int64_t now) {
    now += kUtcPlus8;  // days roll at local midnight, UTC+8
    // Rounds down for negative times too, where plain division would round toward zero: a shifted
    // time of -1 belongs to day -1, not day 0.
    return now >= 0 ? now / kDaySeconds : -((-now + kDaySeconds - 1) / kDaySeconds);
}

int64_t NextMidnight(int64_t now) {
    // Strictly after now: 0 gives 57600, and 57600, itself a midnight, gives 144000.
    return (DayIndex(now) + 1) * kDaySeconds - kUtcPlus8;
}

namespace {
json ItemsJson(Kind kind) {
    json items = json::array();
    for (int order = 1; order <= ItemCount(kind); ++order) {
        json levels = json::array();
        for (int level = 1; level <= kMaxLevel; ++level) {
            LevelConfig c = ItemLevel(kind, order, level);
            levels.push_back(json{{"level", c.level},
                                  {"income", c.income},
                                  {"time", c.time},
                                  {"unlock", c.unlock},
                                  {"upgrade", c.upgrade},
                                  {"speed", c.speed}});
        }
        // Only dishes carry a weight; chefs and decorations send 0.
        items.push_back(json{{"order", order},
                             {"level_configs", std::move(levels)},
                             {"weight", kind == Kind::Menu ? DishWeight(order) : 0}});
    }
    return items;
}

json UnitJson(const char* kind) {
    json unit{{"country", "CN"}};
    for (const char* group : {"A", "B", "C", "D", "E", "F", "X"}) {
        // Each group holds a one-element array, for example "A": ["dev_video_A"].
        unit[group] = json::array({std::string("dev_") + kind + "_" + group});
    }
    return json{{"custom", std::move(unit)}};
}

double Yuan(int64_t cents) {
    return static_cast<double>(cents) / 100.0;
}
}  // namespace

json BuildConfigs(int64_t now) {
    int64_t first = NextMidnight(now);
    json redeem = json::object();
    for (const auto& o : kRedeemOptions) redeem[o.key] = Yuan(o.cents);
    json small = json::object();
    for (const auto& t : kSmallTasks) small[t.key] = json{{"target", t.target}, {"reward", Yuan(t.cents)}};
    return json{
        {"refresh", {{"login", json::array({first, first + kDaySeconds})}}},
        {"game_feature_configs",
         {{"menu", ItemsJson(Kind::Menu)},
          {"decorate", ItemsJson(Kind::Decorate)},
          {"cook", ItemsJson(Kind::Cook)}}},
        {"ad_unit",
         {{"video", UnitJson("video")},
          {"inter", UnitJson("inter")},
          {"max_video", UnitJson("max_video")},
          {"max_inter", UnitJson("max_inter")}}},
        {"custom_invite",
         {{"redeem", std::move(redeem)},
          {"large_task", {{"target", kLargeTask.target}, {"reward", Yuan(kLargeTask.cents)}}},
          {"small_task", std::move(small)},
          {"cash_rate", kCashRate}}},
    };
}

}  // namespace devserver::economy
