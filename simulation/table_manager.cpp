/*
 * Seats guests at the tables and follows each one from sitting down to paying. RequestBlankTable
 * picks a free seat and raises the table's stored guest count, ServingCustomer puts the food out,
 * and CustomerPayBill hands the order to the table's controller and frees the seat. Once the count
 * has reached the limit and both seats are empty the table turns dirty, and ClearTable sets the
 * count back to zero. Tables and controllers are parallel lists indexed by table id, so Init has
 * to fill them before guests are seated.
 */
#include "simulation/table_manager.h"

#include <string>

#include "base/game_tool.h"
#include "base/hooks.h"
#include "engine/log.h"
#include "engine/template.h"
#include "engine/world.h"
#include "net/http_api_manager.h"
#include "simulation/customer_controller.h"
#include "simulation/map_const.h"
#include "simulation/map_controller.h"
#include "simulation/map_manager.h"
#include "simulation/sync_manager.h"
#include "simulation/table_controller.h"
#include "storage/local_data_tool.h"

namespace sizzle {

namespace {
constexpr const char* kEventDirtyTable = "Dirty_table";

// One key per table id, so each table keeps its own count in the local store.
std::string ProcessKey(int id) {
    return Table::str_table_process + std::to_string(id);
}
}  // namespace

// Derives the cells from the table's own cell. For a table at (10, 5) guests walk to (8, 4) or
// (12, 4), sit at (8, 5) or (12, 5), and the chef stands at (10, 6). Index 0 is the side with the
// smaller x. The id must be a valid index of V3int_table_pos.
Table::Table(int id) : table_id(id) {
    const engine::Vector3Int c = GameMapConst::V3int_table_pos[static_cast<size_t>(id)];
    customer_posInt = {engine::Vector3Int{c.x - 2, c.y - 1, 0}, engine::Vector3Int{c.x + 2, c.y - 1, 0}};
    customer_sit_posInt = {engine::Vector3Int{c.x - 2, c.y, 0}, engine::Vector3Int{c.x + 2, c.y, 0}};
    chef_posInt = {c.x, c.y + 1, 0};
}

// Read from the local store on each call rather than held in the object, so the count outlives the
// Table.
int Table::process() const {
    return LocalDataTool::GetInt(ProcessKey(table_id), 0);
}
void Table::process(int value) const {
    LocalDataTool::SetInt(ProcessKey(table_id), value);
}

TableManager::TableManager() = default;

TableManager::~TableManager() {
    // The handler captures this manager, so it must be removed before the manager goes away. The
    // SyncManager has to be alive still at this point.
    if (sync_ && refreshHandle_) sync_->OnRefreshData -= refreshHandle_;
}

// How many guests a table takes before it needs cleaning: 15 up to login day 1, 12 on days 2 and
// 3, 10 from day 4. Without a sync manager the days count as 0, which gives 15.
float TableManager::MaxProcess() const {
    const int days = sync_ ? sync_->LoginDays() : 0;
    if (days < 2) return 15;
    if (days <= 3) return 12;
    return 10;
}

// Usable means that the controller exists and its object is switched on, which RefreshLevel
// decides by level. A dirty table is still usable in this sense; callers check the count
// themselves.
bool TableManager::IsUsable(int id) const {
    if (id < 0 || id >= static_cast<int>(table_controllers.size())) return false;
    const TableController* c = table_controllers[static_cast<size_t>(id)].get();
    return c && c->gameObject()->activeSelf();
}

// Can run again, for example after a new login: existing tables and controllers are kept and only
// missing ones are created. The old subscription is dropped first, otherwise each notice would
// refresh the tables twice.
void TableManager::Init(SyncManager& sync) {
    GameMapManager* map = GameMapManager::Instance();
    if (sync_ && refreshHandle_) sync_->OnRefreshData -= refreshHandle_;
    // Set before the loop, since MaxProcess reads the login days through it.
    sync_ = &sync;
    tables.reserve(kTableCount);
    table_controllers.resize(kTableCount);
    for (int id = 0; id < kTableCount; ++id) {
        if (static_cast<int>(tables.size()) <= id) tables.emplace_back(id);
        auto& ctrl = table_controllers[static_cast<size_t>(id)];
        if (!ctrl && map) {
            if (engine::GameObject* go =
                    engine::Instantiate(map->template_table, map->trans_objs_parent.get())) {
                go->name("table_" + std::to_string(id + 1));
                if (map->ctrl_map)
                    go->transform()->position(map->ctrl_map->GetTilePosition_Item(
                        GameMapConst::V3int_table_pos[static_cast<size_t>(id)]));
                ctrl = go->GetComponent<TableController>();
                if (!ctrl) Debuger::LogError(">>>>>table template has no TableController");
            }
        }
        if (TableController* c = ctrl.get()) {
            // Takings left on the table when the map was cleaned (a lost connection) were never
            // reported: report them now, after the new login, before the table is emptied.
            for (const std::vector<Order>* pile : {&c->list_order_left, &c->list_order_right})
                if (!pile->empty()) HttpAPIManager::CollectPile(c->GetSyncCustomerData(*pile));
            c->Init(id);
            // Init has just hidden the cleaning button, while the count in the store is unchanged,
            // so a table at its limit is marked dirty again here.
            if (tables[static_cast<size_t>(id)].process() >= MaxProcess()) c->SetBtnActive(true);
        }
    }
    refreshHandle_ = sync.OnRefreshData += [this](SyncManager& s) { RefreshTableData(s); };
}

// Frees the seats only. The guest counts stay in the store, and the takings stay with the
// controllers until Init reports them.
void TableManager::Clean() {
    for (size_t i = 0; i < tables.size(); ++i)
        if (IsUsable(static_cast<int>(i))) tables[i].customer = {};
}

// Levels are refreshed first because IsUsable below depends on the visibility they set.
void TableManager::RefreshTableData(SyncManager&) {
    for (auto& c : table_controllers)
        if (TableController* t = c.get()) t->RefreshLevel();
    // A new login day can lower the limit under a table's count: such an empty table is dirty now,
    // and without its cleaning button it would take no guest until a restart.
    const float limit = MaxProcess();
    // For example, a count of 13 is under the limit of 15 on day 1 but over the limit of 12 on day
    // 2.
    for (const Table& t : tables)
        if (IsUsable(t.table_id) && t.process() >= limit && t.BothSeatsEmpty())
            if (TableController* c = table_controllers[static_cast<size_t>(t.table_id)].get();
                c && !c->IsDirtyShowing())
                c->SetBtnActive(true);
}

// Picks one free seat at random, seats the guest there at once and returns the cell to walk to.
// Returns a default Vector3Int, with nothing changed, when no seat is free or the character is not
// a customer.
engine::Vector3Int TableManager::RequestBlankTable(BaseCharacter* character) {
    const float limit = MaxProcess();
    // Log text with two entries per table: -2 for an unusable table, -1 for one at its limit,
    // otherwise the sitter's role_id or 0 for an empty seat.
    std::string state = "当前桌子状态：{";
    std::vector<int> free;
    for (const Table& t : tables) {
        if (!IsUsable(t.table_id)) {
            state += "-2,-2,";
            continue;
        }
        // A table at its limit takes nobody, even with a seat free. With a limit of 10, the tenth
        // guest closes it.
        if (t.process() >= limit) {
            state += "-1,-1,";
            continue;
        }
        for (int s = 0; s < 2; ++s) {
            const CustomerController* sitter = t.customer[static_cast<size_t>(s)].get();
            state += std::to_string(sitter ? sitter->role_id : 0) + ",";
            // A seat number is twice the table id plus the side, so seat 5 is table 2, side 1. The
            // division and remainder below undo this.
            if (!sitter) free.push_back(2 * t.table_id + s);
        }
    }
    state += "}";
    auto* customer = dynamic_cast<CustomerController*>(character);
    if (free.empty() || !customer) return {};
    const int seat =
        free[static_cast<size_t>(engine::World::Current()->random().Range(0, static_cast<int>(free.size())))];
    Debuger::Log(state);
    Debuger::Log("客人ID：" + std::to_string(customer->role_id) + ",就坐位置：" + std::to_string(seat));
    Table& table = tables[static_cast<size_t>(seat / 2)];
    CustomerSitDown(customer, table, seat % 2);
    return table.customer_posInt[static_cast<size_t>(seat % 2)];
}

void TableManager::CustomerSitDown(CustomerController* customer, Table& table, int index) {
    auto& seat = table.customer[static_cast<size_t>(index)];
    if (const CustomerController* sitter = seat.get())
        Debuger::Log("严重错误！！位置上有人ID：" + std::to_string(sitter->role_id) + ",它的状态：" +
                     CharacterStatusName(sitter->LogicStatus()));
    seat = customer;
    // Counted on sitting down, not on paying, so guests still eating are already included.
    table.process(table.process() + 1);
    if (!customer) return;
    GameMapManager* map = GameMapManager::Instance();
    if (map && map->ctrl_map)
        customer->sit_pos =
            map->ctrl_map->GetTilePosition_Role(table.customer_sit_posInt[static_cast<size_t>(index)]);
    // Only the guest on side 0 is flipped; the two seats lie on opposite sides of the table.
    customer->sit_flips = index == 0;
}

// Goes through the seats of all tables, hidden ones included. The outputs are written only when
// the guest is found.
bool TableManager::FindSeat(int customerId, int* table, int* seat) const {
    for (const Table& t : tables)
        for (int s = 0; s < 2; ++s) {
            const CustomerController* c = t.customer[static_cast<size_t>(s)].get();
            if (c && c->role_id == customerId) {
                *table = t.table_id;
                *seat = s;
                return true;
            }
        }
    return false;
}

// Gives the chef's cell at the guest's table, or a default Vector3Int when the guest has no seat.
engine::Vector3Int TableManager::GetOrderCustomerPosInt(int customerId) const {
    int t = 0, s = 0;
    return FindSeat(customerId, &t, &s) ? tables[static_cast<size_t>(t)].chef_posInt : engine::Vector3Int{};
}

void TableManager::ServingCustomer(const Order& order) {
    int t = 0, s = 0;
    if (!FindSeat(order.customer_id, &t, &s)) return;
    if (TableController* c = table_controllers[static_cast<size_t>(t)].get()) c->SetFoodActive(s, true);
    if (CustomerController* guest = tables[static_cast<size_t>(t)].customer[static_cast<size_t>(s)].get())
        guest->LogicStatus(CharacterStatus::eat);
}

// An order whose guest has no seat is ignored, so a second call for the same departure does
// nothing once the seat is free.
void TableManager::CustomerPayBill(const Order& order) {
    int t = 0, s = 0;
    if (!FindSeat(order.customer_id, &t, &s)) return;
    Table& table = tables[static_cast<size_t>(t)];
    TableController* ctrl = table_controllers[static_cast<size_t>(t)].get();
    if (ctrl) ctrl->CustomerLeftAndPayBill(s, order);
    const int process = table.process();
    // The seat must be freed before BothSeatsEmpty is asked, or the guest now leaving would keep
    // the table from turning dirty. If two guests sit at a full count, the first departure leaves
    // it as it is and the second brings up the cleaning button.
    table.customer[static_cast<size_t>(s)].reset();
    Debuger::Log("客人ID：" + std::to_string(order.customer_id) + "离席！位置：" + std::to_string(2 * t + s));
    if (process >= MaxProcess() && table.BothSeatsEmpty()) {
        if (ctrl) ctrl->SetBtnActive(true);
        GameTool::SendEvent(kEventDirtyTable);
    }
}

void TableManager::ClearTable(int table_id) {
    if (table_id < 0 || table_id >= static_cast<int>(tables.size())) return;
    // A zero count is what lets RequestBlankTable offer the table again.
    tables[static_cast<size_t>(table_id)].process(0);
    if (TableController* c = table_controllers[static_cast<size_t>(table_id)].get()) c->SetBtnActive(false);
}

// Stops after the first table that had something to collect, so one call takes one pile: lowest
// table id first, left before right.
void TableManager::AutoPickMoney() {
    for (auto& c : table_controllers)
        if (TableController* t = c.get(); t && t->AutoServer()) return;
}

// True only when every usable table is at its limit and empty; one table that can still take
// guests or has someone seated makes it false. With no usable table it is also true.
bool TableManager::CanAutoCleanTable() const {
    const float limit = MaxProcess();
    for (const Table& t : tables) {
        if (!IsUsable(t.table_id)) continue;
        if (t.process() < limit || !t.BothSeatsEmpty()) return false;
    }
    return true;
}

// Needs player data with a positive daily_lucky_red_bag. Packets already lying at usable tables
// are counted, and with two or fewer a draw of 70 or more out of 100 allows another, so roughly
// three in ten succeed and at most three lie there at once.
bool TableManager::CanCreateGroundHongbao() const {
    const PlayerData* pd = sync_ ? sync_->PlayerGameInfo() : nullptr;
    if (!pd || pd->daily_lucky_red_bag <= 0) return false;
    int showing = 0;
    for (size_t i = 0; i < table_controllers.size(); ++i)
        if (IsUsable(static_cast<int>(i)) && table_controllers[i]->IsGroundHongbaoShowing()) ++showing;
    return showing <= 2 && engine::World::Current()->random().Range(0, 100) >= 70;
}

}  // namespace sizzle
