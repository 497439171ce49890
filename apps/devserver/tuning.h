// Amounts of the game server's economy that a designer can turn (the economy tool's settings
// file): multipliers of what collections and rewards pay, and the customers an advert brings.
// The defaults are the devserver's own economy.
#pragma once
#include <cmath>
#include <cstdint>

namespace devserver::economy {

struct Tuning {
    double dish_income = 1;     // chips a collected order earns
    double advert_rewards = 1;  // lucky video and cleaned table (chips)
    double guest_rewards = 1;   // god of money (chips), royal wine and make-up (money)
    double red_packets = 1;     // lucky and super red packets (money)
    int advert_customers = 15;  // customers one advert brings
    double offline_income = 1;  // chips the offline income pays when collected

    // `amount` scaled by `factor`, rounded to the nearest whole amount, never below 0.
    static int64_t Scaled(int64_t amount, double factor) {
        const double v = std::llround(static_cast<double>(amount) * factor);
        return v < 0 ? 0 : static_cast<int64_t>(v);
    }
};

}  // namespace devserver::economy
