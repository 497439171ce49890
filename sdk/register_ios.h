// Registers the iOS receivers (VexaiOSAdsManager, VexaiOSTool) by class name, for scenes and
// templates. Idempotent.
#pragma once

namespace sizzle {
void RegisterIosComponents();
}
