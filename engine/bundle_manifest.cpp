// The bundle manifest: bundles, their hashes and dependencies.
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

// ---------------------------------------------------------------- manifest

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string_view text, std::string* error) {
    // Parse errors do not throw here; they give a discarded value that is not an object.
    json j = json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("bundles") || !j["bundles"].is_array()) {
        SetError(error, "manifest is not a JSON object with a \"bundles\" array");
        return nullptr;
    }
    auto m = std::make_shared<AssetBundleManifest>();
    // Problems with single bundles are collected instead of ending the parse. The manifest is
    // still returned and error is set as well, so callers must judge failure by a null result, not
    // by the error text.
    std::vector<std::string> problems;
    for (size_t i = 0; i < j["bundles"].size(); ++i) {
        const json& b = j["bundles"][i];
        Entry e;
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string()) {
            problems.push_back("bundles[" + std::to_string(i) + "]: no name");
            continue;
        }
        e.name = b["name"].get<std::string>();
        if (!IsSafeRelativePath(e.name)) {
            problems.push_back("bundles[" + std::to_string(i) + "]: unsafe name \"" + e.name + "\"");
            continue;
        }
        // Has sees only the entries accepted so far, so the first of two bundles with the same
        // name wins.
        if (m->Has(e.name)) {
            problems.push_back("bundles[" + std::to_string(i) + "]: duplicate \"" + e.name + "\"");
            continue;
        }
        // A missing hash, or one that is not a string, is not reported as a problem.
        if (b.contains("hash") && b["hash"].is_string()) e.hash = b["hash"].get<std::string>();
        if (b.contains("dependencies") && !ReadStringList(b["dependencies"], e.dependencies)) {
            problems.push_back("bundles[" + std::to_string(i) + "]: dependencies must be a list of names");
            // ReadStringList may have added some names before it met the bad element; clearing
            // them keeps the bundle with no dependencies rather than a partial list.
            e.dependencies.clear();
        }
        m->entries_.push_back(std::move(e));
    }
    // A dependency must name a bundle of the manifest.
    for (auto& e : m->entries_) {
        // This needs a second pass, since a bundle may depend on one listed later in the file. A
        // bundle that names itself is dropped here too.
        std::vector<std::string> kept;
        for (auto& d : e.dependencies) {
            if (m->Has(d) && d != e.name)
                kept.push_back(d);
            else
                problems.push_back(e.name + ": unknown dependency \"" + d + "\"");
        }
        e.dependencies = std::move(kept);
    }
    if (!problems.empty()) {
        std::string all;
        for (auto& p : problems) all += (all.empty() ? "" : "; ") + p;
        SetError(error, all);
    }
    return m;
}

// The ordered json type keeps the keys in the order written here, and the output has the shape
// that Parse reads.
std::string AssetBundleManifest::ToJson() const {
    json list = json::array();
    for (auto& e : entries_)
        list.push_back(json{{"name", e.name}, {"hash", e.hash}, {"dependencies", e.dependencies}});
    return json{{"bundles", std::move(list)}}.dump(1);
}

// Makes none of the checks that Parse makes. If a name is added twice, Find returns the earlier
// entry.
void AssetBundleManifest::Add(Entry e) {
    entries_.push_back(std::move(e));
}

// The pointer refers to an element of entries_, so do not hold it across a call to Add.
const AssetBundleManifest::Entry* AssetBundleManifest::Find(std::string_view name) const {
    for (auto& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

bool AssetBundleManifest::Has(std::string_view name) const {
    return Find(name) != nullptr;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> r;
    for (auto& e : entries_) r.push_back(e.name);
    return r;
}

// An unknown bundle gives an empty list, the same answer as a bundle without dependencies; use Has
// to tell them apart.
std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view name) const {
    const Entry* e = Find(name);
    return e ? e->dependencies : std::vector<std::string>{};
}

// Walks the dependencies breadth first, nearest ones first. If A needs B and C, and B needs D, the
// result for A is B, C, D.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view name) const {
    std::vector<std::string> out;
    // Starting with the name itself keeps it out of the result, and since a name is queued only
    // when first seen, a cycle such as A to B to A ends.
    std::set<std::string, std::less<>> seen{std::string(name)};
    std::deque<std::string> queue{std::string(name)};
    while (!queue.empty()) {
        const Entry* e = Find(queue.front());
        queue.pop_front();
        // A dependency without an entry stays in the result but leads no further. This can happen
        // with entries that came through Add.
        if (!e) continue;
        for (auto& d : e->dependencies)
            if (seen.insert(d).second) {
                out.push_back(d);
                queue.push_back(d);
            }
    }
    return out;
}

std::string AssetBundleManifest::GetAssetBundleHash(std::string_view name) const {
    const Entry* e = Find(name);
    return e ? e->hash : std::string{};
}

}  // namespace engine
