/*
 * Shows and hides a customer's order button, choosing the dish icon and deciding on the pointing
 * hand. The hand is tied to guideAmount in the map manager, raised when a hand is shown and
 * lowered when the button closes with its hand still active.
 */
#include "simulation/customer_order_btn.h"

#include <string>

#include "engine/sprite.h"
#include "engine/world.h"
#include "simulation/map_manager.h"
#include "storage/game_data.h"

namespace sizzle {

namespace {
engine::GameObject* ButtonObject(const CustomerOrderBtnController& c) {
    // Without a separate button the component's own object is switched instead, so showing, hiding
    // and IsShowing all agree on one object.
    return c.btn_order ? c.btn_order->gameObject() : c.gameObject();
}
}  // namespace

bool CustomerOrderBtnController::IsShowing() const {
    const engine::GameObject* go = ButtonObject(*this);
    return go && go->activeSelf();
}

void CustomerOrderBtnController::OpenOrderBtn(int menuId) {
    ButtonObject(*this)->SetActive(true);
    if (txt_dialog) txt_dialog->gameObject()->SetActive(false);
    if (img_order) {
        img_order->gameObject()->SetActive(true);
        const std::string name = std::string(str_food_name) + std::to_string(menuId);
        GameMapManager* map = GameMapManager::Instance();
        auto* lib = world()->Find<engine::SpriteLibrary>();
        auto atlas = map && lib && !map->atls_food.empty() ? lib->FindAtlas(map->atls_food) : nullptr;
        if (atlas)
            img_order->sprite(atlas->GetSprite(name));
        else
            img_order->spriteName = name;  // resolved through the sprite library when drawn
    }
    RefreshGuideAnim();
}

void CustomerOrderBtnController::RefreshGuideAnim() {
    if (!obj_guide_hand) return;
    GameMapManager* map = GameMapManager::Instance();
    const bool show = GameData::LoginDays() < 2 && map && !map->IsAutoServer() && map->guideAmount <= 0;
    obj_guide_hand->SetActive(show);
    // With the count now at 1, the next button to open fails the guideAmount test and shows no
    // hand.
    if (show) ++map->guideAmount;
}

void CustomerOrderBtnController::CloseOrderBtn() {
    ButtonObject(*this)->SetActive(false);
    // Closing also happens for buttons without a hand, as in a customer's InitCharacter; the
    // activeSelf test keeps those from lowering the count.
    if (obj_guide_hand && obj_guide_hand->activeSelf()) {
        obj_guide_hand->SetActive(false);
        if (GameMapManager* map = GameMapManager::Instance()) --map->guideAmount;
    }
}

}  // namespace sizzle
