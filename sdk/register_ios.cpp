/*
 * Enters two component types in the engine's component registry, each under the same text as its
 * class name.
 */
#include "sdk/register_ios.h"

#include "engine/registry.h"
#include "sdk/ios_ads_manager.h"
#include "sdk/ios_tool.h"

namespace sizzle {

void RegisterIosComponents() {
    using engine::ComponentRegistry;
    ComponentRegistry::RegisterIfAbsent<VexaiOSAdsManager>("VexaiOSAdsManager");
    ComponentRegistry::RegisterIfAbsent<VexaiOSTool>("VexaiOSTool");
}

}  // namespace sizzle
