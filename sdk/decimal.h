// An exact decimal number for revenue texts: digits and a scale (digits after the point), parsed
// from text and written back without ever passing through binary floating point, so 1.23E-05
// becomes 0.0000123 and 0.50 stays 0.50.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace sizzle {

class Decimal {
public:
    // The range of the platform's decimal type: at most 28 digits after the point, and all the
    // digits together read as an integer at most kMaxMantissa. Digits beyond that are rounded
    // half to even; a whole part beyond it does not parse.
    static constexpr int kMaxScale = 28;
    static constexpr std::string_view kMaxMantissa = "79228162514264337593543950335";

    // A number with an exponent: blanks around, an optional sign, digits with an optional
    // point, then "E" or "e", an optional sign and the exponent digits (or no exponent at all).
    static std::optional<Decimal> ParseFloat(std::string_view text);
    // A plain number: blanks around, an optional leading or trailing sign, digits with ","
    // group separators in the whole part, an optional point and fraction. No exponent.
    static std::optional<Decimal> ParseNumber(std::string_view text);

    // Plain positional notation with "." as decimal point, keeping the scale (trailing zeros
    // stay); no sign for zero.
    std::string ToString() const;

    bool negative() const { return negative_; }
    int scale() const { return scale_; }

private:
    // Builds the value from sign, all digits (whole and fraction) and the power of ten that the
    // last digit stands for; none when the whole part does not fit.
    static std::optional<Decimal> Make(bool negative, std::string digits, long long exponent);

    bool negative_ = false;
    std::string digits_ = "0";  // the value is digits_ × 10^-scale_, without leading zeros
    int scale_ = 0;
};

}  // namespace sizzle
