/*
 * Turns numbers, flags and texts into display strings: zero-padded durations, concatenation and
 * "{0}" formatting. Arguments arrive as QArg values that append their own text, so Concat and
 * Format spell numbers and flags alike. Both gather their result in a buffer kept per World and
 * return a copy, while borrowers of the shared builder get a second buffer.
 */
#include "base/qstring.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/per_world.h"
#include "engine/world.h"

namespace sizzle {

namespace {

// The two are separate so that a Concat or Format call made while the shared builder is being
// filled does not clear it.
struct Builders {
    std::string own;
    std::string share;
};

Builders& CurrentBuilders() {
    return engine::PerWorld<Builders>();
}

// NaN, infinities and zero are spelled by hand because printf would give "nan", "inf" and "-0".
// The rest uses %g, which drops trailing zeros: at 15 digits 1e20 prints as "1e+20" and becomes
// "1E+20".
std::string GeneralText(double d, int digits) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    if (d == 0) return "0";  // also -0
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*g", digits, d);
    std::string s(buf);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

// The sign goes before the padding zero: 7 gives "07", -5 gives "-05", and 125 stays "125".
void Pad2(std::string& out, int64_t v) {
    if (v >= 0 && v < 10)
        out += '0';
    else if (v < 0 && v > -10) {
        out += "-0";
        out += static_cast<char>('0' - v);
        return;
    }
    out += std::to_string(v);
}

std::string Fields(std::initializer_list<int64_t> fields) {
    std::string out;
    bool first = true;
    for (int64_t f : fields) {
        if (!first) out += ':';
        first = false;
        Pad2(out, f);
    }
    return out;
}

// A placeholder "{index[,width]}" starting at src[i] == '{'; false when it has another form.
bool ReadPlaceholder(std::string_view src, size_t i, size_t& index, long& width, size_t& end) {
    // Digit runs stop at six for the index and four for the width, which keeps both numbers small.
    // A longer run leaves a digit where "}" is expected, so the form is refused. The outputs are
    // written only on success.
    size_t j = i + 1;
    size_t n = 0;
    size_t start = j;
    while (j < src.size() && src[j] >= '0' && src[j] <= '9' && j - start < 6)
        n = n * 10 + size_t(src[j++] - '0');
    if (j == start) return false;
    long w = 0;
    if (j < src.size() && src[j] == ',') {
        ++j;
        bool neg = false;
        if (j < src.size() && src[j] == '-') {
            neg = true;
            ++j;
        }
        size_t ws = j;
        while (j < src.size() && src[j] >= '0' && src[j] <= '9' && j - ws < 4) w = w * 10 + (src[j++] - '0');
        if (j == ws) return false;
        if (neg) w = -w;
    }
    if (j >= src.size() || src[j] != '}') return false;
    index = n;
    width = w;
    end = j + 1;
    return true;
}

}  // namespace

void QArg::AppendTo(std::string& out) const {
    switch (kind_) {
        case Kind::Text:
            out.append(text_);
            break;
        case Kind::Char:
            out += char_;
            break;
        case Kind::Bool:
            out += int_ ? "True" : "False";
            break;
        case Kind::Int:
            out += std::to_string(int_);
            break;
        case Kind::UInt:
            out += std::to_string(uint_);
            break;
        case Kind::Double:
            out += GeneralText(double_, 15);
            break;
        case Kind::Float:
            out += GeneralText(double_, 7);
            break;
    }
}

std::string QString::NumberText(double d) {
    return GeneralText(d, 15);
}
std::string QString::NumberText(float f) {
    return GeneralText(f, 7);
}

std::string QString::TimeFormat_MS(int64_t dt) {
    return Fields({dt / 60, dt % 60});
}
std::string QString::TimeFormat_HM(int64_t dt) {
    return Fields({dt / 3600, dt % 3600 / 60});
}
std::string QString::TimeFormat_HMS(int64_t dt) {
    return Fields({dt / 3600, dt % 3600 / 60, dt % 60});
}
std::string QString::TimeFormat_DHMS(int64_t dt) {
    // 90061 s is 1 day with 3661 s left, which gives "01:01:01:01".
    int64_t rest = dt % 86400;
    return Fields({dt / 86400, rest / 3600, rest % 3600 / 60, rest % 60});
}

std::string QString::Concat(const QArg& s1, const QArg& s2) {
    return Concat({s1, s2});
}
std::string QString::Concat(const QArg& s1, const QArg& s2, const QArg& s3) {
    return Concat({s1, s2, s3});
}

std::string QString::Concat(std::initializer_list<QArg> args) {
    std::string& b = CurrentBuilders().own;
    b.clear();
    for (const QArg& a : args) a.AppendTo(b);
    return b;
}

std::string QString::Format(std::string_view src, std::initializer_list<QArg> args) {
    std::string& b = CurrentBuilders().own;
    b.clear();
    std::vector<const QArg*> list;
    for (const QArg& a : args) list.push_back(&a);
    std::string piece;
    for (size_t i = 0; i < src.size();) {
        char c = src[i];
        if (c == '{' && i + 1 < src.size() && src[i + 1] == '{') {
            b += '{';
            i += 2;
            continue;
        }
        if (c == '}' && i + 1 < src.size() && src[i + 1] == '}') {
            b += '}';
            i += 2;
            continue;
        }
        size_t index, end;
        long width;
        if (c == '{' && ReadPlaceholder(src, i, index, width, end) && index < list.size()) {
            piece.clear();
            list[index]->AppendTo(piece);
            // The width counts bytes, not visible characters. With 42, "{0,5}" puts three spaces
            // before it and "{0,-5}" three after; a longer text is not cut.
            size_t w = static_cast<size_t>(width < 0 ? -width : width);
            if (width > 0 && piece.size() < w) b.append(w - piece.size(), ' ');
            b += piece;
            if (width < 0 && piece.size() < w) b.append(w - piece.size(), ' ');
            i = end;
            continue;
        }
        // Ordinary characters, lone braces and the "{" of a refused placeholder end here. Only one
        // character is copied, so the remainder of the placeholder is scanned again as plain text.
        b += c;
        ++i;
    }
    return b;
}

// The reference is to the one buffer of the World, so a second call empties what an earlier
// borrower has gathered.
std::string& QString::GetShareStringBuilder() {
    std::string& s = CurrentBuilders().share;
    s.clear();
    return s;
}

}  // namespace sizzle
