// Enumerations shared by the restaurant map: decoration types, the map's status, the characters'
// status and their animation slots.
#pragma once

namespace sizzle {

// Decoration types. A decoration's level is an int; 0 means not owned. The six table types are
// table_1..table_6 (1, 2, 4, 5, 7, 8); `count` is the number of types.
enum class PropType : int {
    sign = 0,
    table_1 = 1,
    table_2 = 2,
    fence = 3,
    table_3 = 4,
    table_4 = 5,
    speaker = 6,
    table_5 = 7,
    table_6 = 8,
    fan = 9,
    billboard = 10,
    water = 11,
    drinks = 12,
    lamp = 13,
    freezer = 14,
    foodbowl = 15,
    count = 16,
};

inline constexpr bool IsTableProp(PropType t) {
    return t == PropType::table_1 || t == PropType::table_2 || t == PropType::table_3 ||
           t == PropType::table_4 || t == PropType::table_5 || t == PropType::table_6;
}

enum class GameMapStatus : int { Idle = 0, Init = 1, Play = 2 };

// One status set for every kind of character (customer, chef, pet, special character).
enum class CharacterStatus : int {
    init = 0,
    move = 1,
    idle_queue = 2,
    idle_stand = 3,
    sit_ready = 4,
    sit_idle = 5,
    cook = 6,
    serving = 7,
    eat = 8,
    recycle = 9,
};

// Animation slots; each kind of character maps a slot to a clip of its skeleton.
enum class AnimName : int {
    idle = 0,
    walk = 1,
    walk_food = 2,
    sit_idle = 3,
    sit_speciel = 4,
    sit_eat = 5,
    work = 6,
};

}  // namespace sizzle
