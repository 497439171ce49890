#include "simulation/register_simulation.h"

#include "engine/registry.h"
#include "simulation/chef_controller.h"
#include "simulation/chef_process.h"
#include "simulation/customer_controller.h"
#include "simulation/customer_order_btn.h"
#include "simulation/map_manager.h"
#include "simulation/pet_controller.h"
#include "simulation/guest_role.h"
#include "simulation/table_controller.h"

namespace sizzle {

namespace {
template <class T>
void Add(const char* name) {
    if (!engine::ComponentRegistry::Has(name)) engine::ComponentRegistry::Register<T>(name);
}
}  // namespace

void RegisterSimulationComponents() {
    RegisterMapComponents();
    Add<CustomerController>("CustomerController");
    Add<CustomerOrderBtnController>("CustomerOrderBtnController");
    Add<ChefController>("ChefController");
    Add<ProcessController>("ProcessController");
    Add<CookEffectController>("CookEffectController");
    Add<SpecialRoleController>("SpecialRoleController");
    Add<PetController>("PetController");
    Add<TableController>("TableController");
}

}  // namespace sizzle
