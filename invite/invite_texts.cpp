/*
 * Formats amounts as text without relying on printf's own rounding. Fixed does the main work by
 * rounding a digit string by hand; PointsText, PointsRounded and YuanText choose its scale,
 * decimals and grouping, while Shortest goes its own way through to_chars.
 */
#include "invite/invite_texts.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace sizzle::invite_text {

namespace {
// A comma goes before a digit when the digits left, itself included, are a multiple of three:
// "12345" gets one at i = 2, giving "12,345". The test on i prevents a leading comma in "123".
std::string Group(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
}  // namespace

std::string Fixed(double v, int decimals, bool group) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
    decimals = decimals < 0 ? 0 : (decimals > 20 ? 20 : decimals);
    bool negative = std::signbit(v);
    // Exact digits well past the cut (glibc prints binary values exactly), then the cut by hand,
    // so that a half rounds away from zero.
    char buf[512];
    // The largest double has 309 whole digits; with a point and at most 40 decimals it fits the
    // 512 bytes. The 20 extra decimals also ensure that frac[decimals] exists.
    std::snprintf(buf, sizeof buf, "%.*f", decimals + 20, std::fabs(v));
    std::string s = buf;
    size_t dot = s.find('.');
    std::string whole = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    bool up = frac[static_cast<size_t>(decimals)] >= '5';
    std::string digits = whole + frac.substr(0, static_cast<size_t>(decimals));
    // Adds one to the last kept digit and carries through nines. 9.96 with one decimal gives "99",
    // which becomes "100"; wholeLen, computed afterwards, is then 2 and the result is "10.0".
    if (up) {
        size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
                if (i == 0) digits.insert(digits.begin(), '1');
            } else {
                ++digits[i];
                break;
            }
        }
    }
    size_t wholeLen = digits.size() - static_cast<size_t>(decimals);
    std::string intPart = digits.substr(0, wholeLen);
    std::string out = group ? Group(intPart) : intPart;
    if (decimals > 0) out += "." + digits.substr(wholeLen);
    // A value that rounds to zero loses its sign: -0.04 with one decimal gives "0.0".
    if (negative && digits.find_first_not_of('0') != std::string::npos) out.insert(out.begin(), '-');
    return out;
}

std::string Shortest(float v) {
    char buf[64];
    // The fixed format keeps exponents out, so 1e7 reads "10000000".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

float Points(float yuan) {
    return yuan * 10000.0f;
}

std::string PointsText(float yuan) {
    return Fixed(Points(yuan), 0, true);
}

std::string PointsRounded(float yuan) {
    // Rounding here leaves Fixed a whole number. Given 2.5 points directly, Fixed would make 3,
    // while nearbyint in the default mode makes 2.
    double p = std::nearbyint(static_cast<double>(Points(yuan)));
    return Fixed(p, 0, false);
}

std::string YuanText(float yuan) {
    // The limit is tested before rounding: 99.9996 still takes three decimals and shows
    // "约100.000元", while 1234.5 shows "约1,235元".
    return "约" + (yuan < 100 ? Fixed(yuan, 3, false) : Fixed(yuan, 0, true)) + "元";
}

}  // namespace sizzle::invite_text
