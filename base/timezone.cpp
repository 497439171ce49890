/*
 * Finds the UTC offset in force at a given instant, from TZif zone files and the POSIX rule text
 * at their end, and converts between calendar dates and seconds since 1970. A zone name is
 * checked, its file read and parsed into an immutable TimeZoneInfo, and the outcome, good or bad,
 * is kept in a process-wide cache under a mutex. OffsetAt then searches the stored transitions and
 * turns to the rule for times after the last one. CurrentTimeZone remembers the zone of the
 * current World and falls back to UTC.
 */
#include "base/timezone.h"

#include <cctype>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/world.h"

namespace sizzle {

namespace {

constexpr const char* kZoneRoot = "/usr/share/zoneinfo";
constexpr uintmax_t kMaxZoneFileSize = 1 << 20;
constexpr uint32_t kMaxTransitions = 1 << 20;
constexpr uint32_t kMaxLeaps = 1 << 16;
constexpr uint32_t kMaxChars = 1 << 16;
// Offsets outside roughly ±26 hours are not local times of any zone.
constexpr int32_t kMinOffset = -89999;
// In hours the two limits are -24:59:59 and +25:59:59.
constexpr int32_t kMaxOffset = 93599;

// Plain division rounds toward zero, which would put times before 1970 on the wrong day: -1 /
// 86400 is 0, while this gives -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int64_t y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads big-endian numbers in sequence. The reads and Skip do no bounds check of their own, so the
// caller must first ask Has for the full number of bytes it will consume.
class ByteReader {
public:
    explicit ByteReader(std::string_view d) : d_(d) {}
    // Compares with the bytes left instead of adding n to the position, since the sum could wrap
    // for a huge n.
    bool Has(uint64_t n) const { return pos_ <= d_.size() && n <= d_.size() - pos_; }
    size_t pos() const { return pos_; }
    void Skip(size_t n) { pos_ += n; }
    uint8_t U8() { return static_cast<uint8_t>(d_[pos_++]); }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | U8();
        return v;
    }
    int64_t I64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | U8();
        return static_cast<int64_t>(v);
    }
    std::string_view Rest() const { return d_.substr(pos_); }

private:
    std::string_view d_;
    size_t pos_ = 0;
};

struct Header {
    char version = 0;
    uint32_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;
};

bool ReadHeader(ByteReader& r, Header& h, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    // The header is 44 bytes: 4 of signature, 1 version, 15 reserved and six 4-byte counts.
    if (!r.Has(44)) return fail("truncated header");
    if (r.Rest().substr(0, 4) != "TZif") return fail("not a TZif file");
    r.Skip(4);
    h.version = static_cast<char>(r.U8());
    if (h.version != 0 && (h.version < '2' || h.version > '4')) return fail("unknown TZif version");
    r.Skip(15);
    h.isutcnt = r.U32();
    h.isstdcnt = r.U32();
    h.leapcnt = r.U32();
    h.timecnt = r.U32();
    h.typecnt = r.U32();
    h.charcnt = r.U32();
    if (h.typecnt == 0 || h.typecnt > 256) return fail("bad local time type count");
    // These caps come before the counts are used for sizes and vector lengths, so a damaged file
    // cannot ask for a huge allocation.
    if (h.timecnt > kMaxTransitions || h.leapcnt > kMaxLeaps || h.charcnt > kMaxChars)
        return fail("counts out of range");
    if ((h.isutcnt != 0 && h.isutcnt != h.typecnt) || (h.isstdcnt != 0 && h.isstdcnt != h.typecnt))
        return fail("bad indicator counts");
    return true;
}

// Size of the data after a header. A transition takes its time plus a 1-byte type index, a time
// type 6 bytes, a leap second its time plus 4. One type with 4 name characters and nothing else
// gives 6 + 4 = 10. The 64-bit sums cannot wrap with the counts ReadHeader lets through.
uint64_t BlockSize(const Header& h, int timeSize) {
    return uint64_t(h.timecnt) * (timeSize + 1) + uint64_t(h.typecnt) * 6 + h.charcnt +
           uint64_t(h.leapcnt) * (timeSize + 4) + h.isstdcnt + h.isutcnt;
}

// --- POSIX rule text ---

class RuleParser {
public:
    // Walks once over the rule text. A method that fails may already have moved the position, so
    // the caller has to give up and not try another reading.
    explicit RuleParser(std::string_view s) : s_(s) {}
    bool AtEnd() const { return i_ >= s_.size(); }
    bool Peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
    bool Eat(char c) {
        if (!Peek(c)) return false;
        ++i_;
        return true;
    }
    bool Name() {
        size_t start = i_;
        if (Eat('<')) {
            while (i_ < s_.size() && s_[i_] != '>') {
                char c = s_[i_];
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-')) return false;
                ++i_;
            }
            if (!Eat('>')) return false;
            // The two brackets do not count toward the minimum of three characters: "<-03>" spans
            // 5, less 2 leaves 3.
            return i_ - start - 2 >= 3;
        }
        while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) ++i_;
        return i_ - start >= 3;
    }
    bool Number(int& out, int maxValue) {
        size_t start = i_;
        int64_t v = 0;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
            v = v * 10 + (s_[i_] - '0');
            // Stopping at the first excess keeps v small however many digits follow.
            if (v > maxValue) return false;
            ++i_;
        }
        out = static_cast<int>(v);
        return i_ > start;
    }
    // [+-]hh[:mm[:ss]] in seconds.
    bool Duration(int32_t& out, int maxHours) {
        // The sign covers the whole value: "-5:30" gives -(18000 + 1800) = -19800.
        int sign = 1;
        if (Eat('-'))
            sign = -1;
        else
            Eat('+');
        int h = 0, m = 0, sec = 0;
        if (!Number(h, maxHours)) return false;
        if (Eat(':')) {
            if (!Number(m, 59)) return false;
            if (Eat(':') && !Number(sec, 59)) return false;
        }
        out = sign * (h * 3600 + m * 60 + sec);
        return true;
    }
    // Reads one of three forms: "Mm.w.d" (month, week 1 to 5, weekday from Sunday as 0), "Jn" (day
    // 1 to 365, never counting 29 February) or a bare number (day from 0, leap day counted). The
    // clock time after "/" is optional, 02:00 by default, and may be negative or exceed a day.
    bool Date(TimeZoneInfo::Rule::Date& d) {
        if (Eat('M')) {
            d.kind = 'M';
            if (!Number(d.a, 12) || d.a < 1 || !Eat('.') || !Number(d.b, 5) || d.b < 1 || !Eat('.') ||
                !Number(d.c, 6))
                return false;
        } else if (Eat('J')) {
            d.kind = 'J';
            if (!Number(d.a, 365) || d.a < 1) return false;
        } else {
            d.kind = 'N';
            if (!Number(d.a, 365)) return false;
        }
        d.time = 7200;
        if (Eat('/') && !Duration(d.time, 167)) return false;
        return true;
    }

private:
    std::string_view s_;
    size_t i_ = 0;
};

// Seconds since the epoch of local midnight of the rule's date in `year`.
int64_t RuleDay(int64_t year, const TimeZoneInfo::Rule::Date& d) {
    int64_t jan1 = DaysFromCivil(year, 1, 1);
    int64_t days;
    if (d.kind == 'J') {
        // In this form day 60 means 1 March in any year, so leap years add one day from there on.
        days = jan1 + d.a - 1 + (IsLeap(year) && d.a >= 60 ? 1 : 0);
    } else if (d.kind == 'N') {
        days = jan1 + d.a;
    } else {
        int64_t first = DaysFromCivil(year, d.a, 1);
        // Days from the 1st to the first wanted weekday. For M3.2.0 in 2024, 1 March is a Friday
        // (5): offset (0 - 5 + 7) % 7 = 2, and the second week gives day 1 + 2 + 7 = 10. Week 5
        // means the last such weekday: M10.5.0 in 2024 first gives 34, and the loop brings it back
        // to 27.
        int offset = (d.c - DayOfWeek(first) + 7) % 7;
        int day = 1 + offset + (d.b - 1) * 7;
        while (day > DaysInMonth(year, d.a)) day -= 7;
        days = first + day - 1;
    }
    return days * 86400;
}

struct CacheEntry {
    std::shared_ptr<const TimeZoneInfo> zone;
    std::string error;
};

// Guards gCache, which is shared by all Worlds and threads of the process.
std::mutex gCacheMu;
std::unordered_map<std::string, CacheEntry> gCache;
constexpr size_t kMaxCacheEntries = 1024;

bool PlainZoneName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '/') return false;
    size_t start = 0;
    // The "<=" lets the loop see the empty segment after a trailing slash, so "Europe/" is
    // refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view seg = name.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        for (char c : seg) {
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '+' ||
                  c == '.'))
                return false;
        }
        start = end + 1;
    }
    return true;
}

// Returns either a zone or an error text. The name is checked before any file access, and the size
// before the file is read into memory.
CacheEntry LoadZone(std::string_view name, const std::string& root) {
    CacheEntry e;
    if (!PlainZoneName(name)) {
        e.error = "not a zone name";
        return e;
    }
    std::string path;
    if (!engine::ResolveInside(root, std::string(name), &path)) {
        e.error = "not a zone inside the zone folder";
        return e;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        e.error = "no such zone";
        return e;
    }
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxZoneFileSize) {
        e.error = "zone file too large";
        return e;
    }
    std::string readError;
    auto bytes = engine::ReadFile(path, &readError);
    if (!bytes) {
        e.error = "cannot read zone file: " + readError;
        return e;
    }
    e.zone = TimeZoneInfo::Parse(*bytes, std::string(name), &e.error);
    return e;
}

}  // namespace

// --- calendar ---

int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Counts years from March so that the leap day falls at the end, with eras of 400 years
    // (146097 days). For 1970-01-01 the year becomes 1969, era 4, year of era 369 and day of year
    // 306, which sums to 719468; subtracting that constant makes the date day 0.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& year, int& month, int& day) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // The corrections remove the leap days gathered so far in the era, so that dividing by 365
    // gives the right year even on its last day.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    year = yoe + era * 400 + (month <= 2);
}

int64_t CivilToSeconds(const DateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + int64_t(t.hour) * 3600 + int64_t(t.minute) * 60 +
           t.second;
}

DateTime CivilFromSeconds(int64_t seconds) {
    DateTime t;
    // Flooring keeps the rest within 0 to 86399: -1 gives day -1 and rest 86399, which is
    // 1969-12-31 23:59:59.
    int64_t days = FloorDiv(seconds, 86400);
    int64_t rest = seconds - days * 86400;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

int DayOfWeek(int64_t days) {
    // 1970-01-01 was a Thursday.
    int64_t w = (days + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// --- zones ---

std::shared_ptr<const TimeZoneInfo> TimeZoneInfo::Utc() {
    static const std::shared_ptr<const TimeZoneInfo> utc = [] {
        auto z = std::make_shared<TimeZoneInfo>();
        z->name_ = "UTC";
        return z;
    }();
    return utc;
}

std::shared_ptr<const TimeZoneInfo> TimeZoneInfo::Parse(std::string_view bytes, std::string name,
                                                        std::string* error) {
    auto fail = [&](const char* why) -> std::shared_ptr<const TimeZoneInfo> {
        if (error) *error = why;
        return nullptr;
    };
    ByteReader r(bytes);
    Header h;
    if (!ReadHeader(r, h, error)) return nullptr;
    int timeSize = 4;
    if (h.version >= '2') {
        // From version 2 on the data comes twice, first with 32-bit times and then, after a second
        // header, with 64-bit ones. The first block is measured and skipped.
        uint64_t v1 = BlockSize(h, 4);
        if (!r.Has(v1)) return fail("truncated data");
        r.Skip(static_cast<size_t>(v1));
        char v1Version = h.version;
        if (!ReadHeader(r, h, error)) return nullptr;
        if (h.version != v1Version) return fail("inconsistent headers");
        timeSize = 8;
    }
    // This one check covers the unchecked reads below, up to the footer.
    if (!r.Has(BlockSize(h, timeSize))) return fail("truncated data");

    auto z = std::make_shared<TimeZoneInfo>();
    z->name_ = std::move(name);
    std::vector<int64_t> times(h.timecnt);
    // The cast to a signed 32-bit value keeps times before 1970 negative when they are widened.
    for (auto& t : times) t = timeSize == 8 ? r.I64() : static_cast<int32_t>(r.U32());
    std::vector<uint8_t> index(h.timecnt);
    for (auto& i : index) {
        i = r.U8();
        // The index is used on `offsets` further down without another check.
        if (i >= h.typecnt) return fail("transition to an unknown time type");
    }
    std::vector<int32_t> offsets(h.typecnt);
    for (auto& o : offsets) {
        o = static_cast<int32_t>(r.U32());
        uint8_t isdst = r.U8();
        r.U8();  // designation index
        if (o < kMinOffset || o > kMaxOffset || isdst > 1) return fail("bad local time type");
    }
    r.Skip(h.charcnt + size_t(h.leapcnt) * (timeSize + 4) + h.isstdcnt + h.isutcnt);
    // OffsetAt searches by halving, which needs strictly rising times.
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] <= times[i - 1]) return fail("transitions out of order");

    z->initialOffset_ = offsets[0];
    z->transitions_.reserve(times.size());
    for (size_t i = 0; i < times.size(); ++i) z->transitions_.push_back({times[i], offsets[index[i]]});

    if (timeSize == 8) {
        // After the skip the reader stands at the footer, a rule text between two newlines. An
        // empty one is valid and leaves the last transition's offset in force for good.
        std::string_view rest = r.Rest();
        if (rest.empty() || rest.front() != '\n') return fail("missing rule footer");
        size_t end = rest.find('\n', 1);
        if (end == std::string_view::npos) return fail("unterminated rule footer");
        std::string_view footer = rest.substr(1, end - 1);
        if (!footer.empty()) {
            if (!ParseRule(footer, z->rule_)) return fail("unreadable rule footer");
            z->hasRule_ = true;
        }
    }
    return z;
}

bool TimeZoneInfo::ParseRule(std::string_view text, Rule& out) {
    RuleParser p(text);
    Rule r;
    int32_t west = 0;
    if (!p.Name() || !p.Duration(west, 24)) return false;
    // POSIX offsets count westward, hence the sign change: "CET-1CEST" gives a standard offset of
    // +3600 and, with no second offset given, a summer offset one hour above it, 7200.
    r.stdOffset = -west;
    if (p.AtEnd()) {
        out = r;
        return true;
    }
    if (!p.Name()) return false;
    r.hasDst = true;
    r.dstOffset = r.stdOffset + 3600;
    if (!p.AtEnd() && !p.Peek(',')) {
        if (!p.Duration(west, 24)) return false;
        r.dstOffset = -west;
    }
    if (p.Eat(',')) {
        if (!p.Date(r.start) || !p.Eat(',') || !p.Date(r.end)) return false;
    } else {
        // No dates: the customary default of the rule format.
        r.start = {'M', 3, 2, 0, 7200};
        r.end = {'M', 11, 1, 0, 7200};
    }
    if (!p.AtEnd()) return false;
    out = r;
    return true;
}

int32_t TimeZoneInfo::RuleOffsetAt(int64_t t) const {
    if (!rule_.hasDst) return rule_.stdOffset;
    int64_t year;
    int month, day;
    // The year is taken from the local standard time, since near New Year it can differ from the
    // UTC year.
    CivilFromDays(FloorDiv(t + rule_.stdOffset, 86400), year, month, day);
    // Each change is written in the clock time in force just before it, so the start is converted
    // with the standard offset and the end with the summer one. With +1 and +2 hours, a start at
    // 02:00 and an end at 03:00 both fall at 01:00 UTC.
    int64_t start = RuleDay(year, rule_.start) + rule_.start.time - rule_.stdOffset;
    int64_t end = RuleDay(year, rule_.end) + rule_.end.time - rule_.dstOffset;
    // South of the equator summer time runs across New Year, so the start lies after the end, and
    // the test excludes the winter gap between them.
    bool dst = start < end ? (t >= start && t < end) : !(t >= end && t < start);
    return dst ? rule_.dstOffset : rule_.stdOffset;
}

int32_t TimeZoneInfo::OffsetAt(int64_t t) const {
    if (transitions_.empty()) return hasRule_ ? RuleOffsetAt(t) : initialOffset_;
    if (t < transitions_.front().at) return initialOffset_;
    if (t >= transitions_.back().at && hasRule_) return RuleOffsetAt(t);
    // Last transition at or before t.
    size_t lo = 0, hi = transitions_.size();
    // Throughout the loop the entry at lo is at or before t, and hi is past the end or an entry
    // after t. The early returns above make this true at the start.
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (transitions_[mid].at <= t)
            lo = mid;
        else
            hi = mid;
    }
    return transitions_[lo].offset;
}

std::shared_ptr<const TimeZoneInfo> FindTimeZone(std::string_view name, std::string* error) {
    return FindTimeZone(name, kZoneRoot, error);
}

std::shared_ptr<const TimeZoneInfo> FindTimeZone(std::string_view name, const std::string& zoneRoot,
                                                 std::string* error) {
    std::string key = zoneRoot;
    key += '\n';
    key += name;
    {
        std::lock_guard lock(gCacheMu);
        auto it = gCache.find(key);
        if (it != gCache.end()) {
            if (!it->second.zone && error) *error = it->second.error;
            return it->second.zone;
        }
    }
    // The file is read without holding the lock, so two threads may load the same zone at once;
    // emplace keeps the first entry. Failures are stored too, so a zone file added later is not
    // noticed by this process. Once the cache is full, further names are read anew on each call.
    CacheEntry e = LoadZone(name, zoneRoot);
    if (!e.zone && error) *error = e.error;
    std::lock_guard lock(gCacheMu);
    if (gCache.size() < kMaxCacheEntries) gCache.emplace(key, e);
    return e.zone;
}

const TimeZoneInfo& CurrentTimeZone() {
    engine::World* w = engine::World::Current();
    if (!w) return *TimeZoneInfo::Utc();
    struct ZoneSlot {
        std::string name;
        std::shared_ptr<const TimeZoneInfo> zone;
    };
    auto& slot = w->Slot<ZoneSlot>();
    // Comparing names notices a change of the World's zone. The returned reference is backed by
    // this slot, so callers should not keep it across such a change.
    if (slot.zone && slot.name == w->timeZone()) return *slot.zone;
    std::string error;
    slot.name = w->timeZone();
    slot.zone = FindTimeZone(slot.name, &error);
    if (!slot.zone) {
        engine::LogError("time zone \"" + slot.name + "\" cannot be used (" + error +
                         "); the clock uses UTC");
        // UTC is stored under the failed name, so the next call matches above and the error is not
        // logged again until the name changes.
        slot.zone = TimeZoneInfo::Utc();
    }
    return *slot.zone;
}

}  // namespace sizzle
