/*
 * Packs a voice's status into the guest's 12-byte layout: two flag bytes holding 0 or 1, then the
 * counters at fixed offsets that fill the array without gaps.
 */
#include "tavro_native/audio/source_status.h"

#include "tavro_native/audio/byte_fields.h"

namespace AudioCore::HLE {

std::array<std::uint8_t, SourceStatus::kSize> SourceStatus::Bytes() const {
    std::array<std::uint8_t, kSize> bytes{};
    bytes[0] = enabled ? 1 : 0;
    bytes[1] = buffer_update ? 1 : 0;
    AudioCore::Bytes::WriteU16(bytes, 0x02, sync_count);
    AudioCore::Bytes::WriteWordSwapped(bytes, 0x04, current_sample_number);
    AudioCore::Bytes::WriteU16(bytes, 0x08, current_buffer_id);
    AudioCore::Bytes::WriteU16(bytes, 0x0A, last_buffer_id);
    return bytes;
}

}  // namespace AudioCore::HLE
