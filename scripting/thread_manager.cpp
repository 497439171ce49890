/*
 * Runs queued downloads and file copies one at a time on a background thread. AddEvent queues an
 * item and starts a worker if none is running; Run works through the queue and ends when it is
 * empty, so a later item gets a new thread. Queue and flags live in a shared block that the worker
 * co-owns. Completions run on the worker thread, so they must not touch main-thread state
 * directly.
 */
#include "scripting/thread_manager.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/files.h"
#include "engine/hash.h"
#include "engine/web.h"

namespace sizzle {
namespace {

namespace fs = std::filesystem;

// Takes an address, a local file and an optional MD5. The checks come before the write, so a
// failed transfer or a wrong hash leaves the local file untouched. Progress is filled in only on
// success.
NotiData Download(const ThreadEvent& ev, engine::WebClient& client, int timeout, NotiData* progress) {
    NotiData done{
        NotiConst::UpdateDownload, ev.evParams.size() > 1 ? ev.evParams[1] : std::string(), false, {}};
    if (ev.evParams.size() < 2) {
        done.error = "a download needs an address and a local file";
        return done;
    }
    const std::string& url = ev.evParams[0];
    const std::string& local = ev.evParams[1];
    const std::string expected = ev.evParams.size() > 2 ? ev.evParams[2] : std::string();

    const auto started = std::chrono::steady_clock::now();
    auto req = engine::WebRequest::Get(url);
    req->timeout = timeout;
    client.Fetch(req);
    if (req->result() != engine::WebResult::Success || req->isHttpError()) {
        done.error = req->error().empty() ? "download failed" : req->error();
        return done;
    }
    if (!expected.empty() && engine::Md5Hex(req->bytes()) != expected) {
        done.error = "MD5 of the download differs from its entry";
        return done;
    }
    std::string error;
    if (!engine::WriteFileAtomic(local, req->bytes(), &error)) {
        done.error = error;
        return done;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    *progress = NotiData{NotiConst::UpdateProgress,
                         ThreadManager::SpeedText(static_cast<double>(req->bytes().size()), seconds),
                         true,
                         {}};
    done.ok = true;
    return done;
}

// Copies the source's bytes unchanged to the target; nothing is unpacked.
NotiData Extract(const ThreadEvent& ev) {
    NotiData done{
        NotiConst::UpdateExtract, ev.evParams.size() > 1 ? ev.evParams[1] : std::string(), false, {}};
    if (ev.evParams.size() < 2) {
        done.error = "an extraction needs a source and a target";
        return done;
    }
    std::string error;
    auto bytes = engine::ReadFile(ev.evParams[0], &error);
    if (!bytes || !engine::WriteFileAtomic(ev.evParams[1], *bytes, &error)) {
        done.error = error;
        return done;
    }
    done.ok = true;
    return done;
}

}  // namespace

ThreadManager::ThreadManager() : shared_(std::make_shared<Shared>()) {}

ThreadManager::~ThreadManager() {
    Stop();
}

std::string ThreadManager::SpeedText(double bytes, double seconds) {
    // Keeps the division finite when the clock shows no elapsed time. As an example, 2048 bytes in
    // 0.5 seconds give "4.00 kb/s".
    if (seconds <= 0) seconds = 1e-6;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f kb/s", bytes / 1024.0 / seconds);
    return buf;
}

void ThreadManager::Awake() {}

void ThreadManager::OnDestroy() {
    Stop();
}

void ThreadManager::Stop() {
    {
        std::lock_guard lock(shared_->mu);
        shared_->stop.store(true);
    }
    // Joined after the lock is released, since the worker needs the mutex to see the flag and
    // leave. This waits for the item in progress; items still queued are not run. A completion
    // must not call Stop, as the worker would be joining itself.
    if (worker_.joinable()) worker_.join();
}

void ThreadManager::AddEvent(ThreadEvent ev, Completion func) {
    std::lock_guard lock(shared_->mu);
    shared_->queue.emplace_back(std::move(ev), std::move(func));
    // A running worker will pick the item up itself. After Stop the item just stays in the queue.
    if (shared_->running || shared_->stop.load()) return;
    // The last worker found the queue empty and has left (it takes no lock on its way out).
    if (worker_.joinable()) worker_.join();
    // Set under the lock before the thread starts, so another AddEvent cannot start a second
    // worker.
    shared_->running = true;
    worker_ = std::thread(Run, shared_);
}

size_t ThreadManager::Pending() const {
    std::lock_guard lock(shared_->mu);
    return shared_->queue.size();
}

bool ThreadManager::Busy() const {
    std::lock_guard lock(shared_->mu);
    // The queue is already empty while the last item is being worked on, so the working flag
    // counts too. Run pops and sets the flag under one lock, which leaves no moment where both
    // look idle.
    return !shared_->queue.empty() || shared_->working.load();
}

void ThreadManager::Run(std::shared_ptr<Shared> shared) {
    engine::WebClient client;  // the worker's own transfers, never the World's
    while (true) {
        std::pair<ThreadEvent, Completion> item;
        {
            std::lock_guard lock(shared->mu);
            if (shared->queue.empty() || shared->stop.load()) {
                // Cleared under the same lock as the empty check, so AddEvent sees either a worker
                // that will take its item or none.
                shared->running = false;
                return;
            }
            item = std::move(shared->queue.front());
            shared->queue.pop_front();
            shared->working.store(true);
        }
        const ThreadEvent& ev = item.first;
        NotiData progress;
        NotiData done;
        if (ev.Key == NotiConst::UpdateDownload) {
            done = Download(ev, client, shared->timeout.load(), &progress);
        } else if (ev.Key == NotiConst::UpdateExtract) {
            done = Extract(ev);
        } else {
            done = NotiData{ev.Key, {}, false, "unknown work item"};
        }
        if (item.second) {
            // Progress has a name only after a successful download, so other outcomes report just
            // the final result.
            if (!progress.evName.empty()) item.second(progress);
            item.second(done);
        }
        // Cleared after the completions, so Busy stays true while they run.
        shared->working.store(false);
    }
}

}  // namespace sizzle
