/*
 * Gives both managers bodies that do nothing: UpdataLogic calls CreatCustomer and then
 * RandomDialog, both empty, and IsCreatedCustomer answers false for every id.
 */
#include "simulation/map_sub_managers.h"

namespace sizzle {

void RoleManager::Init(SyncManager&) {}
void RoleManager::UpdataLogic() {
    CreatCustomer();
    RandomDialog();
}
void RoleManager::CreatCustomer() {}
void RoleManager::RandomDialog() {}
void RoleManager::CreatSpecialRole() {}
void RoleManager::AutoCheckOrder() {}
bool RoleManager::IsCreatedCustomer(int) const { return false; }
void RoleManager::Clean() {}

void TableManager::Init(SyncManager&) {}
void TableManager::AutoPickMoney() {}
void TableManager::Clean() {}

}  // namespace sizzle
