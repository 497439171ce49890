/*
 * Runs a devserver inside the calling process, over a folder of served files and a store. Start
 * fills that folder, or takes one already published, then brings the server up on sockets or in
 * process. In process it also registers a route per base address, and requests on a route pass
 * through AnswerInProcess to the server's handlers. The routes hold a bare pointer to the server,
 * so Stop clears them while the server object still exists. GiveReferralStanding needs a
 * successful Start before it.
 */
#include "apps/sizzlewick/embedded_server.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/files.h"
#include "engine/sprite.h"
#include "engine/web.h"
#include "engine/world.h"

namespace sizzle::player {

namespace fs = std::filesystem;

namespace {
// Where the avatar of the referral standing is served, below the file port's root.
constexpr const char* kAvatarPath = "avatars/friend.png";
}  // namespace

// The flag is what tells a clock of 0 seconds from one that was never given; AnswerInProcess
// ignores `seconds` until it is set.
void SetClientClock(engine::World& world, int64_t seconds) {
    ClientClock& c = world.Get<ClientClock>();
    c.seconds = seconds;
    c.set = true;
}

namespace {

// One request of a client turned into the in-process server's form, and its answer back.
engine::LocalAnswer AnswerInProcess(devserver::Server& server, devserver::Target target, size_t baseLength,
                                    const engine::WebRequest& r) {
    devserver::LocalRequest q;
    q.target = target;
    q.method = r.method;
    // The base ends in a slash that is cut off with it, so one is put back: with a base of 20
    // characters, the path is "/" plus the URL from index 20 on. A URL shorter than the base would
    // make append throw.
    q.target_path.assign(1, '/').append(r.url, baseLength, std::string::npos);
    q.body = r.body;
    for (const auto& [k, v] : r.headers) q.headers.emplace_back(k, v);
    // The hot-update worker asks from a thread without a World: the server's own clock then.
    if (engine::World* w = engine::World::Current())
        if (const ClientClock* c = w->Find<ClientClock>(); c && c->set) q.clock = c->seconds;
    devserver::LocalResponse a = server.Answer(q);
    engine::LocalAnswer out;
    out.dropped = a.closed;
    out.status = a.status;
    if (!a.content_type.empty()) out.headers["Content-Type"] = a.content_type;
    // The size has to be read before the body is moved out below.
    out.headers["Content-Length"] = std::to_string(a.body.size());
    out.body = std::move(a.body);
    return out;
}

}  // namespace

EmbeddedServer::EmbeddedServer() = default;

EmbeddedServer::~EmbeddedServer() {
    Stop();
}

// Leaves publishedFiles, memoryStore, threads and tuning at their defaults, so this form empties
// `folder` and publishes the package anew each time.
bool EmbeddedServer::Start(const std::string& folder, const std::string& packageDir,
                           const std::string& settingsFile, bool verbose,
                           const std::vector<devserver::FaultRule>& faults, std::string* error,
                           Transport transport) {
    EmbeddedServerOptions o;
    o.folder = folder;
    o.packageDir = packageDir;
    o.settingsFile = settingsFile;
    o.verbose = verbose;
    o.faults = faults;
    o.transport = transport;
    return Start(o, error);
}

bool PublishPackage(const std::string& packageDir, const std::string& filesRoot, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    std::error_code ec;
    // A folder that does not exist yet is no error here: remove_all then removes nothing and
    // leaves `ec` clear.
    fs::remove_all(filesRoot, ec);
    if (ec) return fail("cannot empty " + filesRoot + ": " + ec.message());
    const fs::path update = fs::path(filesRoot) / "HotUpdate" / "1";
    fs::create_directories(update, ec);
    if (ec) return fail("cannot make " + update.string() + ": " + ec.message());
    // Because the target directory already exists, the contents of packageDir land directly in
    // HotUpdate/1, without a further level named after the package.
    fs::copy(packageDir, update, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("cannot publish the package " + packageDir + ": " + ec.message());
    return true;
}

bool EmbeddedServer::Start(const EmbeddedServerOptions& opt, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    fs::path files = opt.publishedFiles;
    if (files.empty()) {
        std::error_code ec;
        fs::remove_all(opt.folder, ec);
        if (ec) return fail("cannot empty " + opt.folder + ": " + ec.message());
        files = fs::path(opt.folder) / "files";
        // PublishPackage has already put the reason in `error`, so it is not wrapped again. The
        // folder is emptied before this step because `files` lies inside it.
        if (!PublishPackage(opt.packageDir, files.string(), error)) return false;
    }

    transport_ = opt.transport;
    filesRoot_ = files.string();
    devserver::Options o;
    o.data_dir = opt.memoryStore ? ":memory:" : (fs::path(opt.folder) / "store").string();
    o.threads = opt.threads;
    o.settings_path = opt.settingsFile;
    o.files_root = files.string();
    // Must match the subfolder PublishPackage creates under the files root.
    o.update_path = "HotUpdate/1/";
    o.verbose = opt.verbose;
    o.faults = opt.faults;
    o.tuning = opt.tuning;
    o.log = [](const std::string& line) { std::fprintf(stderr, "devserver: %s\n", line.c_str()); };
    // The callback shares ownership of the counter instead of capturing `this`, so it stays valid
    // for as long as the server keeps it, and a later SetClock shows in the next reading.
    std::shared_ptr<std::atomic<int64_t>> clock = clock_;
    o.clock = [clock] { return clock->load(); };
    server_ = std::make_unique<devserver::Server>(o);
    std::string why;
    const bool started =
        transport_ == Transport::InProcess ? server_->StartInProcess(&why) : server_->Start(&why);
    if (!started) {
        // Dropping the server makes running() false and lets GiveReferralStanding refuse, as
        // before any start.
        server_.reset();
        return fail("the embedded devserver did not start: " + why);
    }
    if (transport_ == Transport::InProcess) {
        devserver::Server* s = server_.get();
        // Each base has to end in a slash, since AnswerInProcess cuts exactly the base's length
        // and adds a leading slash itself.
        const std::pair<devserver::Target, std::string> bases[] = {
            {devserver::Target::Game,
             s->GameBaseUrl().substr(0, s->GameBaseUrl().size() - 4)},  // without "api/"
            {devserver::Target::General, s->GeneralBaseUrl() + "/"},
            {devserver::Target::Files, s->FilesBaseUrl()}};
        for (const auto& [target, base] : bases) {
            // The handler keeps the base's length by value, as `bases` is gone once Start returns.
            // Holding the returned object in routes_ keeps the route up until Stop clears it.
            routes_.push_back(engine::WebClient::ServeLocally(
                base, [s, target = target, n = base.size()](const engine::WebRequest& r) {
                    return AnswerInProcess(*s, target, n, r);
                }));
        }
    }
    return true;
}

bool EmbeddedServer::GiveReferralStanding(const std::string& userId, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (!server_) return fail("the embedded devserver is not running");
    // A plain picture of a face: a warm disc on a light ground.
    constexpr int kSize = 64;
    engine::Texture2D picture(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // The half shifts from a pixel's corner to its centre, which makes the disc symmetric:
            // dx runs from -31.5 at x = 0 to 31.5 at x = 63, against a radius of 25.6.
            const float dx = x - kSize / 2.0f + 0.5f, dy = y - kSize / 2.0f + 0.5f;
            const bool face = dx * dx + dy * dy < (kSize * 0.4f) * (kSize * 0.4f);
            picture.SetPixel(x, y,
                             face ? engine::Color{0.95f, 0.7f, 0.45f, 1} : engine::Color{0.9f, 0.93f, 1, 1});
        }
    const std::vector<uint8_t> png = picture.EncodeToPNG();
    // The same relative path is appended to the disk root here and to the file port's base URL
    // below, so the address given to the account leads to this file.
    const std::string path = (fs::path(filesRoot_) / kAvatarPath).string();
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // Many servers may share one published folder: the same bytes, written whole.
    if (ec || !engine::WriteFileAtomic(path, std::string(png.begin(), png.end())))
        return fail("cannot write the avatar picture " + path);
    // Comes after the picture is written, so a failed write leaves the account untouched; an
    // unknown user, though, leaves the picture behind.
    if (!server_->GiveReferrals(userId, 3, 50, server_->FilesBaseUrl() + kAvatarPath))
        return fail("the embedded devserver knows no user " + userId);
    return true;
}

// Keeps server_ allocated, so server() can still be used afterwards. The destructor calls this
// again after an explicit Stop.
void EmbeddedServer::Stop() {
    // Stopping first cuts stalled answers short; taking the routes down then waits for the
    // answers being made, and later requests find no server.
    if (server_) server_->Stop();
    routes_.clear();
}

}  // namespace sizzle::player
