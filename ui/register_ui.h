// Registration of the UI component types, for templates and scenes.
#pragma once

namespace sizzle {

// Registers the UI components by class name (effects, pool, overlay, loading panel, message box).
// Idempotent.
void RegisterUiComponents();

}  // namespace sizzle
