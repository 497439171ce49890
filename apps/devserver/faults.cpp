/*
 * Keeps the list of active fault rules and translates fault and target names to and from text. Set
 * holds at most one rule per target and endpoint, and Take picks the rule for a request and counts
 * it down. Each FaultTable method locks the same non-recursive mutex, so none may call another
 * while holding it.
 */
#include "apps/devserver/faults.h"

#include <algorithm>

namespace devserver {

namespace {
struct Named {
    Fault fault;
    const char* name;
};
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
};
}  // namespace

const char* FaultName(Fault fault) {
    for (const auto& n : kFaultNames) {
        if (n.fault == fault) return n.name;
    }
    return "none";
}

// The match is exact, case included, and *fault is written only on success.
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
    // Goes through TargetName so each spelling exists once; a new Target needs adding to this list
    // as well as to that switch.
    for (Target t : {Target::Game, Target::General, Target::Files}) {
        if (name == TargetName(t)) {
            *target = t;
            return true;
        }
    }
    return false;
}

void FaultTable::Set(const FaultRule& rule) {
    std::lock_guard lock(mu_);
    // The old rule goes even when the new one is not stored, so setting Fault::None or times 0
    // switches off just that target and endpoint.
    rules_.erase(std::remove_if(rules_.begin(), rules_.end(),
                                [&](const FaultRule& r) {
                                    return r.target == rule.target && r.endpoint == rule.endpoint;
                                }),
                 rules_.end());
    if (rule.fault != Fault::None && rule.times != 0) rules_.push_back(rule);
}

void FaultTable::Clear() {
    std::lock_guard lock(mu_);
    rules_.clear();
}

std::vector<FaultRule> FaultTable::Rules() const {
    std::lock_guard lock(mu_);
    // Returns a copy, which the caller can read after the lock is released.
    return rules_;
}

// Looks at rules for any endpoint and uses none of them up.
bool FaultTable::Has(Target target, Fault fault) const {
    std::lock_guard lock(mu_);
    for (const FaultRule& r : rules_)
        if (r.target == target && r.fault == fault) return true;
    return false;
}

std::optional<FaultRule> FaultTable::Take(Target target, const std::string& endpoint) {
    // Finding and counting down happen under one lock, so two threads cannot both take a rule's
    // last use.
    std::lock_guard lock(mu_);
    auto pick = rules_.end();
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        if (it->target != target) continue;
        if (it->endpoint == endpoint) {
            pick = it;
            break;
        }
        // Remembers the rule for all endpoints as a fallback but keeps looking, since an exact
        // match may come later.
        if (it->endpoint.empty() && pick == rules_.end()) pick = it;
    }
    if (pick == rules_.end()) return std::nullopt;
    // Copied first because the erase below invalidates pick. The copy carries the count from
    // before this use: a rule with times 2 is returned with 2, then with 1, then is gone. A
    // negative count never runs down.
    FaultRule taken = *pick;
    if (pick->times > 0 && --pick->times == 0) rules_.erase(pick);
    return taken;
}

}  // namespace devserver
