// The native classes of the simulated phone, each bound to the phone that installs it (a class
// whose phone is gone answers nothing).
#pragma once
#include <memory>

#include "engine/native.h"

namespace platform {

class SimulatedPhone;

std::shared_ptr<engine::native::JavaClass> MakeSdkClass(std::weak_ptr<SimulatedPhone> phone);
std::shared_ptr<engine::native::JavaClass> MakeShareClass(std::weak_ptr<SimulatedPhone> phone);
std::shared_ptr<engine::native::JavaClass> MakeImmortalClass(std::weak_ptr<SimulatedPhone> phone);
std::shared_ptr<engine::native::JavaClass> MakeAttributionClass(std::weak_ptr<SimulatedPhone> phone);

}  // namespace platform
