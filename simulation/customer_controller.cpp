/*
 * Takes a customer from the queue to a seat, through ordering and eating, and out again.
 * UpdataLogic starts the walks and runs the waits, ChangeStatus sets up the status just entered,
 * and FinishedMove picks the next one from last_logicStatus, the status the walk began in. Seated
 * in `sit_idle`, the customer orders through CheckOrder, by a click or by AutoCheckOrder, and
 * stays there until its status is set to `eat`. my_order is filled in InitCustomer, gets its dish
 * in Sitdown and is cleared when the customer leaves.
 */
#include "simulation/customer_controller.h"

#include <string>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "engine/world.h"
#include "simulation/customer_order_btn.h"
#include "simulation/map_const.h"
#include "simulation/map_manager.h"
#include "simulation/role_texts.h"
#include "simulation/table_manager.h"

namespace sizzle {

namespace {
constexpr const char* kEventOrderAuto = "Order_auto";
constexpr const char* kEventOrderClick = "Order_click";

engine::Random& Rand() {
    return engine::World::Current()->random();
}
}  // namespace

void CustomerController::InitCustomer(const CustomerCacheItem& role) {
    InitCharacter(role.customer_id);
    if (!my_order) my_order = Order{};
    my_order->customer_id = role.customer_id;
    my_order->way = role.way;
    my_order->reward = role.reward;
    my_order->bring_coins = role.bring_coins;
    my_order->chef_id = -1;
    my_order->isCompleted = false;

    if (btn_order && btn_order->btn_order) {
        auto& click = btn_order->btn_order->onClick;
        // InitCustomer adds a listener on each call; without clearing the earlier ones a click
        // would run CheckOrder several times.
        click.RemoveAllListeners();
        engine::Ref<CustomerController> self(this);
        click.AddListener([self] {
            if (CustomerController* c = self.get()) c->CheckOrder(false);
        });
    }
    if (!txt_dialog_content && panel_dialog)
        txt_dialog_content = panel_dialog->GetComponentInChildren<engine::Text>(true);
    if (panel_dialog) panel_dialog->SetActive(false);
}

void CustomerController::InitCharacter(int id) {
    // Leaves the status at `init` without a notice, so the next UpdataLogic starts the walk to the
    // queue.
    BaseCharacter::InitCharacter(id);
    if (btn_order) btn_order->CloseOrderBtn();
    isQueue = true;
    PlayAnim(AnimName::idle);
}

std::string CustomerController::GetAnimName(AnimName anim) const {
    const int i = static_cast<int>(anim);
    return i >= 0 && i < 7 ? customer_anim[i] : "";
}

// These are the four statuses in which UpdataLogic asks the map for a walk; the short step in
// `sit_ready` uses MoveToNode instead.
bool CustomerController::IsCanMove() const {
    switch (current_logicStatus) {
        case CharacterStatus::init:
        case CharacterStatus::idle_queue:
        case CharacterStatus::idle_stand:
        case CharacterStatus::eat:
            return true;
        default:
            return false;
    }
}

void CustomerController::FinishedMove() {
    switch (last_logicStatus) {
        case CharacterStatus::init:
        case CharacterStatus::idle_queue:
            LogicStatus(CharacterStatus::idle_queue);
            break;
        // A seat takes two walks: idle_stand -> move ends in `sit_ready`, whose own step,
        // sit_ready -> move, ends in `sit_idle`.
        case CharacterStatus::idle_stand:
            LogicStatus(CharacterStatus::sit_ready);
            break;
        case CharacterStatus::sit_ready:
            LogicStatus(CharacterStatus::sit_idle);
            break;
        case CharacterStatus::eat:
            RecycleCustomer();
            break;
        default:
            break;
    }
}

void CustomerController::ChangeStatus() {
    // The listener hears of the new status before this customer's timer and clip are set for it.
    BaseCharacter::ChangeStatus();
    switch (current_logicStatus) {
        case CharacterStatus::init:
            InitCharacter(role_id);
            break;
        case CharacterStatus::idle_queue:
            PlayAnim(AnimName::idle);
            break;
        case CharacterStatus::idle_stand:
            timer = kHeadWait;
            break;
        case CharacterStatus::sit_ready:
            ReadyToSitdown();
            break;
        case CharacterStatus::sit_idle:
            Sitdown();
            break;
        case CharacterStatus::eat:
            timer = kEatTime;
            PlayAnim(AnimName::sit_eat);
            ShowSitDialog(false);
            break;
        default:
            break;
    }
}

engine::Vector3Int CustomerController::QueueCell() const {
    GameMapManager* map = GameMapManager::Instance();
    const auto& places = GameMapConst::V3int_customer_queue;
    int index = map ? map->GetQueueIndex(this) : 0;
    // With 5 places, index 7 becomes 4, so customers beyond the last place share its cell; a
    // negative index gives place 0.
    if (index >= static_cast<int>(places.size())) index = static_cast<int>(places.size()) - 1;
    return places[static_cast<size_t>(index < 0 ? 0 : index)];
}

void CustomerController::UpdataLogic() {
    GameMapManager* map = GameMapManager::Instance();
    if (!map) return;
    const float dt = DeltaTime();
    switch (current_logicStatus) {
        case CharacterStatus::init:
            map->CtrlPlayerMove(this, QueueCell());
            LogicStatus(CharacterStatus::move);
            break;
        case CharacterStatus::idle_queue: {
            // Read again on each step: when the queue moves up, the index drops, the customer no
            // longer stands on its place and walks to the new one.
            const int index = map->GetQueueIndex(this);
            const engine::Vector3Int place = QueueCell();
            const bool standing = map->IsRoleStandPosInt(this, place);
            if (index == 0 && standing) {
                LogicStatus(CharacterStatus::idle_stand);
                isQueue = false;
                ShowQueueDialog(false);
            } else if (!standing) {
                map->CtrlPlayerMove(this, place);
                LogicStatus(CharacterStatus::move);
            }
            break;
        }
        case CharacterStatus::idle_stand:
            if (timer > 0) {
                timer -= dt;
            } else {
                const engine::Vector3Int seat =
                    map->mgr_table ? map->mgr_table->RequestBlankTable(this) : engine::Vector3Int{};
                // The zero cell means that no seat was given; the customer stays at the head and
                // asks again after kSeatRetry.
                if (seat == engine::Vector3Int{}) {
                    timer = kSeatRetry;
                } else {
                    map->CtrlPlayerMove(this, seat);
                    LogicStatus(CharacterStatus::move);
                    isQueue = false;
                }
            }
            break;
        case CharacterStatus::sit_idle:
            // Talk and changing clips wait until the order button is closed.
            if (IsOrderBtnShowing()) break;
            sit_dialog_timer -= dt;
            if (sit_dialog_timer <= 0) {
                // A roll of 90 speaks and a roll of 89 stays silent; either way the next chance
                // comes 3 seconds later.
                if (Rand().Range(0, 100) >= 90) ShowSitDialog(true);
                sit_dialog_timer = 3;
            }
            sit_idle_timer += dt;
            if (sit_idle_timer >= 2) {
                // A roll of 8 gives sit_speciel, a roll of 7 sit_idle.
                PlayAnim(Rand().Range(0, 10) > 7 ? AnimName::sit_speciel : AnimName::sit_idle);
                sit_idle_timer = 0;
            }
            break;
        case CharacterStatus::eat:
            if (timer > 0) {
                timer -= dt;
            } else {
                // The map gets the order before it is cleared, and the walk is requested while the
                // status is still `eat`, so that FinishedMove recycles the customer at the end.
                if (my_order) map->FinishOrderAndLeave(*my_order);
                my_order.reset();
                map->CtrlPlayerMove(this, GameMapConst::V3int_customer_end);
                LogicStatus(CharacterStatus::move);
            }
            break;
        default:
            break;
    }
}

void CustomerController::ReadyToSitdown() {
    MoveToNode(sit_pos);
}

void CustomerController::Sitdown() {
    GameMapManager* map = GameMapManager::Instance();
    if (!my_order) my_order = Order{};
    my_order->menu_id = map ? map->GetRandomOrderId() : 0;
    if (btn_order) btn_order->OpenOrderBtn(my_order->menu_id);
    transform()->position(sit_pos);
    FlipX(sit_flips);
    PlayAnim(AnimName::sit_idle);
    // Comes last because AutoCheckOrder acts only while the button shows, so the button has to be
    // open first.
    if (map) map->RequestAutoServer();
}

bool CustomerController::IsOrderBtnShowing() const {
    return btn_order && btn_order->IsShowing();
}

void CustomerController::CheckOrder(bool isAuto) {
    GameMapManager* map = GameMapManager::Instance();
    if (map) map->PlaceOrder(my_order ? &*my_order : nullptr);
    // Closing the button lets the sit_idle timers run and makes a later AutoCheckOrder pass this
    // customer over, so the order is not placed twice.
    if (btn_order) btn_order->CloseOrderBtn();
    // Puts the first chance of talk 10 to 15 seconds after ordering.
    sit_dialog_timer = static_cast<float>(Rand().Range(10, 15));
    GameTool::SendEvent(isAuto ? kEventOrderAuto : kEventOrderClick);
}

void CustomerController::AutoCheckOrder() {
    if (IsOrderBtnShowing()) CheckOrder(true);
}

void CustomerController::ShowDialog(std::string_view line) {
    if (!panel_dialog) return;
    panel_dialog->SetActive(true);
    if (txt_dialog_content) txt_dialog_content->text = std::string(line);
    // A later show replaces the text; this hide still comes 3 seconds after its own show.
    engine::Ref<engine::GameObject> bubble(panel_dialog.get());
    world()->Delay(kDialogTime, [bubble] {
        if (engine::GameObject* b = bubble.get()) b->SetActive(false);
    });
}

void CustomerController::ShowSitDialog(bool isShow) {
    if (isShow)
        ShowDialog(ConstString::GetRandomCustomerSitDialog());
    else if (panel_dialog)
        panel_dialog->SetActive(false);
}

void CustomerController::ShowQueueDialog(bool isShow) {
    if (isShow)
        ShowDialog(ConstString::GetRandomCustomerQueueDialog());
    else if (panel_dialog)
        panel_dialog->SetActive(false);
}

// Reached from FinishedMove once the walk that began in `eat` has ended.
void CustomerController::RecycleCustomer() {
    if (GameMapManager* map = GameMapManager::Instance()) map->RecycleCustomer(this);
}

}  // namespace sizzle
