// GameMapConst: the fixed cells of the restaurant and the sprite-name prefixes of decorations.
// No fixed cell is the zero cell, which several answers use to mean "no cell".
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "engine/math.h"
#include "simulation/map_types.h"

namespace sizzle {

// Sound names the map and the restaurant play.
struct MapSounds {
    static constexpr std::string_view kBgm = "a001";           // background track, once play starts
    static constexpr std::string_view kBtnClick = "a002";      // one per press on the screen
    static constexpr std::string_view kCookComplete = "a003";  // a chef carries a dish out
    static constexpr std::string_view kPickUpMoney = "a004";   // a money pile collected
};

struct GameMapConst {
    using Cell = engine::Vector3Int;

    // Where every new customer is placed.
    static inline const Cell V3int_customer_begin{11, -14, 0};
    // Where customers walk to leave; where special characters come in and walk out.
    static inline const Cell V3int_customer_end{-9, -14, 0};
    // Queue places, index 0 is the head. Their number is also the queue limit.
    static inline const std::array<Cell, 10> V3int_customer_queue{{
        {1, -12, 0},
        {1, -13, 0},
        {1, -14, 0},
        {2, -14, 0},
        {3, -14, 0},
        {4, -14, 0},
        {5, -14, 0},
        {6, -14, 0},
        {7, -14, 0},
        {8, -14, 0},
    }};
    // Station of chef i.
    static inline const std::array<Cell, 4> V3int_chef_pos{{{-4, 3, 0}, {-1, 3, 0}, {2, 3, 0}, {5, 3, 0}}};
    // Cell of table i.
    static inline const std::array<Cell, 6> V3int_table_pos{{
        {-3, -2, 0},
        {-3, -5, 0},
        {-3, -8, 0},
        {4, -2, 0},
        {4, -5, 0},
        {4, -8, 0},
    }};
    // Where a special character stands while it waits.
    static inline const Cell V3int_star_stand{-6, -1, 0};

    // Sprite names are the prefix followed by the level in decimal ("prop_sign_3").
    static constexpr std::string_view str_prop_table = "prop_table_";
    static constexpr std::string_view str_prop_sign = "prop_sign_";
    static constexpr std::string_view str_prop_lamp = "prop_lamp_";
    static constexpr std::string_view str_prop_foodbowl = "prop_foodbowl_";
    static constexpr std::string_view str_prop_speaker = "prop_speaker_";
    static constexpr std::string_view str_prop_drinks = "prop_drinks_";
    static constexpr std::string_view str_prop_freezer = "prop_freezer_";
    static constexpr std::string_view str_prop_fan = "prop_fan_";
    static constexpr std::string_view str_prop_fence = "prop_fence_";
    static constexpr std::string_view str_prop_billboard = "prop_billboard_";
    static constexpr std::string_view str_prop_water = "prop_water_";

    // Prefix of a decoration type's sprites; empty for `count`. All six table types share the
    // table prefix.
    static std::string_view PropPrefix(PropType type) {
        switch (type) {
            case PropType::sign:
                return str_prop_sign;
            case PropType::fence:
                return str_prop_fence;
            case PropType::speaker:
                return str_prop_speaker;
            case PropType::fan:
                return str_prop_fan;
            case PropType::billboard:
                return str_prop_billboard;
            case PropType::water:
                return str_prop_water;
            case PropType::drinks:
                return str_prop_drinks;
            case PropType::lamp:
                return str_prop_lamp;
            case PropType::freezer:
                return str_prop_freezer;
            case PropType::foodbowl:
                return str_prop_foodbowl;
            case PropType::table_1:
            case PropType::table_2:
            case PropType::table_3:
            case PropType::table_4:
            case PropType::table_5:
            case PropType::table_6:
                return str_prop_table;
            case PropType::count:
                break;
        }
        return {};
    }
    static std::string PropSpriteName(PropType type, int level) {
        return std::string(PropPrefix(type)) + std::to_string(level);
    }
};

}  // namespace sizzle
