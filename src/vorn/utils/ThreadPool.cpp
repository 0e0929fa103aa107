/*
 * Runs queued functions on a fixed set of threads, highest priority first. Enqueue and the workers
 * in Work meet at mTasks, and mMutex guards the queue, the flags and the running count. The
 * destructor waits for running tasks, and for queued ones too unless the pool is paused, before it
 * stops the workers.
 */
#include "vorn/utils/ThreadPool.h"

namespace Vorn {

bool ThreadPool::RunsLater::operator()(const Task& a, const Task& b) const {
    if (a.Priority != b.Priority) return a.Priority < b.Priority;
    // Equal priorities keep their order of arrival: sequence 5 runs later than sequence 4.
    return a.Sequence > b.Sequence;
}

ThreadPool::ThreadPool(std::size_t workerCount) {
    mWorkers.reserve(workerCount);
    for (std::size_t i = 0; i < workerCount; ++i) mWorkers.emplace_back([this] { Work(); });
}

ThreadPool::~ThreadPool() {
    {
        std::unique_lock lock(mMutex);
        mTaskDone.wait(lock, [this] { return mRunning == 0 && (mPaused || mTasks.empty()); });
        mStopping = true;
    }
    mTaskAvailable.notify_all();
    for (std::thread& worker : mWorkers) worker.join();
    // Dropping the queued tasks breaks their promises.
    mTasks = {};
}

void ThreadPool::Pause() {
    std::lock_guard lock(mMutex);
    mPaused = true;
}

void ThreadPool::Unpause() {
    {
        std::lock_guard lock(mMutex);
        mPaused = false;
    }
    mTaskAvailable.notify_all();
}

bool ThreadPool::IsPaused() const {
    std::lock_guard lock(mMutex);
    return mPaused;
}

std::size_t ThreadPool::GetThreadCount() const { return mWorkers.size(); }

void ThreadPool::Enqueue(std::function<void()> run, std::int16_t priority) {
    {
        std::lock_guard lock(mMutex);
        mTasks.push(Task{priority, mNextSequence++, std::move(run)});
    }
    mTaskAvailable.notify_one();
}

void ThreadPool::Work() {
    std::unique_lock lock(mMutex);
    while (true) {
        mTaskAvailable.wait(lock, [this] { return mStopping || (!mPaused && !mTasks.empty()); });
        if (mStopping) return;
        // top() is const; moving Run out does not disturb the order, which depends on Priority and
        // Sequence alone.
        std::function<void()> run = std::move(const_cast<Task&>(mTasks.top()).Run);
        mTasks.pop();
        ++mRunning;
        lock.unlock();
        // A packaged task stores its own exception; nothing escapes here.
        run();
        // Destroys the captures while the lock is free, so a destructor that calls the pool cannot
        // deadlock.
        run = nullptr;
        lock.lock();
        --mRunning;
        mTaskDone.notify_all();
    }
}

}  // namespace Vorn
