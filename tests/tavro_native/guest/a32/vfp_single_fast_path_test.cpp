// The single-precision add, subtract, multiply and multiply-accumulate operations take a shortcut for
// normal operands with a normal result; these tests hold them to the general rounding path, result
// and flags, in every rounding mode with flush to zero and default NaN on and off.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/a32/vfp_softfloat.h"

namespace {

using namespace tavro::recomp::a32;

constexpr std::uint32_t kSign = 0x80000000u;

std::vector<Control> EveryControl() {
    std::vector<Control> controls;
    for (std::uint8_t mode = 0; mode < 4; ++mode) {
        for (const bool flush : {false, true}) {
            for (const bool defaultNaN : {false, true}) {
                controls.push_back({mode, defaultNaN, flush});
            }
        }
    }
    return controls;
}

// Zeros, denormals, the normal range's ends and its middle, infinities and both kinds of NaN, and
// values whose products and sums land at the edges of the normal range.
std::vector<std::uint32_t> SpecialOperands() {
    const std::uint32_t magnitudes[] = {
        0x00000000, 0x00000001, 0x00000002, 0x003FFFFF, 0x00400000, 0x007FFFFF, 0x00800000, 0x00800001,
        0x00FFFFFF, 0x01000000, 0x1F800000, 0x1FFFFFFF, 0x20000000, 0x20000001, 0x3F000000, 0x3F7FFFFF,
        0x3F800000, 0x3F800001, 0x3FFFFFFF, 0x40000000, 0x4B000000, 0x4B7FFFFF, 0x5F000000, 0x5F7FFFFF,
        0x5F800000, 0x7E7FFFFF, 0x7F000000, 0x7F7FFFFE, 0x7F7FFFFF, 0x7F800000, 0x7F800001, 0x7FBFFFFF,
        0x7FC00000, 0x7FC12345, 0x7FFFFFFF,
    };
    std::vector<std::uint32_t> operands;
    for (const std::uint32_t magnitude : magnitudes) {
        operands.push_back(magnitude);
        operands.push_back(magnitude | kSign);
    }
    return operands;
}

// Random bit patterns, and pairs with nearby exponents (where sums cancel and carry), mixed with the
// special operands.
std::vector<std::pair<std::uint32_t, std::uint32_t>> OperandPairs() {
    const std::vector<std::uint32_t> special = SpecialOperands();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const std::uint32_t a : special) {
        for (const std::uint32_t b : special) {
            pairs.emplace_back(a, b);
        }
    }
    std::mt19937 random(113);
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t a = static_cast<std::uint32_t>(random());
        pairs.emplace_back(a, static_cast<std::uint32_t>(random()));
        const std::uint32_t near = (a & 0xFF800000u) + ((random() % 81) << 23) - (40u << 23);
        pairs.emplace_back(a, near ^ (static_cast<std::uint32_t>(random()) & 0x807FFFFFu));
        pairs.emplace_back(a, special[random() % special.size()]);
    }
    return pairs;
}

std::string Describe(const char* operation, std::uint32_t a, std::uint32_t b, const Control& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %08x %08x mode %u flush %d default NaN %d", operation, a, b,
                  unsigned{c.roundingMode}, c.flushToZero, c.defaultNaN);
    return text;
}

std::string Show(const FloatResult& r) {
    char text[32];
    std::snprintf(text, sizeof text, "%08x flags %02x", static_cast<unsigned>(r.value & 0xFFFFFFFFu),
                  unsigned{r.flags});
    return text;
}

void ExpectSame(const FloatResult& got, const FloatResult& want, const std::string& what, int* failures) {
    if ((got.value & 0xFFFFFFFFu) == (want.value & 0xFFFFFFFFu) && got.flags == want.flags) {
        return;
    }
    if (++*failures <= 20) {
        ADD_FAILURE() << what << ": got " << Show(got) << ", want " << Show(want);
    }
}

TEST(VfpSingleFastPath, AddSubtractMultiplyMatchTheGeneralPath) {
    const auto pairs = OperandPairs();
    int failures = 0;
    for (const Control& c : EveryControl()) {
        for (const auto& [a, b] : pairs) {
            ExpectSame(F32Add(a, b, c), FloatAdd(a, b, false, c, kBinary32), Describe("add", a, b, c), &failures);
            ExpectSame(F32Sub(a, b, c), FloatAdd(a, b, true, c, kBinary32), Describe("sub", a, b, c), &failures);
            ExpectSame(F32Mul(a, b, c), FloatMul(a, b, c, kBinary32), Describe("mul", a, b, c), &failures);
        }
    }
    EXPECT_EQ(failures, 0);
}

// The accumulating forms round the product and then the sum; the reference builds them from the
// general operations.
TEST(VfpSingleFastPath, MultiplyAccumulateFormsMatchTheGeneralPath) {
    const auto pairs = OperandPairs();
    const std::vector<std::uint32_t> special = SpecialOperands();
    std::mt19937 random(7);
    int failures = 0;
    for (const Control& c : EveryControl()) {
        for (const auto& [a, b] : pairs) {
            const std::uint32_t acc = random() % 2 == 0 ? static_cast<std::uint32_t>(random())
                                                        : special[random() % special.size()];
            const FloatResult product = FloatMul(a, b, c, kBinary32);
            const auto p = static_cast<std::uint32_t>(product.value);
            const auto reference = [&](std::uint32_t accumulator, std::uint32_t addend) {
                FloatResult sum = FloatAdd(accumulator, addend, false, c, kBinary32);
                sum.flags |= product.flags;
                return sum;
            };
            const std::string what = Describe("multiply-accumulate", a, b, c) + " acc " + std::to_string(acc);
            ExpectSame(F32Mla(acc, a, b, c), reference(acc, p), what + " (VMLA)", &failures);
            ExpectSame(F32Mls(acc, a, b, c), reference(acc, p ^ kSign), what + " (VMLS)", &failures);
            ExpectSame(F32Nmla(acc, a, b, c), reference(acc ^ kSign, p ^ kSign), what + " (VNMLA)", &failures);
            ExpectSame(F32Nmls(acc, a, b, c), reference(acc ^ kSign, p), what + " (VNMLS)", &failures);
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
