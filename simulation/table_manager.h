// TableManager: the six two-seat tables. It finds a free seat for the customer at the head of
// the queue, tells chefs where to serve, turns a leaving customer into a pile of takings on its
// table, and counts the guests a table has had since it was last cleaned: at the limit
// (MaxProcess, by the player's login days) the table takes no more guests, and once its last
// guest has left it shows its cleaning button until the player cleans it.
//
// The guest counts live in the typed local storage ("table_process_" + id), so a restart keeps
// them; the uncollected piles do not survive a restart. Piles still on the tables when the map is
// cleaned (a lost connection) are reported to the server at the next Init, after the new login.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/math.h"
#include "engine/object.h"
#include "records/synced_records.h"

namespace sizzle {

class BaseCharacter;
class CustomerController;
class SyncManager;
class TableController;

struct Table {
    static constexpr const char* str_table_process = "table_process_";

    int table_id = 0;
    std::array<engine::Ref<CustomerController>, 2> customer;  // seat 0 (left), seat 1 (right)
    std::array<engine::Vector3Int, 2> customer_posInt;        // where a guest walks before sitting
    std::array<engine::Vector3Int, 2> customer_sit_posInt;    // the seats
    engine::Vector3Int chef_posInt;                           // where the chef serves

    explicit Table(int id = 0);
    // Guests seated since the last cleaning, read from and written to the store every time.
    int process() const;
    void process(int value) const;
    bool BothSeatsEmpty() const { return !customer[0] && !customer[1]; }
};

class TableManager {
public:
    static constexpr int kTableCount = 6;
    // Decoration type of table i (PropType table_1 ... table_6).
    static constexpr std::array<int, 6> tableIndex{1, 2, 4, 5, 7, 8};

    TableManager();
    ~TableManager();
    TableManager(const TableManager&) = delete;
    TableManager& operator=(const TableManager&) = delete;

    void Init(SyncManager& sync);
    // Empties the seats of every usable table; piles, food and guest counts stay.
    void Clean();
    void RefreshTableData(SyncManager& sync);

    // Guests after which a table is dirty: 15 in the first login day, 12 on days 2 and 3, then 10.
    float MaxProcess() const;

    // A free seat for a waiting customer: its approach cell, or the zero cell when none is free.
    engine::Vector3Int RequestBlankTable(BaseCharacter* character);
    void CustomerSitDown(CustomerController* customer, Table& table, int index);
    // The serving cell of the table where the customer sits; the zero cell when not seated.
    engine::Vector3Int GetOrderCustomerPosInt(int customerId) const;
    void ServingCustomer(const Order& order);
    void CustomerPayBill(const Order& order);
    void ClearTable(int table_id);
    // Automatic service: collects the first pile found, in table order.
    void AutoPickMoney();
    // True when every usable table is dirty with both seats empty (or none is usable).
    bool CanAutoCleanTable() const;
    bool CanCreateGroundHongbao() const;

    // Table and seat index of the customer with this id; false when not seated.
    bool FindSeat(int customerId, int* table, int* seat) const;
    bool IsUsable(int table_id) const;

    std::vector<Table> tables;
    std::vector<engine::Ref<TableController>> table_controllers;

private:
    SyncManager* sync_ = nullptr;
    engine::Event<SyncManager&>::Handle refreshHandle_ = 0;
};

}  // namespace sizzle
