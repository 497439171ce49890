/*
 * Gathers static helpers for time stamps, number and date texts, encodings, delays and small
 * interface tasks. The stamp functions share one scale, calendar seconds counted from kStampEpoch,
 * so a value made by one can be handed to another; GetTimestampFormat instead adds the time zone's
 * own offset. Delays, random text and the ad tips flag live in the current World. Without a World,
 * the clock falls back to the system's, random text is empty and the delay helpers built on After
 * do not run their action.
 */
#include "base/game_tool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/hooks.h"
#include "base/qstring.h"
#include "engine/armature.h"
#include "engine/hash.h"
#include "engine/ui.h"

namespace sizzle {

namespace {

// 1970-01-01 08:00:00 as seconds of the wall-clock calendar.
constexpr int64_t kStampEpoch = 8 * 3600;

// Rounds down where plain division rounds toward zero: FloorDiv(-1200, 86400) is -1, not 0.
// Without this, times before the epoch would be put in the following day.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Exact halves go to the even neighbour: 10.5 gives 10, 11.5 gives 12 and -2.5 gives -2.
int64_t RoundHalfEven(double d) {
    double r = std::floor(d);
    double frac = d - r;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
    return static_cast<int64_t>(r);
}

// The World's clock comes first, so stamps agree with the time the game itself runs on; the system
// clock serves only when there is no World.
double WallNow() {
    if (engine::World* w = engine::World::Current()) return w->WallClock();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// --- one decimal, halves away from zero, on the 15-significant-digit value ---
std::string OneDecimal(double q) {
    if (!std::isfinite(q)) return QString::NumberText(q);
    bool negative = q < 0;
    char buf[64];
    // Rounding works on these printed digits, not on the binary value. 0.15 is stored slightly
    // below 0.15, yet prints as 1.50000000000000e-01, so its hundredths digit is 5 and the result
    // is 0.2.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(q));
    // buf: d.dddddddddddddde[+-]xx
    std::string digits;
    digits += buf[0];
    digits.append(buf + 2, 14);
    int exp = std::atoi(std::strchr(buf, 'e') + 1);
    // Index 0 holds the digit of 10^exp. Places before the first or after the fifteenth digit read
    // as 0.
    auto digitAt = [&](int place) -> int {  // digit of 10^place
        int i = exp - place;
        return i >= 0 && i < 15 ? digits[i] - '0' : 0;
    };
    // The value in tenths, as decimal digits, most significant first.
    std::string tenths;
    // Starting no lower than the units gives small values a digit before the point: 0.05 yields
    // "00" here and "0.1" after rounding.
    for (int place = std::max(exp, 0); place >= -1; --place) tenths += char('0' + digitAt(place));
    // The carry runs left through the nines and may add a digit: 999.95 yields "9999", becomes
    // "10000" and prints as "1000.0".
    if (digitAt(-2) >= 5) {
        int i = static_cast<int>(tenths.size()) - 1;
        while (i >= 0 && tenths[i] == '9') tenths[i--] = '0';
        if (i >= 0)
            ++tenths[i];
        else
            tenths.insert(tenths.begin(), '1');
    }
    size_t lead = 0;
    while (lead + 2 < tenths.size() && tenths[lead] == '0') ++lead;
    tenths.erase(0, lead);
    // The sign is dropped when nothing but zeros is left, so -0.04 prints as "0.0".
    std::string out = negative && tenths.find_first_not_of('0') != std::string::npos ? "-" : "";
    out += tenths.substr(0, tenths.size() - 1);
    out += '.';
    out += tenths.back();
    return out;
}

// The scale moves the point where a unit begins, not the divisor: 1500 gives "1.5K" with scale 1
// but stays a plain number with scale 10, where "K" begins at 10000. Negative numbers pass no
// threshold and stay plain.
std::string Simplify(double num, double scale) {
    if (num >= 1e9 * scale) return OneDecimal(num / 1e9) + "B";
    if (num >= 1e6 * scale) return OneDecimal(num / 1e6) + "M";
    if (num >= 1e3 * scale) return OneDecimal(num / 1e3) + "K";
    return QString::NumberText(num);
}

// A comma goes in wherever the number of digits still to come is a multiple of three: "1234567"
// becomes "1,234,567". A minus sign would be counted as a digit, so callers pass digits only.
std::string GroupThousands(std::string_view digits) {
    std::string out;
    size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Length in bytes of the UTF-8 sequence starting with `c` (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
    if (c >= 0xF0 && c <= 0xF4) return 4;
    if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
    // 0xC0 and 0xC1 could only begin overlong forms, so they fall through and count as stray
    // bytes.
    if (c >= 0xC2) return 2;
    return 1;
}

// Reads bytes as UTF-8 text: every malformed sequence becomes U+FFFD.
std::string AsUtf8Text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        size_t len = Utf8Length(c);
        bool ok = len > 1 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok) {
            unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
            // Overlong forms, surrogates and code points past U+10FFFF.
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
                (c == 0xF4 && c1 > 0x8F))
                ok = false;
        }
        // Only one byte is skipped, so the rest of a broken sequence is examined afresh: a
        // three-byte character cut after two bytes gives two replacement characters.
        if (!ok) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

// --- custom date-time patterns ---
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// The sign is not part of the width: -5 at width 2 gives "-05". Longer numbers are never cut.
void Padded(std::string& out, int64_t v, int width) {
    std::string d = std::to_string(v < 0 ? -v : v);
    if (v < 0) out += '-';
    if (static_cast<int>(d.size()) < width) out.append(width - d.size(), '0');
    out += d;
}

// For an offset of 19800 seconds, form 1 gives "+5", form 2 "+05" and form 3 "+05:30". Only form 3
// shows the minutes.
void Offset(std::string& out, int32_t offset, int form) {
    out += offset < 0 ? '-' : '+';
    int32_t a = offset < 0 ? -offset : offset;
    int h = a / 3600, m = a % 3600 / 60;
    if (form == 1)
        out += std::to_string(h);
    else
        Padded(out, h, 2);
    if (form == 3) {
        out += ':';
        Padded(out, m, 2);
    }
}

// Walks the pattern once; each case appends its text and leaves in n how many pattern characters
// it used, which moves i on. The caller must pass days and t for the same local time, because the
// weekday comes from days alone. The month must be 1 to 12, as it indexes the name table.
std::string FormatDateTime(const DateTime& t, int64_t days, int32_t offset, std::string_view f) {
    std::string out;
    size_t i = 0;
    auto run = [&](char c) {
        size_t n = 1;
        while (i + n < f.size() && f[i + n] == c) ++n;
        return static_cast<int>(n);
    };
    while (i < f.size()) {
        char c = f[i];
        int n = 1;
        switch (c) {
            case 'y':
                n = run(c);
                if (n <= 2)
                    Padded(out, t.year % 100, n);
                else
                    Padded(out, t.year, n);
                break;
            case 'M':
                n = run(c);
                if (n <= 2)
                    Padded(out, t.month, n);
                else if (n == 3)
                    out += std::string(kMonthNames[t.month - 1]).substr(0, 3);
                else
                    out += kMonthNames[t.month - 1];
                break;
            case 'd':
                n = run(c);
                if (n <= 2)
                    Padded(out, t.day, n);
                else if (n == 3)
                    out += std::string(kDayNames[DayOfWeek(days)]).substr(0, 3);
                else
                    out += kDayNames[DayOfWeek(days)];
                break;
            case 'H':
                n = run(c);
                Padded(out, t.hour, std::min(n, 2));
                break;
            case 'h':
                n = run(c);
                // The twelve-hour clock has no zero: hours 0 and 12 both print as 12, and 13
                // prints as 1.
                Padded(out, t.hour % 12 == 0 ? 12 : t.hour % 12, std::min(n, 2));
                break;
            case 'm':
                n = run(c);
                Padded(out, t.minute, std::min(n, 2));
                break;
            case 's':
                n = run(c);
                Padded(out, t.second, std::min(n, 2));
                break;
            case 'f':
            case 'F': {
                n = run(c);
                // Adding 1000 and cutting the first digit keeps the leading zeros: 45 ms becomes
                // "0450000". The text is then cut, not rounded, so "ff" gives "04"; more than
                // seven letters still give seven digits.
                std::string frac = std::to_string(1000 + t.millisecond).substr(1) + "0000";
                frac = frac.substr(0, std::min(n, 7));
                if (c == 'F') {
                    while (!frac.empty() && frac.back() == '0') frac.pop_back();
                    // When 'F' leaves no digits, a point written just before goes too, so "s.FFF"
                    // at a whole second prints only the seconds.
                    if (frac.empty() && !out.empty() && out.back() == '.') out.pop_back();
                }
                out += frac;
                break;
            }
            case 't':
                n = run(c);
                out += n == 1 ? (t.hour < 12 ? "A" : "P") : (t.hour < 12 ? "AM" : "PM");
                break;
            case 'z':
                n = run(c);
                Offset(out, offset, std::min(n, 3));
                break;
            case 'K':
                Offset(out, offset, 3);
                break;
            case 'g':
                n = run(c);
                out += "A.D.";
                break;
            case ':':
                out += ':';
                break;
            case '/':
                out += '/';
                break;
            case '\'':
            case '"': {
                size_t end = f.find(c, i + 1);
                // A quote that is never closed takes the rest of the pattern as literal text, and
                // the min below keeps i from passing the end.
                if (end == std::string_view::npos) end = f.size();
                out.append(f.substr(i + 1, end - i - 1));
                n = static_cast<int>(std::min(end + 1, f.size()) - i);
                break;
            }
            case '\\':
                if (i + 1 < f.size()) out += f[i + 1];
                // Two characters are used even for a backslash at the very end; i then passes the
                // size and the loop stops.
                n = 2;
                break;
            case '%':
                n = 1;
                break;  // the next letter stands alone as a pattern letter
            default:
                out += c;
                break;
        }
        i += static_cast<size_t>(n);
    }
    return out;
}

}  // namespace

// --- time ---

int64_t GameTool::GetTimestamp() {
    double wall = WallNow();
    int32_t offset = CurrentTimeZone().OffsetAt(static_cast<int64_t>(std::floor(wall)));
    // The local calendar time is measured from 08:00, so where the offset is 28800 the result
    // equals Unix time, and at offset 0 it is 28800 lower.
    return RoundHalfEven(wall + offset - kStampEpoch);
}

int GameTool::GetTimestampInt() {
    return static_cast<int>(GetTimestamp());
}

int64_t GameTool::GetUnixTimeStamp(const DateTime& time) {
    int64_t whole = CivilToSeconds(time) - kStampEpoch;
    // Whole seconds return here without passing through a double; only a part of a second needs
    // rounding, and exactly 500 ms goes to the even second.
    if (time.millisecond == 0) return whole;
    return RoundHalfEven(static_cast<double>(whole) + time.millisecond / 1000.0);
}

DateTime GameTool::GetUnixDateTime(int64_t time) {
    return CivilFromSeconds(time + kStampEpoch);
}

int64_t GameTool::GetDayStartStamp(int64_t time) {
    // The shift puts the day border at midnight of the calendar used by GetUnixDateTime. For
    // 100000: 128800 / 86400 rounds down to 1, and 86400 - 28800 gives 57600.
    return FloorDiv(time + kStampEpoch, 86400) * 86400 - kStampEpoch;
}

std::string GameTool::GetTimestampFormat(int64_t timestamp, std::string_view format) {
    // Here the stamp is taken as plain Unix seconds, without kStampEpoch: 0 with an offset of
    // 28800 and the pattern "HH:mm" gives "08:00". The day number is made from the same shifted
    // value, so the weekday fits the date.
    int32_t offset = CurrentTimeZone().OffsetAt(timestamp);
    int64_t local = timestamp + offset;
    return FormatDateTime(CivilFromSeconds(local), FloorDiv(local, 86400), offset, format);
}

// --- number texts ---

std::string GameTool::IntToString(int amount) {
    // Negative amounts also leave here, ungrouped, so no sign reaches GroupThousands.
    if (amount < 1000) return std::to_string(amount);
    return GroupThousands(std::to_string(amount));
}

std::string GameTool::SimplifyNumber(double num) {
    return Simplify(num, 1);
}
std::string GameTool::SimplifyNumber_New(double num) {
    return Simplify(num, 10);
}

// Shortens a number given as digits, which may be longer than an integer type could hold. Texts
// with other characters, a sign included, come back unchanged, and so do numbers of 30 digits or
// more, for which the units run out.
std::string GameTool::Numdispose(std::string_view num) {
    static const char* const kUnits[] = {"K", "M", "B", "T", "aa", "ab", "ac", "ad"};
    for (char c : num)
        if (c < '0' || c > '9') return std::string(num);
    size_t len = num.size();
    if (len < 4) return std::string(num);
    if (len <= 6) return GroupThousands(num);
    size_t k = (len - 6) / 3;
    if (k >= std::size(kUnits)) return std::string(num);
    // The head keeps three to five digits and the unit stands for the rest. "1234567" has headLen
    // 4 and k 0, and its next digit 5 rounds 1234 up, giving "1,235K"; "123456789" has headLen 3
    // and k 1, giving "123M".
    size_t headLen = (len - 6) % 3 + 3;
    int64_t head = 0;
    for (size_t i = 0; i < headLen; ++i) head = head * 10 + (num[i] - '0');
    if (num[headLen] >= '5') ++head;
    std::string text = std::to_string(head);
    if (text.size() > 3) text = GroupThousands(text);
    return text + kUnits[k];
}

// Counts characters, not bytes, so a cut never splits a valid UTF-8 character: "abcdef" with
// length 3 gives "abc...". Text of exactly the limit stays as it is, and a negative length counts
// as 0.
std::string GameTool::FormatStr(std::string_view src, int length) {
    size_t limit = length < 0 ? 0 : static_cast<size_t>(length);
    size_t chars = 0, cut = src.size();
    for (size_t i = 0; i < src.size(); i += Utf8Length(static_cast<unsigned char>(src[i]))) {
        if (chars == limit) cut = i;
        ++chars;
    }
    if (chars <= limit) return std::string(src);
    return std::string(src.substr(0, cut)) + "...";
}

std::string GameTool::GetRandomString(int min, int max) {
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    engine::World* w = engine::World::Current();
    if (!w) return "";
    // The upper bound is taken as exclusive, hence max + 1 to make max a possible length; likewise
    // 36 below, where index 36 of kChars would be the terminator.
    int len = w->random().Range(min, max + 1);
    std::string out;
    for (int i = 0; i < len; ++i) out += kChars[w->random().Range(0, 36)];
    return out;
}

// --- hashes and encodings ---

std::string GameTool::EncryptString(std::string_view str) {
    // This is an MD5 digest in hex, which is one-way: there is no matching decryption.
    return engine::Md5Hex(str);
}
std::string GameTool::SHA1_Encrypt(std::string_view Source_String) {
    return engine::Sha1Hex(Source_String);
}

std::string GameTool::Base64Encode(std::string_view str) {
    // Encodes twice, and Base64Decode undoes both rounds: "a" becomes "YQ==" and then "WVE9PQ==".
    // Changing one side alone breaks the pair.
    return engine::Base64Encode(engine::Base64Encode(str));
}

std::string GameTool::Base64Decode(std::string_view str) {
    std::string once, twice;
    // A failure in either round gives the empty string, with no other sign of the error.
    if (!engine::Base64Decode(str, once)) return "";
    if (!engine::Base64Decode(AsUtf8Text(once), twice)) return "";
    return AsUtf8Text(twice);
}

// --- JSON ---

bool GameTool::JsonHasKey(const nlohmann::ordered_json& data, std::string_view key) {
    return JsonTool::ContainsKey(data, key);
}

void GameTool::LogJsonFailure(std::string_view text) {
    Debuger::LogError(std::string(">>>>>json转model失败: ").append(text));
}

std::string GameTool::JsonText(const nlohmann::ordered_json& data) {
    // Compact text with non-ASCII characters left as they are. The replace handler puts U+FFFD for
    // invalid UTF-8, where the library's default would throw.
    return data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// --- delays and time control ---

namespace {
engine::TimerHandle After(std::function<void()> action, float delay, engine::Clock clock) {
    if (!action) return {};
    engine::World* w = engine::World::Current();
    if (!w) return {};
    // A delay of zero or less runs the action inside this call, before the caller gets the empty
    // handle back.
    if (delay <= 0) {
        action();
        return {};
    }
    return w->Delay(delay, std::move(action), clock);
}
}  // namespace

engine::TimerHandle GameTool::DelayNoUpdateAction(std::function<void()> action, float delay) {
    // This variant counts on the Scaled clock, while DelayAction and DelayActionForLua count on
    // the Real one.
    return After(std::move(action), delay, engine::Clock::Scaled);
}

engine::TimerHandle GameTool::DelayAction(std::function<void()> action, float delay) {
    return After(std::move(action), delay, engine::Clock::Real);
}

engine::TimerHandle GameTool::DelayActionForLua(std::function<void()> func, float delay) {
    return After(std::move(func), delay, engine::Clock::Real);
}

// A coroutine, so the action is taken by value to live in its frame across the wait. Unlike the
// helpers above, it reaches the await even when the delay is zero.
engine::Routine GameTool::DelayToInvoke(std::function<void()> action, float delaySeconds) {
    co_await engine::Seconds(delaySeconds);
    if (action) action();
}

void GameTool::PauseGame() {
    engine::Time::timeScale(0);
}
void GameTool::RestartGame() {
    // Sets the scale to 1 whatever it was before PauseGame; an earlier speed is not remembered.
    engine::Time::timeScale(1);
}

void GameTool::PreventMultipleClicks(engine::Button* button, float dealy) {
    if (!button) return;
    button->interactable = false;
    // The delayed step holds a Ref and tests it before use, since the button may be gone by the
    // time the delay ends.
    engine::Ref<engine::Button> ref = button;
    auto restore = [ref] {
        if (ref) ref->interactable = true;
    };
    if (dealy <= 0)
        restore();
    else if (engine::World* w = engine::World::Current())
        w->Delay(dealy, restore, engine::Clock::Real);
}

// --- screen, layout and device ---

float GameTool::ScreenHeight() {
    return Hooks::Current().MainViewHeight();
}
float GameTool::ScreenWidth() {
    return Hooks::Current().MainViewWidth();
}

float GameTool::GetFitScale() {
    // The factor from the screen's height to a design height of 1920: a screen 960 high gives 2.
    return 1920.0f / static_cast<float>(engine::Screen::height());
}

void GameTool::SetRectTransformSize(engine::RectTransform* trans, engine::Vector2 newSize) {
    if (!trans) return;
    engine::Rect r = trans->rect();
    engine::Vector2 size(r.width, r.height);
    engine::Vector2 d = newSize - size;
    engine::Vector2 pivot = trans->pivot();
    // The change in size is shared between the edges by the pivot: with 100 more in width and a
    // pivot x of 0.25, the left edge moves out by 25 and the right edge by 75.
    trans->offsetMin(trans->offsetMin() - engine::Vector2(d.x * pivot.x, d.y * pivot.y));
    trans->offsetMax(trans->offsetMax() + engine::Vector2(d.x * (1 - pivot.x), d.y * (1 - pivot.y)));
    // Offsets and size describe the same rectangle; the pivot point stays where it was.
    trans->sizeDelta(trans->sizeDelta() + d);
}

engine::Vector2 GameTool::Polar(float rx, float ry, float rad, float dis) {
    return {rx + std::cos(rad) * dis, ry + std::sin(rad) * dis};
}

float GameTool::GetClipLength(engine::ArmatureComponent* animator, std::string_view clip) {
    if (!animator || clip.empty()) return 0.0f;
    // The first clip with the name decides; a name that is not found gives 0, the same as a null
    // animator.
    for (const auto& c : animator->clips)
        if (c.name == clip) return c.duration;
    return 0.0f;
}

bool GameTool::IsFloatEqual(float f1, float f2) {
    // The tolerance is absolute. From 128 upward neighbouring floats lie farther apart than this,
    // so there only identical values pass.
    return std::fabs(f1 - f2) < 0.00001f;
}

engine::native::Value GameTool::Current() {
    return std::monostate{};
}

bool GameTool::IsAndroidAPILevelEnough(std::string_view operatingSystem) {
    // Rejects only texts that contain one of these two marks; any other text, even an empty one,
    // counts as enough.
    return operatingSystem.find("API-21") == std::string_view::npos &&
           operatingSystem.find("API-22") == std::string_view::npos;
}

bool GameTool::IsSpecialNotchInScreen(std::string_view deviceModel) {
    return deviceModel == "LM-V405(9)";
}

std::string GameTool::GetAppsFlyerId() {
    return "";
}
bool GameTool::HasAppsFlayerID() {
    return false;
}

namespace {
// Kept in a slot of the World, so each World has its own flag. Without a World it reads as false
// and a write is dropped.
struct CloseTipsFlag {
    bool on = false;
};
}  // namespace

void GameTool::ShowADCloseTips() {
    bShowCloseADTips(true);
}

bool GameTool::bShowCloseADTips() {
    engine::World* w = engine::World::Current();
    return w && w->Slot<CloseTipsFlag>().on;
}

void GameTool::bShowCloseADTips(bool on) {
    if (engine::World* w = engine::World::Current()) w->Slot<CloseTipsFlag>().on = on;
}

void GameTool::SendEvent(const std::string& eventName, const std::string& /*value: not sent*/) {
    Debuger::Log(">>>>>上传事件打点: " + eventName);
    Hooks::Current().SendEvent(eventName);
}

void GameTool::SendAfPurchase(const std::string& /*value*/) {}

}  // namespace sizzle
