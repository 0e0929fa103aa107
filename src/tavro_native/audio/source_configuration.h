#pragma once

// One voice's 192-byte configuration block of DSP shared memory, read field by field from the guest
// bytes. The voice writes back only `dirty` and `buffers_dirty`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tavro_native/audio/source_filters.h"

namespace AudioCore::HLE::SourceConfiguration {

// One of the four queue buffers.
struct Buffer {
    std::uint32_t physical_address = 0;
    std::uint32_t length = 0;  // samples
    std::uint8_t adpcm_ps = 0;
    std::array<std::uint16_t, 2> adpcm_yn{};
    bool adpcm_dirty = false;
    bool is_looping = false;
    std::uint16_t buffer_id = 0;
};

struct Configuration {
    static constexpr std::size_t kSize = 192;
    static constexpr std::size_t kBufferCount = 4;

    std::uint32_t dirty = 0;
    std::array<std::array<float, 4>, 3> gain{};
    float rate_multiplier = 0.0f;
    std::uint8_t interpolation_mode = 0;
    std::uint16_t filters_enabled = 0;
    SourceFilters::SimpleFilterRecord simple_filter;
    SourceFilters::BiquadFilterRecord biquad_filter;
    std::uint16_t buffers_dirty = 0;
    std::array<Buffer, kBufferCount> buffers{};
    std::uint32_t unused_9c = 0;  // only ever tested against zero
    std::uint8_t enabled = 0;
    std::uint16_t sync_count = 0;
    // The embedded buffer.
    std::uint32_t play_position = 0;
    std::uint32_t physical_address = 0;
    std::uint32_t length = 0;
    std::uint16_t mono_or_stereo = 0;  // bits 0-1 of the format word
    std::uint16_t format = 0;          // bits 2-3 of the format word
    std::uint8_t adpcm_ps = 0;
    std::array<std::uint16_t, 2> adpcm_yn{};
    bool adpcm_dirty = false;
    bool is_looping = false;
    std::uint16_t buffer_id = 0;

    static Configuration Read(std::span<const std::uint8_t, kSize> bytes);
    // `dirty` alone, as Read would take it.
    static std::uint32_t ReadDirty(std::span<const std::uint8_t, kSize> bytes);
    // Stores `dirty` and `buffers_dirty` into the guest bytes, nothing else.
    void WriteFlags(std::span<std::uint8_t, kSize> bytes) const;
};

}  // namespace AudioCore::HLE::SourceConfiguration
