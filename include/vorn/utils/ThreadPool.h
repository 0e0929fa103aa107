#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <type_traits>
#include <vector>

namespace Vorn {

// A fixed set of workers taking queued tasks highest priority first. While paused, workers start
// no queued task. Destruction waits until no task runs and, unless paused, until the queue is
// empty; tasks still queued in a paused pool are dropped and their futures report a broken promise.
class ThreadPool {
public:
    explicit ThreadPool(std::size_t workerCount);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The future carries the task's result, or the exception it raised.
    template <typename F>
    std::future<std::invoke_result_t<F>> Submit(F&& task, std::int16_t priority = 0) {
        using Result = std::invoke_result_t<F>;
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(task));
        std::future<Result> future = packaged->get_future();
        Enqueue([packaged] { (*packaged)(); }, priority);
        return future;
    }

    void Pause();
    void Unpause();
    bool IsPaused() const;
    std::size_t GetThreadCount() const;

private:
    struct Task {
        std::int16_t Priority;
        std::uint64_t Sequence;
        std::function<void()> Run;
    };
    struct RunsLater {
        bool operator()(const Task& a, const Task& b) const;
    };

    void Enqueue(std::function<void()> run, std::int16_t priority);
    void Work();

    mutable std::mutex mMutex;
    std::condition_variable mTaskAvailable;
    std::condition_variable mTaskDone;
    std::priority_queue<Task, std::vector<Task>, RunsLater> mTasks;
    std::uint64_t mNextSequence = 0;
    std::size_t mRunning = 0;
    bool mPaused = false;
    bool mStopping = false;
    std::vector<std::thread> mWorkers;
};

}  // namespace Vorn
