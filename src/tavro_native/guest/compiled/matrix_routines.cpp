// The 3x4 matrix product and the 48-byte matrix copy.

#include <bit>
#include <cmath>
#include <limits>

#include "tavro_native/guest/auxiliary/native_span_helpers.h"
#include "tavro_native/guest/compiled/routine_support.h"
#include "tavro_native/guest/compiled/tavro_manual_compiled_routines.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kMatrixBytes = 48;
// Rounding mode, trap enables and the input-denormal trap: anything but these at 0 takes the
// reference product.
constexpr std::uint32_t kFastPathFpscrMask = 0xC09F00;
constexpr std::uint32_t kInexact = 0x10;
constexpr std::uint64_t kMaxValidations = 4096;

// Finite and, unless zero, normal in single precision.
bool Plain(double value) {
    const double magnitude = std::fabs(value);
    return magnitude == 0.0 ||
           (magnitude >= std::numeric_limits<float>::min() && magnitude <= std::numeric_limits<float>::max());
}

// Rounds a double step to single; false when the single is outside the plain range.
bool RoundStep(double exact, float* rounded, std::uint32_t* flags) {
    if (!Plain(exact)) return false;
    *rounded = static_cast<float>(exact);
    if (!Plain(*rounded)) return false;
    if (static_cast<double>(*rounded) != exact) *flags |= kInexact;
    return true;
}

}  // namespace

bool ComputeFastMtx3x4Multiply(const Mtx3x4Bits& a, const Mtx3x4Bits& b, std::uint32_t fpscr, Mtx3x4Bits* out,
                               std::uint32_t* flags) {
    if ((fpscr & kFastPathFpscrMask) != 0) return false;
    double av[12];
    double bv[12];
    for (int i = 0; i < 12; ++i) {
        av[i] = std::bit_cast<float>(a[i]);
        bv[i] = std::bit_cast<float>(b[i]);
        if (!Plain(av[i]) || !Plain(bv[i])) return false;
    }
    std::uint32_t raised = 0;
    Mtx3x4Bits product{};
    for (int r = 0; r < 3; ++r) {
        const double* row = &av[4 * r];
        for (int c = 0; c < 4; ++c) {
            // A product of two singles is exact in double; each step is rounded to single as the
            // guest rounds it, so only the final rounding of a sum can differ (never the value).
            float p = 0;
            float sum = 0;
            if (!RoundStep(bv[c] * row[0], &p, &raised)) return false;
            if (c == 3) {
                if (!RoundStep(row[3] + static_cast<double>(p), &sum, &raised)) return false;
            } else {
                sum = p;
            }
            for (int k = 1; k < 3; ++k) {
                if (!RoundStep(bv[4 * k + c] * row[k], &p, &raised)) return false;
                if (!RoundStep(static_cast<double>(sum) + static_cast<double>(p), &sum, &raised)) return false;
            }
            product[4 * r + c] = std::bit_cast<std::uint32_t>(sum);
        }
    }
    *out = product;
    *flags = raised;
    return true;
}

namespace compiled {

Outcome MultiplyMtx3x4(GuestState& state, NativeA32Memory& memory, TavroManualCompiledFunctionCounters& counters,
                       bool validate) {
    const std::uint32_t result_address = state.r[0];
    Mtx3x4Bits a{};
    Mtx3x4Bits b{};
    const auto bytes = [](Mtx3x4Bits& m) { return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(m.data()), 48); };
    if (!NativeReadBytes(memory, state.r[1], bytes(a)) || !NativeReadBytes(memory, state.r[2], bytes(b)) ||
        !NativeSpanWritable(memory, result_address, kMatrixBytes)) {
        return Decline();
    }
    Mtx3x4Bits product{};
    std::uint32_t flags = 0;
    if (ComputeFastMtx3x4Multiply(a, b, state.fpscr, &product, &flags)) {
        ++counters.mtx3x4_fast_calls;
        if (validate && counters.mtx3x4_validation_calls < kMaxValidations) {
            Mtx3x4Bits reference{};
            std::uint32_t reference_flags = 0;
            ComputeSoftMtx3x4Multiply(a, b, state.fpscr, &reference, &reference_flags);
            ++counters.mtx3x4_validation_calls;
            if (reference != product) ++counters.mtx3x4_value_mismatches;
            if (reference_flags != flags) ++counters.mtx3x4_flag_mismatches;
        }
    } else {
        ++counters.mtx3x4_soft_calls;
        ComputeSoftMtx3x4Multiply(a, b, state.fpscr, &product, &flags);
    }
    if (!NativeWriteBytes(memory, result_address, bytes(product))) return Decline();
    for (int i = 0; i < 12; ++i) state.vfp[i] = product[i];
    for (int i = 0; i < 4; ++i) state.vfp[12 + i] = b[8 + i];
    state.fpscr |= flags & 0xFF;
    state.r[1] = result_address + 16;
    state.r[2] += 32;
    return Handled(kMatrixBytes);
}

Outcome CopyMtx3x4(GuestState& state, NativeA32Memory& memory) {
    const std::uint32_t destination = state.r[0];
    const std::uint32_t source = state.r[1];
    if (destination == source) return Handled(0);
    std::uint8_t matrix[kMatrixBytes];
    // Read whole before writing: an overlapping copy takes the source as it was.
    if (!NativeSpanWritable(memory, destination, kMatrixBytes) || !NativeReadBytes(memory, source, matrix) ||
        !NativeWriteBytes(memory, destination, matrix)) {
        return Decline();
    }
    return Handled(kMatrixBytes);
}

}  // namespace compiled
}  // namespace TavroNativeGame
