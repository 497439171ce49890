// LocalDataTool: typed values on the World's key/value preference store, which itself holds only
// ints, floats and strings. Booleans, 64-bit integers, arrays and vectors map onto those entries
// by fixed key suffixes (appended with no separator) and text forms:
//
//   bool          string under key + "Bool": "True" / "False"
//   string        string under key
//   float         float under key
//   long          string under key: decimal text ("-5")
//   int           int under key
//   int array     int per element under key + "IntArray" + index, count (int) under key + "IntArray"
//   float array   the same with "FloatArray" (float elements)
//   string array  the same with "StringArray" (string elements)
//   Vector2       floats under key + "Vector2X" / "Vector2Y"
//   Vector3       floats under key + "Vector3X" / "Vector3Y" / "Vector3Z"
//   Quaternion    floats under key + "QuaternionX" / "Y" / "Z" / "W"
//
// Nothing here deletes entries or flushes the store.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace sizzle {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 0;
    bool operator==(const Quaternion&) const = default;
};

class LocalDataTool {
public:
    static void SetBool(std::string_view key, bool value);
    // False unless the entry under key + "Bool" reads "True" (any case, surrounding white space).
    static bool GetBool(std::string_view key);

    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view def = "");

    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float def = 0);

    static void SetLong(std::string_view key, int64_t value);
    // 0 when absent, and when the stored text is not a decimal 64-bit integer.
    static int64_t GetLong(std::string_view key);

    static void SetInt(std::string_view key, int value);
    // `def` when the key is absent (presence decides, not the value).
    static int GetInt(std::string_view key, int def);

    static void SetIntArray(std::string_view key, const std::vector<int>& values);
    static void SetFloatArray(std::string_view key, const std::vector<float>& values);
    static void SetStringArray(std::string_view key, const std::vector<std::string>& values);
    // Arrays of the stored count (a missing or negative count reads as none); a missing element
    // reads as 0, 0.0 or "".
    static std::vector<int> GetIntArray(std::string_view key);
    static std::vector<float> GetFloatArray(std::string_view key);
    static std::vector<std::string> GetStringArray(std::string_view key);

    static void SetVector2(std::string_view key, engine::Vector2 value);
    static void SetVector3(std::string_view key, engine::Vector3 value);
    static void SetQuaternion(std::string_view key, Quaternion value);
    // Components read 0.0 when absent (an absent quaternion is four zeros).
    static engine::Vector2 GetVector2(std::string_view key);
    static engine::Vector3 GetVector3(std::string_view key);
    static Quaternion GetQuaternion(std::string_view key);

    // The text forms, exposed for the readers of raw entries.
    static bool ParseBool(std::string_view text, bool* ok = nullptr);
    static bool ParseLong(std::string_view text, int64_t* out);
};

}  // namespace sizzle
