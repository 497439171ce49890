#include "sdk/register_sdk.h"

#include "engine/registry.h"
#include "sdk/ad_manager.h"
#include "sdk/advertising_manager.h"
#include "sdk/sdk_manager.h"
#include "sdk/zr_application.h"

namespace sizzle {

void RegisterSdkComponents() {
    using engine::ComponentRegistry;
    if (!ComponentRegistry::Has("ZRApplication")) ComponentRegistry::Register<ZRApplication>("ZRApplication");
    if (!ComponentRegistry::Has("AdManager")) ComponentRegistry::Register<AdManager>("AdManager");
    if (!ComponentRegistry::Has("AdvertisingManager"))
        ComponentRegistry::Register<AdvertisingManager>("AdvertisingManager");
    if (!ComponentRegistry::Has("SDKManager")) ComponentRegistry::Register<SDKManager>("SDKManager");
}

}  // namespace sizzle
