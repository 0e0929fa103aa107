#pragma once

// Carries the renderer work of a host frame from the main thread to the presentation worker, or runs
// it at once in inline mode.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace TavroNativeGame {

class NativeRenderCommandStream {
public:
    enum class Mode : std::uint8_t {
        Inline = 0,
        Worker = 1,
    };

    // A capacity of 0 is taken as 1. No thread is started until a command is queued in worker mode.
    NativeRenderCommandStream(Mode mode, std::uint64_t capacity);
    // Runs what is still queued, joins the worker and drops a stored failure unthrown.
    ~NativeRenderCommandStream();

    NativeRenderCommandStream(const NativeRenderCommandStream&) = delete;
    NativeRenderCommandStream& operator=(const NativeRenderCommandStream&) = delete;

    // Drains first (which may rethrow a worker failure); leaving worker mode joins the worker.
    void SetMode(Mode mode);
    // Counted commands hold a slot of the in-flight bound until they have finished running.
    void Submit(std::function<void()> command, bool counted);
    // Drains, then runs the command on the calling thread as a synchronous command. On the worker
    // (a command that routes a call back here) the command runs at once inside the current one.
    void Run(std::function<void()> command);
    // Waits for the queue to run empty, then rethrows a stored failure. Returns at once in inline
    // mode, without a worker, and on the worker itself.
    void Drain();

    // A rendering context that is current on one thread at a time (OpenGL's) follows the commands:
    // in worker mode the worker acquires it before it runs a command and keeps it; a synchronous
    // command under Run first has the worker release it, acquires it on the main thread and releases
    // it again afterwards. Starting the worker releases it on the main thread, stopping the worker
    // hands it back there. Set before any command is queued, from the main thread; empty hooks
    // (the default) do nothing.
    void SetContextHooks(std::function<void()> acquire, std::function<void()> release);

    bool InCommand() const;
    // Inside a command during which the guest is stopped: inline, or under Run on the main thread.
    bool InSynchronousCommand() const;

private:
    struct Entry {
        std::function<void()> command;
        bool counted = false;
        bool synchronous = false;
    };

    void Enqueue(std::function<void()> command, bool counted, bool synchronous);
    void StartWorker();
    void StopWorker(bool handBackContext = true);
    void WorkerLoop();
    bool OnWorker() const;
    // Takes the stored failure, drops the queue, unlocks and rethrows; returns locked without one.
    void RethrowPendingFailureLocked(std::unique_lock<std::mutex>& lock);
    void DropQueueLocked();
    // The worker's side of the hand-over, with the lock held around the calls' bookkeeping.
    void WorkerAcquireContext();
    void WorkerReleaseContextLocked(std::unique_lock<std::mutex>& lock);
    void TakeContextFromWorker();

    Mode mode;
    std::uint64_t capacity;
    std::thread workerThread;
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable progress;
    std::deque<Entry> queue;
    std::uint64_t inFlightCounted = 0;
    bool executing = false;
    bool stopRequested = false;
    std::exception_ptr pendingFailure;
    std::function<void()> acquireContext;
    std::function<void()> releaseContext;
    bool workerHoldsContext = false;   // guarded by the mutex
    bool contextReleaseRequested = false;
};

}  // namespace TavroNativeGame
