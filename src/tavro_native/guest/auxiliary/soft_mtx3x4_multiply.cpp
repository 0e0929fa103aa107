/*
 * Each output element is a chain of three VFP steps, where each step after the first accumulates
 * onto the previous value and returns its result in the low 32 bits and its flags in the high 32.
 */
#include "tavro_native/guest/auxiliary/soft_mtx3x4_multiply.h"

#include "tavro_native/guest/a32/vfp_single.h"

namespace TavroNativeGame {

void ComputeSoftMtx3x4Multiply(const Mtx3x4Bits& a, const Mtx3x4Bits& b, std::uint32_t fpscr, Mtx3x4Bits* out,
                               std::uint32_t* flags) {
    using namespace tavro::recomp::a32;
    std::uint32_t raised = 0;
    // Filled locally and copied at the end, so out may be the same array as a or b.
    Mtx3x4Bits product{};
    for (int r = 0; r < 3; ++r) {
        const std::uint32_t* row = &a[4 * r];
        // For r = 1, c = 3 the chain is ((a[7] + b[3]*a[4]) + b[7]*a[5]) + b[11]*a[6]; adding the
        // translation last could round differently.
        for (int c = 0; c < 4; ++c) {
            // The guest multiplies the column element by the row element: operand order decides
            // which NaN propagates.
            std::uint64_t step = c < 3 ? VfpBinary32Multiply(b[c], row[0], fpscr)
                                       : VfpBinary32MultiplyAccumulate(row[3], b[3], row[0], fpscr);
            raised |= static_cast<std::uint32_t>(step >> 32);
            step = VfpBinary32MultiplyAccumulate(static_cast<std::uint32_t>(step), b[4 + c], row[1], fpscr);
            raised |= static_cast<std::uint32_t>(step >> 32);
            step = VfpBinary32MultiplyAccumulate(static_cast<std::uint32_t>(step), b[8 + c], row[2], fpscr);
            raised |= static_cast<std::uint32_t>(step >> 32);
            product[4 * r + c] = static_cast<std::uint32_t>(step);
        }
    }
    if (out != nullptr) *out = product;
    if (flags != nullptr) *flags = raised;
}

}  // namespace TavroNativeGame
