// The asset decoders of bundles: PNG pictures, WAV and other audio, JSON string lists.
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/audio.h"
#include "engine/bundle_detail.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "engine/web.h"
#include "engine/world.h"

namespace engine::bundle_detail {

using json = nlohmann::ordered_json;

namespace {

// Builds the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters: 44 AC 00 00 (hex) gives 44100. The top byte is widened to unsigned first, because
// shifting 0x80 or more by 24 would overflow an int. The caller checks that four bytes are there.
uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A RIFF/WAVE file: its "fmt " chunk gives rate and channels, the "data" chunk the length.

}  // namespace

// The picture's size now, its pixels when something reads them (shared with every other load of
// the same picture in the process).
std::shared_ptr<Texture2D> DecodePng(std::string_view bytes, const std::string& name, std::string* error) {
    auto tex = Texture2D::FromPng(bytes, name);
    if (!tex) SetError(error, "not a readable PNG picture");
    return tex;
}

// Walks the chunk list and stops at the first "data" chunk. The samples are not decoded: the clip
// gets its length from the chunk's size and the format fields, so "fmt " has to come before
// "data".
std::shared_ptr<AudioClip> DecodeWav(std::string_view bytes, const std::string& name, std::string* error) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        SetError(error, "not a RIFF/WAVE file");
        return nullptr;
    }
    uint16_t channels = 0, blockAlign = 0;
    uint32_t rate = 0;
    bool haveFmt = false;
    size_t pos = 12;
    while (pos + 8 <= n) {
        const uint32_t size = Le32(p + pos + 4);
        const size_t body = pos + 8;
        // The loop condition guarantees body <= n, so this subtraction cannot wrap, whatever size
        // the chunk claims.
        if (size > n - body) {
            SetError(error, "WAVE chunk runs past the end of the file");
            return nullptr;
        }
        if (std::memcmp(p + pos, "fmt ", 4) == 0) {
            // The fields read below end at byte 14 of the body, so 16 bytes cover them.
            if (size < 16) {
                SetError(error, "WAVE format chunk too short");
                return nullptr;
            }
            channels = Le16(p + body + 2);
            rate = Le32(p + body + 4);
            blockAlign = Le16(p + body + 12);
            haveFmt = true;
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            if (!haveFmt || channels == 0 || channels > 8 || rate == 0 || rate > 384000 || blockAlign == 0) {
                SetError(error, "WAVE data without a usable format chunk");
                return nullptr;
            }
            // The integer division drops an incomplete last frame. With blockAlign 4 and rate
            // 44100, 176400 bytes are 44100 frames, or 1 second.
            const double frames = static_cast<double>(size / blockAlign);
            return AudioClip::Create(name, static_cast<float>(frames / rate), static_cast<int>(rate),
                                     channels);
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: size 5 moves on
        // by 6.
        pos = body + size + (size & 1);
    }
    SetError(error, "WAVE file without a data chunk");
    return nullptr;
}

// The first four bytes decide the format. Data starting with "RIFF" is never retried as JSON.
std::shared_ptr<AudioClip> DecodeAudio(std::string_view bytes, const std::string& name, std::string* error) {
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "RIFF") return DecodeWav(bytes, name, error);
    // With exceptions off, malformed text yields a discarded value, which fails the is_object test
    // below.
    json j = json::parse(bytes, nullptr, false);
    if (!j.is_object() || !j.contains("length") || !j["length"].is_number()) {
        SetError(error, "audio entry is neither WAVE nor clip JSON with a \"length\"");
        return nullptr;
    }
    // An absent key takes the default. A present one that is not an integer, even null or 44100.0,
    // becomes -1, which the range check refuses.
    auto integer = [&](const char* key, int64_t def) -> int64_t {
        if (!j.contains(key)) return def;
        return j[key].is_number_integer() ? j[key].get<int64_t>() : -1;
    };
    const double length = j["length"].get<double>();
    const int64_t freq = integer("frequency", 44100);
    const int64_t ch = integer("channels", 2);
    // The clip counts its samples (length times frequency) in an int.
    if (!(length >= 0 && length < 86400) || freq <= 0 || freq > 384000 || ch <= 0 || ch > 8 ||
        length * static_cast<double>(freq) > 2147483647.0) {
        // Values acceptable on their own can still fail together: 50000 seconds at 44100 is
        // 2205000000 samples, more than an int holds.
        SetError(error, "audio clip JSON out of range");
        return nullptr;
    }
    return AudioClip::Create(name, static_cast<float>(length), static_cast<int>(freq), static_cast<int>(ch));
}

// Appends to `out` without clearing it. On false, the strings before the offending element are
// already in there.
bool ReadStringList(const json& j, std::vector<std::string>& out) {
    if (!j.is_array()) return false;
    for (auto& e : j) {
        if (!e.is_string()) return false;
        out.push_back(e.get<std::string>());
    }
    return true;
}

}  // namespace engine::bundle_detail
