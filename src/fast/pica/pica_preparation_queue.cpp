/*
 * Runs submitted tasks on worker threads or on whichever thread waits for them. Submit appends a
 * task; a worker in Work, or a caller in Complete or Drain, takes it off the queue under mutex_
 * and passes it to RunTaken, so a task runs once. That one mutex guards the queue, the running
 * count, the stop flag and the task states, and it is released while a task's function runs.
 */
#include "fast/pica/pica_preparation_queue.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "platform/background_thread_priority.h"

namespace Fast::Renderer3ds {
namespace {

// Nothing may escape: an exception leaving a worker's thread function would terminate the process,
// and one passing through RunTaken would leave the task short of Done and its waiters blocked.
void RunTask(PicaPreparationTask& task) {
    try {
        task.function();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "CORVANE_PREPARATION_TASK_FAILED %s\n", e.what());
    } catch (...) {
        std::fputs("CORVANE_PREPARATION_TASK_FAILED unknown\n", stderr);
    }
    // Cleared before the caller sets Done, so the captures are already released when a waiter sees
    // the task finished.
    task.function = nullptr;
}

}  // namespace

PicaPreparationQueue::PicaPreparationQueue(std::uint32_t workerCount) {
    workers_.reserve(workerCount);
    try {
        for (std::uint32_t i = 0; i < workerCount; ++i) workers_.emplace_back([this] { Work(); });
    } catch (...) {
        // The destructor does not run for a half-built object, and destroying a joinable thread
        // terminates the process, so the workers already started are joined here.
        Stop();
        throw;
    }
}

PicaPreparationQueue::~PicaPreparationQueue() {
    Drain();
    Stop();
}

void PicaPreparationQueue::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a worker between testing its wait condition and going to
        // sleep cannot miss the wakeup.
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

std::shared_ptr<PicaPreparationTask> PicaPreparationQueue::Submit(std::function<void()> function) {
    auto task = std::make_shared<PicaPreparationTask>();
    task->function = std::move(function);
    if (workers_.empty()) {
        RunTask(*task);
        std::lock_guard lock(mutex_);
        task->state = PicaPreparationTaskState::Done;
        return task;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(task);
    }
    work_.notify_one();
    return task;
}

void PicaPreparationQueue::RunTaken(std::unique_lock<std::mutex>& lock, PicaPreparationTask& task) {
    task.state = PicaPreparationTaskState::Running;
    ++running_;
    lock.unlock();
    RunTask(task);
    lock.lock();
    --running_;
    task.state = PicaPreparationTaskState::Done;
    // Wakes all waiters because they wait for different things: Complete for one particular task,
    // Drain for an idle queue.
    finished_.notify_all();
}

void PicaPreparationQueue::Work() {
    LowerPicaPreparationThreadPriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // Stopping alone does not end a worker; it leaves only when the queue is empty too.
        if (queue_.empty()) return;
        const std::shared_ptr<PicaPreparationTask> task = std::move(queue_.front());
        queue_.pop_front();
        RunTaken(lock, *task);
    }
}

void PicaPreparationQueue::Complete(PicaPreparationTask& task) {
    std::unique_lock lock(mutex_);
    if (task.state == PicaPreparationTaskState::Done) return;
    const auto queued = std::find_if(queue_.begin(), queue_.end(),
                                     [&task](const auto& entry) { return entry.get() == &task; });
    if (queued == queue_.end()) {
        // A worker (or another caller) runs it right now.
        finished_.wait(lock, [&task] { return task.state == PicaPreparationTaskState::Done; });
        return;
    }
    // Holds a reference across the run, since erase removes the queue's own entry.
    const std::shared_ptr<PicaPreparationTask> held = std::move(*queued);
    queue_.erase(queued);
    RunTaken(lock, *held);
}

bool PicaPreparationQueue::Finished(const PicaPreparationTask& task) const {
    std::lock_guard lock(mutex_);
    return task.state == PicaPreparationTaskState::Done;
}

void PicaPreparationQueue::Drain() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            const std::shared_ptr<PicaPreparationTask> task = std::move(queue_.front());
            queue_.pop_front();
            RunTaken(lock, *task);
            continue;
        }
        if (running_ == 0) return;
        finished_.wait(lock, [this] { return !queue_.empty() || running_ == 0; });
    }
}

std::uint64_t PicaPreparationQueue::Pending() const {
    std::lock_guard lock(mutex_);
    return running_ + queue_.size();
}

std::uint32_t PicaPreparationWorkerCount(std::uint32_t hardwareThreads) {
    // For example 8 threads give 2 workers, 16 give 3, and 0 still gives 1.
    return std::clamp<std::uint32_t>(hardwareThreads / 4, 1, 3);
}

bool LowerPicaPreparationThreadPriority() {
    std::string error;
    if (tavro_platform::LowerCurrentThreadPriority(&error)) return true;
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        std::fprintf(stderr, "CORVANE_PREPARATION_PRIORITY_REFUSED reason=\"%s\"\n", error.c_str());
    }
    return false;
}

std::uint32_t ParsePicaPreparationFrames(const char* value) {
    // strtoull would accept leading blanks and a sign, so the first character must be a digit.
    if (value == nullptr || value[0] < '0' || value[0] > '9') return 0;
    char* end = nullptr;
    const unsigned long long frames = std::strtoull(value, &end, 10);
    // "12x" stops at the x and gives 0; an overflowing number saturates far above 1000 and gives 0
    // too.
    return *end == '\0' && frames <= 1000 ? static_cast<std::uint32_t>(frames) : 0;
}

}  // namespace Fast::Renderer3ds
