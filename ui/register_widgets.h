// Registration of the widget component types (copy button, nested scroll view, swipe decision
// and the small scene components), for templates and scenes.
#pragma once

namespace sizzle {

// Registers the widgets by class name. Idempotent.
void RegisterWidgetComponents();

}  // namespace sizzle
