// Registers the scene component types of the advert and SDK code by name (for scenes and
// templates). Idempotent.
#pragma once

namespace sizzle {
void RegisterSdkComponents();
}
