// Text helpers shared by the screens: duration texts, concatenation and composite formatting
// built in a reusable per-World text builder, and the shared builder the scripts borrow.
#pragma once
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sizzle {

// One argument of Concat/Format: a text, a number (plain decimal) or a flag ("True"/"False").
class QArg {
public:
    QArg(std::string_view s) : kind_(Kind::Text), text_(s) {}      // NOLINT: implicit on purpose
    QArg(const char* s) : kind_(Kind::Text), text_(s ? s : "") {}  // NOLINT
    QArg(const std::string& s) : kind_(Kind::Text), text_(s) {}    // NOLINT
    QArg(char c) : kind_(Kind::Char), char_(c) {}                  // NOLINT
    QArg(bool b) : kind_(Kind::Bool), int_(b) {}                   // NOLINT
    QArg(double d) : kind_(Kind::Double), double_(d) {}            // NOLINT
    QArg(float f) : kind_(Kind::Float), double_(f) {}              // NOLINT
    template <std::signed_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>) QArg(T v)
        : kind_(Kind::Int), int_(v) {}  // NOLINT
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) QArg(T v)
        : kind_(Kind::UInt), uint_(v) {}  // NOLINT

    void AppendTo(std::string& out) const;

private:
    enum class Kind { Text, Char, Bool, Int, UInt, Double, Float } kind_;
    std::string_view text_;
    char char_ = 0;
    int64_t int_ = 0;
    uint64_t uint_ = 0;
    double double_ = 0;
};

class QString {
public:
    // Durations in seconds: every field is its decimal number padded with "0" to two characters,
    // fields joined by ":". The leading field is not capped (3725 s → "62:05" as minutes).
    static std::string TimeFormat_MS(int64_t dt);
    static std::string TimeFormat_HM(int64_t dt);
    static std::string TimeFormat_HMS(int64_t dt);
    static std::string TimeFormat_DHMS(int64_t dt);

    static std::string Concat(const QArg& s1, const QArg& s2);
    static std::string Concat(const QArg& s1, const QArg& s2, const QArg& s3);
    static std::string Concat(std::initializer_list<QArg> args);
    // Composite formatting: "{0}", "{1}", … replaced by the arguments' texts, "{n,width}" pads on
    // the left (a negative width on the right), "{{" and "}}" give braces. A placeholder that names
    // no argument or has another form is kept as written.
    static std::string Format(std::string_view src, std::initializer_list<QArg> args);

    // The shared builder, emptied at each hand-out; it belongs to the current World's main thread.
    static std::string& GetShareStringBuilder();

    // The plain text form of a number: up to 15 significant digits, exponent only for very large
    // or small magnitudes ("1E+20"), "NaN", "Infinity", "-Infinity".
    static std::string NumberText(double d);
    // The same with 7 significant digits, for single-precision values.
    static std::string NumberText(float f);
};

}  // namespace sizzle
