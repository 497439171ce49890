// Time zones read from the system's compiled zone files (TZif, under /usr/share/zoneinfo), and
// plain calendar arithmetic. Each World names its own zone, so the offset is looked up per call
// from the World's zone name and never from the process-wide TZ variable; parsed zones are
// immutable and shared between Worlds through a small cache keyed by folder and name.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sizzle {

// A calendar date and wall-clock time without a zone.
struct DateTime {
    int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const DateTime&) const = default;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day);
// Seconds since 1970-01-01 00:00:00 of a wall-clock date-time (milliseconds ignored), and back.
int64_t CivilToSeconds(const DateTime& t);
DateTime CivilFromSeconds(int64_t seconds);
// 0 = Sunday … 6 = Saturday.
int DayOfWeek(int64_t days);

class TimeZoneInfo {
public:
    // Parses the bytes of a TZif file (versions 1 to 4). nullptr and `error` set when the data is
    // truncated, inconsistent or its rule text cannot be read.
    static std::shared_ptr<const TimeZoneInfo> Parse(std::string_view bytes, std::string name,
                                                     std::string* error = nullptr);
    static std::shared_ptr<const TimeZoneInfo> Utc();

    // Seconds east of UTC in force at the Unix time `t`.
    int32_t OffsetAt(int64_t t) const;
    const std::string& name() const { return name_; }

    // The rule for instants after the last listed transition ("CST-8", "EST5EDT,M3.2.0,M11.1.0").
    struct Rule {
        int32_t stdOffset = 0;  // seconds east of UTC
        bool hasDst = false;
        int32_t dstOffset = 0;
        struct Date {
            char kind = 'M';  // 'J' (1..365, no leap day), 'N' (0..365), 'M' (month.week.weekday)
            int a = 0, b = 0, c = 0;
            int32_t time = 7200;  // seconds after local midnight, may be negative or past 24 h
        } start, end;
    };
    // Parses a POSIX TZ rule text; false when it is malformed.
    static bool ParseRule(std::string_view text, Rule& out);

private:
    struct Transition {
        int64_t at;
        int32_t offset;
    };
    std::string name_;
    int32_t initialOffset_ = 0;
    std::vector<Transition> transitions_;
    bool hasRule_ = false;
    Rule rule_;

    int32_t RuleOffsetAt(int64_t t) const;
};

// The zone `name` under the system zone folder, cached. nullptr and `error` set when the name is
// not a plain zone name inside the folder (absolute, "..", odd characters, a link leading
// outside), or the file is missing or broken.
std::shared_ptr<const TimeZoneInfo> FindTimeZone(std::string_view name, std::string* error = nullptr);
// The same under another zone folder (tests).
std::shared_ptr<const TimeZoneInfo> FindTimeZone(std::string_view name, const std::string& zoneRoot,
                                                 std::string* error);

// The current World's zone; UTC (with one logged error per World and name) when it cannot be
// read, and UTC when no World is current.
const TimeZoneInfo& CurrentTimeZone();

}  // namespace sizzle
