#pragma once

// Shader and pipeline creation moved off the frame-recording thread onto a few low-priority workers.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Fast::Renderer3ds {

enum class PicaPreparationTaskState : std::uint8_t { Queued = 0, Running = 1, Done = 2 };

// One queued piece of work, shared between the queue and its submitter. Both members are guarded by
// the queue that made the task; the submitter waits for it through PicaPreparationQueue::Complete.
struct PicaPreparationTask {
    std::function<void()> function;  // emptied right after it has run, releasing what it captured
    PicaPreparationTaskState state = PicaPreparationTaskState::Queued;
};

// First in, first out. Complete and Drain run queued tasks on the calling thread too, so a task must
// not depend on the thread that runs it. A task that throws is reported and counts as done.
class PicaPreparationQueue {
public:
    // Zero workers make a synchronous queue: Submit runs the task before it returns.
    explicit PicaPreparationQueue(std::uint32_t workerCount);
    // Runs everything still queued, then stops and joins the workers.
    ~PicaPreparationQueue();

    PicaPreparationQueue(const PicaPreparationQueue&) = delete;
    PicaPreparationQueue& operator=(const PicaPreparationQueue&) = delete;

    std::shared_ptr<PicaPreparationTask> Submit(std::function<void()> function);
    // Returns once the task is done; runs it here when no worker has taken it yet.
    void Complete(PicaPreparationTask& task);
    // Returns once nothing is queued or running, running queued tasks here meanwhile.
    void Drain();
    // Running plus queued tasks.
    std::uint64_t Pending() const;
    // Whether the task is done; read under the queue's lock, so everything the task wrote is visible.
    bool Finished(const PicaPreparationTask& task) const;

private:
    void Work();
    // Runs a task taken off the queue with the lock held on entry and on return (released meanwhile).
    void RunTaken(std::unique_lock<std::mutex>& lock, PicaPreparationTask& task);
    void Stop();

    mutable std::mutex mutex_;
    std::condition_variable work_;      // a task was queued, or the queue stops
    std::condition_variable finished_;  // a task finished
    std::deque<std::shared_ptr<PicaPreparationTask>> queue_;
    std::uint64_t running_ = 0;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

// The backend's worker count for a machine with that many hardware threads: a quarter of them, at
// least 1 and at most 3, leaving the rest to frame recording and the guest.
std::uint32_t PicaPreparationWorkerCount(std::uint32_t hardwareThreads);

// "TAVRO_GRASS_PREPARATION_FRAMES" (null when unset): a decimal count from 1 to 1000 makes a preparation
// skip exactly that many frames and wait for the workers on the next one, for test runs that judge their
// pictures by frame number; anything else gives 0, and the frames skip until the workers are done.
std::uint32_t ParsePicaPreparationFrames(const char* value);

// Moves the calling thread behind ordinary threads (nice 10). A refusal is reported once per process
// on standard error and returns false; the thread then simply keeps its priority.
bool LowerPicaPreparationThreadPriority();

}  // namespace Fast::Renderer3ds
