#include "apps/sizzlewick/stats.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/ui.h"
#include "engine/web.h"
#include "net/answer_cause.h"
#include "simulation/customer_controller.h"
#include "simulation/guest_role.h"
#include "simulation/map_manager.h"
#include "simulation/role_manager.h"
#include "simulation/table_controller.h"
#include "simulation/table_manager.h"

namespace sizzle::player {

namespace {

std::string PathOf(const std::string& url) {
    std::string u = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = u.find("://");
    if (scheme == std::string::npos) return u;
    const size_t slash = u.find('/', scheme + 3);
    return slash == std::string::npos ? "/" : u.substr(slash);
}

// Requests whose success pays an advert's reward.
bool IsRewardRequest(const std::string& endpoint, const std::string& body) {
    if (endpoint == "game/customer" || endpoint == "ad/other") return true;
    return endpoint == "game/income" && body.find("network_name") != std::string::npos;
}

}  // namespace

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // For ten values p = 95 gives ceil(9.5) = 10, the largest. The clamp lifts rank 0 (p = 0) to
    // 1, so taking 1 away cannot wrap below zero.
    const double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    const size_t i = static_cast<size_t>(std::clamp(rank, 1.0, static_cast<double>(values.size()))) - 1;
    return values[i];
}

uint64_t PeakRssBytes() {
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) == 0) return static_cast<uint64_t>(u.ru_maxrss) * 1024;  // KiB on Linux
    return 0;
}

std::map<std::string, RequestFigures> Stats::Figures() const {
    std::map<std::string, RequestFigures> out;
    for (const auto& [endpoint, e] : requests) {
        RequestFigures& f = out[endpoint];
        f.count = static_cast<uint64_t>(e.count);
        for (const auto& [k, n] : e.status)
            if (k != "200") f.failed += static_cast<uint64_t>(n);
        for (const auto& [k, n] : e.codes)
            if (k != "0") f.refused += static_cast<uint64_t>(n);
        f.latency = e.latencyMs;
    }
    return out;
}

void Stats::SetBases(std::string gameBase) {
    gameBase_ = std::move(gameBase);
}

std::string Stats::Endpoint(const std::string& url) const {
    // What follows the base is kept as it stands, so the names IsRewardRequest compares, such as
    // "game/customer", match only when the base ends just before "game".
    if (!gameBase_.empty() && url.compare(0, gameBase_.size(), gameBase_) == 0) {
        std::string rest = url.substr(gameBase_.size());
        return rest.substr(0, rest.find_first_of("?#"));
    }
    return PathOf(url);
}

RequestOutcome RequestOutcome::From(const engine::WebRequest& r) {
    RequestOutcome o;
    o.method = r.method.empty() ? "GET" : r.method;
    o.url = r.url;
    o.body = r.body;
    o.answered = r.result() == engine::WebResult::Success;
    o.status = r.responseCode();
    o.text = r.text();
    o.error = r.error();
    o.elapsedMs = r.elapsedSeconds() * 1000.0;
    return o;
}

RequestKeys Stats::OnRequest(const RequestOutcome& r) {
    RequestKeys keys;
    // Local reads (bundles from the package and the data folder) are no server traffic.
    if (r.url.rfind("file:", 0) == 0) return keys;
    keys.counted = true;
    const std::string endpoint = keys.endpoint = Endpoint(r.url);
    EndpointStats& e = requests[endpoint];
    ++e.count;
    e.latencyMs.RecordMs(r.elapsedMs);
    keys.status = r.answered ? std::to_string(r.status) : "connection error";
    e.status[keys.status] += 1;
    const bool game = !gameBase_.empty() && r.url.compare(0, gameBase_.size(), gameBase_) == 0;
    // Refusals are failures too: the game server's are named by their cause (code and msg, or
    // the shape of an answer that is no envelope), not only transport failures.
    const std::string cause =
        game ? AnswerCause({r.answered, r.status, r.text, r.error, r.body.empty() ? r.url : r.body}) : "";
    if (!r.answered || r.status >= 400 || !cause.empty()) {
        e.lastError = cause.empty() ? r.error : cause;
        lastFailedEndpoint_ = endpoint;
    }
    bool codeZero = false;
    if (r.answered && game) {
        auto j = nlohmann::json::parse(r.text, nullptr, false);
        if (j.is_object() && j.contains("code") && j["code"].is_number_integer()) {
            const int64_t code = j["code"].get<int64_t>();
            keys.code = std::to_string(code);
            codeZero = code == 0;
        } else {
            keys.code = "no envelope";
        }
        e.codes[keys.code] += 1;
        // A pile counts as paid when the server paid it: code 0 with data, and (where the server
        // says) at least one customer paid; one whose customers it skipped as paid before is
        // counted apart.
        if (endpoint == "game/collect" && r.status == 200 && codeZero && j.contains("data") &&
            j["data"].is_object()) {
            const auto& data = j["data"];
            const auto result = data.find("collect_result");
            if (result == data.end() || !result->is_object() || result->value("customers", 0) > 0)
                ++pilesPaid;
            else if (result->value("skipped", 0) > 0)
                ++pilesAlreadyPaid;
        }
    }
    if (IsRewardRequest(endpoint, r.body)) {
        if (codeZero) ++rewardRequestsPaid;
        // The reward asked for right after a watched video: settle that video first.
        if (closing_ && rewarded_) ObserveAdverts(false, currentType_, true, true);
        if (!awaitingReward_.empty()) OnRewardAnswer(codeZero);
    }
    return keys;
}

std::string Stats::LastFailure() const {
    if (lastFailedEndpoint_.empty()) return "";
    auto it = requests.find(lastFailedEndpoint_);
    if (it == requests.end()) return "";
    return lastFailedEndpoint_ + ": " + it->second.lastError;
}

Unpaid Stats::Losses() const {
    Unpaid u;
    u.pilesTapped = pilesCollected;
    u.pilesPaid = pilesPaid;
    u.pilesAlreadyPaid = pilesAlreadyPaid;
    u.piles = std::max(0, pilesCollected - pilesPaid - pilesAlreadyPaid);
    for (const auto& [type, a] : adverts) u.adverts += a.refused + a.unanswered;
    return u;
}

std::string UnpaidText(int piles, int adverts) {
    std::string out;
    if (piles > 0)
        out = std::to_string(piles) + (piles == 1 ? " tapped pile" : " tapped piles") + " not paid";
    if (adverts > 0)
        out += (out.empty() ? "" : "; ") + std::to_string(adverts) +
               (adverts == 1 ? " watched advert's reward" : " watched adverts' rewards") + " not paid";
    return out;
}

void Stats::OnRewardAnswer(bool paid) {
    // The longest waiting video is settled first. The queue must not be empty here; OnRequest
    // tests that before calling.
    const int type = awaitingReward_.front();
    awaitingReward_.erase(awaitingReward_.begin());
    AdvertStats& a = adverts[type];
    if (paid)
        ++a.paidOut;
    else
        ++a.refused;
}

// A video passes through playing, closing (gone from the screen, game clock still stopped) and
// closed. While closing, the reward flag is read anew on each call, so one that turns true after
// the picture has gone still counts. Once the clock runs, the video either joins the queue for its
// reward answer or counts as closed early.
void Stats::ObserveAdverts(bool videoPlaying, int adType, bool rewardArrived, bool timeRunning) {
    if (videoPlaying && !videoWasPlaying_) {
        // A new video: an earlier one still waiting for its reward answer never got one.
        for (int t : awaitingReward_) ++adverts[t].unanswered;
        awaitingReward_.clear();
        currentType_ = adType;
        closing_ = false;
        ++adverts[adType].started;
    }
    if (!videoPlaying && videoWasPlaying_) closing_ = true;
    videoWasPlaying_ = videoPlaying;
    if (closing_) rewarded_ = rewardArrived;
    // The close has been handled once the game clock runs again.
    if (closing_ && timeRunning) {
        closing_ = false;
        if (rewarded_)
            awaitingReward_.push_back(currentType_);
        else
            ++adverts[currentType_].closedEarly;
        rewarded_ = false;
    }
}

namespace {
template <class T>
bool In(const std::vector<T>& sorted, const T& v) {
    return std::binary_search(sorted.begin(), sorted.end(), v);
}
// `scratch` sorted without repeats becomes `kept`; the old `kept` is the next scratch.
template <class T>
void Keep(std::vector<T>& scratch, std::vector<T>& kept) {
    std::sort(scratch.begin(), scratch.end());
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    kept.swap(scratch);
    scratch.clear();
}
}  // namespace

void Stats::ObserveMap(GameMapManager& map) {
    if (!map.mgr_role || !map.mgr_table) return;
    // Orders placed: customers that have an open order now and had none before.
    for (const Order& o : map.list_orders) {
        scratchIds_.push_back(o.customer_id);
        if (!In(openOrders_, o.customer_id)) {
            ++ordersPlaced;
            ++ordersByDish[o.menu_id];
        }
    }
    Keep(scratchIds_, openOrders_);

    // Served: customers that started eating.
    for (auto& ref : map.mgr_role->list_customer) {
        const CustomerController* c = ref.get();
        if (!c || c->LogicStatus() != CharacterStatus::eat) continue;
        scratchObjects_.push_back(c);
        if (!In(eating_, static_cast<const void*>(c))) ++customersServed;
    }
    Keep(scratchObjects_, eating_);

    // Collected: a pile that was emptied.
    auto& tables = map.mgr_table->table_controllers;
    if (pileSizes_.size() < tables.size() * 2) pileSizes_.resize(tables.size() * 2, 0);
    for (size_t t = 0; t < tables.size(); ++t) {
        const TableController* ctrl = tables[t].get();
        if (!ctrl) continue;
        const std::vector<Order>* piles[2] = {&ctrl->list_order_left, &ctrl->list_order_right};
        for (size_t side = 0; side < 2; ++side) {
            size_t& before = pileSizes_[t * 2 + side];
            const size_t now = piles[side]->size();
            if (now == 0 && before > 0) {
                ++pilesCollected;
                pileCustomers += static_cast<int>(before);
            }
            before = now;
        }
    }

    // Special guests that arrived (their objects are reused, so arrivals are counted, not objects).
    for (auto& ref : map.mgr_role->current_special_role)
        if (const SpecialRoleController* s = ref.get()) {
            scratchObjects_.push_back(s);
            if (!In(guestsSeen_, static_cast<const void*>(s))) ++specialGuests;
        }
    Keep(scratchObjects_, guestsSeen_);
}

}  // namespace sizzle::player
