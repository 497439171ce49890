// Pass/fail rules over the request figures of a run, as a load tester writes them:
//
//   p99_ms<500                 the 99th percentile of every request's latency under 500 ms
//   refused_rate<0.01          under 1 % of the requests answered with an envelope code other than 0
//   p95_ms{game/collect}<=200  one endpoint's figure
//
// A run whose thresholds do not all hold exits non-zero, and the end summary lists each rule
// with the value it met.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "apps/sizzlewick/histogram.h"

namespace sizzle::player {

struct Threshold {
    std::string text;       // as written
    std::string metric;     // "p99_ms", "mean_ms", "max_ms", "refused", "refused_rate", ...
    double percentile = 0;  // for pN_ms
    std::string endpoint;   // "" = every request
    std::string op;         // "<", "<=", ">", ">=", "=="
    double bound = 0;
};

// METRIC[{ENDPOINT}] OP NUMBER. False with one line in `error` for anything else.
bool ParseThreshold(const std::string& text, Threshold* out, std::string* error);

// The requests of one endpoint (or of all of them), as the thresholds read them.
struct RequestFigures {
    uint64_t count = 0;
    uint64_t refused = 0;  // answered with an envelope code other than 0
    uint64_t failed = 0;   // no answer, or an HTTP status other than 200
    Histogram latency;     // milliseconds (RecordMs)
    void Merge(const RequestFigures& o);
};

struct ThresholdResult {
    std::string text;
    double value = 0;
    bool held = false;
};

// Each threshold against the figures (by endpoint); an endpoint without requests reads 0.
std::vector<ThresholdResult> CheckThresholds(const std::vector<Threshold>& rules,
                                             const std::map<std::string, RequestFigures>& endpoints);

// "  ✓ p99_ms<500  (value 12.31)" per rule, as an end summary lists them.
std::string ThresholdLines(const std::vector<ThresholdResult>& results);

// The names the rules know, for help texts and errors.
inline constexpr const char* kThresholdMetrics =
    "pN_ms (p50_ms, p99_ms, p99.9_ms), mean_ms, max_ms, requests, refused, refused_rate, failed, "
    "failed_rate";

}  // namespace sizzle::player
