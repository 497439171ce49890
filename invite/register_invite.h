// Registration of the referral components and the native panel stack by class name, for the
// scene data under assets/scenes/invite/. Idempotent.
#pragma once

namespace sizzle {

void RegisterInviteComponents();

}  // namespace sizzle
