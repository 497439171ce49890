// CustomerController: a customer's visit. It walks in to a queue place, moves up the queue, waits
// at the head for a seat, walks to the seat's approach cell and steps onto the seat, shows its
// order button with a drawn dish, waits for the tap (or the automatic service) and for the chef,
// eats for 4 seconds, pays by leaving its order on the table's pile and walks out to be parked.
//
//   init -> move -> idle_queue (-> move -> idle_queue ...) -> idle_stand -> move -> sit_ready
//        -> move -> sit_idle -> eat -> move -> recycle
//
// ChangeStatus first calls the status listener (the role manager's queue bookkeeping), then
// reacts to the new status. Timers count scaled game time.
#pragma once
#include <optional>

#include "engine/ui.h"
#include "records/synced_records.h"
#include "simulation/character_base.h"
#include "simulation/customer_order_btn.h"

namespace sizzle {

class CustomerController : public BaseCharacter {
public:
    // Clips per animation slot.
    static constexpr const char* customer_anim[7] = {"idle",       "walk",    "walk", "sit_idle",
                                                     "sit_hellow", "sit_eat", "idle"};
    static constexpr float kHeadWait = 2;    // seconds at the head before asking for a seat
    static constexpr float kSeatRetry = 1;   // seconds between seat requests
    static constexpr float kEatTime = 4;     // seconds of eating
    static constexpr float kDialogTime = 3;  // seconds a talk bubble shows

    // Set up for a drawn customer: status init, its order prepared, the button wired.
    void InitCustomer(const CustomerCacheItem& role);

    void ChangeStatus() override;
    void InitCharacter(int id) override;
    void UpdataLogic() override;
    bool IsCanMove() const override;
    void FinishedMove() override;
    std::string GetAnimName(AnimName anim) const override;

    bool IsQueue() const { return isQueue; }
    void ReadyToSitdown();
    // On the seat: draw a dish, open the order button, face the table.
    void Sitdown();
    // Places the order (a tap, or the automatic service with isAuto).
    void CheckOrder(bool isAuto);
    // The automatic service's order: only while the order button shows.
    void AutoCheckOrder();
    void ShowSitDialog(bool isShow);
    void ShowQueueDialog(bool isShow);
    void RecycleCustomer();
    bool IsOrderBtnShowing() const;

    float sit_dialog_timer = 0;
    float sit_idle_timer = 0;
    bool isQueue = false;
    engine::Ref<CustomerOrderBtnController> btn_order;
    engine::Vector3 sit_pos;  // the booked seat's standing point
    bool sit_flips = false;   // facing when seated (true on the left seat)
    engine::Ref<engine::GameObject> panel_dialog;
    engine::Ref<engine::Text> txt_dialog_content;
    std::optional<Order> my_order;

    SIZZLE_DERIVED_FIELDS(CustomerController, BaseCharacter, sit_dialog_timer, sit_idle_timer, isQueue,
                          btn_order, panel_dialog, txt_dialog_content)

private:
    void ShowDialog(std::string_view line);
    // The queue place the customer should stand at (the last place when it is not queueing).
    engine::Vector3Int QueueCell() const;
};

}  // namespace sizzle
