/*
 * Drives NativeRoomShadowShells with room images placed in a fake guest memory and checks which
 * scenes Capture returns while a worker thread builds or loads the shells. Captured stderr is
 * reduced to its event names, which must match an exact sequence from request through cache lookup
 * to build. The cache directory comes from an environment variable that the tests set before
 * creating the service. Where timing matters, WorkerGate holds or counts the worker's steps. Log
 * text is read after the service is destroyed, once its worker has been joined.
 */
#include "tavro_native/scene/shells/native_room_shadow_shells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tavro_native/guest/memory_bus.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::RoomShadowShellScene;

constexpr std::uint32_t kBase = 0x08000000;  // where the fixture images were relocated to
// An arbitrary scope; a scene must carry back the scope it was captured with.
constexpr std::uint64_t kScope = 0x1234;

// Reads a whole fixture as raw bytes. A file that cannot be opened fails the test but does not
// stop it: the caller goes on with an empty vector.
std::vector<std::uint8_t> Fixture(const std::string& name) {
    std::ifstream file(std::string(TAVRO_ROOM_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Guest memory of a few file images; every other address refuses.
class ImageBus : public tavro::recomp::a32::MemoryBus {
public:
    // Placing at an address already used replaces that image. Images should not overlap, since a
    // lookup considers just the one with the nearest start at or below the address.
    void Place(std::uint32_t address, std::vector<std::uint8_t> bytes) { images_[address] = std::move(bytes); }
    // Builds a little-endian word from four byte reads: 78 56 34 12 gives 0x12345678. A word that
    // runs past the end of its image fails as a whole and leaves the output untouched.
    bool Read32(std::uint32_t address, std::uint32_t* out) override {
        std::uint32_t value = 0;
        for (std::uint32_t k = 0; k < 4; ++k) {
            std::uint8_t byte = 0;
            if (!Read8(address + k, &byte)) return false;
            value |= std::uint32_t{byte} << (8 * k);
        }
        *out = value;
        return true;
    }
    // The fake memory is read-only for the code under test; tests fill it through Place.
    bool Write32(std::uint32_t, std::uint32_t) override { return false; }
    bool Read8(std::uint32_t address, std::uint8_t* out) override {
        // upper_bound finds the first image that starts beyond the address, so the one before it
        // is the candidate. If there is none before it, the address lies below all images, or
        // nothing was placed.
        auto it = images_.upper_bound(address);
        if (it == images_.begin()) return false;
        --it;
        // The offset must be less than the size: with 0x500 bytes at 0x08000000, 0x080004FF is the
        // last readable address and 0x08000500 is refused.
        if (address - it->first >= it->second.size()) return false;
        *out = it->second[address - it->first];
        return true;
    }

private:
    std::map<std::uint32_t, std::vector<std::uint8_t>> images_;
};

// Lists a room as loaded, with the fingerprint taken from the first 128 bytes at its address. The
// image must be placed first: failed reads are ignored and leave zeros in the head.
NativeLoadedRoom Listed(ImageBus& bus, std::uint32_t address, std::int32_t number) {
    std::vector<std::uint8_t> head(128);
    for (std::uint32_t i = 0; i < 128; ++i) bus.Read8(address + i, &head[i]);
    return NativeLoadedRoom{number, NativeRoomFingerprint(head), address};
}

// Captures until the first instance has a shell (the worker has finished), at most a few seconds.
std::shared_ptr<const RoomShadowShellScene> CaptureUntilShell(NativeRoomShadowShells& shells,
                                                              std::span<const NativeLoadedRoom> rooms, ImageBus& bus) {
    std::shared_ptr<const RoomShadowShellScene> scene;
    // Each call to Capture is also what picks up a finished result, so this polls instead of
    // waiting once. 1000 tries with 10 ms sleeps bound the wait.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        scene = shells.Capture(true, kScope, rooms, bus, 0);
        if (scene && !scene->instances.empty() && scene->instances[0].shell) return scene;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Out of tries: the last scene is returned as it is, possibly null or still without a shell.
    return scene;
}

// Collects the event names in log order, one per line at most; lines without "event=" are skipped.
std::vector<std::string> Events(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("event=");
        // The name starts 6 characters after the match, the length of "event=", and ends at the
        // next space. In "x event=cache_hit n=1" the match is at 2 and the space at 17, so the
        // length is 17 - 2 - 6 = 9. Without a space the length is huge and substr stops at the end
        // of the line.
        if (at != std::string::npos) out.push_back(line.substr(at + 6, line.find(' ', at) - at - 6));
    }
    return out;
}

// Sets the cache directory variable for one test, or removes it when given null. It affects the
// whole process, and the destructor unsets it instead of restoring an earlier value. Declare it
// before the service so that it is in place when the service starts and outlasts it.
class ScopedCacheDirectory {
public:
    explicit ScopedCacheDirectory(const char* value) {
        if (value != nullptr) {
            setenv("CORVANE_RENDERER_CACHE_DIR", value, 1);
        } else {
            unsetenv("CORVANE_RENDERER_CACHE_DIR");
        }
    }
    ~ScopedCacheDirectory() { unsetenv("CORVANE_RENDERER_CACHE_DIR"); }
};

// Counts the worker's steps and, when asked, holds the worker on its first taken entry until released
// or stopped; the waits below have a timeout only so a broken service fails instead of hanging.
class WorkerGate {
public:
    explicit WorkerGate(bool holdFirst) : hold_(holdFirst) {}

    // The returned function runs on the worker thread and keeps a pointer to this gate, so the
    // gate must outlive the service that was given it. The tests declare the gate first for that
    // reason.
    RoomShadowWorkerGate Gate() {
        return [this](RoomShadowWorkerStep step, std::stop_token stop) {
            std::unique_lock lock(mutex_);
            if (step == RoomShadowWorkerStep::Taken) {
                ++taken_;
                changed_.notify_all();
                // Waiting gives up the mutex, so the test thread can still read the counters and
                // call Release. A stop request ends the wait too; otherwise destroying the service
                // with the worker held here would hang.
                if (hold_ && taken_ == 1) changed_.wait(lock, stop, [this] { return released_; });
            } else {
                // Counts finished entries whatever their outcome: refused and cancelled builds
                // arrive here as well as good ones.
                ++published_;
                changed_.notify_all();
            }
        };
    }
    // The counters add up over the gate's life, so wait for a total, not for one more step.
    // Comparing with >= also succeeds when the worker is already further on.
    bool WaitTaken(int count) { return WaitFor([&] { return taken_ >= count; }); }
    bool WaitPublished(int count) { return WaitFor([&] { return published_ >= count; }); }
    int Published() {
        std::lock_guard lock(mutex_);
        return published_;
    }
    void Release() {
        {
            // The flag stays set, so a release that comes before the worker starts waiting is not
            // lost.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    template <typename Predicate>
    bool WaitFor(Predicate predicate) {
        // The predicate reads counters that the worker changes, so it runs with the mutex held.
        // The result is false when the condition is still unmet after the timeout.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), predicate);
    }

    std::mutex mutex_;
    // The _any variant is needed because plain std::condition_variable has no wait that takes a
    // stop token.
    std::condition_variable_any changed_;
    bool hold_ = false;
    bool released_ = false;
    int taken_ = 0;
    int published_ = 0;
};


TEST(NativeRoomShadowShells, StartsNoWorkerWhenThereIsNothingToShow) {
    ImageBus bus;
    bus.Place(kBase, Fixture("room_two_models.yqk"));
    const NativeLoadedRoom room = Listed(bus, kBase, 3);
    const std::vector<NativeLoadedRoom> three = {room, room, room};
    NativeRoomShadowShells shells;
    EXPECT_EQ(shells.Capture(false, kScope, std::span(three).first(1), bus, 0), nullptr);
    // Three listed rooms give no scene even though they are all the same room, while the next
    // test's list of two duplicates is accepted.
    EXPECT_EQ(shells.Capture(true, kScope, three, bus, 0), nullptr);
    EXPECT_EQ(shells.Capture(true, kScope, {}, bus, 0), nullptr);
    EXPECT_FALSE(shells.Started());
}

// Two services run one after the other on the same cache directory. The second has no memory of
// the first, so what it finds must come from disk.
TEST(NativeRoomShadowShells, BuildsCachesAndThenLoadsTheShellOfALoadedRoom) {
    tavro_test::TempDir cache;
    ScopedCacheDirectory variable(cache.Path().c_str());
    ImageBus bus;
    bus.Place(kBase, Fixture("room_two_models.yqk"));
    // The same room listed twice gives one instance.
    const std::vector<NativeLoadedRoom> rooms = {Listed(bus, kBase, 3), Listed(bus, kBase, 3)};

    testing::internal::CaptureStderr();
    std::shared_ptr<const RoomShadowShellScene> first;
    std::shared_ptr<const RoomShadowShellScene> built;
    {
        NativeRoomShadowShells shells;
        first = shells.Capture(true, kScope, rooms, bus, 0);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->instances.size(), 1u);
        EXPECT_EQ(first->scope, kScope);
        built = CaptureUntilShell(shells, rooms, bus);
        ASSERT_TRUE(built && built->instances[0].shell);
        // The finished shell arrives in a new scene object. The one handed out earlier is left as
        // it was, which the Ready check on first confirms after the build.
        EXPECT_NE(built, first);
        EXPECT_TRUE(built->Ready());
        EXPECT_EQ(shells.Capture(true, kScope, rooms, bus, 0), built);  // nothing changed
    }
    // Taken after the service is gone: the shell can be visible before the cache write is logged,
    // so reading earlier could miss the last event.
    const std::string firstRun = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Events(firstRun), (std::vector<std::string>{"request", "cache_miss", "build_done", "cache_write_done"}))
        << firstRun;
    EXPECT_NE(firstRun.find("persistence=1"), std::string::npos);
    EXPECT_FALSE(first->Ready());

    testing::internal::CaptureStderr();
    {
        NativeRoomShadowShells shells;
        const auto loaded = CaptureUntilShell(shells, rooms, bus);
        ASSERT_TRUE(loaded && loaded->instances[0].shell);
        // Same key and same shell checksum: the shell read from the cache matches the one that was
        // built.
        EXPECT_EQ(loaded->instances[0].key, built->instances[0].key);
        EXPECT_EQ(loaded->instances[0].shell->checksum, built->instances[0].shell->checksum);
    }
    // A hit must replace the build entirely, so no build or write event may follow it.
    EXPECT_EQ(Events(testing::internal::GetCapturedStderr()), (std::vector<std::string>{"request", "cache_hit"}));
}

TEST(NativeRoomShadowShells, WithoutACacheDirectoryNothingPersists) {
    ScopedCacheDirectory variable(nullptr);
    ImageBus bus;
    bus.Place(kBase, Fixture("room_two_models.yqk"));
    const std::vector<NativeLoadedRoom> rooms = {Listed(bus, kBase, 5)};
    testing::internal::CaptureStderr();
    {
        NativeRoomShadowShells shells;
        EXPECT_TRUE(CaptureUntilShell(shells, rooms, bus)->Ready());
        // Leaving every room clears the scene.
        EXPECT_EQ(shells.Capture(true, kScope, {}, bus, 0), nullptr);
        // An empty room list clears the scene but does not undo the worker's start.
        EXPECT_TRUE(shells.Started());
    }
    const std::string text = testing::internal::GetCapturedStderr();
    // The lookup still logs a miss without a directory, but no write follows the build.
    EXPECT_EQ(Events(text), (std::vector<std::string>{"request", "cache_miss", "build_done"})) << text;
    EXPECT_NE(text.find("persistence=0"), std::string::npos);
}

TEST(NativeRoomShadowShells, ARoomWhoseModelsCannotBeCapturedIsRequestedOnceAndNeverQueued) {
    ScopedCacheDirectory variable(nullptr);
    ImageBus bus;
    bus.Place(kBase, Fixture("room_65_entries.yqk"));
    const std::vector<NativeLoadedRoom> rooms = {Listed(bus, kBase, 7)};
    testing::internal::CaptureStderr();
    {
        NativeRoomShadowShells shells;
        const auto scene = shells.Capture(true, kScope, rooms, bus, 0);
        ASSERT_NE(scene, nullptr);
        EXPECT_FALSE(scene->Ready());
        // Gives a wrongly queued entry time to show itself in the log or in a changed scene before
        // the second call.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The same scene object comes back, so the failed room causes neither a new request nor a
        // new scene.
        EXPECT_EQ(shells.Capture(true, kScope, rooms, bus, 0), scene);
    }
    const std::string text = testing::internal::GetCapturedStderr();
    // One failure, no retry while the room stays loaded, and nothing for the worker.
    EXPECT_EQ(Events(text), (std::vector<std::string>{"request", "capture_failed"})) << text;
    EXPECT_NE(text.find("error=\"unreadable or malformed room data\""), std::string::npos);
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

TEST(NativeRoomShadowShells, ARoomWithASkinnedModelIsRefused) {
    ScopedCacheDirectory variable(nullptr);
    std::vector<std::uint8_t> image = Fixture("room_two_models.yqk");
    const std::vector<std::uint8_t> skinned = Fixture("skinned_visible.cmb");
    // The second model begins right after the first, which sits at 0x400 and is as long as
    // one_triangle.cmb.
    const std::size_t second = 0x400 + Fixture("one_triangle.cmb").size();
    // Makes the image end exactly where the skinned model does, whether that model is longer or
    // shorter than the one it overwrites.
    image.resize(second + skinned.size());
    std::copy(skinned.begin(), skinned.end(), image.begin() + static_cast<std::ptrdiff_t>(second));
    ImageBus bus;
    bus.Place(kBase, image);
    const std::vector<NativeLoadedRoom> rooms = {Listed(bus, kBase, 2)};
    testing::internal::CaptureStderr();
    {
        // Holds nothing; it is here to tell when the worker is done with the room, as no shell
        // will ever appear to poll for.
        WorkerGate gate(false);
        NativeRoomShadowShells shells(gate.Gate());
        shells.Capture(true, kScope, rooms, bus, 0);
        ASSERT_TRUE(gate.WaitPublished(1));  // the worker has refused the room
        const auto scene = shells.Capture(true, kScope, rooms, bus, 0);
        ASSERT_NE(scene, nullptr);
        EXPECT_FALSE(scene->Ready());
    }
    const std::string text = testing::internal::GetCapturedStderr();
    // Unlike the malformed room above, this one is captured and reaches the worker, so the refusal
    // shows as build_failed after the cache lookup.
    EXPECT_EQ(Events(text), (std::vector<std::string>{"request", "cache_miss", "build_failed"})) << text;
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

TEST(NativeRoomShadowShells, LeavingARoomBeforeItsBuildStartsDropsItFromTheQueue) {
    ScopedCacheDirectory variable(nullptr);
    ImageBus bus;
    bus.Place(kBase, Fixture("room_two_models.yqk"));
    const std::vector<NativeLoadedRoom> rooms = {Listed(bus, kBase, 3)};
    // Each scope is a new key for the same room: the first is held by the worker, the second waits in the
    // queue and is left for the third before the worker gets to it.
    testing::internal::CaptureStderr();
    {
        WorkerGate gate(true);
        NativeRoomShadowShells shells(gate.Gate());
        shells.Capture(true, 1, rooms, bus, 0);
        // The worker must hold the first entry before the next Capture; otherwise that entry could
        // still be in the queue and be dropped as well.
        ASSERT_TRUE(gate.WaitTaken(1));
        shells.Capture(true, 2, rooms, bus, 0);
        shells.Capture(true, 3, rooms, bus, 0);
        gate.Release();
        // Two entries finish, scope 1 and scope 3. Waiting for a third would time out, because
        // scope 2 is gone from the queue.
        ASSERT_TRUE(gate.WaitPublished(2));
        const auto scene = shells.Capture(true, 3, rooms, bus, 0);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->scope, 3u);
        EXPECT_TRUE(scene->Ready());
    }  // joins the worker: anything still queued would have been taken by now
    const std::string text = testing::internal::GetCapturedStderr();
    // All three requests are logged while the worker is held, which makes the order predictable.
    // Two lookup and build pairs for three requests show that one entry was dropped.
    EXPECT_EQ(Events(text), (std::vector<std::string>{"request", "request", "request", "cache_miss", "build_done",
                                                      "cache_miss", "build_done"}))
        << text;
}

TEST(NativeRoomShadowShells, LeavingARoomDuringItsBuildDiscardsTheResult) {
    ScopedCacheDirectory variable(nullptr);
    ImageBus bus;
    bus.Place(kBase, Fixture("room_two_models.yqk"));
    const std::vector<NativeLoadedRoom> rooms = {Listed(bus, kBase, 3)};
    testing::internal::CaptureStderr();
    {
        WorkerGate gate(true);
        NativeRoomShadowShells shells(gate.Gate());
        shells.Capture(true, kScope, rooms, bus, 0);
        ASSERT_TRUE(gate.WaitTaken(1));
        // The entry is already with the worker, so it cannot be taken off the queue. Leaving
        // detaches it from the scene while the build goes on.
        EXPECT_EQ(shells.Capture(true, kScope, {}, bus, 0), nullptr);
        gate.Release();
        ASSERT_TRUE(gate.WaitPublished(1));  // the result landed in the dropped entry
        // Coming back asks afresh; the finished build of the earlier visit is not shown.
        const auto again = shells.Capture(true, kScope, rooms, bus, 0);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(again->instances.size(), 1u);
        // Same room and same scope as before, yet no shell: the earlier result must not leak into
        // the new visit.
        EXPECT_EQ(again->instances[0].shell, nullptr);
        ASSERT_TRUE(gate.WaitPublished(2));
        // The second build is known to be published, so a single Capture must show it without
        // polling.
        EXPECT_TRUE(shells.Capture(true, kScope, rooms, bus, 0)->Ready());
    }
    const std::string text = testing::internal::GetCapturedStderr();
    // The second visit repeats the whole sequence, with a miss again, since no cache directory is
    // set.
    EXPECT_EQ(Events(text), (std::vector<std::string>{"request", "cache_miss", "build_done", "request", "cache_miss",
                                                      "build_done"}))
        << text;
}

TEST(NativeRoomShadowShells, DestroyingTheServiceMidBuildCancelsTheBuildAndJoinsTheWorker) {
    tavro_test::TempDir cache;
    ScopedCacheDirectory variable(cache.Path().c_str());
    ImageBus bus;
    bus.Place(kBase, Fixture("room_two_models.yqk"));
    const std::vector<NativeLoadedRoom> rooms = {Listed(bus, kBase, 3)};
    // Declared outside the inner block so that its count can still be read after the service is
    // destroyed.
    WorkerGate gate(true);  // held until the destructor's stop request
    testing::internal::CaptureStderr();
    {
        NativeRoomShadowShells shells(gate.Gate());
        const auto scene = shells.Capture(true, kScope, rooms, bus, 0);
        ASSERT_NE(scene, nullptr);
        EXPECT_FALSE(scene->Ready());
        // Without this wait the stop could come before the worker takes the entry, and no build
        // would be there to cancel. Release is not called, so the destructor's stop request is
        // what frees the worker.
        ASSERT_TRUE(gate.WaitTaken(1));
    }
    // The worker had finished its entry before the destructor returned.
    EXPECT_EQ(gate.Published(), 1);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Events(text), (std::vector<std::string>{"request", "cache_miss", "build_cancelled"})) << text;
    // A cancelled build is not saved.
    EXPECT_TRUE(std::filesystem::is_empty(cache.Path())) << text;
}

}  // namespace
}  // namespace TavroNativeGame
