#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace SondrelFrontend {

// The one thread that runs the preparation kit and waits for it. It shares exactly two values with
// the window: the exit code, written first, then the finished flag.
class KitWorker {
public:
    KitWorker() = default;
    KitWorker(const KitWorker&) = delete;
    KitWorker& operator=(const KitWorker&) = delete;
    // Waits for a kit still running.
    ~KitWorker();

    // Starts the thread with its own copy of the elements; throws std::system_error when the thread
    // cannot be created. At most one run at a time: join the previous one first.
    void Start(std::vector<std::string> arguments);
    // True once per finished run (the flag is exchanged back to false).
    bool TakeFinished();
    // The kit's exit status; -1 when it could not be started, 128 + the signal when a signal ended it.
    std::int32_t ExitCode() const;
    bool Joinable() const;
    void Join();

private:
    std::atomic<std::int32_t> mExitCode{1};
    std::atomic<bool> mFinished{false};
    std::thread mThread;
};

// Runs the kit to its end on the calling thread and returns its exit code as KitWorker reports it.
std::int32_t RunKit(const std::vector<std::string>& arguments);

}  // namespace SondrelFrontend
