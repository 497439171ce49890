#include "apps/sizzlewick/report.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace sizzle::player {

using Json = nlohmann::ordered_json;

namespace {

// Figures to `unit` (0.01, 0.001): the nearest multiple, printed without binary residue.
double Round(double v, double unit) {
    const double steps = std::round(1.0 / unit);
    return std::round(v * steps) / steps;
}

Json Percentiles(const DurationHistogram& ms) {
    return Json{{"p50", Round(ms.Percentile(50), 0.01)},
                {"p90", Round(ms.Percentile(90), 0.01)},
                {"p99", Round(ms.Percentile(99), 0.01)},
                {"max", Round(ms.Percentile(100), 0.01)}};
}

Json BalancesJson(const Balances& b) {
    return Json{{"chips", b.chips}, {"money", b.money}, {"gold", b.gold}};
}

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

std::string Text(const Json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_number_float()) {
        const double d = j.get<double>();
        return d == std::floor(d) && std::fabs(d) < 1e15 ? std::to_string(static_cast<int64_t>(d))
                                                         : Fixed(d, 2);
    }
    return j.dump();
}

}  // namespace

std::string AdvertName(int type) {
    static const std::map<int, const char*> names = {
        {1001, "CustomerAd"},     {1002, "AutoServerAd"}, {1003, "DoubleAD"},
        {1004, "GodMoneyAD"},     {1005, "PublicityAD"},  {1006, "RoyalWinAD"},
        {1007, "LuckyVideoAD"},   {1008, "CleanTableAD"}, {1009, "DoubleIncomAD"},
        {1010, "ImmBuyAD"},       {1011, "ImmUpgradeAD"}, {1012, "AddCurrencyAD"},
        {1013, "LuckyHongBaoAD"}, {1014, "TimeRewardAD"}, {1015, "SurpriseHongBaoAD"},
        {1016, "SuperHongBaoAD"},
    };
    auto it = names.find(type);
    return it == names.end() ? std::to_string(type) : it->second;
}

Json BuildReport(const RunFacts& f, const Stats& s) {
    Json r;
    r["seed"] = f.seed;
    r["speed"] = f.speed;
    r["server"] = f.server;
    r["user_id"] = f.userId;
    r["game_minutes"] = f.minutes;
    r["boot_game_seconds"] = Round(f.bootGameSeconds, 0.001);
    r["game_seconds"] = Round(f.gameSeconds, 0.001);
    r["device_seconds"] = Round(f.deviceSeconds, 0.001);
    r["frames"] = f.frames;

    r["customers_served"] = s.customersServed;
    Json dishes = Json::object();
    for (auto& [dish, n] : s.ordersByDish) dishes[std::to_string(dish)] = n;
    r["orders"] = Json{{"placed", s.ordersPlaced}, {"by_dish", dishes}};
    r["piles_collected"] = s.pilesCollected;
    r["pile_customers"] = s.pileCustomers;
    r["special_guests"] = s.specialGuests;
    r["auto_service_passes"] = f.autoServicePasses;

    r["balances"] = Json{{"source", f.balanceSource},
                         {"start", BalancesJson(f.start)},
                         {"end", BalancesJson(f.end)},
                         {"shown_at_end", BalancesJson(f.shown)}};

    Json adverts = Json::object();
    int paid = 0;
    for (auto& [type, a] : s.adverts) {
        paid += a.paidOut;
        adverts[std::to_string(type)] =
            Json{{"name", AdvertName(type)}, {"started", a.started},          {"paid_out", a.paidOut},
                 {"refused", a.refused},     {"closed_early", a.closedEarly}, {"unanswered", a.unanswered}};
    }
    r["adverts"] = Json{{"rewarded", adverts},
                        {"rewarded_paid_out", paid},
                        {"interstitials", f.interstitials},
                        {"half_interstitials", f.halfInterstitials}};

    Json requests = Json::object();
    for (auto& [endpoint, e] : s.requests) {
        Json status = Json::object();
        for (auto& [k, n] : e.status) status[k] = n;
        Json entry{{"count", e.count}, {"status", status}};
        if (!e.codes.empty()) {
            Json codes = Json::object();
            for (auto& [k, n] : e.codes) codes[k] = n;
            entry["codes"] = codes;
        }
        entry["latency_ms"] = Percentiles(e.latencyMs);
        requests[endpoint] = entry;
    }
    r["requests"] = requests;
    r["lost_connections"] = s.lostConnections;
    Json taps = Json::object();
    for (auto& [k, n] : f.taps) taps[k] = n;
    r["taps"] = taps;

    r["frame_ms"] = Percentiles(s.frameMs());
    r["wall_seconds"] = Round(f.wallSeconds, 0.01);
    r["peak_rss_mb"] = Round(static_cast<double>(f.peakRssBytes) / (1024.0 * 1024.0), 0.1);
    // Device time (the boot, play and the adverts watched) per wall second.
    r["speed_up"] =
        f.wallSeconds > 0 ? Round((f.bootGameSeconds + f.deviceSeconds) / f.wallSeconds, 0.1) : 0.0;
    return r;
}

Json WithoutWallTime(Json report) {
    if (report.is_object()) {
        for (const char* key : kWallTimeKeys) report.erase(key);
        for (auto& [k, v] : report.items()) v = WithoutWallTime(v);
    }
    return report;
}

std::string ReportTable(const Json& r) {
    std::ostringstream out;
    auto row = [&](const std::string& name, const std::string& value) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "  %-22s %s\n", name.c_str(), value.c_str());
        out << buf;
    };
    const Json& b = r["balances"];
    auto balances = [](const Json& j) {
        return "chips " + Text(j["chips"]) + ", money " + Text(j["money"]) + ", gold " + Text(j["gold"]);
    };
    const std::string server = Text(r["server"]);
    out << "sizzlewick play: " << Text(r["game_seconds"]) << " s of play against "
        << (server == "embedded devserver" ? "the embedded devserver" : "the game server at " + server)
        << " (seed " << Text(r["seed"]) << ")\n";
    row("customers served", Text(r["customers_served"]));
    std::string dishes;
    for (auto& [dish, n] : r["orders"]["by_dish"].items())
        dishes += (dishes.empty() ? "" : ", ") + ("#" + dish) + " " + Text(n);
    row("orders", Text(r["orders"]["placed"]) + (dishes.empty() ? "" : " (" + dishes + ")"));
    row("piles collected", Text(r["piles_collected"]) + " (" + Text(r["pile_customers"]) + " customers)");
    row("special guests", Text(r["special_guests"]));
    std::string ads;
    for (auto& [type, a] : r["adverts"]["rewarded"].items())
        ads += (ads.empty() ? "" : ", ") + Text(a["name"]) + " " + Text(a["paid_out"]) + "/" +
               Text(a["started"]);
    row("rewarded adverts paid",
        Text(r["adverts"]["rewarded_paid_out"]) + (ads.empty() ? "" : " (" + ads + ")"));
    row("balances at start", balances(b["start"]));
    row("balances at end", balances(b["end"]) + " (" + Text(b["source"]) + ")");
    row("the game shows",
        b["end"] == b["shown_at_end"] ? std::string("the same") : balances(b["shown_at_end"]));
    int requests = 0, failed = 0;
    for (auto& [endpoint, e] : r["requests"].items()) {
        requests += e["count"].get<int>();
        for (auto& [status, n] : e["status"].items())
            if (status != "200") failed += n.get<int>();
    }
    row("requests", std::to_string(requests) + " (" + std::to_string(failed) + " not 200)");
    row("lost connections", Text(r["lost_connections"]));
    row("frame time", "p50 " + Text(r["frame_ms"]["p50"]) + " ms, p99 " + Text(r["frame_ms"]["p99"]) + " ms");
    row("wall time", Text(r["wall_seconds"]) + " s, speed-up x" + Text(r["speed_up"]));
    if (r.contains("peak_rss_mb"))
        row("peak memory", Fixed(r["peak_rss_mb"].get<double>(), 1) + " MiB resident");
    return out.str();
}

}  // namespace sizzle::player
