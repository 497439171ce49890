// TableController: a table on the map: its picture by level (hidden while not owned), the food
// per seat, the two money piles (left and right seat) that a tap collects and reports to the game
// server ("game/collect"), the cleaning button of a dirty table and a red packet that sometimes
// lies on the ground beside it. The buttons are wired to their handlers when the table wakes.
#pragma once
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "records/synced_records.h"

namespace sizzle {

class TableController : public engine::Component {
public:
    void Init(int id);
    // Shown while the table's decoration level is above 0, with the sprite "prop_table_" + level.
    void RefreshLevel();
    void SetFoodActive(int index, bool active);
    // Dirty (cleaning button shown, in-use picture hidden) or usable.
    void SetBtnActive(bool active);
    void RefreshMoneyShow();
    // The orders as the game server's collection list: [{"way", "customer_id", "menu_id"}, ...].
    static std::string GetSyncCustomerData(const std::vector<Order>& orders);
    void CustomerLeftAndPayBill(int index, const Order& order);

    // Button handlers.
    void ClearTable();
    void PickUpLeft();
    void PickUpRight();
    void PickUpGroundHongbao();
    // Automatic service: collects the left pile, else the right one; false when both are empty.
    bool AutoServer();

    bool IsGroundHongbaoShowing() const;
    bool IsDirtyShowing() const;

    engine::Ref<engine::Button> btn_gift;  // cleaning
    engine::Ref<engine::Image> img_inuse;
    std::vector<engine::Ref<engine::Image>> img_foods;
    engine::Ref<engine::Button> btn_money_left, btn_money_right;
    std::vector<engine::Ref<engine::Image>> img_money_left, img_money_right;
    engine::Ref<engine::Button> btn_ground_hongbao;
    engine::Ref<engine::Image> img_table;
    int table_id = 0;
    std::vector<Order> list_order_left, list_order_right;

    SIZZLE_FIELDS(TableController, btn_gift, img_inuse, img_foods, btn_money_left, btn_money_right,
                  img_money_left, img_money_right, btn_ground_hongbao, img_table, table_id)

protected:
    void Awake() override;

private:
    void PickUp(std::vector<Order>& pile, engine::Button* btn);
};

}  // namespace sizzle
