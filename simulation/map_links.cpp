/*
 * Forwards clock and sound requests to the functions linked in the current World, looked up at
 * each call, so a newly set link takes effect at once.
 */
#include "simulation/map_links.h"

#include "engine/world.h"
#include "game/game_tool.h"

namespace sizzle {

MapLinks* MapLinks::Current() {
    engine::World* w = engine::World::Current();
    return w ? &w->Get<MapLinks>() : nullptr;
}

int64_t MapLinks::ServerTime() {
    MapLinks* l = Current();
    // Calling an empty std::function would throw, hence the second test.
    if (l && l->serverTime) return l->serverTime();
    return GameTool::GetTimestamp();
}

void MapLinks::PlaySfx(std::string_view name) {
    MapLinks* l = Current();
    if (l && l->playSfx) l->playSfx(name);
}

void MapLinks::PlayBacksound(std::string_view name, bool canPlay) {
    MapLinks* l = Current();
    if (l && l->playBacksound) l->playBacksound(name, canPlay);
}

}  // namespace sizzle
