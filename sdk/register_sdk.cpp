/*
 * Enters four component types in the registry, each under its class name as text, so a class that
 * is renamed needs its string here checked as well.
 */
#include "sdk/register_sdk.h"

#include "engine/registry.h"
#include "sdk/ad_manager.h"
#include "sdk/advertising_manager.h"
#include "sdk/sdk_manager.h"
#include "sdk/zr_application.h"

namespace sizzle {

void RegisterSdkComponents() {
    using engine::ComponentRegistry;
    ComponentRegistry::RegisterIfAbsent<ZRApplication>("ZRApplication");
    ComponentRegistry::RegisterIfAbsent<AdManager>("AdManager");
    ComponentRegistry::RegisterIfAbsent<AdvertisingManager>("AdvertisingManager");
    ComponentRegistry::RegisterIfAbsent<SDKManager>("SDKManager");
}

}  // namespace sizzle
