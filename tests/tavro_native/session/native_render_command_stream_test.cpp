#include "tavro_native/session/native_render_command_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tavro_test/thread_census.h"

namespace {

using TavroNativeGame::NativeRenderCommandStream;
using Mode = NativeRenderCommandStream::Mode;

// Signals when the last copy of the command that captured it is gone.
class DestroyedSignal {
public:
    explicit DestroyedSignal(std::promise<void> destroyed) : destroyed(std::move(destroyed)) {}
    ~DestroyedSignal() { destroyed.set_value(); }

private:
    std::promise<void> destroyed;
};

TEST(NativeRenderCommandStreamTest, InlineModeRunsEachCommandAtOnceAsSynchronousWithoutBlocking) {
    NativeRenderCommandStream stream(Mode::Inline, 0);
    int ran = 0;
    bool synchronousInside = false;
    for (int i = 0; i < 3; ++i) {
        // Counted submissions never wait in inline mode, even beyond the bound.
        stream.Submit([&] { synchronousInside = stream.InSynchronousCommand(); ++ran; }, true);
        EXPECT_EQ(ran, i + 1);
    }
    EXPECT_TRUE(synchronousInside);
    EXPECT_FALSE(stream.InCommand());
    stream.Drain();

    EXPECT_THROW(stream.Submit([] { throw std::runtime_error("inline failure"); }, false), std::runtime_error);
    EXPECT_FALSE(stream.InCommand());
    EXPECT_FALSE(stream.InSynchronousCommand());
    EXPECT_THROW(stream.Submit(nullptr, false), std::bad_function_call);
}

TEST(NativeRenderCommandStreamTest, SwitchingModesWithoutSubmissionsStartsNoThread) {
    const tavro_test::ThreadCensus census;
    NativeRenderCommandStream stream(Mode::Inline, 1);
    stream.SetMode(Mode::Worker);
    EXPECT_TRUE(census.Started(0));
    stream.SetMode(Mode::Inline);
    EXPECT_TRUE(census.Started(0));
}

// Capacity 0 behaves as 1: the second counted command waits for the first, a non-counted one between
// them does not.
TEST(NativeRenderCommandStreamTest, SecondCountedSubmissionWaitsForTheFirstToFinish) {
    for (std::uint64_t capacity : {0u, 1u}) {
        SCOPED_TRACE(capacity);
        NativeRenderCommandStream stream(Mode::Worker, capacity);
        std::promise<void> secondCountedSubmitting;
        std::atomic<bool> firstFinished = false;
        std::atomic<int> nonCountedRan = 0;
        stream.Submit(
            [&, submitting = secondCountedSubmitting.get_future().share()] {
                submitting.wait();
                firstFinished = true;
            },
            true);
        // The first command cannot finish before we get past this line.
        stream.Submit([&] { ++nonCountedRan; }, false);
        secondCountedSubmitting.set_value();
        stream.Submit([] {}, true);
        EXPECT_TRUE(firstFinished);
        stream.Drain();
        EXPECT_EQ(nonCountedRan, 1);
    }
}

TEST(NativeRenderCommandStreamTest, WorkerCommandsAreInCommandButNotSynchronous) {
    NativeRenderCommandStream stream(Mode::Worker, 1);
    std::promise<std::pair<bool, bool>> insideFlags;
    std::promise<void> mainChecked;
    std::thread::id workerId;
    stream.Submit(
        [&, checked = mainChecked.get_future().share()] {
            workerId = std::this_thread::get_id();
            insideFlags.set_value({stream.InCommand(), stream.InSynchronousCommand()});
            checked.wait();
        },
        false);
    const auto [inCommand, synchronous] = insideFlags.get_future().get();
    // While the worker is inside its command, the main thread is in none.
    EXPECT_FALSE(stream.InCommand());
    EXPECT_FALSE(stream.InSynchronousCommand());
    mainChecked.set_value();
    stream.Drain();
    EXPECT_TRUE(inCommand);
    EXPECT_FALSE(synchronous);
    EXPECT_NE(workerId, std::this_thread::get_id());
}

TEST(NativeRenderCommandStreamTest, RunExecutesAfterQueuedWorkOnTheCaller) {
    NativeRenderCommandStream stream(Mode::Worker, 1);
    std::promise<void> release;
    std::vector<int> order;
    stream.Submit([&, released = release.get_future().share()] { released.wait(); order.push_back(1); }, true);
    stream.Submit([&] { order.push_back(2); }, false);
    stream.Submit([&] { order.push_back(3); }, false);
    std::thread releaser([&] { release.set_value(); });

    std::thread::id ranOn;
    bool inCommand = false;
    bool synchronous = false;
    stream.Run([&] {
        order.push_back(4);
        ranOn = std::this_thread::get_id();
        inCommand = stream.InCommand();
        synchronous = stream.InSynchronousCommand();
    });
    releaser.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(inCommand);
    EXPECT_TRUE(synchronous);
    EXPECT_FALSE(stream.InCommand());
    EXPECT_FALSE(stream.InSynchronousCommand());

    EXPECT_THROW(stream.Run([] { throw std::runtime_error("run failure"); }), std::runtime_error);
    EXPECT_FALSE(stream.InCommand());
    EXPECT_FALSE(stream.InSynchronousCommand());
    // Nothing was stored: the stream goes on.
    stream.Drain();
}

TEST(NativeRenderCommandStreamTest, RunAndDrainReachedOnTheWorkerReturnWithoutWaitingForThemselves) {
    NativeRenderCommandStream stream(Mode::Worker, 1);
    bool innerRan = false;
    bool innerInCommand = false;
    bool innerSynchronous = true;
    bool outerStillInCommand = false;
    std::thread::id outerThread;
    std::thread::id innerThread;
    stream.Submit(
        [&] {
            outerThread = std::this_thread::get_id();
            stream.Run([&] {
                innerRan = true;
                innerThread = std::this_thread::get_id();
                innerInCommand = stream.InCommand();
                innerSynchronous = stream.InSynchronousCommand();
            });
            stream.Drain();
            outerStillInCommand = stream.InCommand();
        },
        true);
    stream.Drain();
    EXPECT_TRUE(innerRan);
    EXPECT_EQ(innerThread, outerThread);
    // Still the worker's command: the guest may be running, so guest access stays refused.
    EXPECT_TRUE(innerInCommand);
    EXPECT_FALSE(innerSynchronous);
    EXPECT_TRUE(outerStillInCommand);
}

TEST(NativeRenderCommandStreamTest, WorkerFailureDropsQueuedCommandsAndReachesTheNextSubmitOnce) {
    NativeRenderCommandStream stream(Mode::Worker, 1);
    std::promise<void> queuedBehind;
    std::promise<void> dropped;
    std::future<void> droppedDone = dropped.get_future();
    std::atomic<int> droppedRan = 0;
    stream.Submit(
        [queued = queuedBehind.get_future().share()] {
            queued.wait();
            throw std::runtime_error("presentation failed");
        },
        true);
    stream.Submit([&] { ++droppedRan; }, false);
    stream.Submit([&] { ++droppedRan; }, false);
    // The last entry behind the failure is destroyed only after the failure is stored.
    stream.Submit([&, signal = std::make_shared<DestroyedSignal>(std::move(dropped))] { ++droppedRan; }, false);
    queuedBehind.set_value();
    droppedDone.wait();

    std::promise<void> rejected;
    std::future<void> rejectedDone = rejected.get_future();
    bool rejectedRan = false;
    try {
        stream.Submit([&, signal = std::make_shared<DestroyedSignal>(std::move(rejected))] { rejectedRan = true; },
                      true);
        ADD_FAILURE() << "the stored failure was not rethrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "presentation failed");
    }
    EXPECT_EQ(rejectedDone.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    bool acceptedRan = false;
    stream.Submit([&] { acceptedRan = true; }, true);
    stream.Drain();
    EXPECT_TRUE(acceptedRan);
    EXPECT_FALSE(rejectedRan);
    EXPECT_EQ(droppedRan, 0);
}

TEST(NativeRenderCommandStreamTest, DrainAndSetModeRethrowAStoredFailure) {
    for (bool viaSetMode : {false, true}) {
        SCOPED_TRACE(viaSetMode);
        NativeRenderCommandStream stream(Mode::Worker, 1);
        stream.Submit([] { throw std::logic_error("worker failure"); }, false);
        if (viaSetMode) {
            EXPECT_THROW(stream.SetMode(Mode::Inline), std::logic_error);
        } else {
            EXPECT_THROW(stream.Drain(), std::logic_error);
        }
        // Rethrown once only.
        stream.Drain();
        stream.SetMode(Mode::Inline);
        bool ran = false;
        stream.Submit([&] { ran = true; }, false);
        EXPECT_TRUE(ran);
    }
}

TEST(NativeRenderCommandStreamTest, DestructionRunsQueuedCommandsAndDropsAStoredFailure) {
    std::atomic<int> ran = 0;
    {
        NativeRenderCommandStream stream(Mode::Worker, 1);
        std::promise<void> release;
        stream.Submit([&, released = release.get_future().share()] { released.wait(); ++ran; }, true);
        for (int i = 0; i < 4; ++i) stream.Submit([&] { ++ran; }, false);
        release.set_value();
    }
    EXPECT_EQ(ran, 5);

    // The failing command runs during destruction at the latest; its failure is not thrown.
    EXPECT_NO_THROW({
        NativeRenderCommandStream stream(Mode::Worker, 1);
        stream.Submit([] { throw std::runtime_error("late failure"); }, false);
    });
}

TEST(NativeRenderCommandStreamTest, AWorkerStoppedByInlineModeIsStartedAgainOnTheNextWorkerCommand) {
    NativeRenderCommandStream stream(Mode::Worker, 1);
    std::thread::id first;
    std::thread::id second;
    stream.Submit([&] { first = std::this_thread::get_id(); }, false);
    stream.SetMode(Mode::Inline);
    stream.SetMode(Mode::Worker);
    stream.Submit([&] { second = std::this_thread::get_id(); }, false);
    stream.Drain();
    EXPECT_NE(first, std::thread::id());
    EXPECT_NE(second, std::thread::id());
    EXPECT_NE(second, std::this_thread::get_id());
}

// A context that may be current on one thread at a time: every acquire and release is checked
// against the holder, and each command notes which thread held it while it ran.
class OneThreadContext {
public:
    void Acquire() {
        std::lock_guard lock(mutex);
        if (holder != std::thread::id() && holder != std::this_thread::get_id()) ++conflicts;
        holder = std::this_thread::get_id();
        ++acquires;
    }
    void Release() {
        std::lock_guard lock(mutex);
        if (holder != std::this_thread::get_id()) ++conflicts;
        holder = std::thread::id();
        ++releases;
    }
    bool HeldHere() {
        std::lock_guard lock(mutex);
        return holder == std::this_thread::get_id();
    }
    void Install(NativeRenderCommandStream& stream) {
        stream.SetContextHooks([this] { Acquire(); }, [this] { Release(); });
    }

    std::mutex mutex;
    std::thread::id holder;
    int conflicts = 0;
    int acquires = 0;
    int releases = 0;
};

TEST(NativeRenderCommandStreamTest, AContextHookedToTheStreamIsCurrentWhereverACommandRuns) {
    OneThreadContext context;
    context.Acquire();  // the main thread made it, as a window does
    NativeRenderCommandStream stream(Mode::Worker, 2);
    context.Install(stream);
    std::atomic<int> heldInCommands{0};
    std::atomic<int> commands{0};
    const auto command = [&] {
        ++commands;
        if (context.HeldHere()) ++heldInCommands;
    };
    for (int round = 0; round < 20; ++round) {
        stream.Submit(command, true);
        stream.Submit(command, false);
        // A synchronous command on this thread, and one routed back from inside a worker command.
        stream.Run(command);
        stream.Submit([&] { stream.Run(command); }, false);
    }
    stream.Drain();
    EXPECT_EQ(commands, 80);
    EXPECT_EQ(heldInCommands, 80);
    EXPECT_FALSE(context.HeldHere());  // the worker keeps it between commands

    // Leaving worker mode hands it back to this thread; inline commands run with it.
    stream.SetMode(Mode::Inline);
    EXPECT_TRUE(context.HeldHere());
    stream.Submit(command, false);
    EXPECT_EQ(heldInCommands, 81);
    EXPECT_EQ(context.conflicts, 0);
    EXPECT_EQ(context.acquires, context.releases + 1);
}

TEST(NativeRenderCommandStreamTest, WithoutHooksOrAWorkerRunTouchesNoContext) {
    OneThreadContext context;
    context.Acquire();
    NativeRenderCommandStream stream(Mode::Worker, 1);
    context.Install(stream);
    bool ran = false;
    stream.Run([&] { ran = context.HeldHere(); });  // no worker yet: the context stays here
    EXPECT_TRUE(ran);
    EXPECT_EQ(context.acquires, 1);
    EXPECT_EQ(context.releases, 0);

    // A stream destroyed with its worker running does not hand the context back (the window may be
    // gone); the worker releases it on its way out.
    {
        NativeRenderCommandStream other(Mode::Worker, 1);
        context.Install(other);
        other.Submit([] {}, false);
    }
    EXPECT_EQ(context.holder, std::thread::id());
    EXPECT_EQ(context.conflicts, 0);
}

}  // namespace
