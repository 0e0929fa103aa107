#pragma once

// The 12-byte status a voice reports each frame.

#include <array>
#include <cstddef>
#include <cstdint>

namespace AudioCore::HLE {

struct SourceStatus {
    static constexpr std::size_t kSize = 12;

    bool enabled = false;  // after this frame
    bool buffer_update = false;
    std::uint16_t sync_count = 0;
    std::uint32_t current_sample_number = 0;
    std::uint16_t current_buffer_id = 0;
    std::uint16_t last_buffer_id = 0;

    // The guest's layout: the sample number word-swapped, the rest little-endian.
    std::array<std::uint8_t, kSize> Bytes() const;
};

}  // namespace AudioCore::HLE
