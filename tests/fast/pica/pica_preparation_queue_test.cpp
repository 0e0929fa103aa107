/*
 * Checks a task queue whose work may run on a worker thread, on the thread that asks for it, or
 * during destruction. The tests submit closures, call Complete for one task or Drain for the rest,
 * and then read the task state, the pending count and the thread a closure ran on. A gate holds a
 * worker inside a task, which fixes what is still queued when the test acts. The gates are
 * declared before the queue, so they are still alive while its destructor finishes the work.
 */
#include "fast/pica/pica_preparation_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Fast::Renderer3ds::PicaPreparationQueue;
using Fast::Renderer3ds::PicaPreparationTaskState;

// Holds a worker inside a task until released, so the test decides what is queued behind it.
class Gate {
public:
    // released_ is built from release_, so release_ has to stay declared first: members are
    // initialised in declaration order.
    Gate() : released_(release_.get_future().share()) {}
    // The closure points at this gate and sets a promise that takes one value, so run it once per
    // gate and keep the gate alive until it returns.
    std::function<void()> Task() {
        return [this] {
            entered_.set_value();
            released_.wait();
        };
    }
    // A promise hands out its future once, so call this once per gate.
    void WaitEntered() { entered_.get_future().wait(); }
    void Release() { release_.set_value(); }

private:
    std::promise<void> release_;
    std::shared_future<void> released_;
    std::promise<void> entered_;
};

std::size_t CountText(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Field 19 of the thread's stat line; the command name before it may hold spaces and parentheses.
int NiceFromProc() {
    std::ifstream file("/proc/thread-self/stat");
    std::string line;
    std::getline(file, line);
    // Skipping the last ')' and the space after it puts the stream at field 3, so the 17 reads of
    // the loop end on field 19.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19; ++i) fields >> field;
    return std::stoi(field);
}

TEST(PicaPreparationQueue, ZeroWorkersRunEveryTaskBeforeSubmitReturns) {
    PicaPreparationQueue queue(0);
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    const auto task = queue.Submit([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(task->state, PicaPreparationTaskState::Done);
    EXPECT_EQ(ranOn, caller);
    EXPECT_EQ(queue.Pending(), 0u);
    // The function is dropped once it ran. Complete and Drain below must then return at once,
    // since no worker exists to wait for.
    EXPECT_FALSE(task->function);
    queue.Complete(*task);
    queue.Drain();
}

TEST(PicaPreparationQueue, CompleteRunsAQueuedTaskOnTheCallerWithoutWaitingForOthers) {
    Gate gate;
    std::atomic<int> others{0};
    PicaPreparationQueue queue(1);
    queue.Submit(gate.Task());
    gate.WaitEntered();
    for (int i = 0; i < 8; ++i) queue.Submit([&others] { ++others; });
    std::thread::id ranOn;
    const auto wanted = queue.Submit([&] { ranOn = std::this_thread::get_id(); });
    // One running task, eight others and the wanted one: a running task still counts as pending.
    EXPECT_EQ(queue.Pending(), 10u);

    queue.Complete(*wanted);
    EXPECT_EQ(wanted->state, PicaPreparationTaskState::Done);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // Complete took the wanted task ahead of eight older ones; the only worker is still held, so
    // nothing else could have run them.
    EXPECT_EQ(others, 0);
    EXPECT_EQ(queue.Pending(), 9u);

    gate.Release();
    queue.Drain();
    EXPECT_EQ(others, 8);
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST(PicaPreparationQueue, CompleteWaitsForATaskAWorkerIsRunning) {
    Gate gate;
    std::atomic<bool> finished{false};
    PicaPreparationQueue queue(1);
    const auto task = queue.Submit([&] {
        // Called inline, so finished is set only after the release. A Complete that returned while
        // the task was running would find it false.
        gate.Task()();
        finished = true;
    });
    gate.WaitEntered();
    // The release comes from another thread because this one is blocked in Complete.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.Release();
    });
    queue.Complete(*task);
    EXPECT_TRUE(finished);
    EXPECT_EQ(task->state, PicaPreparationTaskState::Done);
    releaser.join();
}

TEST(PicaPreparationQueue, AThrowingTaskIsReportedOnceAndTheWorkerGoesOn) {
    testing::internal::CaptureStderr();
    {
        PicaPreparationQueue queue(1);
        const auto failing = queue.Submit([] { throw std::runtime_error("pipeline creation failed"); });
        // An int is not a std::exception and has no what() text, so it is reported as unknown.
        const auto odd = queue.Submit([] { throw 7; });
        std::atomic<bool> nextRan{false};
        const auto next = queue.Submit([&] { nextRan = true; });
        // nextRan is declared after the queue and dies before it, so its closure must have run by
        // the end of this block; Complete sees to that.
        queue.Complete(*next);
        queue.Drain();
        EXPECT_EQ(failing->state, PicaPreparationTaskState::Done);
        EXPECT_EQ(odd->state, PicaPreparationTaskState::Done);
        EXPECT_FALSE(failing->function);
        EXPECT_TRUE(nextRan);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountText(errors, "CORVANE_PREPARATION_TASK_FAILED pipeline creation failed\n"), 1u);
    EXPECT_EQ(CountText(errors, "CORVANE_PREPARATION_TASK_FAILED unknown\n"), 1u);
    // The two reports above make up this count, so a third one with other text would fail here.
    EXPECT_EQ(CountText(errors, "CORVANE_PREPARATION_TASK_FAILED"), 2u);
}

TEST(PicaPreparationQueue, DrainHelpsWithQueuedTasksAndWaitsForBusyWorkers) {
    Gate gate;
    std::atomic<bool> gateDone{false};
    std::vector<std::thread::id> ranOn;
    PicaPreparationQueue queue(1);
    queue.Submit([&] {
        gate.Task()();
        gateDone = true;
    });
    gate.WaitEntered();
    // The vector has no lock. The worker is held and the task that frees it is queued last, so
    // with older tasks taken first these pushes stay on the draining thread.
    for (int i = 0; i < 3; ++i) queue.Submit([&] { ranOn.push_back(std::this_thread::get_id()); });
    // Only a helping Drain reaches this task while the worker is held, and only it frees the worker.
    queue.Submit([&] { gate.Release(); });

    queue.Drain();
    EXPECT_TRUE(gateDone);
    EXPECT_EQ(queue.Pending(), 0u);
    ASSERT_EQ(ranOn.size(), 3u);
    for (const auto& id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(PicaPreparationQueue, DestructionRunsEverythingStillQueued) {
    std::atomic<int> ran{0};
    std::vector<std::shared_ptr<Fast::Renderer3ds::PicaPreparationTask>> tasks;
    auto held = std::make_shared<int>(0);
    {
        Gate first;
        Gate second;
        PicaPreparationQueue queue(2);
        tasks.push_back(queue.Submit(first.Task()));
        tasks.push_back(queue.Submit(second.Task()));
        first.WaitEntered();
        second.WaitEntered();
        // Each closure copies held, so its count stays above one for as long as a task kept in the
        // list still owns its function.
        for (int i = 0; i < 5; ++i) tasks.push_back(queue.Submit([&ran, held] { ++ran; }));
        // Both workers are held, so the destroying thread has to run this task itself. If it only
        // joined the workers, the block would never end.
        tasks.push_back(queue.Submit([&] {
            first.Release();
            second.Release();
        }));
    }
    EXPECT_EQ(ran, 5);
    for (const auto& task : tasks) EXPECT_EQ(task->state, PicaPreparationTaskState::Done);
    // Every function was released once it had run, with what it captured.
    EXPECT_EQ(held.use_count(), 1);
}

TEST(PicaPreparationQueue, WorkersRunBehindOrdinaryThreads) {
    const int callerNice = NiceFromProc();
    std::promise<int> workerNice;
    std::promise<std::thread::id> workerId;
    PicaPreparationQueue queue(2);
    queue.Submit([&] {
        workerId.set_value(std::this_thread::get_id());
        workerNice.set_value(NiceFromProc());
    });
    // Waiting on the future, not on the queue, keeps the task on a worker.
    EXPECT_NE(workerId.get_future().get(), std::this_thread::get_id());
    // A thread starts with its creator's nice value, so a caller already above 10 keeps its own: 0
    // gives 10, 15 gives 15.
    EXPECT_EQ(workerNice.get_future().get(), std::max(callerNice, 10));
    EXPECT_EQ(NiceFromProc(), callerNice);
}

TEST(PicaPreparationQueue, WorkerCountIsAQuarterOfTheHardwareThreadsWithinOneToThree) {
    // Integer division by four, then a clamp: 7 / 4 is 1, 11 / 4 is 2, 64 / 4 is 16 and drops to
    // 3, while 0 rises to 1.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 1}, {1, 1}, {7, 1}, {8, 2}, {11, 2},
                                                             {12, 3}, {64, 3}};
    for (const auto& [threads, workers] : cases) {
        EXPECT_EQ(Fast::Renderer3ds::PicaPreparationWorkerCount(threads), workers) << threads;
    }
}

}  // namespace
