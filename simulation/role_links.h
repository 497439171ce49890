// RoleLinks: the restaurant's calls into parts of the game outside the simulation: sound effects,
// analytics events and the effects overlay's balance flights. One set per World.
//
// Sound effects go to the map's sound link (MapLinks) when one is set, otherwise to the script
// sound manager when it exists; without either they are skipped. Analytics events go through
// GameTool::SendEvent to the native bridge. The balance flights go to the effects overlay
// (EffectPanel) once it has started, unless a link below is set, which then takes them instead
// (a bot or test that watches the flights); without either a collection flies nothing.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace engine {
class Transform;
}

namespace sizzle {

struct RoleLinks {
    // Sound names the restaurant plays.
    static constexpr std::string_view kCookComplete = "a003";  // a chef carries a dish out
    static constexpr std::string_view kPickUpMoney = "a004";   // a money pile collected

    // In place of the overlay's PlayChipsFlyEffect / PlayMoneyFlyEffect / PlayYuanbaoFlyEffect
    // (pictures fly from `from` to the balance counter, which then shows "+" and the amount).
    using Fly = std::function<void(engine::Transform* from, int amount)>;
    Fly flyChips, flyMoney, flyGold;

    // The current World's links (nullptr without a World).
    static RoleLinks* Current();

    static void PlaySfx(std::string_view name);
    static void SendEvent(const std::string& name);
    static void FlyChips(engine::Transform* from, int amount);
    static void FlyMoney(engine::Transform* from, int amount);
    static void FlyGold(engine::Transform* from, int amount);
};

}  // namespace sizzle
