// CustomerOrderBtnController: the order button over a seated customer's head, with the dish's
// icon and, for new players, a pointing hand. At most one hand shows at a time: the map manager
// counts the hands on screen (guideAmount).
#pragma once
#include <string_view>

#include "engine/object.h"
#include "engine/ui.h"

namespace sizzle {

class CustomerOrderBtnController : public engine::Component {
public:
    static constexpr std::string_view str_food_name = "icon_food_";

    // Shows the button with the dish's icon ("icon_food_" + id from the food atlas).
    void OpenOrderBtn(int menuId);
    // Hides the button (and its hand, if it showed one).
    void CloseOrderBtn();
    // The hand shows for a player in the first login day while automatic service is off and
    // no other hand shows.
    void RefreshGuideAnim();
    bool IsShowing() const;

    engine::Ref<engine::Button> btn_order;
    engine::Ref<engine::Image> img_order;
    engine::Ref<engine::Text> txt_dialog;
    engine::Ref<engine::GameObject> obj_guide_hand;

    SIZZLE_FIELDS(CustomerOrderBtnController, btn_order, img_order, txt_dialog, obj_guide_hand)
};

}  // namespace sizzle
