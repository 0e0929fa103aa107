#include <gtest/gtest.h>

#include <vector>

#include "../composition/composition_test_bus.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_tracker.h"
#include "tavro_native/pica/scene_probe/native_scene_light_probe.h"

namespace {

using namespace TavroNativeGame;

// Keeps what the tracker sends and answers capture requests with empty results, so it never
// touches the bus it is given.
class RecordingProbe final : public NativeSceneLightProbe {
public:
    void ObserveBlockEntry(std::uint32_t pc, const tavro::recomp::a32::GuestState&,
                           tavro::recomp::a32::MemoryBus&) override {
        entries.push_back(pc);
    }
    void CaptureSceneLights(std::uint32_t, tavro::recomp::a32::MemoryBus&) override { ++captures; }
    std::optional<Fast::Renderer3ds::PicaNativeLightMatrix> CaptureWorldToView(
        tavro::recomp::a32::MemoryBus&) override {
        return std::nullopt;
    }
    Fast::Renderer3ds::PicaNativeLightBinding CaptureRenderer(std::uint32_t,
                                                              tavro::recomp::a32::MemoryBus&) const override {
        return {};
    }
    void Reset() override { ++resets; }

    std::vector<std::uint32_t> entries;
    int captures = 0;
    int resets = 0;
};

constexpr std::uint32_t kProbePcs[] = {0x213DFC, 0x253A74, 0x2CF63C, 0x35BFB4, 0x35BBE0,
                                       0x340F44, 0x310F7C, 0x33D174, 0x33D14C};

TEST(NativeSceneLightProbeTest, TrackerWithoutProbeReadsNothingAtTheProbeAddresses) {
    tavro_test::CompositionTestBus bus;
    tavro::recomp::a32::GuestState state;
    // Both registers hold an address, so a handler that followed either one would show up in the
    // bus counters.
    state.r[0] = state.r[1] = 0x10000000;
    TavroNativePicaCompositionTracker tracker;
    for (std::uint32_t pc : kProbePcs) tracker.ObserveBlockEntry(pc, state, bus);
    tracker.Reset();
    EXPECT_EQ(bus.reads, 0);
    EXPECT_EQ(bus.writes, 0);
}

TEST(NativeSceneLightProbeTest, TrackerForwardsEveryBlockEntryAndItsResetToTheSessionProbe) {
    tavro_test::CompositionTestBus bus;
    tavro::recomp::a32::GuestState state;
    RecordingProbe probe;
    TavroNativePicaCompositionTracker tracker;
    // The tracker gets a pointer to a local; the probe is declared first and so is destroyed after
    // the tracker.
    tracker.SetLightingProbe(&probe);
    // 0x100000 is not in kProbePcs, so its arrival shows that forwarding is not limited to those
    // addresses.
    for (std::uint32_t pc : {0x213DFCu, 0x100000u, 0x33D14Cu}) tracker.ObserveBlockEntry(pc, state, bus);
    tracker.Reset();
    EXPECT_EQ(probe.entries, (std::vector<std::uint32_t>{0x213DFC, 0x100000, 0x33D14C}));
    EXPECT_EQ(probe.resets, 1);
}

}  // namespace
