// The switched-on faults, shared by the three servers' request threads.
#pragma once
#include <mutex>
#include <optional>
#include <vector>

#include "apps/devserver/devserver.h"

namespace devserver {

class FaultTable {
public:
    void Set(const FaultRule& rule);
    void Clear();
    std::vector<FaultRule> Rules() const;
    // The rule that applies to this request, used up by one; none when nothing applies.
    // A rule for the exact endpoint wins over a rule for every endpoint of the target.
    std::optional<FaultRule> Take(Target target, const std::string& endpoint);
    // Whether a rule of this kind is switched on for the target.
    bool Has(Target target, Fault fault) const;

private:
    mutable std::mutex mu_;
    std::vector<FaultRule> rules_;
};

}  // namespace devserver
