#include "tavro_native/session/native_render_command_stream.h"

#include <algorithm>
#include <utility>

namespace TavroNativeGame {

namespace {

// One pair per thread, shared by every stream: renderer callbacks ask where they run.
thread_local bool tInCommand = false;
thread_local bool tSynchronous = false;
// The stream whose worker this thread is; set by the worker itself, so no thread-object race.
thread_local const NativeRenderCommandStream* tWorkerOf = nullptr;

// Sets both flags for one command and puts the previous values back, also on a throw, so that a
// synchronous command nested in an inline one leaves the outer command's flags as they were.
class CommandFlags {
public:
    CommandFlags(bool inCommand, bool synchronous) : savedInCommand(tInCommand), savedSynchronous(tSynchronous) {
        tInCommand = inCommand;
        tSynchronous = synchronous;
    }
    ~CommandFlags() {
        tInCommand = savedInCommand;
        tSynchronous = savedSynchronous;
    }
    CommandFlags(const CommandFlags&) = delete;
    CommandFlags& operator=(const CommandFlags&) = delete;

private:
    bool savedInCommand;
    bool savedSynchronous;
};

}  // namespace

NativeRenderCommandStream::NativeRenderCommandStream(Mode mode, std::uint64_t capacity)
    : mode(mode), capacity(std::max<std::uint64_t>(1, capacity)) {}

NativeRenderCommandStream::~NativeRenderCommandStream() {
    // The window may be gone by now: the context is not handed back.
    StopWorker(false);
    pendingFailure = nullptr;
    queue.clear();
}

void NativeRenderCommandStream::SetMode(Mode newMode) {
    Drain();
    if (newMode == mode) return;
    if (newMode == Mode::Inline) StopWorker();
    mode = newMode;
}

void NativeRenderCommandStream::Submit(std::function<void()> command, bool counted) {
    Enqueue(std::move(command), counted, false);
}

void NativeRenderCommandStream::SetContextHooks(std::function<void()> acquire, std::function<void()> release) {
    acquireContext = std::move(acquire);
    releaseContext = std::move(release);
}

void NativeRenderCommandStream::Run(std::function<void()> command) {
    if (OnWorker()) {
        // Waiting for the queue here would wait for ourselves. The call belongs to the running
        // command, which stays non-synchronous: the guest may be running on the main thread.
        command();
        return;
    }
    Drain();
    CommandFlags flags(true, true);
    if (mode != Mode::Worker || !workerThread.joinable() || !acquireContext) {
        command();
        return;
    }
    // The worker is idle after the drain; it gives the context up before this thread takes it, so
    // it is never current on both.
    TakeContextFromWorker();
    acquireContext();
    struct Release {
        const std::function<void()>& release;
        ~Release() {
            if (release) release();
        }
    } release{releaseContext};
    command();
}

void NativeRenderCommandStream::TakeContextFromWorker() {
    std::unique_lock lock(mutex);
    if (!workerHoldsContext) return;
    contextReleaseRequested = true;
    workAvailable.notify_all();
    progress.wait(lock, [this] { return !workerHoldsContext; });
}

void NativeRenderCommandStream::WorkerAcquireContext() {
    {
        std::lock_guard lock(mutex);
        if (workerHoldsContext || !acquireContext) return;
    }
    acquireContext();
    std::lock_guard lock(mutex);
    workerHoldsContext = true;
}

void NativeRenderCommandStream::WorkerReleaseContextLocked(std::unique_lock<std::mutex>& lock) {
    contextReleaseRequested = false;
    if (!workerHoldsContext) return;
    lock.unlock();
    if (releaseContext) releaseContext();
    lock.lock();
    workerHoldsContext = false;
    progress.notify_all();
}

void NativeRenderCommandStream::Drain() {
    // The worker asks first: the main thread's members are not its to read.
    if (OnWorker() || mode != Mode::Worker || !workerThread.joinable()) return;
    std::unique_lock lock(mutex);
    progress.wait(lock, [this] { return pendingFailure || (queue.empty() && !executing); });
    RethrowPendingFailureLocked(lock);
}

bool NativeRenderCommandStream::InCommand() const { return tInCommand; }

bool NativeRenderCommandStream::InSynchronousCommand() const { return tInCommand && tSynchronous; }

void NativeRenderCommandStream::Enqueue(std::function<void()> command, bool counted, bool synchronous) {
    if (mode == Mode::Inline) {
        CommandFlags flags(true, true);
        command();
        return;
    }
    StartWorker();
    std::unique_lock lock(mutex);
    RethrowPendingFailureLocked(lock);
    if (counted) {
        progress.wait(lock, [this] { return pendingFailure || inFlightCounted < capacity; });
        RethrowPendingFailureLocked(lock);
        ++inFlightCounted;
    }
    queue.push_back(Entry{std::move(command), counted, synchronous});
    workAvailable.notify_one();
}

void NativeRenderCommandStream::StartWorker() {
    if (workerThread.joinable()) return;
    {
        std::lock_guard lock(mutex);
        stopRequested = false;
    }
    // The main thread made the context; the worker can take it only once it is given up here.
    if (releaseContext && acquireContext) releaseContext();
    workerThread = std::thread([this] { WorkerLoop(); });
}

void NativeRenderCommandStream::StopWorker(bool handBackContext) {
    if (!workerThread.joinable()) return;
    {
        std::lock_guard lock(mutex);
        stopRequested = true;
    }
    workAvailable.notify_all();
    workerThread.join();
    workerThread = std::thread();
    // The worker released the context on its way out; inline commands run here again.
    if (handBackContext && acquireContext) acquireContext();
}

void NativeRenderCommandStream::WorkerLoop() {
    tWorkerOf = this;
    std::unique_lock lock(mutex);
    for (;;) {
        workAvailable.wait(lock, [this] { return stopRequested || !queue.empty() || contextReleaseRequested; });
        if (contextReleaseRequested) {
            WorkerReleaseContextLocked(lock);
            continue;
        }
        // A stop lets every queued command run first.
        if (queue.empty()) break;
        Entry entry = std::move(queue.front());
        queue.pop_front();
        executing = true;
        lock.unlock();
        WorkerAcquireContext();

        std::exception_ptr failure;
        {
            CommandFlags flags(true, entry.synchronous);
            try {
                entry.command();
            } catch (...) {
                failure = std::current_exception();
            }
        }

        lock.lock();
        executing = false;
        if (entry.counted && inFlightCounted > 0) --inFlightCounted;
        if (failure) {
            pendingFailure = failure;
            DropQueueLocked();
        }
        progress.notify_all();
        // The payload goes with the lock held, like the dropped entries.
        entry.command = nullptr;
    }
    WorkerReleaseContextLocked(lock);
    lock.unlock();
    tWorkerOf = nullptr;
}

bool NativeRenderCommandStream::OnWorker() const { return tWorkerOf == this; }

void NativeRenderCommandStream::RethrowPendingFailureLocked(std::unique_lock<std::mutex>& lock) {
    if (!pendingFailure) return;
    std::exception_ptr failure = std::exchange(pendingFailure, nullptr);
    DropQueueLocked();
    lock.unlock();
    std::rethrow_exception(failure);
}

void NativeRenderCommandStream::DropQueueLocked() {
    queue.clear();
    inFlightCounted = 0;
}

}  // namespace TavroNativeGame
