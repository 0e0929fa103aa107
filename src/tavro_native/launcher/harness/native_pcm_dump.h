#pragma once

// Diagnostics of the guest's mixed DSP audio: click statistics inside frames and at the joins between
// frames, and the WAVE dump of a run's whole output.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {

// Returned to its initial value (assign {}) after a savestate load, so the first frame after it has
// nothing to compare with.
class NativePcmContinuityDiagnostics {
public:
    struct BoundaryEvent {
        std::uint64_t dspFrame = 0;
        std::uint32_t channel = 0;
        std::int32_t previous = 0;
        std::int32_t current = 0;
        std::uint32_t absoluteDelta = 0;
    };

    static constexpr std::size_t kMaximumBoundaryEvents = 64;

    // samples: the frame's interleaved stereo samples, left first; dspFrameIndex: the number of DSP
    // frames mixed in the run before this one. One pass, no allocation.
    void ObserveFrame(std::uint64_t dspFrameIndex, std::span<const std::int16_t> samples);

    nlohmann::json ToJson() const;

    std::span<const BoundaryEvent> FrameBoundaryEvents() const { return {events_.data(), eventCount_}; }

private:
    struct DeltaStatistics {
        std::uint64_t comparisons = 0;
        std::uint64_t absoluteDeltaSum = 0;
        std::uint32_t maximumAbsoluteDelta = 0;
        std::uint64_t largeDelta4096 = 0;
        std::uint64_t largeDelta8192 = 0;
        std::uint64_t largeDelta16384 = 0;

        void Add(std::uint32_t delta);
    };

    std::array<std::int32_t, 2> previous_{};
    std::array<bool, 2> hasPrevious_{};
    std::uint64_t dspFrames_ = 0;
    std::uint64_t stereoFrames_ = 0;
    std::uint64_t malformedFrames_ = 0;
    std::uint64_t fullScaleChannelSamples_ = 0;
    DeltaStatistics adjacent_;
    DeltaStatistics frameBoundary_;
    std::array<BoundaryEvent, kMaximumBoundaryEvents> events_{};
    std::size_t eventCount_ = 0;
};

// Writes samples (interleaved stereo, left first) as a 2-channel 16-bit PCM WAVE file: to a temporary
// file beside path, then moved over it, so a failed dump never leaves a partial file. Throws
// std::runtime_error for a rate of 0 (or one whose byte rate does not fit the header), data too large
// for the header, or a failure to create or write the file.
void WriteStereoPcm16Wave(const std::filesystem::path& path, std::uint32_t sampleRate,
                          std::span<const std::int16_t> samples);

}  // namespace TavroNativeGame
