#pragma once

// What NativeA32DspHle holds; shared by its frame processing and its state document.

#include <cstdint>
#include <span>
#include <vector>

#include "tavro_native/audio/dsp_shared_memory_layout.h"
#include "tavro_native/audio/mixers.h"
#include "tavro_native/audio/native_a32_dsp_hle.h"
#include "tavro_native/audio/source.h"

namespace TavroNativeGame {

struct NativeA32DspHle::Impl {
    explicit Impl(std::vector<NativeA32DspPhysicalRegion> physical_regions);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // 24 voices with ids 0 to 23, each resolving through the frame in progress.
    std::vector<AudioCore::HLE::Source> MakeVoices();
    // The voices and the mixer stage over the two region copies.
    void RunFrame(std::span<std::uint8_t, DspSharedMemory::kRegionSize> read,
                  std::span<std::uint8_t, DspSharedMemory::kRegionSize> write);

    const std::vector<NativeA32DspPhysicalRegion> regions;
    std::vector<AudioCore::HLE::Source> voices;
    AudioCore::HLE::Mixers mixers;
    // Set only while a frame is processed.
    const NativeDspMemoryAccess* frame_access = nullptr;
};

}  // namespace TavroNativeGame
