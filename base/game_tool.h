// Utilities the whole game shares: the game clock and its day boundary, number texts for the
// screens, hashes and encodings, JSON-to-record conversion, delayed calls on the game clock or the
// real clock, and screen and device queries. Everything reads the current World.
//
// The game clock: a stamp counts seconds since 1970-01-01 08:00:00 on the local wall clock of the
// World's time zone. In a UTC+8 zone it equals Unix time; elsewhere it differs from Unix time by
// the zone's offset minus eight hours. Day boundaries are midnights in that frame.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_tool.h"
#include "base/timezone.h"
#include "engine/json_record.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/native.h"
#include "engine/routine.h"
#include "engine/world.h"

namespace engine {
class ArmatureComponent;
class Button;
class RectTransform;
}  // namespace engine

namespace sizzle {

class GameTool {
public:
    // --- time ---
    // The stamp of now (the World's wall clock), rounded to the nearest second, halves to even.
    static int64_t GetTimestamp();
    static int GetTimestampInt();
    // The stamp of a local date-time, and the local date-time of a stamp.
    static int64_t GetUnixTimeStamp(const DateTime& time);
    static DateTime GetUnixDateTime(int64_t time);
    // The stamp of 00:00:00 of the day that holds the stamp `time`.
    static int64_t GetDayStartStamp(int64_t time);
    // The Unix time `timestamp` in the World's zone, written with a custom date-time pattern
    // (yyyy, yy, MM, M, MMM, dd, d, ddd, HH, H, hh, h, mm, m, ss, s, f…, F…, tt, t, z, zz, zzz, K,
    // ':' and '/', quoted literals, '\' escapes and '%'). Month and day names are English; a
    // pattern of one letter is read as that letter's field too, not as a named standard format.
    static std::string GetTimestampFormat(int64_t timestamp, std::string_view format);

    // --- number texts ---
    // Thousands separators from 1000 up ("1,234,567"); smaller amounts, negatives included, plain.
    static std::string IntToString(int amount);
    // B / M / K with one decimal (halves away from zero) from 1e9 / 1e6 / 1e3 up; the plain text
    // form below.
    static std::string SimplifyNumber(double num);
    // The same units from ten times higher (1e10 / 1e7 / 1e4).
    static std::string SimplifyNumber_New(double num);
    // Long amounts given as decimal digits: "123,456", "1,235K", "123M" … up to "ad". A text with
    // anything but digits, or of 30 digits or more, is returned unchanged.
    static std::string Numdispose(std::string_view num);
    // `src` when it has at most `length` characters, else its first `length` characters and "...".
    static std::string FormatStr(std::string_view src, int length);
    // Length drawn from min..max inclusive, characters from 0-9 and a-z (the World's Random).
    static std::string GetRandomString(int min, int max);

    // --- hashes and encodings ---
    static std::string EncryptString(std::string_view str);           // MD5, 32 lower-case hex digits
    static std::string SHA1_Encrypt(std::string_view Source_String);  // 40 lower-case hex digits
    // Base64 applied twice, and its inverse; a text that is not such an encoding decodes to "".
    static std::string Base64Encode(std::string_view str);
    static std::string Base64Decode(std::string_view str);

    // --- JSON ---
    // The record in `json` when the text is a JSON object or array that maps onto T; otherwise
    // none, after logging ">>>>>json转model失败: " and the text as an error.
    template <class T>
    requires engine::Reflectable<T>
    static std::optional<T> JsonToObject(std::string_view json) {
        T rec{};
        if (JsonCheck::IsJson(json) && engine::FromJsonText(json, rec)) return rec;
        LogJsonFailure(json);
        return std::nullopt;
    }
    template <class T>
    requires engine::Reflectable<T>
    static std::optional<T> JsonDataToObject(const nlohmann::ordered_json& jsonData) {
        T rec{};
        if (engine::FromJson(jsonData, rec)) return rec;
        LogJsonFailure(JsonText(jsonData));
        return std::nullopt;
    }
    static bool JsonHasKey(const nlohmann::ordered_json& data, std::string_view key);
    // A deep copy (records own their members, so a copy is already deep).
    template <class T>
    static T Clone(const T& obj) {
        return obj;
    }

    // --- delays and time control ---
    // After `delay` seconds of game time (frozen while the time scale is 0); at once when
    // `delay` <= 0. An empty action is skipped. Nothing runs without a current World.
    static engine::TimerHandle DelayNoUpdateAction(std::function<void()> action, float delay);
    // The same on the real clock (runs while the game is paused too).
    static engine::TimerHandle DelayAction(std::function<void()> action, float delay);
    // The real-clock delay for a script function (the binding hands it over as a callable).
    static engine::TimerHandle DelayActionForLua(std::function<void()> func, float delay);
    // A routine for the caller to start: waits `delaySeconds` of game time, then runs `action`.
    static engine::Routine DelayToInvoke(std::function<void()> action, float delaySeconds);
    static void PauseGame();
    static void RestartGame();
    // Makes the button non-interactive, and interactive again after `dealy` real seconds (if it
    // still exists then).
    static void PreventMultipleClicks(engine::Button* button, float dealy);

    // --- screen, layout and device ---
    // Twice the main camera's orthographic half-height, and that over the screen's aspect. The
    // engine has no camera, so both give the no-camera answer 0.
    static float ScreenHeight();
    static float ScreenWidth();
    static float GetFitScale();
    static void SetRectTransformSize(engine::RectTransform* trans, engine::Vector2 newSize);
    static engine::Vector2 Polar(float rx, float ry, float rad, float dis);
    // Seconds of one play of the first clip named `clip` in the animation component's clip table;
    // 0 without a component or name, or when no clip has the name.
    static float GetClipLength(engine::ArmatureComponent* animator, std::string_view clip);
    static bool IsFloatEqual(float f1, float f2);
    // The current Android activity object; a headless client has none.
    static engine::native::Value Current();
    // False when the operating system description names API level 21 or 22.
    static bool IsAndroidAPILevelEnough(std::string_view operatingSystem);
    // Whether the device model is the one notch model that needs special care.
    static bool IsSpecialNotchInScreen(std::string_view deviceModel);
    // Asks the device model over the native bridge (defined beside the bridge, in sdk/).
    static bool IsSpecialNotchInScreen();
    static std::string GetAppsFlyerId();
    static bool HasAppsFlayerID();
    static void ShowADCloseTips();
    static bool bShowCloseADTips();
    static void bShowCloseADTips(bool on);

    // --- analytics: logged, then handed to the native side's event upload (the SendEvent hook) ---
    static void SendEvent(const std::string& eventName, const std::string& value = "");
    static void SendAfPurchase(const std::string& value);

private:
    static void LogJsonFailure(std::string_view text);
    static std::string JsonText(const nlohmann::ordered_json& data);
};

}  // namespace sizzle
