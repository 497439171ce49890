/*
 * Turns number texts into exact decimals and back. Both parsers trim blanks, gather the digits
 * into one string, count the fraction digits and hand sign, digits and a power of ten to Make.
 * Make strips leading zeros, caps the scale, rounds and refuses whole parts that are too large.
 * ToString puts the point back from the scale. A failed parse gives nullopt, not an exception.
 */
#include "sdk/decimal.h"

#include <cctype>

namespace sizzle {
namespace {

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view t) {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    return t;
}

std::string StripLeadingZeros(std::string d) {
    size_t nz = d.find_first_not_of('0');
    // An empty or all-zero text becomes "0", so Make can test for zero with a single comparison.
    if (nz == std::string::npos) return "0";
    return d.substr(nz);
}

// a > b for digit strings without leading zeros.
bool Greater(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a > b;
}

// Drops the last `k` digits, rounding half to even.
std::string RoundOff(const std::string& digits, size_t k) {
    if (k == 0) return digits;
    if (k > digits.size()) return "0";  // what is dropped is below a tenth of the last kept unit
    std::string keep = digits.substr(0, digits.size() - k);
    std::string dropped = digits.substr(digits.size() - k);
    bool up;
    // The first dropped digit decides unless it is 5; then a later nonzero digit rounds up, and an
    // exact half goes to the even neighbour: dropping one digit turns 125 into 12 and 135 into 14.
    if (dropped[0] > '5')
        up = true;
    else if (dropped[0] < '5')
        up = false;
    else if (dropped.find_first_not_of('0', 1) != std::string::npos)
        up = true;
    else
        up = !keep.empty() && ((keep.back() - '0') % 2 == 1);
    // With every digit dropped, a zero stands in to take the carry: 6 less one digit becomes 1,
    // while 5 is a tie and gives 0.
    if (keep.empty()) keep.assign(1, '0');
    if (up) {
        int i = static_cast<int>(keep.size()) - 1;
        while (i >= 0 && keep[i] == '9') keep[i--] = '0';
        // The carry ran through nothing but nines: 999 less one digit goes from 99 to 00 and then
        // to 100.
        if (i < 0)
            keep.insert(keep.begin(), '1');
        else
            ++keep[i];
    }
    return StripLeadingZeros(keep);
}

}  // namespace

std::optional<Decimal> Decimal::Make(bool negative, std::string digits, long long exponent) {
    digits = StripLeadingZeros(std::move(digits));
    Decimal d;
    d.negative_ = negative;
    // Zero is settled before the range checks, so a huge exponent cannot refuse it, and it keeps
    // its scale: 0.00 has scale 2.
    if (digits == "0") {
        d.digits_ = "0";
        d.scale_ = exponent < 0 ? static_cast<int>(std::min<long long>(-exponent, kMaxScale)) : 0;
        return d;
    }
    if (exponent >= 0) {
        // A nonzero digit followed by more than 29 zeros cannot fit, and refusing it here also
        // bounds the append below.
        if (exponent > static_cast<long long>(kMaxMantissa.size())) return std::nullopt;
        digits.append(static_cast<size_t>(exponent), '0');
        d.scale_ = 0;
    } else {
        long long scale = -exponent;
        if (scale > kMaxScale) {
            long long drop = scale - kMaxScale;
            digits = drop > static_cast<long long>(digits.size()) + 1
                         ? "0"
                         : RoundOff(digits, static_cast<size_t>(drop));
            scale = kMaxScale;
        }
        d.scale_ = static_cast<int>(scale);
    }
    // The digits together must fit the mantissa; give up fraction digits until they do.
    while (Greater(digits, kMaxMantissa)) {
        if (d.scale_ == 0) return std::nullopt;
        digits = RoundOff(digits, 1);
        --d.scale_;
    }
    d.digits_ = std::move(digits);
    return d;
}

std::optional<Decimal> Decimal::ParseFloat(std::string_view text) {
    std::string_view t = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::string digits;
    long long fraction = 0;
    bool anyDigit = false;
    while (i < t.size() && IsDigit(t[i])) digits += t[i++], anyDigit = true;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(t[i])) digits += t[i++], ++fraction, anyDigit = true;
    }
    if (!anyDigit) return std::nullopt;
    long long exponent = 0;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNegative = t[i++] == '-';
        if (i >= t.size() || !IsDigit(t[i])) return std::nullopt;
        while (i < t.size() && IsDigit(t[i])) {
            // Far beyond the range either way; stop counting so the number cannot overflow.
            if (exponent < 100000) exponent = exponent * 10 + (t[i] - '0');
            ++i;
        }
        if (expNegative) exponent = -exponent;
    }
    if (i != t.size()) return std::nullopt;
    // The fraction digits lower the power of ten: 1.23E-05 gives digits 123, fraction 2 and
    // exponent -5, so Make receives -7 and stores scale 7.
    return Make(negative, std::move(digits), exponent - fraction);
}

std::optional<Decimal> Decimal::ParseNumber(std::string_view text) {
    std::string_view t = Trim(text);
    size_t i = 0;
    bool leadingSign = false, negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i++] == '-';
        leadingSign = true;
    }
    std::string digits;
    long long fraction = 0;
    bool anyDigit = false;
    // Commas are skipped once a digit has been seen, without checking group sizes, so 1,2,3 reads
    // as 123.
    while (i < t.size() && (IsDigit(t[i]) || (t[i] == ',' && anyDigit))) {
        if (t[i] != ',') digits += t[i], anyDigit = true;
        ++i;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(t[i])) digits += t[i++], ++fraction, anyDigit = true;
    }
    if (!anyDigit) return std::nullopt;
    if (i < t.size() && !leadingSign && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i != t.size()) return std::nullopt;
    return Make(negative, std::move(digits), -fraction);
}

std::string Decimal::ToString() const {
    bool zero = digits_ == "0";
    std::string out;
    if (negative_ && !zero) out += '-';
    if (scale_ == 0) return out + digits_;
    std::string d = digits_;
    // Zeros in front guarantee a digit before the point: digits 5 with scale 2 become 005 and
    // print as 0.05.
    if (d.size() < static_cast<size_t>(scale_) + 1)
        d.insert(0, static_cast<size_t>(scale_) + 1 - d.size(), '0');
    out += d.substr(0, d.size() - scale_);
    out += '.';
    out += d.substr(d.size() - scale_);
    return out;
}

}  // namespace sizzle
