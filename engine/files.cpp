/*
 * Reads, writes and lists files through POSIX calls and std::filesystem, and checks relative paths
 * before they are joined to a folder. Nothing is kept between calls. A failure shows in the return
 * value, and functions that take an `error` pointer also describe it there when it is not null. A
 * write goes through a fixed order: parent folder, temporary file, content, optional flush, close,
 * rename. Changing that order would let readers see a half-written file.
 */
#include "engine/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace engine {

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Reads errno, so call it straight after the failing call, before anything else can overwrite the
// value.
std::string Errno(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// write() may take only part of the data: if 60 of 100 bytes go out, the next round sends the
// other 40. On false, errno still describes the failed write.
bool WriteAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// True when `p` equals `base` or lies below it (both already canonical).
bool IsWithin(const fs::path& base, const fs::path& p) {
    auto b = base.begin(), e = base.end();
    auto q = p.begin();
    for (; b != e; ++b, ++q) {
        // Compares whole path components, not characters, so /data/ab does not count as lying
        // within /data/a.
        if (q == p.end() || *q != *b) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadFile(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, Errno("cannot open", path));
        return std::nullopt;
    }
    std::string data;
    char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The message is built before close(), which could change errno.
            SetError(error, Errno("cannot read", path));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

bool EnsureDir(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // create_directories also returns false for a folder that already exists, so the result is
    // judged by what is there now.
    if (fs::is_directory(path)) return true;
    SetError(error, "cannot create folder " + path + ": " + (ec ? ec.message() : "not a folder"));
    return false;
}

bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error, Flush flush) {
    fs::path target(path);
    fs::path dir = target.parent_path();
    if (!dir.empty() && !EnsureDir(dir.string(), error)) return false;
    // The temporary file sits in the target's folder because rename() cannot cross file systems.
    // mkstemp replaces the X's in place, so `tmpl` then holds the real name.
    std::string tmpl = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        SetError(error, Errno("cannot create a temporary file for", path));
        return false;
    }
    // mkstemp makes the file 0600; ordinary data files get the usual mode.
    ::fchmod(fd, 0644);
    // The flush comes before the rename, so the final name does not reach the disk ahead of its
    // content.
    bool ok = WriteAll(fd, data) && (flush == Flush::Replace || ::fsync(fd) == 0);
    if (!ok) SetError(error, Errno("cannot write", tmpl));
    // close() can report a late write error. Testing `ok` keeps an earlier message from being
    // overwritten.
    if (::close(fd) != 0 && ok) {
        ok = false;
        SetError(error, Errno("cannot close", tmpl));
    }
    if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
        SetError(error, Errno("cannot rename onto", path));
    }
    // Failures after mkstemp end up here, so the temporary file does not stay behind.
    if (!ok) {
        ::unlink(tmpl.c_str());
        return false;
    }
    if (flush == Flush::Replace) return true;
    // Make the rename itself durable.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::vector<std::string> ListFiles(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) return out;
    for (; it != end; it.increment(ec)) {
        // An error during the walk ends it, and the paths found so far are still returned.
        if (ec) break;
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        out.push_back(fs::relative(it->path(), dir, fec).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool ResolveInside(const std::string& base, const std::string& relative, std::string* out) {
    if (base.empty() || relative.empty() || relative.front() == '/') return false;
    if (relative.find('\\') != std::string::npos || relative.find('\0') != std::string::npos) return false;

    std::vector<std::string> segments;
    size_t start = 0;
    // The last segment sets start to size + 1, which ends the loop: for "a/b" start goes 0, 2, 4.
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        std::string seg = relative.substr(start, slash - start);
        start = slash + 1;
        if (seg.empty() || seg == ".") continue;
        // Refused even where it would stay inside, as in "a/../b".
        if (seg == "..") return false;
        segments.push_back(std::move(seg));
    }
    if (segments.empty()) return false;

    std::error_code ec;
    // Resolves links in the base itself, so that it can be compared with the canonical link
    // targets below. The base need not exist yet.
    fs::path root = fs::weakly_canonical(fs::absolute(base, ec), ec);
    if (ec) return false;

    // Walk the part of the path that exists; every symbolic link on it must lead inside.
    fs::path cur = root;
    for (const auto& seg : segments) {
        fs::path next = cur / seg;
        auto st = fs::symlink_status(next, ec);
        if (ec || !fs::exists(st)) break;  // the rest does not exist yet: nothing more to follow
        if (fs::is_symlink(st)) {
            fs::path target = fs::canonical(next, ec);
            if (ec) return false;  // points nowhere or loops
            if (!IsWithin(root, target)) return false;
            // Later segments are looked up in the link's real target.
            cur = target;
        } else {
            cur = next;
        }
    }

    // Built on `base` as given, not on the resolved root: "/d/" and "a//./b" give "/d/a/b".
    std::string joined = base;
    for (const auto& seg : segments) {
        if (joined.back() != '/') joined += '/';
        joined += seg;
    }
    if (out) *out = std::move(joined);
    return true;
}

}  // namespace engine
