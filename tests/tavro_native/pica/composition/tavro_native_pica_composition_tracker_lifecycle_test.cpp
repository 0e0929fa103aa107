#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "composition_script.h"

namespace composition_test {
namespace {

constexpr std::uint32_t kFrameStart = 0x2E25F0;

Step PassWithoutKind(std::uint32_t caller = 0x2FADDC) { return At(0x30F4D0).R0(kModel).R14(caller); }

class CompositionTrackerLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { MapObjects(bus); }
    void Steps(const std::vector<Step>& steps) { RunSteps(tracker, bus, steps); }

    tavro_test::CompositionTestBus bus;
    TavroNativePicaCompositionTracker tracker;
};

TEST_F(CompositionTrackerLifecycleTest, AnActorKeepsItsLifetimeUntilItsAddressIsReleased) {
    Steps({At(kActorPush).R1(kActor), At(kActorPop), At(kActorPush).R1(kActor), At(kActorPush).R1(kLitActor)});
    EXPECT_EQ(tracker.ActorTemporalLifetime(kActorIdentity), 2u);
    EXPECT_EQ(tracker.ActorTemporalLifetime(kLitActorIdentity), 3u);
    EXPECT_EQ(tracker.ActorTemporalLifetime(kActor), 2u);  // found by the address alone
    EXPECT_EQ(tracker.ActorTemporalLifetime(0x20002004), 0u);

    Steps({At(0x2D644C).R0(kActor), At(0x4615D8).R4(kLitActor)});
    EXPECT_EQ(tracker.ActorTemporalLifetime(kActorIdentity), 0u);
    EXPECT_EQ(tracker.ActorTemporalLifetime(kLitActorIdentity), 0u);
    Steps({At(kActorPush).R1(kActor)});
    EXPECT_EQ(tracker.ActorTemporalLifetime(kActorIdentity), 4u);

    // An unreadable actor pushes identity 0 and gets no lifetime; the pass then draws an actor
    // without identity, which has no temporal instance.
    Steps({At(kActorPush).R1(kUnmapped), PassWithoutKind(), Mesh(kMesh, kBuf)});
    EXPECT_EQ(tracker.ActorTemporalLifetime(kUnmapped), 0u);
    EXPECT_EQ(tracker.Stats().read_failures, 1u);
    const std::vector<Span> spans = TakeAll(tracker);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_TRUE(spans[0].native_actor_geometry);
    EXPECT_EQ(spans[0].native_actor_identity, 0u);
    EXPECT_FALSE(TavroNativeGame::TavroPicaCompositionSpanHasTemporalInstance(spans[0]));
}

TEST_F(CompositionTrackerLifecycleTest, FrameStartClearsOnlyThePerFrameLists) {
    Steps({At(kActorPush).R1(kActor), At(0x372170).R0(kShadowList).R14(0x1D04DC), At(0x31487C).R1(0x20006010).R2(1),
           PassWithoutKind(), Mesh(kMesh, kBuf), At(kFrameStart).R0(0x20007000)});
    // The open pass survives with the actor it was entered for; the shadow casters are gone.
    Steps({Mesh(kMesh, kBuf + 0x20)});
    // A new pass finds neither the actor stack nor the queued composition.
    Steps({PassWithoutKind().R8(0x20006010), Mesh(kMeshB, kBuf + 0x40)});
    EXPECT_EQ(tracker.ActorTemporalLifetime(kActorIdentity), 2u);

    const std::vector<Span> spans = TakeAll(tracker);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_TRUE(spans[0].native_projected_shadow);
    EXPECT_EQ(spans[0].native_actor_identity, kActorIdentity);
    EXPECT_FALSE(spans[1].native_projected_shadow);
    EXPECT_EQ(spans[1].native_actor_identity, kActorIdentity);
    EXPECT_EQ(spans[1].temporal_lifetime, 2u);
    EXPECT_FALSE(spans[2].native_actor_geometry);
    EXPECT_EQ(spans[2].temporal_lifetime, 1u);  // the epoch
}

TEST_F(CompositionTrackerLifecycleTest, ResetForgetsEverythingAndStartsANewEpoch) {
    Steps({At(kActorPush).R1(kActor), PassWithoutKind(), Mesh(kMesh, kBuf), At(0x42B9F4).R14(0x3004E0).Cursor(kBuf + 0x80),
           At(0x46423C).R14(0x2E2BD0).Cursor(kBuf + 0x80), Mesh(kMeshB, kBuf + 0x80),
           At(0x313444).R0(kPrimitive).R14(0x3FB984).PacketCursor(kBuf + 0x80)});
    ASSERT_NE(tracker.Stats().recorded_packet_spans, 0u);
    tracker.Reset();
    EXPECT_TRUE(Counters(tracker.Stats()).empty());
    EXPECT_EQ(tracker.ActorTemporalLifetime(kActorIdentity), 0u);

    // Every context is closed: their exits do nothing, and the stale pending span is gone.
    Steps({At(0x2FADDC), At(0x3004E0).Cursor(kBuf + 0xC0), At(0x2E2BD0).Cursor(kBuf + 0xC0),
           At(0x3FB984).PacketCursor(kBuf + 0xC0)});
    EXPECT_EQ(Counters(tracker.Stats()),
              (std::map<std::string, std::uint64_t>{{"unmatched_primitive_packet_exits", 1}}));
    EXPECT_TRUE(TakeAll(tracker).empty());

    // A model drawn without an actor now carries the new epoch, which no lifetime made before equals.
    Steps({PassWithoutKind(), Mesh(kMesh, kBuf), At(kActorPush).R1(kActor)});
    const std::vector<Span> spans = TakeAll(tracker);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].temporal_lifetime, 3u);
    EXPECT_EQ(tracker.ActorTemporalLifetime(kActorIdentity), 4u);
}

TEST_F(CompositionTrackerLifecycleTest, GuestMemoryIsReadOnlyAtHooks) {
    const std::span<const std::uint32_t> table = TavroNativeGame::TavroNativePicaCompositionHookPcs();
    const std::set<std::uint32_t> hooks(table.begin(), table.end());
    // Open every context, so a stray exit comparison would have something to act on.
    Steps({At(0x42B9F4).R14(0x3004E0).Cursor(kBuf), At(0x46423C).R14(0x2E2BD0), PassWithoutKind(),
           At(0x313444).R0(kPrimitive).R14(0x3FB984).PacketCursor(kBuf)});
    const TavroNativeGame::TavroPicaCompositionTrackerStats before = tracker.Stats();
    const int reads = bus.reads;
    std::mt19937 random(96);
    for (int i = 0; i < 5000; ++i) {
        const std::uint32_t pc = static_cast<std::uint32_t>(random()) & ~3u;
        if (hooks.contains(pc)) continue;
        Steps({At(pc).R0(kMesh).R1(kActor).R14(0x3004E0)});
    }
    // The lighting probe's own addresses reach only the probe.
    for (std::uint32_t pc :
         {0x213DFCu, 0x253A74u, 0x2CF63Cu, 0x35BFB4u, 0x35BBE0u, 0x340F44u, 0x310F7Cu, 0x33D174u, 0x33D14Cu}) {
        Steps({At(pc).R0(kMesh).R1(kActor)});
    }
    EXPECT_EQ(bus.reads, reads);
    EXPECT_EQ(Counters(tracker.Stats()), Counters(before));
}

}  // namespace
}  // namespace composition_test
