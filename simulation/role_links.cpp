#include "simulation/role_links.h"

#include "engine/world.h"
#include "game/game_tool.h"
#include "scripting/sound_manager.h"
#include "simulation/map_links.h"

namespace sizzle {

RoleLinks* RoleLinks::Current() {
    engine::World* w = engine::World::Current();
    return w ? &w->Get<RoleLinks>() : nullptr;
}

void RoleLinks::PlaySfx(std::string_view name) {
    MapLinks* map = MapLinks::Current();
    if (map && map->playSfx) {
        map->playSfx(name);
        return;
    }
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySfx(std::string(name));
}

void RoleLinks::SendEvent(const std::string& name) {
    GameTool::SendEvent(name);
}

namespace {
void CallFly(RoleLinks::Fly RoleLinks::*which, engine::Transform* from, int amount) {
    RoleLinks* l = RoleLinks::Current();
    if (l && l->*which) (l->*which)(from, amount);
}
}  // namespace

void RoleLinks::FlyChips(engine::Transform* from, int amount) {
    CallFly(&RoleLinks::flyChips, from, amount);
}
void RoleLinks::FlyMoney(engine::Transform* from, int amount) {
    CallFly(&RoleLinks::flyMoney, from, amount);
}
void RoleLinks::FlyGold(engine::Transform* from, int amount) {
    CallFly(&RoleLinks::flyGold, from, amount);
}

}  // namespace sizzle
