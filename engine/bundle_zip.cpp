// Reading one entry of a bundle's zip archive, within the size limit and with its CRC checked.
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
#include "engine/bundle.h"
#include "engine/bundle_detail.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "engine/web.h"
#include "engine/world.h"

namespace engine::bundle_detail {

// Turns an archive handle held as void* back into its libzip type; the pointer must have come from
// a zip_t*.
zip_t* Zip(void* z) {
    return static_cast<zip_t*>(z);
}

std::optional<std::string> ReadZipEntry(zip_t* za, std::string_view path, std::string* error) {
    // A string_view need not end in a NUL byte, which libzip requires of the name.
    const std::string p(path);
    zip_int64_t idx = zip_name_locate(za, p.c_str(), 0);
    if (idx < 0) {
        SetError(error, "no entry \"" + p + "\"");
        return std::nullopt;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // libzip marks which fields it could fill in; without the size flag st.size must not be used.
    if (zip_stat_index(za, static_cast<zip_uint64_t>(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        SetError(error, "cannot read the entry \"" + p + "\"");
        return std::nullopt;
    }
    // Checked before the buffer is allocated, so the size an archive declares cannot cause an
    // allocation above the limit. An entry of exactly the limit is accepted.
    if (st.size > kMaxBundleEntryBytes) {
        SetError(error, "entry \"" + p + "\" is larger than the limit");
        return std::nullopt;
    }
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(idx), 0);
    if (!f) {
        SetError(error, "cannot open the entry \"" + p + "\": " + zip_strerror(za));
        return std::nullopt;
    }
    std::string data(static_cast<size_t>(st.size), '\0');
    zip_uint64_t got = 0;
    bool ok = true;
    // One zip_fread may return less than asked for. Zero or a negative result ends the loop early,
    // and got then falls short of the size.
    while (got < st.size) {
        zip_int64_t r = zip_fread(f, data.data() + got, st.size - got);
        if (r <= 0) break;
        got += static_cast<zip_uint64_t>(r);
    }
    if (got == st.size) {
        // Reading past the end makes libzip check the CRC of the whole entry.
        char extra;
        // Zero means a proper end. A negative result is a read or CRC error, and 1 means more data
        // than declared. An empty entry skips the loop but still gets this check.
        if (zip_fread(f, &extra, 1) != 0) ok = false;
    } else {
        ok = false;
    }
    // Copied before zip_fclose, because the text belongs to f.
    std::string why = ok ? "" : zip_file_strerror(f);
    zip_fclose(f);
    if (!ok) {
        SetError(error, "entry \"" + p + "\" is damaged" + (why.empty() ? "" : ": " + why));
        return std::nullopt;
    }
    return data;
}

}  // namespace engine::bundle_detail
