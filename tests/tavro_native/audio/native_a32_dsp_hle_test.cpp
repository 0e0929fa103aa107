#include "tavro_native/audio/native_a32_dsp_hle.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/image/native_a32_process_manifest.h"

namespace {

using TavroNativeGame::NativeA32DspHle;
using TavroNativeGame::NativeA32DspPhysicalRegion;

TEST(NativeA32DspHle, EveryFrameIsSilenceAndTheGuestRunsOnWithOneWarning) {
    NativeA32DspHle dsp(TavroNativeGame::BuildNativeA32DspPhysicalRegions({}));
    EXPECT_TRUE(dsp.PhysicalRegions().empty());
    TavroNativeGame::NativeA32Memory memory;
    std::vector<std::int16_t> samples{7};  // frames are appended after what is there
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(dsp.ProcessFrame(memory, samples, &error));
    EXPECT_TRUE(dsp.ProcessFrame(memory, samples, &error));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "DSP audio emulation is not available in this build\n");
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(samples.size(), 1u + 640u);
    EXPECT_EQ(samples[0], 7);
    EXPECT_TRUE(std::all_of(samples.begin() + 1, samples.end(), [](std::int16_t v) { return v == 0; }));
}

TEST(NativeA32DspHle, KeepsTheRegionsItIsGiven) {
    const std::vector<NativeA32DspPhysicalRegion> regions{{0x1FF00000, 0x1FF00000, 0x80000}, {0x20000000, 0x14000000, 0x1000}};
    NativeA32DspHle dsp(regions);
    ASSERT_EQ(dsp.PhysicalRegions().size(), 2u);
    EXPECT_EQ(dsp.PhysicalRegions()[1].virtual_base, 0x14000000u);
    EXPECT_EQ(dsp.PhysicalRegions()[0].size, 0x80000u);
}

}  // namespace
