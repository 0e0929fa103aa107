#pragma once

// Where the guest and the DSP meet: two shared-memory regions of one fixed layout. Offsets are bytes
// from the start of a region; everything between the blocks is copied out and back unchanged.

#include <cstddef>
#include <cstdint>

namespace TavroNativeGame::DspSharedMemory {

inline constexpr std::size_t kRegionSize = 0x8000;
inline constexpr std::uint32_t kRegionAddress[2] = {0x1FF50000, 0x1FF70000};

inline constexpr std::size_t kVoiceCount = 24;

inline constexpr std::size_t kDspStatus = 0x0800;
inline constexpr std::size_t kDspStatusSize = 32;
inline constexpr std::size_t kFinalSamples = 0x0A80;
inline constexpr std::size_t kFinalSamplesSize = 640;
inline constexpr std::size_t kSourceStatus = 0x0D00;
inline constexpr std::size_t kSourceStatusStride = 12;
inline constexpr std::size_t kDspConfiguration = 0x2860;
inline constexpr std::size_t kDspConfigurationSize = 196;
inline constexpr std::size_t kIntermediateMixSamples = 0x2924;
inline constexpr std::size_t kIntermediateMixSamplesSize = 5120;
inline constexpr std::size_t kSourceConfiguration = 0x3D24;
inline constexpr std::size_t kSourceConfigurationStride = 192;
inline constexpr std::size_t kAdpcmCoefficients = 0x4F24;
inline constexpr std::size_t kAdpcmCoefficientsStride = 32;
inline constexpr std::size_t kFrameCounter = 0x7FFE;

static_assert(kDspConfiguration + kDspConfigurationSize == kIntermediateMixSamples);
static_assert(kSourceConfiguration + kVoiceCount * kSourceConfigurationStride == kAdpcmCoefficients);
static_assert(kSourceStatus + kVoiceCount * kSourceStatusStride <= kDspConfiguration);

// The region the guest wrote last, from the two frame counters: the newer one modulo 2^16, with
// the wrap from 0xFFFF to 0 told apart from an older 0xFFFE. Equal counters select region 1.
constexpr std::size_t ReadRegionIndex(std::uint16_t counter0, std::uint16_t counter1) {
    if (counter0 == 0xFFFF && counter1 != 0xFFFE) {
        return 1;
    }
    if (counter0 > counter1 || (counter1 == 0xFFFF && counter0 != 0xFFFE)) {
        return 0;
    }
    return 1;
}

}  // namespace TavroNativeGame::DspSharedMemory
