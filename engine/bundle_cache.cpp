// The hash-keyed bundle cache and bundle downloads.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "engine/audio.h"
#include "engine/bundle.h"
#include "engine/bundle_detail.h"
#include "engine/files.h"
#include "engine/hash.h"
#include "engine/sprite.h"
#include "engine/template.h"
#include "engine/web.h"
#include "engine/world.h"

namespace engine {

using json = nlohmann::ordered_json;
using namespace bundle_detail;

// ---------------------------------------------------------------- cache and requests

namespace {

// Where this process last stored each bundle (by hash). A device folder of the same process
// gets the bundle as a hard link to that file: one copy of the bytes on disk for every client of
// a swarm, and no data written per client. Cached bundles are never written in place (a store
// replaces the name, a damaged one is unlinked), so devices sharing the file cannot see each
// other's changes.
class StoredBundles {
public:
    std::string Find(const std::string& hash) {
        std::lock_guard lock(mu_);
        auto it = paths_.find(hash);
        return it == paths_.end() ? std::string() : it->second;
    }
    void Forget(const std::string& hash) {
        std::lock_guard lock(mu_);
        paths_.erase(hash);
    }
    void Remember(const std::string& hash, const std::string& path) {
        std::lock_guard lock(mu_);
        if (paths_.size() >= kMax) paths_.clear();
        paths_[hash] = path;
    }

private:
    static constexpr size_t kMax = 4096;
    std::mutex mu_;
    std::unordered_map<std::string, std::string> paths_;
};

StoredBundles& Stored() {
    static auto* s = new StoredBundles();  // never destroyed: Worlds may end after main
    return *s;
}

// Writes `bytes` under a temporary name and renames it onto `path`: a reader sees the old file
// or the whole new one. Without fsync: this is a cache whose reads check every file's MD5 and
// fetch again what a power cut damaged, so waiting for the disk buys nothing.
bool WriteCacheFile(const std::string& path, std::string_view bytes, std::string* why) {
    std::string tmpl = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        *why = "cannot create a temporary file for " + path + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0644);
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    if (!ok) *why = "cannot write " + tmpl + ": " + std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        *why = "cannot close " + tmpl + ": " + std::strerror(errno);
    }
    if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
        *why = "cannot rename onto " + path + ": " + std::strerror(errno);
    }
    if (!ok) ::unlink(tmpl.c_str());
    return ok;
}

// Links the file another device of this process stored under `path` when it still holds the
// bundle; false when there is none to link (gone, another file system).
bool LinkStored(const std::string& hash, const std::string& path, size_t size) {
    const std::string from = Stored().Find(hash);
    if (from.empty() || from == path) return false;
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0 || static_cast<size_t>(st.st_size) != size) return false;
    const std::string tmp = path + ".link-" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    if (::link(from.c_str(), tmp.c_str()) != 0) return false;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

BundleCache::BundleCache(World& w) : world_(w) {}

std::string BundleCache::folder() const {
    return world_.temporaryCachePath() + "/AssetBundleCache";
}

bool BundleCache::IsValidHash(std::string_view hash) {
    return IsHex(hash, 32);
}

std::optional<std::string> BundleCache::Read(const std::string& hash) {
    if (!IsValidHash(hash)) return std::nullopt;
    const std::string path = folder() + "/" + hash;
    auto bytes = ReadFile(path);
    if (!bytes) return std::nullopt;
    if (!EqualsIgnoreCase(Md5Hex(*bytes), hash)) {
        ::unlink(path.c_str());  // damaged: fetch it again
        Stored().Forget(hash);   // the copy it may share is damaged too: the next store writes anew
        return std::nullopt;
    }
    return bytes;
}

void BundleCache::Store(const std::string& hash, std::string_view bytes) {
    if (!IsValidHash(hash) || !EqualsIgnoreCase(Md5Hex(bytes), hash)) return;
    std::string why;
    const std::string dir = folder();
    if (!EnsureDir(dir, &why)) {
        LogWarning("bundle cache: " + why);
        return;
    }
    const std::string path = dir + "/" + hash;
    if (LinkStored(hash, path, bytes.size())) return;
    if (!WriteCacheFile(path, bytes, &why)) {
        LogWarning("bundle cache: " + why);
        return;
    }
    Stored().Remember(hash, path);
}

void BundleCache::Clear() {
    for (auto& f : ListFiles(folder())) ::unlink((folder() + "/" + f).c_str());
}

std::shared_ptr<BundleRequest> BundleRequest::Get(std::string url, std::string hash) {
    return std::shared_ptr<BundleRequest>(new BundleRequest(std::move(url), std::move(hash)));
}

WaitAwaiter BundleRequest::Send() {
    auto self = shared_from_this();
    if (!started_) {
        started_ = true;
        world_ = World::Current();
        BundleCache* cache = world_ ? &world_->Get<BundleCache>() : nullptr;
        if (cache && BundleCache::IsValidHash(hash)) {
            if (auto cached = cache->Read(hash)) {
                ++cache->hits;
                fromCache_ = true;
                Finish(std::move(*cached));
            }
        }
        if (!done_) {
            if (cache) ++cache->downloads;
            web_ = WebRequest::Get(url);
            web_->Send();
        }
    }
    return Until([self] { return self->Poll(); });
}

bool BundleRequest::Poll() {
    if (done_ || !web_ || !web_->isDone()) return done_;
    auto web = std::move(web_);
    if (web->result() != WebResult::Success || web->isHttpError()) {
        error_ = "cannot fetch " + url + ": " + (web->error().empty() ? "no answer" : web->error());
        done_ = true;
        return true;
    }
    std::string bytes = web->bytes();
    if (world_ && BundleCache::IsValidHash(hash)) world_->Get<BundleCache>().Store(hash, bytes);
    Finish(std::move(bytes));
    return true;
}

void BundleRequest::Finish(std::string bytes) {
    std::string name = url.substr(url.find_last_of('/') == std::string::npos ? 0 : url.find_last_of('/') + 1);
    if (auto q = name.find('?'); q != std::string::npos) name.resize(q);
    bundle_ = AssetBundle::LoadFromMemory(std::move(bytes), name, &error_);
    done_ = true;
}

}  // namespace engine
