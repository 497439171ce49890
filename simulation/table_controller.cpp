/*
 * Drives one table on the map: its picture, the food at its seats, two money piles and the
 * buttons. Orders of guests who have paid wait in a left and a right list until a pickup reports
 * them to the server and empties the list. The pile pictures are redrawn from the list sizes, so a
 * change to a list has to be followed by RefreshMoneyShow. Init empties both lists without
 * reporting them, so the caller must send any takings first.
 */
#include "simulation/table_controller.h"

#include <nlohmann/json.hpp>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "engine/world.h"
#include "events/script_host.h"
#include "net/http_api_manager.h"
#include "simulation/configs_data.h"
#include "simulation/map_const.h"
#include "simulation/map_manager.h"
#include "simulation/sync_manager.h"
#include "simulation/table_manager.h"

namespace sizzle {

namespace {
constexpr const char* kEventMoneyClick = "Money_ontheground_click";
constexpr const char* kEventCleanClick = "Clean_btn_click";

void Show(engine::Component* c, bool on) {
    if (c) c->gameObject()->SetActive(on);
}
bool Showing(const engine::Component* c) {
    return c && c->gameObject()->activeSelf();
}

// Piece i is visible while i < count: with five pieces and two orders, pieces 0 and 1 show. More
// orders than pieces simply show them all. At zero only the button is hidden; the pieces are set
// again on the next non-zero call.
void ShowPile(engine::Button* btn, const std::vector<engine::Ref<engine::Image>>& pieces, size_t count) {
    Show(btn, count > 0);
    if (count == 0) return;
    for (size_t i = 0; i < pieces.size(); ++i) Show(pieces[i].get(), i < count);
}
}  // namespace

void TableController::Awake() {
    if (!img_table) img_table = GetComponent<engine::Image>();
    // The handlers keep a Ref and test it on each click, so a click does nothing once the Ref no
    // longer yields a table.
    engine::Ref<TableController> self(this);
    auto bind = [&](engine::Button* b, void (TableController::*fn)()) {
        if (b)
            b->onClick.AddListener([self, fn] {
                if (TableController* t = self.get()) (t->*fn)();
            });
    };
    bind(btn_gift.get(), &TableController::ClearTable);
    bind(btn_money_left.get(), &TableController::PickUpLeft);
    bind(btn_money_right.get(), &TableController::PickUpRight);
    bind(btn_ground_hongbao.get(), &TableController::PickUpGroundHongbao);
}

void TableController::Init(int id) {
    for (auto& f : img_foods) Show(f.get(), false);
    Show(img_inuse.get(), true);
    Show(btn_gift.get(), false);
    table_id = id;
    // Needs table_id, set just above, because the level is looked up by it.
    RefreshLevel();
    Show(btn_money_left.get(), false);
    Show(btn_money_right.get(), false);
    list_order_left.clear();
    list_order_right.clear();
    Show(btn_ground_hongbao.get(), false);
}

// The level counts as 0, which hides the table, when the map or its sync manager is absent or
// table_id is outside the range of tableIndex.
void TableController::RefreshLevel() {
    if (!img_table) img_table = GetComponent<engine::Image>();
    GameMapManager* map = GameMapManager::Instance();
    const int level =
        map && map->mgr_syncData && table_id >= 0 && table_id < TableManager::kTableCount
            ? map->mgr_syncData->GetPropLevel(TableManager::tableIndex[static_cast<size_t>(table_id)])
            : 0;
    // Done before the image check, so visibility follows the level even for a table without a
    // picture.
    gameObject()->SetActive(level > 0);
    if (level <= 0 || !img_table) return;
    const std::string name = std::string(GameMapConst::str_prop_table) + std::to_string(level);
    auto* lib = world()->Find<engine::SpriteLibrary>();
    auto atlas = lib && map && !map->atls_table.empty() ? lib->FindAtlas(map->atls_table) : nullptr;
    if (atlas)
        img_table->sprite(atlas->GetSprite(name));
    else
        img_table->spriteName = name;  // resolved through the sprite library when drawn
}

void TableController::SetFoodActive(int index, bool active) {
    if (index >= 0 && index < static_cast<int>(img_foods.size()))
        Show(img_foods[static_cast<size_t>(index)].get(), active);
}

void TableController::SetBtnActive(bool active) {
    Show(btn_gift.get(), active);
    Show(img_inuse.get(), !active);
}

bool TableController::IsGroundHongbaoShowing() const {
    return Showing(btn_ground_hongbao.get());
}
bool TableController::IsDirtyShowing() const {
    return Showing(btn_gift.get());
}

void TableController::RefreshMoneyShow() {
    ShowPile(btn_money_left.get(), img_money_left, list_order_left.size());
    ShowPile(btn_money_right.get(), img_money_right, list_order_right.size());
}

// An empty list gives "[]". Reward and coins are left out; PickUp uses them only for its
// animation.
std::string TableController::GetSyncCustomerData(const std::vector<Order>& orders) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Order& o : orders)
        list.push_back({{"way", o.way}, {"customer_id", o.customer_id}, {"menu_id", o.menu_id}});
    return list.dump();
}

// Index 0 goes to the left pile, any other index to the right. The order is stored before the
// redraw because the redraw counts the lists.
void TableController::CustomerLeftAndPayBill(int index, const Order& order) {
    SetFoodActive(index, false);
    (index == 0 ? list_order_left : list_order_right).push_back(order);
    RefreshMoneyShow();
    GameMapManager* map = GameMapManager::Instance();
    if (map && map->mgr_table && map->mgr_table->CanCreateGroundHongbao())
        Show(btn_ground_hongbao.get(), true);
}

void TableController::PickUpLeft() {
    PickUp(list_order_left, btn_money_left.get());
}
void TableController::PickUpRight() {
    PickUp(list_order_right, btn_money_right.get());
}

// Reports the pile first, then animates it and empties it. The list must stay filled until the
// totals are summed, and clearing it keeps a second tap from reporting the same orders again.
void TableController::PickUp(std::vector<Order>& pile, engine::Button* btn) {
    if (pile.empty()) return;
    // The server pays for the listed customers and answers with the new balances and state;
    // nothing is credited here.
    HttpAPIManager::CollectPile(GetSyncCustomerData(pile));

    GameMapManager* map = GameMapManager::Instance();
    // These totals feed only the flying icons. Orders with incomes 10 and 15 give 25 chips, or 50
    // while the server time is before double_timestamp; money and gold are not doubled. A dish
    // without a menu item adds no chips.
    int chips = 0, money = 0, gold = 0;
    for (const Order& o : pile) {
        if (map)
            if (const LevelConfigItem* item = map->GetMenuItem(o.menu_id)) chips += item->income;
        money += o.reward;
        gold += o.bring_coins;
    }
    const PlayerData* pd = map && map->mgr_syncData ? map->mgr_syncData->PlayerGameInfo() : nullptr;
    if (pd && HttpAPIManager::ServerTime() < pd->double_timestamp) chips *= 2;
    engine::Transform* from = btn ? btn->transform() : transform();
    Hooks::Current().FlyBalance(2, from, chips);
    Hooks::Current().FlyBalance(1, from, money);
    if (gold > 0) Hooks::Current().FlyBalance(3, from, gold);
    Hooks::Current().PlaySfx(MapSounds::kPickUpMoney);
    pile.clear();
    RefreshMoneyShow();
    GameTool::SendEvent(kEventMoneyClick);
}

// Collects at most one pile per call, so a table with both piles filled needs two calls.
bool TableController::AutoServer() {
    if (!list_order_left.empty()) {
        PickUpLeft();
        return true;
    }
    if (!list_order_right.empty()) {
        PickUpRight();
        return true;
    }
    return false;
}

// Only opens the cleaning panel for this table. The guest count and the button stay as they are
// until TableManager::ClearTable runs.
void TableController::ClearTable() {
    Util::CallMethod("Game", "OpenCleanTableUI", table_id);
    GameTool::SendEvent(kEventCleanClick);
}

void TableController::PickUpGroundHongbao() {
    // Hiding the packet also takes it out of the number that CanCreateGroundHongbao counts.
    Show(btn_ground_hongbao.get(), false);
    Util::CallMethod("TikoLuckyHongBaoPanel", "OpenUI");
}

}  // namespace sizzle
