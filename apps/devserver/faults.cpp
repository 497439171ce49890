/*
 * Holds the switched-on fault rules and translates faults to and from names and prepared answers.
 * FaultTable keeps its rules under one mutex, and Take hands out a copy of the matching rule while
 * counting down its remaining uses. CannedFaultAnswer supplies a body that needs no real answer,
 * whereas ChangedAnswer edits a real one. Both return nullopt for faults they do not handle, such
 * as Stall and CloseSocket.
 */
#include "apps/devserver/faults.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace devserver {

using json = nlohmann::json;

namespace {
struct Named {
    Fault fault;
    const char* name;
};
// Used for both directions of the name lookup and for FaultNames, whose order is the order here. A
// fault without an entry would read as "none" and could not be parsed.
constexpr Named kFaultNames[] = {
    {Fault::None, "none"},
    {Fault::Maintenance, "maintenance"},
    {Fault::TokenInvalid, "token_invalid"},
    {Fault::AccountMissing, "account_missing"},
    {Fault::HtmlPage, "html"},
    {Fault::Status500, "status500"},
    {Fault::EmptyBody, "empty"},
    {Fault::Stall, "stall"},
    {Fault::CloseSocket, "close"},
    {Fault::BadSignature, "bad_signature"},
    {Fault::BadGateway, "status502"},
    {Fault::TruncatedJson, "truncated"},
    {Fault::TopLevelArray, "array"},
    {Fault::NoData, "no_data"},
    {Fault::NoCode, "no_code"},
    {Fault::NoTime, "no_time"},
    {Fault::DailyLimit, "daily_limit"},
};

constexpr const char* kGatewayPage =
    "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head>"
    "<body><h1>502 Bad Gateway</h1></body></html>";
}  // namespace

const char* FaultName(Fault fault) {
    for (const auto& n : kFaultNames) {
        if (n.fault == fault) return n.name;
    }
    return "none";
}

std::vector<std::string> FaultNames() {
    std::vector<std::string> names;
    for (const auto& n : kFaultNames)
        if (n.fault != Fault::None) names.emplace_back(n.name);
    return names;
}

// Matching is case-sensitive and accepts "none". On failure `*fault` keeps its old value.
bool ParseFault(std::string_view name, Fault* fault) {
    for (const auto& n : kFaultNames) {
        if (name == n.name) {
            *fault = n.fault;
            return true;
        }
    }
    return false;
}

const char* TargetName(Target target) {
    switch (target) {
        case Target::Game:
            return "game";
        case Target::General:
            return "general";
        case Target::Files:
            return "files";
    }
    return "game";
}

bool ParseTarget(std::string_view name, Target* target) {
    // Comparing against TargetName keeps the spelling of each name in one place.
    for (Target t : {Target::Game, Target::General, Target::Files}) {
        if (name == TargetName(t)) {
            *target = t;
            return true;
        }
    }
    return false;
}

// Only the top-level "time" is removed; one nested under "data" stays. The body is written anew
// with sorted keys, so {"time":5,"code":0} becomes {"code":0}.
std::optional<std::string> ChangedAnswer(const FaultRule& rule, const std::string& body) {
    if (rule.fault != Fault::NoTime) return std::nullopt;
    // The false argument turns off exceptions: malformed text gives a discarded value, and the
    // function then returns nullopt.
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    j.erase("time");
    return j.dump();
}

// `general` selects the "status"/"info" form instead of "code"/"msg"/"time". `now` appears only in
// game bodies.
std::optional<CannedAnswer> CannedFaultAnswer(Fault fault, bool general, int64_t now) {
    const std::string t = std::to_string(now);
    CannedAnswer a;
    switch (fault) {
        case Fault::BadSignature:
            // The + binds tighter than ?:, so the time and closing brace join only the game text.
            // With now = 1700 it ends in "time":1700}.
            a.body = general ? R"({"status":1002,"info":"signature mismatch"})"
                             : R"({"code":1002,"msg":"signature mismatch","time":)" + t + "}";
            return a;
        case Fault::BadGateway:
            a.status = 502;
            a.body = kGatewayPage;
            a.contentType = "text/html; charset=utf-8";
            return a;
        case Fault::TruncatedJson:
            // Both texts stop inside a key, so no JSON parser can accept them.
            a.body = general ? R"({"status":1,"info":"ok","da)" : R"({"code":0,"data":{"balance":{"chi)";
            return a;
        case Fault::TopLevelArray:
            a.body = R"([{"code":0}])";
            return a;
        case Fault::NoData:
            a.body = general ? R"({"status":1})" : R"({"code":0,"time":)" + t + "}";
            return a;
        case Fault::NoCode:
            a.body = general ? R"({"data":{}})" : R"({"data":{},"time":)" + t + "}";
            return a;
        default:
            return std::nullopt;
    }
}

void FaultTable::Set(const FaultRule& rule) {
    std::lock_guard lock(mu_);
    // Dropping the earlier rule first keeps at most one rule per target and endpoint pair.
    rules_.erase(std::remove_if(rules_.begin(), rules_.end(),
                                [&](const FaultRule& r) {
                                    return r.target == rule.target && r.endpoint == rule.endpoint;
                                }),
                 rules_.end());
    // A rule with Fault::None or zero times is not stored, so setting one just removes its
    // predecessor.
    if (rule.fault != Fault::None && rule.times != 0) rules_.push_back(rule);
}

void FaultTable::Clear() {
    std::lock_guard lock(mu_);
    rules_.clear();
}

// Returns a copy, so the caller can walk it without the lock.
std::vector<FaultRule> FaultTable::Rules() const {
    std::lock_guard lock(mu_);
    return rules_;
}

// Looks without using up a rule, and ignores which endpoint the rule names.
bool FaultTable::Has(Target target, Fault fault) const {
    std::lock_guard lock(mu_);
    for (const FaultRule& r : rules_)
        if (r.target == target && r.fault == fault) return true;
    return false;
}

std::optional<FaultRule> FaultTable::Take(Target target, const std::string& endpoint) {
    std::lock_guard lock(mu_);
    auto pick = rules_.end();
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (it->target != target) continue;
        if (it->endpoint == endpoint) {
            pick = it;
            break;
        }
        // Remember the target-wide rule but keep looking, since an exact match may come later in
        // the list.
        if (it->endpoint.empty() && pick == rules_.end()) pick = it;
    }
    if (pick == rules_.end()) return std::nullopt;
    // Copy before the erase below invalidates the iterator. The copy carries the count from before
    // this use.
    FaultRule taken = *pick;
    // With times = 2 the first call leaves 1 and the second removes the rule. A count of -1 is
    // never lowered, so that rule stays until replaced or cleared.
    if (pick->times > 0 && --pick->times == 0) rules_.erase(pick);
    return taken;
}

}  // namespace devserver
