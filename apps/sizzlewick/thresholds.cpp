/*
 * Turns rule texts such as p99_ms<500 into Threshold values, measures them against the request
 * figures of a run and formats the outcome. ParseThreshold splits a text at its comparison sign
 * and lets KnownMetric check the figure's name, so CheckThresholds can rely on a known metric and
 * operator. CheckThresholds sums the endpoints once for rules that name none, and its results keep
 * the order of the rules for ThresholdLines to print.
 */
#include "apps/sizzlewick/thresholds.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/text.h"

namespace sizzle::player {

namespace {

bool Number(const std::string& text, double* out) {
    return engine::ParseFiniteNumber(text, out);
}

// Also fills in `percentile` for the pN_ms form. Plain names leave it at 0, and CheckThresholds
// uses that to tell the two kinds apart.
bool KnownMetric(Threshold* t) {
    static const char* const plain[] = {"mean_ms",      "max_ms", "requests",   "refused",
                                        "refused_rate", "failed", "failed_rate"};
    for (const char* m : plain)
        if (t->metric == m) return true;
    const std::string& m = t->metric;
    // More than four characters means something stands between "p" and "_ms". For p99.9_ms the
    // length is 8, so substr(1, 4) yields "99.9".
    if (m.size() > 4 && m[0] == 'p' && m.compare(m.size() - 3, 3, "_ms") == 0) {
        double p = 0;
        if (Number(m.substr(1, m.size() - 4), &p) && p > 0 && p <= 100) {
            t->percentile = p;
            return true;
        }
    }
    return false;
}

}  // namespace

void RequestFigures::Merge(const RequestFigures& o) {
    count += o.count;
    refused += o.refused;
    failed += o.failed;
    latency.Merge(o.latency);
}

// Works on a local Threshold and moves it out at the end, so `out` is untouched when a rule is
// refused.
bool ParseThreshold(const std::string& text, Threshold* out, std::string* error) {
    Threshold t;
    t.text = text;
    const size_t op = text.find_first_of("<>=");
    if (op == std::string::npos || op == 0) {
        *error = "\"" + text + "\" is not a threshold (METRIC[{ENDPOINT}]<NUMBER, e.g. p99_ms<500)";
        return false;
    }
    std::string left = text.substr(0, op);
    size_t rest = op + 1;
    t.op = text.substr(op, 1);
    // A second '=' belongs to the operator: "<=200" gives "<=" and leaves "200" as the bound. A
    // lone "=" is refused below.
    if (rest < text.size() && text[rest] == '=') {
        t.op += '=';
        ++rest;
    }
    if (t.op == "=") {
        *error = "\"" + text + "\": compare with <, <=, >, >= or ==";
        return false;
    }
    if (const size_t brace = left.find('{'); brace != std::string::npos) {
        // The brace must close at the very end and hold at least one character. In p99_ms{} the
        // brace is at 6 and the length is 8, so 6 + 2 >= 8 refuses it.
        if (left.back() != '}' || brace + 2 >= left.size()) {
            *error = "\"" + text + "\": an endpoint goes in braces, e.g. p99_ms{game/collect}<300";
            return false;
        }
        t.endpoint = left.substr(brace + 1, left.size() - brace - 2);
        left = left.substr(0, brace);
    }
    t.metric = left;
    if (!KnownMetric(&t)) {
        *error = "\"" + text + "\": unknown figure " + left + " (" + kThresholdMetrics + ")";
        return false;
    }
    if (!Number(text.substr(rest), &t.bound)) {
        *error = "\"" + text + "\": the bound is not a number";
        return false;
    }
    *out = std::move(t);
    return true;
}

std::vector<ThresholdResult> CheckThresholds(const std::vector<Threshold>& rules,
                                             const std::map<std::string, RequestFigures>& endpoints) {
    RequestFigures all;
    for (const auto& [name, f] : endpoints) all.Merge(f);
    std::vector<ThresholdResult> out;
    for (const Threshold& t : rules) {
        // Stands in for an endpoint missing from the map. Its counts are 0, so refused_rate<0.01
        // holds there while requests>0 does not.
        static const RequestFigures none;
        const RequestFigures* f = &all;
        if (!t.endpoint.empty()) {
            auto it = endpoints.find(t.endpoint);
            f = it == endpoints.end() ? &none : &it->second;
        }
        const double n = static_cast<double>(f->count);
        double v = 0;
        if (t.percentile > 0)
            v = f->latency.MsAt(t.percentile);
        else if (t.metric == "mean_ms")
            v = f->latency.mean() / 1000.0;
        else if (t.metric == "max_ms")
            v = static_cast<double>(f->latency.max()) / 1000.0;
        else if (t.metric == "requests")
            v = n;
        else if (t.metric == "refused")
            v = static_cast<double>(f->refused);
        else if (t.metric == "refused_rate")
            v = n > 0 ? static_cast<double>(f->refused) / n : 0;
        else if (t.metric == "failed")
            v = static_cast<double>(f->failed);
        else if (t.metric == "failed_rate")
            v = n > 0 ? static_cast<double>(f->failed) / n : 0;
        // The last branch can only be "==", because ParseThreshold lets no other operator through.
        bool held = false;
        if (t.op == "<")
            held = v < t.bound;
        else if (t.op == "<=")
            held = v <= t.bound;
        else if (t.op == ">")
            held = v > t.bound;
        else if (t.op == ">=")
            held = v >= t.bound;
        else
            held = v == t.bound;
        out.push_back({t.text, v, held});
    }
    return out;
}

std::string ThresholdLines(const std::vector<ThresholdResult>& results) {
    std::string out;
    for (const ThresholdResult& t : results) {
        char line[256];
        std::snprintf(line, sizeof line, "  %s %-34s value %g\n", t.held ? "✓" : "✗", t.text.c_str(),
                      t.value);
        out += line;
    }
    // Without rules the result is empty, with no heading either.
    return out.empty() ? out : "thresholds\n" + out;
}

}  // namespace sizzle::player
