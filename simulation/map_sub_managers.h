// The role manager and the table manager, as the map manager drives them.
#pragma once
#include "simulation/role_manager.h"
#include "simulation/table_manager.h"
