#include "sdk/register_ios.h"

#include "engine/registry.h"
#include "sdk/ios_ads_manager.h"
#include "sdk/ios_tool.h"

namespace sizzle {

void RegisterIosComponents() {
    using engine::ComponentRegistry;
    if (!ComponentRegistry::Has("VexaiOSAdsManager"))
        ComponentRegistry::Register<VexaiOSAdsManager>("VexaiOSAdsManager");
    if (!ComponentRegistry::Has("VexaiOSTool")) ComponentRegistry::Register<VexaiOSTool>("VexaiOSTool");
}

}  // namespace sizzle
