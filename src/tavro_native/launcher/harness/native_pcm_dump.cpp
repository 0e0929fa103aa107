/*
 * Gathers click statistics from interleaved 16-bit stereo audio and writes such audio out as a
 * WAVE file. The diagnostics compare each sample with the one before it on the same channel, and
 * that previous sample is carried from one call to the next, so calls must arrive in playing
 * order. One tally takes every comparison and a second takes just the joins between frames; the
 * JSON report shows both side by side. The WAVE writer shares no state with the diagnostics: it
 * checks the sizes, builds the header and hands a write callback to the file replacement helper.
 */
#include "tavro_native/launcher/harness/native_pcm_dump.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/durable_replace.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint64_t kHeaderBytes = 44;
// B + 36 must fit in the RIFF size word.
constexpr std::uint64_t kDataBytesLimit = 4'294'967'260ull;

double Mean(std::uint64_t sum, std::uint64_t count) {
    return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(count);
}

// Stores the low byte first whatever the host's order: 0x1234 becomes 34 12. PutU32 builds on
// this, low half first.
void PutU16(unsigned char* at, std::uint16_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void PutU32(unsigned char* at, std::uint32_t value) {
    PutU16(at, static_cast<std::uint16_t>(value));
    PutU16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::array<unsigned char, kHeaderBytes> WaveHeader(std::uint32_t sampleRate, std::uint32_t dataBytes) {
    std::array<unsigned char, kHeaderBytes> header{};
    std::copy_n("RIFF", 4, header.begin());
    // The RIFF size leaves out the first 8 bytes of the file, so the 44-byte header contributes
    // 36. The caller's size limit keeps this sum from wrapping.
    PutU32(&header[4], dataBytes + 36);
    std::copy_n("WAVEfmt ", 8, header.begin() + 8);
    // A format chunk of 16 bytes with format 1, integer PCM, and 2 channels.
    PutU32(&header[16], 16);
    PutU16(&header[20], 1);
    PutU16(&header[22], 2);
    PutU32(&header[24], sampleRate);
    // Bytes per second: 2 channels of 2 bytes each, so 48000 Hz gives 192000. The block size of 4
    // below is the same product for one stereo frame.
    PutU32(&header[28], sampleRate * 4);
    PutU16(&header[32], 4);
    PutU16(&header[34], 16);
    std::copy_n("data", 4, header.begin() + 36);
    PutU32(&header[40], dataBytes);
    return header;
}

// WAVE data is little-endian, as are the hosts the program runs on: the samples go out as they are.
static_assert(std::endian::native == std::endian::little);

// An empty span counts as success without reaching fwrite, as its data pointer may be null. A
// short write returns false.
bool WriteSamples(std::FILE* file, std::span<const std::int16_t> samples) {
    return samples.empty() || std::fwrite(samples.data(), sizeof(std::int16_t), samples.size(), file) == samples.size();
}

}  // namespace

// The thresholds are cumulative: a delta of 9000 raises the 4096 and 8192 counters but not the
// 16384 one.
void NativePcmContinuityDiagnostics::DeltaStatistics::Add(std::uint32_t delta) {
    ++comparisons;
    absoluteDeltaSum += delta;
    maximumAbsoluteDelta = std::max(maximumAbsoluteDelta, delta);
    if (delta >= 4096) ++largeDelta4096;
    if (delta >= 8192) ++largeDelta8192;
    if (delta >= 16384) ++largeDelta16384;
}

void NativePcmContinuityDiagnostics::ObserveFrame(std::uint64_t dspFrameIndex, std::span<const std::int16_t> samples) {
    // An odd count cannot be split into left and right pairs. The frame is skipped whole and the
    // previous samples stay, so the next good frame is compared with the last good one.
    if (samples.size() % 2 != 0) {
        ++malformedFrames_;
        return;
    }
    ++dspFrames_;
    stereoFrames_ += samples.size() / 2;
    for (std::size_t at = 0; at < samples.size(); ++at) {
        const std::size_t channel = at % 2;
        const std::int32_t sample = samples[at];
        if (sample == 32767 || sample == -32768) ++fullScaleChannelSamples_;
        if (hasPrevious_[channel]) {
            // Both values are already 32 bits wide, so the widest jump, 32767 to -32768, gives
            // 65535 without overflow.
            const std::int32_t difference = sample - previous_[channel];
            const auto delta = static_cast<std::uint32_t>(difference < 0 ? -difference : difference);
            adjacent_.Add(delta);
            // The first left and right samples are compared with the end of the preceding frame.
            // They count in both tallies.
            if (at < 2) {
                frameBoundary_.Add(delta);
                // The event list keeps the first 64 large jumps and ignores later ones, which
                // still count in the tally. A step from 1000 to -7500 has a delta of 8500 and is
                // listed.
                if (delta >= 8192 && eventCount_ < kMaximumBoundaryEvents) {
                    events_[eventCount_++] = {dspFrameIndex, static_cast<std::uint32_t>(channel), previous_[channel],
                                              sample, delta};
                }
            }
        }
        previous_[channel] = sample;
        hasPrevious_[channel] = true;
    }
}

nlohmann::json NativePcmContinuityDiagnostics::ToJson() const {
    nlohmann::json events = nlohmann::json::array();
    for (const BoundaryEvent& event : FrameBoundaryEvents()) {
        events.push_back({{"dsp_frame", event.dspFrame},
                          {"channel", event.channel},
                          {"previous", event.previous},
                          {"current", event.current},
                          {"absolute_delta", event.absoluteDelta}});
    }
    return {
        {"dsp_frames", dspFrames_},
        {"stereo_frames", stereoFrames_},
        {"malformed_frames", malformedFrames_},
        {"full_scale_channel_samples", fullScaleChannelSamples_},
        {"adjacent_comparisons", adjacent_.comparisons},
        {"mean_absolute_delta", Mean(adjacent_.absoluteDeltaSum, adjacent_.comparisons)},
        {"maximum_absolute_delta", adjacent_.maximumAbsoluteDelta},
        {"large_delta_4096", adjacent_.largeDelta4096},
        {"large_delta_8192", adjacent_.largeDelta8192},
        {"large_delta_16384", adjacent_.largeDelta16384},
        {"frame_boundary_comparisons", frameBoundary_.comparisons},
        {"frame_boundary_mean_absolute_delta", Mean(frameBoundary_.absoluteDeltaSum, frameBoundary_.comparisons)},
        {"frame_boundary_maximum_absolute_delta", frameBoundary_.maximumAbsoluteDelta},
        {"frame_boundary_large_delta_4096", frameBoundary_.largeDelta4096},
        {"frame_boundary_large_delta_8192", frameBoundary_.largeDelta8192},
        {"frame_boundary_large_delta_16384", frameBoundary_.largeDelta16384},
        {"frame_boundary_events", std::move(events)},
    };
}

void WriteStereoPcm16Wave(const std::filesystem::path& path, std::uint32_t sampleRate,
                          std::span<const std::int16_t> samples) {
    // Computed in 64 bits, so that an oversized dump is caught below instead of wrapping into a
    // small size.
    const std::uint64_t dataBytes = std::uint64_t{2} * samples.size();
    // A rate whose byte rate wraps would write a header that misstates the stream.
    if (sampleRate == 0 || sampleRate > UINT32_MAX / 4 || dataBytes >= kDataBytesLimit) {
        throw std::runtime_error("native PCM dump is too large or has no sample rate");
    }
    // A bare file name has an empty parent path, which names no directory to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());

    const auto header = WaveHeader(sampleRate, static_cast<std::uint32_t>(dataBytes));
    // A false result from this callback marks the write as failed, so a truncated header or sample
    // block must not return true.
    const auto write = [&](std::FILE* file) {
        return std::fwrite(header.data(), 1, header.size(), file) == header.size() && WriteSamples(file, samples);
    };
    tavro_platform::ReplacementFailure failure;
    if (!tavro_platform::ReplaceFileWith(path, write, &failure)) {
        throw std::runtime_error(tavro_platform::DescribeReplacementFailure("native PCM dump", failure));
    }
}

}  // namespace TavroNativeGame
