#include "apps/sizzlewick/embedded_server.h"

#include <cstdio>
#include <filesystem>

namespace sizzle::player {

namespace fs = std::filesystem;

bool EmbeddedServer::Start(const std::string& folder, const std::string& packageDir,
                           const std::string& settingsFile, bool verbose,
                           const std::vector<devserver::FaultRule>& faults, std::string* error, int threads,
                           bool memoryStore) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) return fail("cannot empty " + folder + ": " + ec.message());
    const fs::path files = fs::path(folder) / "files";
    const fs::path update = files / "HotUpdate" / "1";
    fs::create_directories(update, ec);
    if (ec) return fail("cannot make " + update.string() + ": " + ec.message());
    fs::copy(packageDir, update, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("cannot publish the package " + packageDir + ": " + ec.message());

    devserver::Options o;
    o.data_dir = memoryStore ? ":memory:" : (fs::path(folder) / "store").string();
    o.settings_path = settingsFile;
    o.files_root = files.string();
    o.update_path = "HotUpdate/1/";
    o.verbose = verbose;
    o.faults = faults;
    o.threads = threads;
    o.log = [](const std::string& line) { std::fprintf(stderr, "devserver: %s\n", line.c_str()); };
    std::shared_ptr<std::atomic<int64_t>> clock = clock_;
    o.clock = [clock] { return clock->load(); };
    server_ = std::make_unique<devserver::Server>(o);
    std::string why;
    if (!server_->Start(&why)) {
        server_.reset();
        return fail("the embedded devserver did not start: " + why);
    }
    return true;
}

void EmbeddedServer::Stop() {
    if (server_) server_->Stop();
}

}  // namespace sizzle::player
