/*
 * Checks SPIR-V framing by hopping from one instruction to the next.
 */
#include "fast/spirv/spirv_words.h"

namespace Fast::Renderer {

bool IsStructurallyValidSpirv(std::span<const std::uint32_t> words) {
    if (words.size() <= 4) return false;
    if (words[0] != kSpirvMagic || words[3] == 0 || words[4] != 0) return false;
    std::size_t position = 5;
    while (position < words.size()) {
        const std::uint32_t length = words[position] >> 16;
        // A zero length would never advance the loop, and the second test keeps position from
        // passing the end.
        if (length == 0 || length > words.size() - position) return false;
        position += length;
    }
    return true;
}

}  // namespace Fast::Renderer
