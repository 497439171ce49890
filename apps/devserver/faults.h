// The switched-on faults, shared by the three servers' request threads.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/devserver/devserver.h"

namespace devserver {

// The body that replaces a real answer under a rule that only changes it (NoTime); none for other
// rules or a body that is no JSON object.
std::optional<std::string> ChangedAnswer(const FaultRule& rule, const std::string& body);

// The canned body of a rule that answers instead of the server for the game or the general
// back-end (`general`), with the server clock `now`; none for rules that do not answer this way.
struct CannedAnswer {
    int status = 200;
    std::string body;
    const char* contentType = "application/json; charset=utf-8";
};
std::optional<CannedAnswer> CannedFaultAnswer(Fault fault, bool general, int64_t now);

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
