/*
 * Turns the figures of a finished run into one JSON document, then reads that document back to
 * print it as text. BuildReport fills the document from RunFacts and Stats and takes its "reach"
 * section from ReachReport, while GrowthReport makes the section that GrowthRows looks for under
 * "restaurant". ReportTable, RefusedText and RunLosses see only the JSON, so a key renamed in a
 * builder must be renamed in them as well. ordered_json keeps keys in the order they were added,
 * which makes the order of the assignments the order of the output.
 */
#include "apps/sizzlewick/report.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace sizzle::player {

using Json = nlohmann::ordered_json;

namespace {

// Figures to `unit` (0.01, 0.001): the nearest multiple, printed without binary residue.
double Round(double v, double unit) {
    // Dividing by a whole number of steps gives the double closest to the decimal figure, where
    // multiplying by 0.01 could leave a tail. With unit 0.01, steps is 100 and 12.3456 becomes
    // 1235 / 100 = 12.35. The -1 that stands for "never" in ReachFacts comes through unchanged.
    const double steps = std::round(1.0 / unit);
    return std::round(v * steps) / steps;
}

Json Percentiles(const Histogram& ms) {
    return Json{{"p50", Round(ms.MsAt(50), 0.01)},
                {"p90", Round(ms.MsAt(90), 0.01)},
                {"p99", Round(ms.MsAt(99), 0.01)},
                {"max", Round(ms.MsAt(100), 0.01)}};
}

Json BalancesJson(const Balances& b) {
    return Json{{"chips", b.chips}, {"money", b.money}, {"gold", b.gold}};
}

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// A JSON value as a reader expects it in the table: strings lose their quotes, and integers and
// booleans are printed as JSON writes them.
std::string Text(const Json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // Whole floats lose their decimals and others get two, so 30.0 prints as "30" and 2.5 as
        // "2.50". The 1e15 limit keeps the cast within int64_t; larger values and infinities go
        // through Fixed.
        return d == std::floor(d) && std::fabs(d) < 1e15 ? std::to_string(static_cast<int64_t>(d))
                                                         : Fixed(d, 2);
    }
    return j.dump();
}

}  // namespace

// The names are written into the report as spelled here, so changing a spelling changes the
// output. A lookup with find leaves the shared static map untouched by unknown types.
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

Json ReachReport(const ReachFacts& f) {
    // Starting from Json::object() makes an empty map come out as {}; a default Json would come
    // out as null.
    auto counts = [](const std::map<std::string, int>& m) {
        Json j = Json::object();
        for (auto& [k, n] : m) j[k] = n;
        return j;
    };
    bool qrIsLink = false;
    // One matching code is enough. An empty invite link never matches, so a code that reads as
    // empty text cannot count as the link.
    for (const auto& t : f.qrTexts) qrIsLink = qrIsLink || (!f.inviteLink.empty() && t == f.inviteLink);
    // Pictures below the device folder, and no server address: a seed's report stays the same.
    Json pictures = Json::array();
    for (const auto& path : f.sharePictures) {
        // The comparison works on the path text alone and does not touch the disk. With the device
        // folder /tmp/d, /tmp/d/share/a.png becomes share/a.png, while /tmp/x.png would become
        // ../x.png and therefore keeps its full path. So does every picture when the device folder
        // is empty, or when no relative path can be formed.
        auto rel = std::filesystem::path(path).lexically_relative(f.deviceDir);
        pictures.push_back(!f.deviceDir.empty() && !rel.empty() && *rel.begin() != ".." ? rel.string()
                                                                                        : path);
    }
    Json referral{{"panels_opened", counts(f.panelsOpened)},
                  {"share_pictures", pictures},
                  {"share_qr_codes", static_cast<int>(f.qrTexts.size())},
                  {"share_qr_is_invite_link", qrIsLink},
                  {"redeems", static_cast<int>(f.redeemTips.size())},
                  {"redeem_tips", f.redeemTips},
                  {"tour_done", f.tourDone}};
    // The order counts as right when the SDK was set up at least once, no advert was refused
    // before that, and the set-up came no later than the first video. A run without a video
    // (firstVideoAt is -1) passes on the first two conditions. The times are compared unrounded,
    // so two that look equal in the report may still differ.
    Json adverts{{"set_ups", f.adSdkSetUps},
                 {"set_up_at", Round(f.adSdkSetUpAt, 0.001)},
                 {"first_video_at", Round(f.firstVideoAt, 0.001)},
                 {"set_up_before_first_video", f.adSdkSetUps > 0 && f.advertsRefusedBeforeSetUp == 0 &&
                                                   (f.firstVideoAt < 0 || f.adSdkSetUpAt <= f.firstVideoAt)},
                 {"refused_before_set_up", f.advertsRefusedBeforeSetUp},
                 {"user_id", f.adSdkUserId}};
    Json device = Json::object();
    // With exceptions switched off, a text that does not parse yields a discarded value and device
    // stays an empty object. ReportTable relies on that when it asks device_info for name and os
    // with defaults.
    if (auto parsed = Json::parse(f.loginDeviceInfo, nullptr, false); !parsed.is_discarded()) device = parsed;
    return Json{
        {"referral", referral},
        {"sounds", Json{{"played", counts(f.soundsPlayed)}, {"audible", counts(f.soundsAudible)}}},
        {"advert_sdk", adverts},
        {"login", Json{{"device_info", device}, {"language", f.loginLanguage}}},
        {"urls_opened", Json{{"count", static_cast<int>(f.urlsOpened.size())}, {"urls", f.urlsOpened}}}};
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
    // Adverts are keyed by type number, with the name inside the entry, so types without a name
    // still get distinct keys. paid sums paidOut over all types for the "rewarded_paid_out" total.
    for (auto& [type, a] : s.adverts) {
        paid += a.paidOut;
        adverts[std::to_string(type)] =
            Json{{"name", AdvertName(type)}, {"started", a.started},          {"paid_out", a.paidOut},
                 {"refused", a.refused},     {"closed_early", a.closedEarly}, {"unanswered", a.unanswered}};
    }
    r["adverts"] = Json{{"rewarded", adverts},
                        {"rewarded_paid_out", paid},
                        {"rewarded_watched_not_paid", s.Losses().adverts},
                        {"interstitials", f.interstitials},
                        {"half_interstitials", f.halfInterstitials}};

    Json requests = Json::object();
    int refused = 0;
    Json refusedCodes = Json::object();
    for (auto& [endpoint, e] : s.requests) {
        Json status = Json::object();
        for (auto& [k, n] : e.status) status[k] = n;
        Json entry{{"count", e.count}, {"status", status}};
        // "codes" is left out for an endpoint that recorded none, so readers must not expect it in
        // each entry. "refused" is written even when it is 0.
        if (!e.codes.empty()) {
            Json codes = Json::object();
            for (auto& [k, n] : e.codes) codes[k] = n;
            entry["codes"] = codes;
        }
        int refusedHere = 0;
        // Code "0" is success; any other code is a refusal, counted for this endpoint, for the run
        // and per code. If one endpoint has {"0": 5, "1003": 2} and another {"1003": 9}, their own
        // counts are 2 and 9, the total is 11 and refusedCodes holds {"1003": 11}.
        for (auto& [k, n] : e.codes)
            if (k != "0") {
                refusedHere += n;
                refused += n;
                // value() supplies 0 the first time a code turns up, so counts from several
                // endpoints add up under one key.
                refusedCodes[k] = refusedCodes.value(k, 0) + n;
            }
        entry["refused"] = refusedHere;
        entry["latency_ms"] = Percentiles(e.latencyMs);
        requests[endpoint] = entry;
    }
    r["requests"] = requests;
    r["refused"] = Json{{"total", refused}, {"codes", refusedCodes}};
    r["lost_connections"] = s.lostConnections;
    Json taps = Json::object();
    for (auto& [k, n] : f.taps) taps[k] = n;
    r["taps"] = taps;
    r["reach"] = ReachReport(f.reach);

    r["frame_ms"] = Percentiles(s.frameMs());
    r["wall_seconds"] = Round(f.wallSeconds, 0.01);
    r["peak_rss_mb"] = Round(static_cast<double>(f.peakRssBytes) / (1024.0 * 1024.0), 0.1);
    // Per wall second of the whole run: device time (the boot, play and the adverts watched) and
    // game time (play on the game clock, which stops while a video plays).
    Json speed = Json::object();
    // The boot counts towards the device figure only. With 20 s of boot, 640 s of device time, 600
    // s of game time and 6 s of wall time, device is 660 / 6 = 110 and game is 600 / 6 = 100.
    // Without wall time both are 0, which avoids a division by zero.
    speed["device"] =
        f.wallSeconds > 0 ? Round((f.bootGameSeconds + f.deviceSeconds) / f.wallSeconds, 0.1) : 0.0;
    speed["game"] = f.wallSeconds > 0 ? Round(f.gameSeconds / f.wallSeconds, 0.1) : 0.0;
    r["speed_up"] = speed;
    return r;
}

std::string RefusedText(const Json& r) {
    // Both branches end up as a temporary Json whose life the reference extends, so the empty
    // fallback stays valid until the function returns.
    const Json& refused = r.contains("refused") ? r["refused"] : Json::object();
    const int total = refused.value("total", 0);
    // Returning here means "codes" is read only when something was refused, so a report without a
    // "refused" section is fine.
    if (total == 0) return "0 refused";
    std::string codes;
    for (auto& [code, n] : refused["codes"].items())
        codes += (codes.empty() ? "" : ", ") + code + " ×" + Text(n);
    return std::to_string(total) + " refused — " + codes;
}

std::string RunLosses(const Json& r, bool refusalsAskedFor) {
    std::vector<std::string> parts;
    // Both figures are optional in the report and count as 0 when absent.
    const int piles = r.value("piles_unpaid", 0);
    const int ads = r.contains("adverts") ? r["adverts"].value("rewarded_watched_not_paid", 0) : 0;
    if (!refusalsAskedFor && (piles > 0 || ads > 0)) parts.push_back(UnpaidText(piles, ads));
    if (!refusalsAskedFor && r.contains("refused") && r["refused"].value("total", 0) > 0) {
        std::string where;
        for (auto& [endpoint, e] : r["requests"].items())
            if (e.value("refused", 0) > 0)
                where += (where.empty() ? "" : ", ") + endpoint + " ×" + Text(e["refused"]);
        // The cut keeps only the code list: the dash takes three bytes in UTF-8 and the space one,
        // hence the 4. "11 refused — 1003 ×11" leaves "1003 ×11". The dash is there because the
        // total was checked to be above 0; changing the wording in RefusedText means changing this
        // search too.
        parts.push_back("requests refused: " + RefusedText(r).substr(RefusedText(r).find("— ") + 4) + " (" +
                        where + ")");
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

// The restaurant's growth and its tables at the end.
Json GrowthReport(const GrowthFacts& f) {
    Json purchases = Json::object();
    int sold = 0;
    // The fixed list writes all three kinds in the same order, with 0 for one that never sold.
    // Purchases of menu 3 and cook 1 give 3, 1, 0 and sold 4. A kind outside this list would enter
    // neither the section nor the sum.
    for (const char* kind : {"menu", "cook", "decorate"}) {
        const auto it = f.purchases.find(kind);
        purchases[kind] = it == f.purchases.end() ? 0 : it->second;
        sold += purchases[kind].get<int>();
    }
    Json asked = Json::object();
    // Placements other than the two named ones are keyed by their number as text.
    for (auto& [placement, n] : f.halfAdvertsAsked)
        asked[placement == 2001   ? std::string("HalfAD_LevelUp")
              : placement == 2008 ? std::string("HalfAD_Buy")
                                  : std::to_string(placement)] = n;
    Json tables = Json::array();
    for (const TableFacts& t : f.tables)
        tables.push_back(Json{{"table", t.table},
                              {"level", t.level},
                              {"guests", t.guests},
                              {"seated", t.seated},
                              {"dirty", t.dirty},
                              {"waiting_orders", t.waitingOrders}});
    return Json{{"level", Json{{"start", f.levelStart}, {"end", f.levelEnd}, {"level_ups", f.levelUps}}},
                {"purchases", sold},
                {"purchases_by_kind", purchases},
                {"chips_spent", f.chipsSpent},
                {"chefs_hired", Json{{"start", f.chefsStart}, {"end", f.chefsEnd}}},
                {"tables_owned", Json{{"start", f.tablesStart}, {"end", f.tablesEnd}}},
                {"decorations_owned", Json{{"start", f.decorationsStart}, {"end", f.decorationsEnd}}},
                {"dishes_unlocked", Json{{"start", f.dishesStart}, {"end", f.dishesEnd}}},
                {"dish_levels", f.dishLevels},
                {"half_adverts_asked", asked},
                {"tables", tables}};
}

// The table's rows of the restaurant section ("" for a report without one).
static std::string GrowthRows(const Json& r) {
    // A null or otherwise non-object section is treated like an absent one.
    if (!r.contains("restaurant") || !r["restaurant"].is_object()) return "";
    const Json& g = r["restaurant"];
    auto span = [](const Json& j) { return Text(j["start"]) + " -> " + Text(j["end"]); };
    std::string kinds;
    for (auto& [kind, n] : g["purchases_by_kind"].items())
        kinds += (kinds.empty() ? "" : ", ") + kind + " " + Text(n);
    char buf[512];
    std::snprintf(
        buf, sizeof buf,
        "  %-22s %s (%s rises)\n  %-22s %s (%s), %s chips\n  %-22s chefs %s, tables %s, dishes %s\n",
        "shop level", span(g["level"]).c_str(), Text(g["level"]["level_ups"]).c_str(), "purchases",
        Text(g["purchases"]).c_str(), kinds.c_str(), Text(g["chips_spent"]).c_str(), "restaurant",
        span(g["chefs_hired"]).c_str(), span(g["tables_owned"]).c_str(), span(g["dishes_unlocked"]).c_str());
    return buf;
}

// Takes the report by value, so the caller's document keeps its figures. The recursion is needed
// because "latency_ms" sits inside each endpoint's entry; it descends through objects and leaves
// arrays as they are. A new wall-time figure has to be added to kWallTimeKeys, or runs of the same
// seed will compare as different.
Json WithoutWallTime(Json report) {
    if (report.is_object()) {
        // Erasing comes before the loop so that no key is removed while the object is being
        // walked; erasing an absent key does nothing.
        for (const char* key : kWallTimeKeys) report.erase(key);
        for (auto& [k, v] : report.items()) v = WithoutWallTime(v);
    }
    return report;
}

// Expects a full report from BuildReport. Indexing a const Json with an absent key is undefined
// behaviour, so optional keys are read through contains() or value(). A report stripped by
// WithoutWallTime does not qualify, because frame_ms, wall_seconds and speed_up are read without a
// check.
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
    const int unpaidPiles = r.value("piles_unpaid", 0);
    row("piles collected",
        Text(r["piles_collected"]) + " (" + Text(r["pile_customers"]) + " customers)" +
            (unpaidPiles ? "; " + std::to_string(unpaidPiles) + " tapped but not paid" : ""));
    row("special guests", Text(r["special_guests"]));
    std::string ads;
    // Each type shows paid out over started: "CustomerAd 3/4" means three of four started adverts
    // paid.
    for (auto& [type, a] : r["adverts"]["rewarded"].items())
        ads += (ads.empty() ? "" : ", ") + Text(a["name"]) + " " + Text(a["paid_out"]) + "/" +
               Text(a["started"]);
    const int unpaidAds = r["adverts"].value("rewarded_watched_not_paid", 0);
    row("rewarded adverts paid",
        Text(r["adverts"]["rewarded_paid_out"]) + (ads.empty() ? "" : " (" + ads + ")") +
            (unpaidAds ? "; " + std::to_string(unpaidAds) + " watched but not paid" : ""));
    row("balances at start", balances(b["start"]));
    row("balances at end", balances(b["end"]) + " (" + Text(b["source"]) + ")");
    row("the game shows",
        b["end"] == b["shown_at_end"] ? std::string("the same") : balances(b["shown_at_end"]));
    int requests = 0, failed = 0;
    for (auto& [endpoint, e] : r["requests"].items()) {
        requests += e["count"].get<int>();
        // This counts by response status, separately from the refusals that RefusedText adds to
        // the row: a response with status 200 can still carry a refusing code.
        for (auto& [status, n] : e["status"].items())
            if (status != "200") failed += n.get<int>();
    }
    row("requests",
        std::to_string(requests) + " (" + std::to_string(failed) + " not 200): " + RefusedText(r));
    row("lost connections", Text(r["lost_connections"]));
    if (r.contains("reach")) {
        const Json& reach = r["reach"];
        const Json& ref = reach["referral"];
        std::string panels;
        for (auto& [name, n] : ref["panels_opened"].items())
            panels += (panels.empty() ? "" : ", ") + name + " " + Text(n);
        row("referral screens", panels.empty() ? std::string("none") : panels);
        row("share picture", ref["share_pictures"].empty() ? std::string("none saved")
                                                           : std::string("saved, its QR code ") +
                                                                 (ref["share_qr_is_invite_link"].get<bool>()
                                                                      ? "reads the invite link"
                                                                      : "does not read the invite link"));
        row("redeems", Text(ref["redeems"]));
        std::string sounds;
        for (auto& [name, n] : reach["sounds"]["played"].items())
            sounds += (sounds.empty() ? "" : ", ") + name + " " + Text(n);
        row("sounds played", sounds.empty() ? std::string("none") : sounds);
        const Json& ad = reach["advert_sdk"];
        row("advert SDK", ad["set_ups"].get<int>() == 0
                              ? std::string("never set up")
                              : std::string(ad["set_up_before_first_video"].get<bool>()
                                                ? "set up before the first video"
                                                : "NOT set up before the first video") +
                                    " (user " + Text(ad["user_id"]) + ")");
        const Json& login = reach["login"];
        row("login device", login["device_info"].value("name", std::string()) + ", " +
                                login["device_info"].value("os", std::string()) + ", " +
                                Text(login["language"]));
    }
    // GrowthRows returns complete lines, or "" without the section, so its text goes straight to
    // the stream and not through row.
    out << GrowthRows(r);
    row("frame time", "p50 " + Text(r["frame_ms"]["p50"]) + " ms, p99 " + Text(r["frame_ms"]["p99"]) + " ms");
    row("wall time", Text(r["wall_seconds"]) + " s, speed-up x" + Text(r["speed_up"]["game"]) +
                         " in game seconds, x" + Text(r["speed_up"]["device"]) + " in device seconds");
    if (r.contains("peak_rss_mb"))
        row("peak memory", Fixed(r["peak_rss_mb"].get<double>(), 1) + " MiB resident");
    return out.str();
}

}  // namespace sizzle::player
