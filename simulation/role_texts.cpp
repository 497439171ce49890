/*
 * Draws one line at random from a fixed table, with one template serving all three sets of talk.
 */
#include "simulation/role_texts.h"

#include "engine/world.h"

namespace sizzle {

namespace {
template <size_t N>
std::string_view Pick(const std::array<std::string_view, N>& lines) {
    engine::World* w = engine::World::Current();
    // The upper bound is left out; without a World the first line is used.
    const int i = w ? w->random().Range(0, static_cast<int>(N)) : 0;
    return lines[static_cast<size_t>(i)];
}
}  // namespace

std::string_view ConstString::GetRandomCustomerQueueDialog() {
    return Pick(customer_queue);
}
std::string_view ConstString::GetRandomCustomerSitDialog() {
    return Pick(customer_sit);
}
std::string_view ConstString::GetRandomChefIdleDialog() {
    return Pick(chef_idle);
}

}  // namespace sizzle
