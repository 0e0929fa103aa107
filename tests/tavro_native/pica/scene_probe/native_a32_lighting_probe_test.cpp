#include <gtest/gtest.h>

#include "../composition/composition_test_bus.h"
#include "tavro_native/pica/scene_probe/native_a32_lighting_probe.h"

namespace {

using namespace TavroNativeGame;

// Scene light capture is not built yet: the probe must neither read guest memory nor hand out
// anything that looks captured.
TEST(NativeA32LightingProbeTest, CapturesNothingAndTouchesNoGuestMemory) {
    tavro_test::CompositionTestBus bus;
    bus.PutWord(0x10000000, 0x3F800000);
    tavro::recomp::a32::GuestState state;
    state.r[0] = 0x10000000;

    NativeA32LightingProbe probe;
    probe.SetRoomShadowShellsEnabled(true);
    for (std::uint32_t pc :
         {0x213DFCu, 0x253A74u, 0x2CF63Cu, 0x35BFB4u, 0x35BBE0u, 0x340F44u, 0x310F7Cu, 0x33D174u, 0x33D14Cu}) {
        probe.ObserveBlockEntry(pc, state, bus);
    }
    probe.CaptureSceneLights(0x10000000, bus);
    EXPECT_FALSE(probe.CaptureWorldToView(bus).has_value());
    EXPECT_TRUE(probe.CaptureRenderer(0x10000000, bus) == Fast::Renderer3ds::PicaNativeLightBinding{});
    probe.Reset();
    EXPECT_EQ(bus.reads, 0);
    EXPECT_EQ(bus.writes, 0);
}

}  // namespace
