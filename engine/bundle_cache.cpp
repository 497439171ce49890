// The hash-keyed bundle cache and bundle downloads.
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

namespace engine {

using json = nlohmann::ordered_json;
using namespace bundle_detail;

// ---------------------------------------------------------------- cache and requests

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
        return std::nullopt;
    }
    return bytes;
}

void BundleCache::Store(const std::string& hash, std::string_view bytes) {
    if (!IsValidHash(hash) || !EqualsIgnoreCase(Md5Hex(bytes), hash)) return;
    std::string why;
    if (!WriteFileAtomic(folder() + "/" + hash, bytes, &why)) LogWarning("bundle cache: " + why);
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
