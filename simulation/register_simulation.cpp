/*
 * Hands the simulation's component types to the engine's registry, each paired with a name string.
 * The map's own types go in first through RegisterMapComponents, then those of the characters,
 * cooking, tables and animation.
 */
#include "simulation/register_simulation.h"

#include "engine/registry.h"
#include "simulation/animation_controller.h"
#include "simulation/chef_controller.h"
#include "simulation/chef_process.h"
#include "simulation/customer_controller.h"
#include "simulation/customer_order_btn.h"
#include "simulation/guest_role.h"
#include "simulation/map_manager.h"
#include "simulation/pet_controller.h"
#include "simulation/table_controller.h"

namespace sizzle {

void RegisterSimulationComponents() {
    RegisterMapComponents();
    // The string, not the C++ class name, is what the type is registered under, so renaming a
    // class changes nothing here unless its string is edited too.
    engine::ComponentRegistry::RegisterIfAbsent<CustomerController>("CustomerController");
    engine::ComponentRegistry::RegisterIfAbsent<CustomerOrderBtnController>("CustomerOrderBtnController");
    engine::ComponentRegistry::RegisterIfAbsent<ChefController>("ChefController");
    engine::ComponentRegistry::RegisterIfAbsent<ProcessController>("ProcessController");
    engine::ComponentRegistry::RegisterIfAbsent<CookEffectController>("CookEffectController");
    engine::ComponentRegistry::RegisterIfAbsent<SpecialRoleController>("SpecialRoleController");
    engine::ComponentRegistry::RegisterIfAbsent<PetController>("PetController");
    engine::ComponentRegistry::RegisterIfAbsent<TableController>("TableController");
    engine::ComponentRegistry::RegisterIfAbsent<AnimationController>("AnimationController");
}

}  // namespace sizzle
