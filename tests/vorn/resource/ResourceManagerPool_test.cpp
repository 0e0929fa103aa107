/*
 * Tests the resource manager's worker pool when workers are busy, when no archive is mounted and
 * when the manager is destroyed. Loads of "wait/" paths block on a shared gate, so a test can hold
 * a chosen number of workers, act, then open the gate. Waits that could hang are bounded by
 * ReadyWithin, and a zero wait proves that an answer was available at once.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "resource_test_support.h"
#include "tavro_test/machine_wait.h"
#include "vorn/Context.h"
#include "vorn/resource/Resource.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/resource/archive/ArchiveManager.h"
#include "vorn/resource/type/GuiTexture.h"

namespace {

using vorn_resource_test::ReadyWithin;
using vorn_resource_test::ResourceTest;

// Distinct numbers give distinct paths, such as "wait/0.bin", so no load is answered by another's
// cache entry.
std::string WaitPath(int i) { return "wait/" + std::to_string(i) + ".bin"; }

// Every worker but `free` held by a waiting load.
std::vector<std::shared_future<std::shared_ptr<Vorn::IResource>>> Occupy(Vorn::ResourceManager& manager,
                                                                         vorn_resource_test::WaitGate& gate,
                                                                         std::size_t count) {
    std::vector<std::shared_future<std::shared_ptr<Vorn::IResource>>> held;
    for (std::size_t i = 0; i < count; ++i) held.push_back(manager.LoadResourceAsync(WaitPath(static_cast<int>(i))));
    // Waits until the loads really sit at the gate; otherwise a later request could still find a
    // worker free.
    EXPECT_TRUE(gate.AwaitWaiting(count));
    return held;
}

TEST_F(ResourceTest, BatchFinishesWithOneWorker) {
    ASSERT_TRUE(Mount({Res().string()}, 1));
    // The blocking call runs on its own thread so the wait can be bounded. With a single worker, a
    // batch that held it while waiting for its own members would never finish.
    auto batch = std::async(std::launch::async, [this] { return Manager()->LoadResources("*.json"); });
    ASSERT_TRUE(ReadyWithin(batch));
    EXPECT_FALSE(batch.get()->empty());
}

TEST_F(ResourceTest, BatchFinishesWhileEveryOtherWorkerIsBusy) {
    ASSERT_TRUE(Mount({Res().string()}, 3));
    // Two of three workers are held, leaving one to run the batch and both of its files.
    const auto held = Occupy(*Manager(), *mGate, 2);
    auto batch = Manager()->LoadResourcesAsync(Vorn::ResourceFilter({"plain.json", "le.json"}, {}, 0, nullptr));
    ASSERT_TRUE(ReadyWithin(batch));
    EXPECT_EQ(batch.get()->size(), 2u);
    mGate->Open();
    for (const auto& future : held) ASSERT_TRUE(ReadyWithin(future));
}

TEST_F(ResourceTest, QueuedBatchRunsOnceAWorkerFrees) {
    ASSERT_TRUE(Mount({Res().string()}, 1));
    const auto held = Occupy(*Manager(), *mGate, 1);
    auto batch = Manager()->LoadResourcesAsync(std::string("plain.json"));
    // The only worker is held, so the batch must still be waiting.
    EXPECT_EQ(batch.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    mGate->Open();
    ASSERT_TRUE(ReadyWithin(batch));
    EXPECT_EQ(batch.get()->size(), 1u);
}

TEST_F(ResourceTest, CacheHitNeverTouchesThePool) {
    ASSERT_TRUE(Mount({Res().string()}, 1));
    // The file has to be cached before the worker is occupied, since a miss would then wait behind
    // the held load.
    const auto plain = Manager()->LoadResource(std::string("plain.json"));
    const auto held = Occupy(*Manager(), *mGate, 1);
    const auto hit = Manager()->LoadResourceAsync(std::string("plain.json"));
    EXPECT_EQ(hit.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(hit.get(), plain);
    EXPECT_EQ(Manager()->LoadResource(std::string("plain.json")), plain);
    mGate->Open();
}

TEST_F(ResourceTest, PausedPoolAnswersHitsAndFailsMissesAtOnce) {
    // Mounting fails, so the pool has two workers but stays paused.
    ASSERT_FALSE(Mount({(Dir() / "absent").string()}, 2));
    vorn_test::LogCapture log;

    const auto miss = Manager()->LoadResourceAsync(std::string("plain.json"));
    ASSERT_EQ(miss.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(miss.get(), nullptr);
    // Counted before the blocking load below asks for the same path again.
    EXPECT_EQ(log.Count("error Cannot load resource plain.json: no archive is mounted"), 1u);
    EXPECT_EQ(Manager()->LoadResource(std::string("plain.json")), nullptr);
    EXPECT_TRUE(Manager()->LoadResources("*")->empty());

    // Mounting an archive lets the pool run.
    ASSERT_NE(Manager()->GetArchiveManager()->AddArchive(Res().string()), nullptr);
    // The same path missed while paused, so that miss must not have been cached as a failure.
    const auto plain = Manager()->LoadResource(std::string("plain.json"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Manager()->LoadResourceAsync(std::string("plain.json")).get(), plain);
}

TEST_F(ResourceTest, CachedResourceIsServedWhilePaused) {
    ASSERT_FALSE(Mount({(Dir() / "absent").string()}, 2));
    const auto made = std::make_shared<Vorn::GuiTexture>();
    Manager()->CacheExternalResource("made", made);
    const auto hit = Manager()->LoadResourceAsync(std::string("made"));
    ASSERT_EQ(hit.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(hit.get(), made);
    // The "__VKA__" prefix is dropped for the lookup, so this finds the entry cached as "made".
    EXPECT_EQ(Manager()->LoadResource(std::string("__VKA__made")), made);
}

TEST_F(ResourceTest, DestroyingTheManagerWithQueuedTasksReturns) {
    ASSERT_TRUE(Mount({Res().string()}, 1));
    const auto held = Occupy(*Manager(), *mGate, 1);
    std::vector<std::shared_future<std::shared_ptr<Vorn::IResource>>> queued;
    // Starts at 1 because path 0 is the load already holding the worker. With the plain file,
    // eight loads are queued.
    for (int i = 1; i < 8; ++i) queued.push_back(Manager()->LoadResourceAsync(WaitPath(i)));
    queued.push_back(Manager()->LoadResourceAsync(std::string("plain.json")));
    // The held task is let go only once the manager's destruction has begun.
    const vorn_test::LogCapture log;
    // Opening the gate earlier could let the queue drain before destruction starts, and the test
    // would prove nothing.
    std::thread opener([gate = mGate, &log] {
        tavro_test::WaitUntil([&log] { return log.Count("destruct ResourceManager") > 0; });
        gate->Open();
    });
    auto destroyed = std::async(std::launch::async, [] { Vorn::Context::DestroyInstance(); });
    const bool returned = ReadyWithin(destroyed);
    // Joined before the assertion: a fatal assertion returns from the test, and destroying a
    // joinable thread terminates the process. The thread also uses the local log.
    opener.join();
    ASSERT_TRUE(returned);
    for (const auto& future : queued) {
        // Once destruction has returned, no queued future may be left pending.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        // The context is already gone while they run, so they only have to end, not succeed.
        EXPECT_NO_THROW(future.get());
    }
    // The load that was already running when destruction began still delivers its resource.
    EXPECT_NE(held[0].get(), nullptr);
}

}  // namespace
