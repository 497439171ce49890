/*
 * Turns each typed value into one or more entries of PlayerPrefs and back. Every setter builds its
 * entry name from the caller's key, and the matching getter must build the same name, so a suffix
 * changed on one side alone orphans the values already stored. Text and counts read back are
 * checked before use, and damaged ones fall back to false, zero or an empty array instead of
 * raising an error. No state is held here; whatever a call leaves behind is in the store.
 */
#include "storage/local_data_tool.h"

#include <cctype>
#include <charconv>

#include "engine/prefs.h"

namespace sizzle {

using engine::PlayerPrefs;

namespace {

// Reserving the full length first keeps the two appends to a single allocation.
std::string Key(std::string_view key, std::string_view suffix) {
    std::string k;
    k.reserve(key.size() + suffix.size());
    k.append(key).append(suffix);
    return k;
}

// The index follows the infix directly: key "a" with "IntArray" and index 3 gives "aIntArray3",
// while the bare "aIntArray" holds the count.
std::string ElementKey(std::string_view key, std::string_view infix, size_t index) {
    return Key(key, infix) + std::to_string(index);
}

// The result is a view into the caller's text, so that text must outlive it. The casts matter
// because isspace is undefined for negative char values, which bytes above 127 can be.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The most elements an array entry is read with. The game's arrays hold a few dozen; a count
// beyond this is a damaged entry, which would otherwise cost an allocation of gigabytes and
// billions of reads.
constexpr int kMaxArrayElements = 1 << 16;

// The element count of an array entry; a negative or oversized count (a damaged entry) counts
// as none.
size_t ArrayCount(const std::string& countKey) {
    // The range is tested while the count is still an int: cast first, -1 would become a huge
    // size. 65536 is accepted, 65537 gives 0.
    int n = PlayerPrefs::GetInt(countKey, 0);
    return n > 0 && n <= kMaxArrayElements ? static_cast<size_t>(n) : 0;
}

}  // namespace

// `ok` separates a stored false from unreadable text: "False" returns false with ok true, "yes"
// returns false with ok false.
bool LocalDataTool::ParseBool(std::string_view text, bool* ok) {
    std::string_view t = Trim(text);
    bool known = EqualsNoCase(t, "true") || EqualsNoCase(t, "false");
    if (ok) *ok = known;
    return known && EqualsNoCase(t, "true");
}

// `*out` is written only on success, so a caller's earlier value survives a refused text.
bool LocalDataTool::ParseLong(std::string_view text, int64_t* out) {
    std::string_view t = Trim(text);
    // from_chars takes a minus but no plus, so the plus is removed by hand. The check after it
    // refuses "+-5", which would otherwise read as -5.
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        if (!t.empty() && t.front() == '-') return false;
    }
    if (t.empty()) return false;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Stopping early counts as failure, so "12a" is refused instead of giving 12; a number beyond
    // 64 bits is reported through ec.
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    *out = v;
    return true;
}

void LocalDataTool::SetBool(std::string_view key, bool value) {
    PlayerPrefs::SetString(Key(key, "Bool"), value ? "True" : "False");
}

bool LocalDataTool::GetBool(std::string_view key) {
    return ParseBool(PlayerPrefs::GetString(Key(key, "Bool"), ""));
}

void LocalDataTool::SetString(std::string_view key, std::string_view value) {
    PlayerPrefs::SetString(key, value);
}

std::string LocalDataTool::GetString(std::string_view key, std::string_view def) {
    return PlayerPrefs::GetString(key, def);
}

void LocalDataTool::SetFloat(std::string_view key, float value) {
    PlayerPrefs::SetFloat(key, value);
}

float LocalDataTool::GetFloat(std::string_view key, float def) {
    return PlayerPrefs::GetFloat(key, def);
}

// Stored as text because an int entry cannot hold 64 bits. The key has no suffix, so SetString
// under the same key overwrites this value.
void LocalDataTool::SetLong(std::string_view key, int64_t value) {
    PlayerPrefs::SetString(key, std::to_string(value));
}

// A result of 0 can mean absent, damaged or a stored zero; callers that must tell these apart need
// the raw entry.
int64_t LocalDataTool::GetLong(std::string_view key) {
    if (!PlayerPrefs::HasKey(key)) return 0;
    int64_t v = 0;
    return ParseLong(PlayerPrefs::GetString(key, ""), &v) ? v : 0;
}

void LocalDataTool::SetInt(std::string_view key, int value) {
    PlayerPrefs::SetInt(key, value);
}

int LocalDataTool::GetInt(std::string_view key, int def) {
    return PlayerPrefs::GetInt(key, def);
}

// The count goes last, so a growing array is not announced before its elements exist. Writing {9}
// over {1, 2, 3} leaves elements 1 and 2 in the store, but the count of 1 hides them.
void LocalDataTool::SetIntArray(std::string_view key, const std::vector<int>& values) {
    for (size_t i = 0; i < values.size(); ++i) PlayerPrefs::SetInt(ElementKey(key, "IntArray", i), values[i]);
    PlayerPrefs::SetInt(Key(key, "IntArray"), static_cast<int>(values.size()));
}

void LocalDataTool::SetFloatArray(std::string_view key, const std::vector<float>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        PlayerPrefs::SetFloat(ElementKey(key, "FloatArray", i), values[i]);
    PlayerPrefs::SetInt(Key(key, "FloatArray"), static_cast<int>(values.size()));
}

// An array longer than kMaxArrayElements is written in full, yet its count is refused on reading
// and it comes back empty.
void LocalDataTool::SetStringArray(std::string_view key, const std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        PlayerPrefs::SetString(ElementKey(key, "StringArray", i), values[i]);
    PlayerPrefs::SetInt(Key(key, "StringArray"), static_cast<int>(values.size()));
}

std::vector<int> LocalDataTool::GetIntArray(std::string_view key) {
    size_t n = ArrayCount(Key(key, "IntArray"));
    std::vector<int> r(n);
    for (size_t i = 0; i < n; ++i) r[i] = PlayerPrefs::GetInt(ElementKey(key, "IntArray", i), 0);
    return r;
}

std::vector<float> LocalDataTool::GetFloatArray(std::string_view key) {
    size_t n = ArrayCount(Key(key, "FloatArray"));
    std::vector<float> r(n);
    for (size_t i = 0; i < n; ++i) r[i] = PlayerPrefs::GetFloat(ElementKey(key, "FloatArray", i), 0);
    return r;
}

std::vector<std::string> LocalDataTool::GetStringArray(std::string_view key) {
    size_t n = ArrayCount(Key(key, "StringArray"));
    std::vector<std::string> r(n);
    for (size_t i = 0; i < n; ++i) r[i] = PlayerPrefs::GetString(ElementKey(key, "StringArray", i), "");
    return r;
}

// The dimension is part of the suffix, so a Vector2 and a Vector3 under one key do not touch each
// other.
void LocalDataTool::SetVector2(std::string_view key, engine::Vector2 value) {
    PlayerPrefs::SetFloat(Key(key, "Vector2X"), value.x);
    PlayerPrefs::SetFloat(Key(key, "Vector2Y"), value.y);
}

void LocalDataTool::SetVector3(std::string_view key, engine::Vector3 value) {
    PlayerPrefs::SetFloat(Key(key, "Vector3X"), value.x);
    PlayerPrefs::SetFloat(Key(key, "Vector3Y"), value.y);
    PlayerPrefs::SetFloat(Key(key, "Vector3Z"), value.z);
}

void LocalDataTool::SetQuaternion(std::string_view key, Quaternion value) {
    PlayerPrefs::SetFloat(Key(key, "QuaternionX"), value.x);
    PlayerPrefs::SetFloat(Key(key, "QuaternionY"), value.y);
    PlayerPrefs::SetFloat(Key(key, "QuaternionZ"), value.z);
    PlayerPrefs::SetFloat(Key(key, "QuaternionW"), value.w);
}

engine::Vector2 LocalDataTool::GetVector2(std::string_view key) {
    return {PlayerPrefs::GetFloat(Key(key, "Vector2X"), 0), PlayerPrefs::GetFloat(Key(key, "Vector2Y"), 0)};
}

engine::Vector3 LocalDataTool::GetVector3(std::string_view key) {
    return {PlayerPrefs::GetFloat(Key(key, "Vector3X"), 0), PlayerPrefs::GetFloat(Key(key, "Vector3Y"), 0),
            PlayerPrefs::GetFloat(Key(key, "Vector3Z"), 0)};
}

// The values fill the struct by position, so this order must stay that of its fields: x, y, z, w.
// Four zeros are not the identity rotation, which has w = 1.
Quaternion LocalDataTool::GetQuaternion(std::string_view key) {
    return {
        PlayerPrefs::GetFloat(Key(key, "QuaternionX"), 0), PlayerPrefs::GetFloat(Key(key, "QuaternionY"), 0),
        PlayerPrefs::GetFloat(Key(key, "QuaternionZ"), 0), PlayerPrefs::GetFloat(Key(key, "QuaternionW"), 0)};
}

}  // namespace sizzle
