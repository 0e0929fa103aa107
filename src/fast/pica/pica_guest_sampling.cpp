/*
 * Supplies overflow-checked size products and the pixel-centre index mapping for nearest-neighbour
 * scaling.
 */
#include "fast/pica/pica_guest_sampling.h"

namespace Fast::Renderer3ds {

std::optional<std::uint64_t> CheckedPicaProduct(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    std::uint64_t ab = 0;
    std::uint64_t abc = 0;
    // A zero c does not rescue an a x b that overflows.
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return std::nullopt;
    return abc;
}

std::vector<std::uint32_t> PicaNearestSourceIndices(std::uint32_t source, std::uint32_t target) {
    std::vector<std::uint32_t> indices(target);
    // source x (2i + 1) reaches 2^65 for the largest sizes: 128-bit intermediate.
    const unsigned __int128 denominator = static_cast<unsigned __int128>(target) * 2;
    for (std::uint32_t i = 0; i < target; ++i) {
        // Source 4, target 2: 4 / 4 = 1, then 12 / 4 = 3. Since 2i + 1 < 2 x target, indices stay
        // below source.
        const unsigned __int128 numerator = static_cast<unsigned __int128>(source) * (2 * static_cast<std::uint64_t>(i) + 1);
        indices[i] = static_cast<std::uint32_t>(numerator / denominator);
    }
    return indices;
}

}  // namespace Fast::Renderer3ds
