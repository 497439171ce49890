// The role manager and the table manager as the map manager drives them: the operations it calls
// during set-up, the frame loop, automatic service and clean-up. Their bodies come with the
// characters (customers, chefs, special characters) and the tables; until then they do nothing.
#pragma once

namespace sizzle {

class SyncManager;

// The people on the map: chefs, customers and their queue, special characters.
class RoleManager {
public:
    // Set-up for a logged-in player (chefs, special characters, change-notice subscription).
    void Init(SyncManager& sync);
    // Per frame in play: customer spawning, then the random queue talk.
    void UpdataLogic();
    void CreatCustomer();
    void RandomDialog();
    // Try to bring one special character (every 5 s of play).
    void CreatSpecialRole();
    // Automatic pass: every seated customer whose order button shows places its order.
    void AutoCheckOrder();
    // Whether a customer with this id is on the map now.
    bool IsCreatedCustomer(int id) const;
    // Clears the map of people.
    void Clean();
};

// The six tables: seats, money piles, cleaning.
class TableManager {
public:
    void Init(SyncManager& sync);
    // Automatic pass: collects the first money pile found, in table order.
    void AutoPickMoney();
    // Empties the seats of every active table.
    void Clean();
};

}  // namespace sizzle
