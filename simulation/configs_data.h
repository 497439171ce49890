// Records of the server-delivered configuration: dishes, chefs and decorations by level, the
// day-change times, advert units and the invite configuration. JSON members are the field names.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflect.h"

namespace sizzle {

// Server times (seconds) at which a day-change re-login is due.
struct PassDayRefresh {
    std::vector<int64_t> login;
    SIZZLE_RECORD(PassDayRefresh, login)
};

struct LevelConfigItem {
    int level = 0;
    int income = 0;  // chips a dish of this level earns
    int time = 0;    // seconds of cooking for a dish of this level
    int unlock = 0;
    int upgrade = 0;
    float speed = 0;  // cooking speed of a chef of this level
    SIZZLE_RECORD(LevelConfigItem, level, income, time, unlock, upgrade, speed)
};

struct ConfigItem {
    int order = 0;  // 1-based id: dish id, or chef index + 1
    std::vector<LevelConfigItem> level_configs;
    int weight = 0;  // draw weight of a dish
    SIZZLE_RECORD(ConfigItem, order, level_configs, weight)
};

struct GameConfigs {
    std::vector<ConfigItem> menu;
    std::vector<ConfigItem> decorate;
    std::vector<ConfigItem> cook;
    SIZZLE_RECORD(GameConfigs, menu, decorate, cook)
};

// Advert unit ids per test group.
struct UnitItem {
    std::string country;
    std::vector<std::string> A, B, C, D, E, F, X;
    SIZZLE_RECORD(UnitItem, country, A, B, C, D, E, F, X)

    // The first id of the list named by `abtest` ("A" to "F" or "X"); none for an empty list or
    // another name.
    std::optional<std::string> GetUnit(std::string_view abtest) const {
        const std::vector<std::string>* list = nullptr;
        if (abtest == "A")
            list = &A;
        else if (abtest == "B")
            list = &B;
        else if (abtest == "C")
            list = &C;
        else if (abtest == "D")
            list = &D;
        else if (abtest == "E")
            list = &E;
        else if (abtest == "F")
            list = &F;
        else if (abtest == "X")
            list = &X;
        if (!list || list->empty()) return std::nullopt;
        return list->front();
    }
};

struct AdItem {
    UnitItem custom;
    SIZZLE_RECORD(AdItem, custom)
};

struct AdUnitConfig {
    AdItem video;
    AdItem inter;
    AdItem max_video;
    AdItem max_inter;
    SIZZLE_RECORD(AdUnitConfig, video, inter, max_video, max_inter)
};

struct InviteTaskBean {
    float target = 0;  // successful invites needed
    float reward = 0;  // yuan
    SIZZLE_RECORD(InviteTaskBean, target, reward)
};

// The "custom_invite" section of the configuration. The two maps are not record fields: the
// configuration manager fills them from the JSON objects "redeem" and "small_task".
struct InviteConfigBean {
    std::optional<std::map<std::string, float>> redeem;  // option key → amount in yuan
    InviteTaskBean large_task;
    std::map<std::string, InviteTaskBean> small_task;  // by key "1" to "4"
    float cash_rate = 0;
    SIZZLE_RECORD(InviteConfigBean, large_task, cash_rate)
};

struct ConfigsData {
    PassDayRefresh refresh;
    GameConfigs game_feature_configs;
    AdUnitConfig ad_unit;
    InviteConfigBean custom_invite;
    SIZZLE_RECORD(ConfigsData, refresh, game_feature_configs, ad_unit, custom_invite)
};

// Carried for the scripts and the advert side; not read by the simulation.
struct ABtextTag {
    std::string video;
    std::string inter;
    std::string banner;
    SIZZLE_RECORD(ABtextTag, video, inter, banner)
};

enum class ABTestType { video = 1, inter = 2, banner = 3 };

}  // namespace sizzle
