// Server times of the referral records (UTC texts) in the World's time zone.
#include <cctype>
#include <cstdio>
#include <string_view>

#include "base/timezone.h"
#include "invite/invite_controller.h"

namespace sizzle {

namespace {

bool DaysOk(int64_t year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    bool End() const { return i_ >= s_.size(); }
    char Peek() const { return End() ? '\0' : s_[i_]; }
    bool Eat(char c) {
        if (Peek() != c) return false;
        ++i_;
        return true;
    }
    // Exactly `min`..`max` digits.
    bool Number(int min, int max, int64_t& out) {
        size_t start = i_;
        out = 0;
        while (!End() && i_ - start < static_cast<size_t>(max) &&
               std::isdigit(static_cast<unsigned char>(s_[i_])))
            out = out * 10 + (s_[i_++] - '0');
        return i_ - start >= static_cast<size_t>(min);
    }
    void SkipDigits() {
        while (!End() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
    }

private:
    std::string_view s_;
    size_t i_ = 0;
};

// The moment a date-time text names, in Unix seconds. A text without a zone is UTC; "Z" and
// "+hh:mm" / "-hhmm" are honoured. Forms: date "yyyy-MM-dd" or "yyyy/MM/dd", then optionally
// " " or "T" and "HH:mm[:ss[.fraction]]".
bool ParseUtc(std::string_view text, int64_t& out) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    Reader r(text);
    int64_t y, mo, d, h = 0, mi = 0, sec = 0;
    if (!r.Number(4, 4, y)) return false;
    char sep = r.Peek();
    if (sep != '-' && sep != '/') return false;
    r.Eat(sep);
    if (!r.Number(1, 2, mo) || !r.Eat(sep) || !r.Number(1, 2, d)) return false;
    if (!DaysOk(y, static_cast<int>(mo), static_cast<int>(d))) return false;
    if (r.Eat(' ') || r.Eat('T')) {
        if (!r.Number(1, 2, h) || !r.Eat(':') || !r.Number(1, 2, mi)) return false;
        if (r.Eat(':')) {
            if (!r.Number(1, 2, sec)) return false;
            if (r.Eat('.')) r.SkipDigits();
        }
        if (h > 23 || mi > 59 || sec > 59) return false;
    }
    int64_t offset = 0;
    if (r.Eat('Z')) {
    } else if (char s = r.Peek(); s == '+' || s == '-') {
        r.Eat(s);
        int64_t oh, om = 0;
        if (!r.Number(2, 2, oh)) return false;
        r.Eat(':');
        if (!r.End() && !r.Number(2, 2, om)) return false;
        if (oh > 14 || om > 59) return false;
        offset = (s == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    }
    if (!r.End()) return false;
    DateTime t;
    t.year = y;
    t.month = static_cast<int>(mo);
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(h);
    t.minute = static_cast<int>(mi);
    t.second = static_cast<int>(sec);
    out = CivilToSeconds(t) - offset;
    return true;
}

}  // namespace

std::string InviteController::ConvertUtcTime2LocalTime(const std::string& text) {
    if (text.empty()) return "";
    int64_t moment;
    if (!ParseUtc(text, moment)) {
        // An unreadable time counts as the earliest date there is.
        DateTime first;
        first.year = 1;
        moment = CivilToSeconds(first);
    }
    // The zone's offset in force at that moment, so summer times read right.
    DateTime local = CivilFromSeconds(moment + CurrentTimeZone().OffsetAt(moment));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(local.year),
                  local.month, local.day, local.hour, local.minute, local.second);
    return buf;
}

}  // namespace sizzle
