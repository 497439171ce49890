// ThreadManager: the framework's one worker thread. Work items are queued from the main thread;
// the worker takes them under a lock and handles one at a time. It runs while work is queued
// and ends when the queue is empty; the next item starts it again, so an idle client holds no
// thread (a swarm keeps thousands of clients in one process). The
// completion callback is called on the worker thread: whoever queues work must hand results to
// the main thread under its own lock (the boot's finished-file set) or through World::Post.
//
// Work items:
//   "UpdateDownload"  evParams {address, local file, expected MD5 (optional)}: fetches the
//                     address with the worker's own web client; a body whose MD5 differs from
//                     the expected one is not kept; the file is written whole (temporary file,
//                     then renamed) so a failed or short download never leaves a partial file.
//                     Reports "UpdateDownload" with the local file (ok or not), and on success
//                     "UpdateProgress" with the speed, bytes / 1024 / seconds as "0.00 kb/s".
//   "UpdateExtract"   evParams {source file, target file}: copies a file, reports "UpdateExtract".
#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scripting/framework_base.h"

namespace sizzle {

struct ThreadEvent {
    std::string Key;
    std::vector<std::string> evParams;
};

struct NotiData {
    std::string evName;
    std::string evParam;
    bool ok = true;
    std::string error;  // why a work item failed
};

class ThreadManager final : public Manager {
public:
    using Completion = std::function<void(const NotiData&)>;
    static constexpr int kDefaultDownloadTimeout = 60;

    ThreadManager();
    ~ThreadManager() override;
    const char* TypeName() const override { return "ThreadManager"; }

    // Queues a work item; `func` is called on the worker thread when it is done.
    void AddEvent(ThreadEvent ev, Completion func);
    // Items queued and not yet taken by the worker.
    size_t Pending() const;
    // Items queued or being handled (the worker has work).
    bool Busy() const;
    // Seconds a download may take before it counts as failed (0 = no limit).
    void downloadTimeout(int seconds) { shared_->timeout.store(seconds); }

    // Speed text of a finished download.
    static std::string SpeedText(double bytes, double seconds);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    struct Shared {
        mutable std::mutex mu;
        std::deque<std::pair<ThreadEvent, Completion>> queue;
        std::atomic<bool> stop{false};
        std::atomic<bool> working{false};  // an item taken and not yet reported
        std::atomic<int> timeout{kDefaultDownloadTimeout};
        bool running = false;  // a worker is taking items (under mu)
    };
    static void Run(std::shared_ptr<Shared> shared);
    void Stop();
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace sizzle
