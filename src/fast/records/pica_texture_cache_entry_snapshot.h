#pragma once

#include <cstdint>
#include <vector>

#include "fast/records/pica_raw_copy_span.h"

namespace Fast::Renderer3ds {

// One cached native texture, or one GPU texture-copy producer (has_copy_producer), as kept in older
// savestates. A plain value type; the member names are the savestate document keys.
struct PicaTextureCacheEntrySnapshot {
    std::uint64_t content_hash = 0;
    std::uint64_t replacement_generation = 0;
    std::uint32_t physical_address = 0;
    std::uint16_t source_width = 0;
    std::uint16_t source_height = 0;
    std::uint8_t native_format = 0;
    std::uint8_t native_type = 0;  // 2: shadow 2D
    std::uint8_t native_wrap_s = 0;
    std::uint8_t native_wrap_t = 0;
    bool min_linear = false;
    bool mag_linear = false;
    bool mip_linear = false;
    std::int16_t lod_bias_raw = 0;
    std::uint8_t min_mip_level = 0;
    std::uint8_t max_mip_level = 0;
    bool custom_replacement = false;
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    std::uint8_t mip_levels = 0;
    std::uint8_t image_format = 0;  // 0 RGBA8 pixels, 1 32-bit shadow words
    std::uint64_t custom_replacement_hash = 0;
    bool custom_replacement_pending = false;
    bool custom_replacement_ready = false;
    bool has_copy_producer = false;
    std::uint64_t copy_producer_namespace = 0;
    std::uint64_t copy_producer_completion_id = 0;
    std::uint64_t copy_producer_after_draw_submission_id = 0;
    std::uint32_t copy_producer_source_physical_address = 0;
    std::uint32_t copy_producer_source_width = 0;
    std::uint32_t copy_producer_source_height = 0;
    std::uint8_t copy_producer_source_native_format = 0;
    std::vector<PicaRawCopySpan> copy_producer_spans;
    std::uint8_t copy_producer_color_encoding = 0;
    bool copy_producer_scene_effects_resolved = false;
    std::vector<std::uint8_t> pixel_bytes;  // every level, level 0 first
};

}  // namespace Fast::Renderer3ds
