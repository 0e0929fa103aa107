#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// A GPU texture copy that owns bytes of a texture a draw samples; the queue fills one per copy.
struct PicaTextureCopyReference {
    std::uint64_t completion_id = 0;
    std::uint64_t after_draw_submission_id = 0;  // the draw submission after which the copy was taken
    std::uint32_t physical_address = 0;          // first byte owned by the copy
    std::uint32_t byte_count = 0;
};

}  // namespace Fast::Renderer3ds
