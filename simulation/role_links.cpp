/*
 * Passes sounds, events and flying reward effects on to whoever handles them. Sounds and effects
 * go to a hook of the current World when one is set, otherwise to the sound manager or effect
 * panel, and are dropped when neither exists. Events go straight to GameTool.
 */
#include "simulation/role_links.h"

#include "engine/world.h"
#include "game/game_tool.h"
#include "scripting/sound_manager.h"
#include "simulation/map_links.h"
#include "ui/effect_panel.h"

namespace sizzle {

RoleLinks* RoleLinks::Current() {
    engine::World* w = engine::World::Current();
    return w ? &w->Get<RoleLinks>() : nullptr;
}

void RoleLinks::PlaySfx(std::string_view name) {
    MapLinks* map = MapLinks::Current();
    // This hook belongs to MapLinks, unlike the fly hooks, which are fields of RoleLinks. The
    // return keeps a sound from playing twice.
    if (map && map->playSfx) {
        map->playSfx(name);
        return;
    }
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySfx(std::string(name));
}

void RoleLinks::SendEvent(const std::string& name) {
    GameTool::SendEvent(name);
}

void RoleLinks::FlyChips(engine::Transform* from, int amount) {
    RoleLinks* l = Current();
    // A set hook replaces the panel's effect rather than adding to it; FlyMoney and FlyGold choose
    // in the same way.
    if (l && l->flyChips)
        l->flyChips(from, amount);
    else if (EffectPanel* fx = EffectPanel::instance())
        fx->PlayChipsFlyEffect(nullptr, from, amount);
}

void RoleLinks::FlyMoney(engine::Transform* from, int amount) {
    RoleLinks* l = Current();
    if (l && l->flyMoney)
        l->flyMoney(from, amount);
    else if (EffectPanel* fx = EffectPanel::instance())
        fx->PlayMoneyFlyEffect(nullptr, from, amount);
}

void RoleLinks::FlyGold(engine::Transform* from, int amount) {
    RoleLinks* l = Current();
    if (l && l->flyGold)
        l->flyGold(from, amount);
    else if (EffectPanel* fx = EffectPanel::instance())
        fx->PlayYuanbaoFlyEffect(nullptr, from, amount);
}

}  // namespace sizzle
