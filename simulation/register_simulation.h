// Registers every component type of the restaurant simulation with the component registry, for
// scenes and templates: the map's own (map controller, map manager, draw-order sorters) and the
// characters, cooking bars, tables and their parts. Idempotent.
#pragma once

namespace sizzle {

void RegisterSimulationComponents();

}  // namespace sizzle
