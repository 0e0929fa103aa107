/*
 * Checks VFP arithmetic and transfers on hand-picked words: results, status flags, refusals,
 * memory faults and the final r15. The arithmetic helpers are called directly, while whole
 * instruction words go through the scalar, double-precision and transport executors, and register
 * moves also run inside packed and decoded blocks. Tests on the VfpOps fixture share its helpers
 * for double registers and refusals. The register-move suite instead builds its own start and
 * expected states from a parameter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tavro_native/guest/a32/block_executor.h"
#include "tavro_native/guest/a32/decoded_block.h"
#include "tavro_native/guest/a32/vfp_double.h"
#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/a32/vfp_transport.h"
#include "test_bus.h"

namespace {

using namespace tavro::recomp::a32;
using tavro_test::TestBus;

// Address given to the instruction words under test: a completed one must leave r15 at 0x4004, a
// refused or faulting one at 0x4000.
constexpr std::uint32_t kVfpPc = 0x4000;
constexpr std::uint32_t kFz = 1u << 24;
constexpr std::uint32_t kDn = 1u << 25;
// Rounding mode is the two-bit field at bits 23-22: 0 is to nearest, 1 toward plus infinity, 2
// toward minus infinity and 3 toward zero.
constexpr std::uint32_t kRz = 3u << 22;
constexpr std::uint32_t kRp = 1u << 22;

struct PublicCase {
    const char* name;
    // Packed return value: the result is in the low 32 bits and the exception flags start at bit
    // 32.
    std::uint64_t got;
    std::uint32_t value;
    std::uint8_t flags;
};

// The NaN rows fix the operand priority: a signalling NaN wins over a quiet one on either side and
// is quieted by setting bit 22, so 0x7F812345 becomes 0x7FC12345. With default NaN on, sign and
// payload are dropped and the result is 0x7FC00000.
TEST(VfpPublicArithmetic, DefinedEdgeCases) {
    // In the "mla" row the product (1 + 2^-23)^2 rounds to 1 + 2^-22, and adding -1 leaves 2^-22,
    // which is 0x34800000. In "FZ underflow" the product 2^-127 would be an exact denormal, but
    // flushing returns zero with underflow and no inexact. In "far below" the product 2^-252 is
    // rounded up to the smallest denormal. Converting 0xFFFFFFFF rounds to 2^32 in nearest mode
    // and to 2^32 - 256 toward zero.
    const PublicCase cases[] = {
        {"max + max", VfpBinary32Add(0x7F7FFFFF, 0x7F7FFFFF, 0), 0x7F800000, kFlagOverflow | kFlagInexact},
        {"max + max toward zero", VfpBinary32Add(0x7F7FFFFF, 0x7F7FFFFF, kRz), 0x7F7FFFFF,
         kFlagOverflow | kFlagInexact},
        {"max + 1", VfpBinary32Add(0x7F7FFFFF, 0x3F800000, 0), 0x7F7FFFFF, kFlagInexact},
        {"-denormal * 2 with FZ", VfpBinary32Multiply(0x80000001, 0x40000000, kFz), 0, kFlagInputDenormal},
        {"1 / 0", VfpBinary32Divide(0x3F800000, 0, 0), 0x7F800000, kFlagDivideByZero},
        {"0 / 0", VfpBinary32Divide(0, 0, 0), 0x7FC00000, kFlagInvalid},
        {"sNaN + qNaN", VfpBinary32Add(0x7F812345, 0x7FC00001, 0), 0x7FC12345, kFlagInvalid},
        {"sNaN + qNaN, default NaN", VfpBinary32Add(0x7F812345, 0x7FC00001, kDn), 0x7FC00000, kFlagInvalid},
        {"qNaN + sNaN", VfpBinary32Add(0x7FC00001, 0xFF812345, 0), 0xFFC12345, kFlagInvalid},
        {"S32 of 2^31", VfpBinary32ToSigned(0x4F000000, 0), 0x7FFFFFFF, kFlagInvalid},
        {"S32 of -0.5", VfpBinary32ToSigned(0xBF000000, 0), 0, kFlagInexact},
        {"U32 of -1", VfpBinary32ToUnsigned(0xBF800000, 0), 0, kFlagInvalid},
        {"sqrt -0", VfpBinary32SquareRoot(0x80000000, 0), 0x80000000, 0},
        {"sqrt -1", VfpBinary32SquareRoot(0xBF800000, 0), 0x7FC00000, kFlagInvalid},
        {"rounds up to the smallest normal", VfpBinary32Multiply(0x007FFFFF, 0x3F800001, kRp), 0x00800000,
         kFlagInexact},
        {"denormal product", VfpBinary32Multiply(0x00800000, 0x3F000001, 0), 0x00400000,
         kFlagUnderflow | kFlagInexact},
        {"FZ underflow", VfpBinary32Multiply(0x00800000, 0x3F000000, kFz), 0, kFlagUnderflow},
        {"far below toward +inf", VfpBinary32Multiply(0x00800000, 0x00800000, kRp), 0x00000001,
         kFlagUnderflow | kFlagInexact},
        {"exact cancellation toward -inf", VfpBinary32Subtract(0x3F800000, 0x3F800000, 2u << 22), 0x80000000, 0},
        {"sub of a flushed denormal", VfpBinary32Subtract(0x80000000, 0x00000001, kFz), 0x80000000,
         kFlagInputDenormal},
        {"mla two roundings", VfpBinary32MultiplyAccumulate(0xBF800000, 0x3F800001, 0x3F800001, 0), 0x34800000,
         kFlagInexact},
        {"nmul", VfpBinary32NegativeMultiply(0x3F800000, 0x40000000, 0), 0xC0000000, 0},
        {"from signed", VfpBinary32FromSigned(0x80000000, 0), 0xCF000000, 0},
        {"from unsigned rounds", VfpBinary32FromUnsigned(0xFFFFFFFF, 0), 0x4F800000, kFlagInexact},
        {"from unsigned toward zero", VfpBinary32FromUnsigned(0xFFFFFFFF, kRz), 0x4F7FFFFF, kFlagInexact},
    };
    for (const PublicCase& c : cases) {
        EXPECT_EQ(static_cast<std::uint32_t>(c.got), c.value) << c.name;
        EXPECT_EQ(static_cast<std::uint8_t>(c.got >> 32), c.flags) << c.name;
    }
    // A denormal compares as itself whatever the flush setting: less than +0.
    EXPECT_EQ(VfpBinary32Compare(0x80000001, 0, false), 0x80000000u);
    // Unordered sets C and V. The last argument chooses the comparison that raises invalid for a
    // quiet NaN too, which is why the next check expects the flag and this one does not.
    EXPECT_EQ(VfpBinary32Compare(0x7FC00000, 0, false), 0x30000000u);
    EXPECT_EQ(VfpBinary32Compare(0x7FC00000, 0, true), 0x30000000u | (std::uint64_t{kFlagInvalid} << 32));
    // Zeros of either sign compare equal, giving Z and C.
    EXPECT_EQ(VfpBinary32Compare(0x80000000, 0, true), 0x60000000u);
}

// GoogleTest builds a new fixture for each test, so registers and memory do not carry over from
// one test to the next. Within a test they do, and the loops below reset what they depend on.
class VfpOps : public ::testing::Test {
protected:
    // Maps 0x8000 to 0x80FF, zero-filled; the fault tests rely on both ends.
    TestBus bus{0x8000, 0x100};
    GuestState state;

    // A double register overlays two single registers with the low word in the even one: d2 is s4
    // (low) and s5 (high).
    std::uint64_t D(unsigned i) const {
        return (static_cast<std::uint64_t>(state.vfp[2 * i + 1]) << 32) | state.vfp[2 * i];
    }
    void SetD(unsigned i, std::uint64_t v) {
        state.vfp[2 * i] = static_cast<std::uint32_t>(v);
        state.vfp[2 * i + 1] = static_cast<std::uint32_t>(v >> 32);
    }
    // Reads r15 from the fixture's state, so the refused word must have been run on that state and
    // not on a copy.
    void ExpectRefused(const ExecutionResult& r, std::uint32_t raw) {
        EXPECT_EQ(r.kind, kExitUnsupported) << std::hex << raw;
        EXPECT_EQ(r.reason, FallbackReason::kNoNativeImplementation) << std::hex << raw;
        EXPECT_EQ(r.detail, raw);
        EXPECT_EQ(r.pc, kVfpPc);
        EXPECT_EQ(state.r[15], kVfpPc) << std::hex << raw;
    }
};

// Each table word reads d0, d1 or s1 and writes d2, so one loop can serve division, addition,
// square root and conversion.
TEST_F(VfpOps, DoubleEdgeCases) {
    struct Case {
        std::uint32_t raw;
        std::uint64_t a;
        std::uint64_t b;
        std::uint32_t fpscr;
        std::uint64_t want;
        std::uint32_t flags;
    };
    // The same operands appear in two rounding modes to show the last bit move: 1/3 ends in 5 to
    // nearest and in 6 toward plus infinity. Adding 2^-60 to 1 is lost to nearest but gives the
    // next double upward. In the conversion row s1 is the high half of d0 and holds a signalling
    // NaN; its payload bit 0 moves up 29 places to 0x20000000 and the quiet bit is set.
    const Case cases[] = {
        {0xEE802B01, 0x3FF0000000000000, 0x4008000000000000, 0, 0x3FD5555555555555, kFlagInexact},
        {0xEE802B01, 0x3FF0000000000000, 0x4008000000000000, kRp, 0x3FD5555555555556, kFlagInexact},
        {0xEE302B01, 0x3FF0000000000000, 0x3C30000000000000, 0, 0x3FF0000000000000, kFlagInexact},
        {0xEE302B01, 0x3FF0000000000000, 0x3C30000000000000, kRp, 0x3FF0000000000001, kFlagInexact},
        {0xEEB12BC0, 0x4010000000000000, 0, 0, 0x4000000000000000, 0},
        {0xEEB12BC0, 0x4000000000000000, 0, 0, 0x3FF6A09E667F3BCD, kFlagInexact},
        {0xEEB72AE0, 0x7F800001ull << 32, 0, 0, 0x7FF8000020000000, kFlagInvalid},  // VCVT.F64.F32 d2, s1
    };
    for (const Case& c : cases) {
        state.fpscr = c.fpscr;
        SetD(0, c.a);
        SetD(1, c.b);
        EXPECT_EQ(ExecuteVfpScalar(c.raw, kVfpPc, state).kind, kExitFellThrough);
        EXPECT_EQ(D(2), c.want) << std::hex << c.raw;
        // The executor adds its flags to the FPSCR and keeps the mode bits, so the register is
        // loaded afresh for each case.
        EXPECT_EQ(state.fpscr, c.fpscr | c.flags) << std::hex << c.raw;
    }
    state.fpscr = 0;
    // Exactly halfway between the largest single-precision value and 2^128. The tie goes to even,
    // which is upward here, so the conversion overflows to infinity.
    SetD(0, 0x47EFFFFFF0000000);
    ExecuteVfpScalar(0xEEB72BC0, kVfpPc, state);  // VCVT.F32.F64 s4, d0
    EXPECT_EQ(state.vfp[4], 0x7F800000u);
    EXPECT_EQ(state.fpscr, std::uint32_t{kFlagOverflow | kFlagInexact});
    // Negative zero against zero must compare equal, leaving Z and C in the FPSCR.
    SetD(0, 0x8000000000000000);
    state.fpscr = 0;
    ExecuteVfpScalar(0xEEB50B40, kVfpPc, state);  // VCMP.F64 d0, #0
    EXPECT_EQ(state.fpscr, 0x60000000u);
}

// A NaN operand of VSUB comes out with its own sign, whichever operand it is and in either precision;
// the forms whose definition negates an operand or the product first flip the NaN's sign too.
TEST_F(VfpOps, NaNOperandsOfASubtractionKeepTheirSign) {
    constexpr std::uint32_t kSubS = 0xEE301A60;   // VSUB.F32 s2, s0, s1
    constexpr std::uint32_t kMlsS = 0xEE001A60;   // VMLS.F32 s2, s0, s1
    constexpr std::uint32_t kNmulS = 0xEE201A60;  // VNMUL.F32 s2, s0, s1
    constexpr std::uint32_t kSubD = 0xEE302B41;   // VSUB.F64 d2, d0, d1
    constexpr std::uint32_t kMlsD = 0xEE002B41;   // VMLS.F64 d2, d0, d1
    struct Case {
        const char* name;
        std::uint32_t raw;
        std::uint64_t a;
        std::uint64_t b;
        std::uint32_t fpscr;
        std::uint64_t want;
        std::uint32_t flags;
    };
    // Computing a - b as a + (-b) would turn the first row's 0x7FC12345 into 0xFFC12345, so the
    // VSUB rows pair NaNs of both signs with both operand positions. The VMLS and VNMUL rows
    // expect exactly that flip, because there the product is negated. In the flushed-denormal row
    // the input-denormal flag is still expected, although the NaN decides the result.
    const Case cases[] = {
        {"0 - qNaN", kSubS, 0, 0x7FC12345, 0, 0x7FC12345, 0},
        {"0 - -qNaN", kSubS, 0, 0xFFC12345, 0, 0xFFC12345, 0},
        {"0 - sNaN", kSubS, 0, 0x7F812345, 0, 0x7FC12345, kFlagInvalid},
        {"0 - -sNaN", kSubS, 0, 0xFF812345, 0, 0xFFC12345, kFlagInvalid},
        {"qNaN - 1", kSubS, 0x7FC00001, 0x3F800000, 0, 0x7FC00001, 0},
        {"-sNaN - 1", kSubS, 0xFF800001, 0x3F800000, 0, 0xFFC00001, kFlagInvalid},
        {"qNaN - -sNaN", kSubS, 0x7FC00001, 0xFF812345, 0, 0xFFC12345, kFlagInvalid},
        {"sNaN - -qNaN", kSubS, 0x7F812345, 0xFFC00001, 0, 0x7FC12345, kFlagInvalid},
        {"flushed denormal - qNaN", kSubS, 0x00000001, 0x7FC12345, kFz, 0x7FC12345, kFlagInputDenormal},
        {"0 - sNaN, default NaN", kSubS, 0, 0xFF812345, kDn, 0x7FC00000, kFlagInvalid},
        {"0 - 1", kSubS, 0, 0x3F800000, 0, 0xBF800000, 0},
        {"0 - qNaN x 1 (VMLS)", kMlsS, 0x7FC12345, 0x3F800000, 0, 0xFFC12345, 0},
        {"-(qNaN x 1) (VNMUL)", kNmulS, 0x7FC12345, 0x3F800000, 0, 0xFFC12345, 0},
        {"0 - qNaN", kSubD, 0, 0x7FF8000000000000, 0, 0x7FF8000000000000, 0},
        {"0 - -qNaN", kSubD, 0, 0xFFF8000000000012, 0, 0xFFF8000000000012, 0},
        {"0 - sNaN", kSubD, 0, 0x7FF0000000012345, 0, 0x7FF8000000012345, kFlagInvalid},
        {"0 - -sNaN", kSubD, 0, 0xFFF0000000012345, 0, 0xFFF8000000012345, kFlagInvalid},
        {"qNaN - 1", kSubD, 0x7FF8000000000001, 0x3FF0000000000000, 0, 0x7FF8000000000001, 0},
        {"-sNaN - 1", kSubD, 0xFFF0000000000001, 0x3FF0000000000000, 0, 0xFFF8000000000001, kFlagInvalid},
        {"qNaN - -sNaN", kSubD, 0x7FF8000000000001, 0xFFF0000000012345, 0, 0xFFF8000000012345, kFlagInvalid},
        {"sNaN - -qNaN", kSubD, 0x7FF0000000012345, 0xFFF8000000000001, 0, 0x7FF8000000012345, kFlagInvalid},
        {"0 - sNaN, default NaN", kSubD, 0, 0xFFF0000000012345, kDn, 0x7FF8000000000000, kFlagInvalid},
        {"0 - 1", kSubD, 0, 0x3FF0000000000000, 0, 0xBFF0000000000000, 0},
        {"0 - qNaN x 1 (VMLS)", kMlsD, 0x7FF8000000012345, 0x3FF0000000000000, 0, 0xFFF8000000012345, 0},
    };
    for (const Case& c : cases) {
        // Bits 11-8 tell the precisions apart: 0xA is single and 0xB is double.
        const bool single = (c.raw & 0xF00u) == 0xA00u;
        SCOPED_TRACE(std::string(c.name) + (single ? " (single)" : " (double)"));
        // VMLS reads its destination as the accumulator, so a result left from the previous case
        // would change this one.
        state = GuestState{};
        state.fpscr = c.fpscr;
        if (single) {
            state.vfp[0] = static_cast<std::uint32_t>(c.a);
            state.vfp[1] = static_cast<std::uint32_t>(c.b);
        } else {
            SetD(0, c.a);
            SetD(1, c.b);
        }
        ASSERT_EQ(ExecuteVfpScalar(c.raw, kVfpPc, state).kind, kExitFellThrough);
        // Single words write s2 and double words write d2, which is s4 and s5.
        EXPECT_EQ(single ? state.vfp[2] : D(2), c.want);
        EXPECT_EQ(state.fpscr, c.fpscr | c.flags);
        // Plain single-precision subtraction can also be reached by calling the helper, which must
        // agree with the executed word in both value and flags.
        if (c.raw == kSubS) {
            const std::uint64_t direct =
                VfpBinary32Subtract(static_cast<std::uint32_t>(c.a), static_cast<std::uint32_t>(c.b), c.fpscr);
            EXPECT_EQ(direct, c.want | (std::uint64_t{c.flags} << 32));
        }
    }
}

// Every data-processing shape (opcode bits 23-16, both precisions, bits 7-4) that the double-precision
// path supports runs there when it arrives as a scalar word.
TEST_F(VfpOps, ScalarWordsReachTheDoublePrecisionPath) {
    // Counts the words really compared; without the final check the test would pass even if the
    // filter rejected every shape.
    int supported = 0;
    for (std::uint32_t high = 0; high < 256; ++high) {
        for (const std::uint32_t precision : {0xAu, 0xBu}) {
            for (std::uint32_t low = 0; low < 16; ++low) {
                // Bits 15-12 and 3-0 stay zero, so the shapes differ only in opcode and register
                // extension bits. For example high 0x30, precision 0xB and low 4 make 0xEE300B40,
                // a VSUB.F64 on d0. The loops form 8192 candidates.
                const std::uint32_t raw = 0xEE000000u | (high << 16) | (precision << 8) | (low << 4);
                if (!VfpBinary64Supported(raw)) {
                    continue;
                }
                ++supported;
                GuestState viaScalar;
                for (unsigned i = 0; i < 32; ++i) {
                    // Every register gets a different finite value, s0 being 0x3F800000 and s1
                    // 0x40800001, so picking the wrong operand is likely to change the result.
                    viaScalar.vfp[i] = 0x3F800000u + 0x01000000u * (i % 8) + i;
                }
                GuestState viaDouble = viaScalar;
                const ExecutionResult scalar = ExecuteVfpScalar(raw, kVfpPc, viaScalar);
                const ExecutionResult direct = ExecuteVfpBinary64(raw, kVfpPc, viaDouble);
                EXPECT_EQ(scalar.kind, direct.kind) << std::hex << raw;
                // Compares the whole state, so flags, r15 and registers the word should not touch
                // must agree as well.
                EXPECT_EQ(std::memcmp(&viaScalar, &viaDouble, sizeof viaScalar), 0) << std::hex << raw;
            }
        }
    }
    EXPECT_GT(supported, 0);
}

TEST_F(VfpOps, RefusedScalarWords) {
    const std::uint32_t raws[] = {
        0xFE300A01,  // condition 15
        0xEEB50A40,  // VCMP.F32 with zero
        0xEEBD0A40,  // VCVTR.S32.F32 (rounds by the FPSCR mode)
        0xEEB00BC0,  // VABS.F64
        0xEE200B40,  // VNMUL.F64
        0xEE300B81,  // VADD.F64 naming d16+ (N set)
        0xEE702B01,  // VADD.F64 with D set
        0xEEF00A00,  // VMOV immediate
    };
    for (std::uint32_t raw : raws) {
        // Any value other than kVfpPc will do: it shows that the refusal itself sets r15.
        state.r[15] = 0x1234;
        ExpectRefused(ExecuteVfpScalar(raw, kVfpPc, state), raw);
    }
    // Bits 8, 12 and 15 are exception trap enables, bits 16-18 the vector length and bits 20-21
    // the stride. Any of them set must refuse even the two plain additions below, of which the
    // double one runs in DoubleEdgeCases with these bits clear.
    for (std::uint32_t fpscr : {1u << 8, 1u << 12, 1u << 15, 1u << 16, 1u << 20, 3u << 20}) {
        state.fpscr = fpscr;
        ExpectRefused(ExecuteVfpScalar(0xEE300A01, kVfpPc, state), 0xEE300A01);
        ExpectRefused(ExecuteVfpScalar(0xEE302B01, kVfpPc, state), 0xEE302B01);
    }
}

// VMOV between VFP registers, through every route a word reaches it by: the transfer and the scalar
// operation called directly, and a block of either class run packed and decoded.
struct RegisterMoveCase {
    // Becomes part of the GoogleTest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::uint32_t raw;
    unsigned to;     // single-precision register numbers; a double move copies two words
    unsigned from;
    unsigned words;  // 1, 2, or 0 when the word is refused
};

// Runs each encoding against one expected state whichever route executes it, so the routes are
// held to the same result.
class VfpRegisterMove : public ::testing::TestWithParam<RegisterMoveCase> {
protected:
    static GuestState Seeded() {
        GuestState state;
        for (unsigned i = 0; i < 32; ++i) {
            // Gives each register its own value, from 0x40000000 in s0 to 0x401F1F1F in s31, so a
            // move from or to the wrong register is visible.
            state.vfp[i] = 0x40000000u + 0x00010101u * i;
        }
        state.fpscr = 0x03C00000u;  // flush to zero, default NaN, toward zero: a move ignores them
        return state;
    }
    static GuestState Expected() {
        const RegisterMoveCase& c = GetParam();
        GuestState want = Seeded();
        for (unsigned i = 0; i < c.words; ++i) {
            // The source comes from a fresh seed and not from the state being built, so it is the
            // value from before the move even when the registers coincide.
            want.vfp[c.to + i] = Seeded().vfp[c.from + i];
        }
        // A refused word copies nothing, which leaves r15 at the word itself as the one change.
        want.r[15] = c.words == 0 ? kVfpPc : kVfpPc + 4;
        return want;
    }
    static void ExpectState(const GuestState& got, const char* route) {
        const GuestState want = Expected();
        for (unsigned i = 0; i < 32; ++i) {
            EXPECT_EQ(got.vfp[i], want.vfp[i]) << route << " s" << i;
        }
        EXPECT_EQ(got.fpscr, want.fpscr) << route;
        EXPECT_EQ(got.r[15], want.r[15]) << route;
    }
    // A refusal has to hand back the raw word in its detail, with the pc still on it.
    static void ExpectResult(const ExecutionResult& r, const char* route) {
        const RegisterMoveCase& c = GetParam();
        if (c.words == 0) {
            EXPECT_EQ(r.kind, kExitUnsupported) << route;
            EXPECT_EQ(r.pc, kVfpPc) << route;
            EXPECT_EQ(r.detail, c.raw) << route;
        } else {
            EXPECT_EQ(r.kind, kExitFellThrough) << route;
            EXPECT_EQ(r.pc, kVfpPc + 4) << route;
        }
    }
};

TEST_P(VfpRegisterMove, DirectCalls) {
    TestBus bus{0x8000, 0x100};
    GuestState state = Seeded();
    ExpectResult(ExecuteVfpTransport(GetParam().raw, kVfpPc, state, bus), "transport");
    ExpectState(state, "transport");
    // Seeds again so that the second route cannot pass on registers and r15 left by the first.
    state = Seeded();
    ExpectResult(ExecuteVfpScalar(GetParam().raw, kVfpPc, state), "scalar");
    ExpectState(state, "scalar");
}

TEST_P(VfpRegisterMove, PackedAndDecodedBlocksOfEitherClass) {
    const RegisterMoveCase& c = GetParam();
    // Without a fallback, a refused VFP word ends the block at itself as a core error.
    const std::uint8_t wantKind = c.words == 0 ? kExitCoreError : kExitFellThrough;
    const std::uint32_t wantPc = c.words == 0 ? kVfpPc : kVfpPc + 4;
    TestBus bus{0x8000, 0x100};
    // The class stored with a packed op selects its handler, and a register move may arrive under
    // either one, so both must give the same outcome.
    for (const std::uint32_t opClass : {std::uint32_t{kOpVfpTransport}, std::uint32_t{kOpVfpScalar}}) {
        // The condition kept beside the word is 14, always, even for the encoding whose own top
        // four bits hold condition 1. The block therefore runs that move regardless of the flags.
        const PackedOp ops[] = {{c.raw, opClass | (14u << kMetaConditionShift)}};
        const Block block{kVfpPc, ops, 1, 0};
        GuestState state = Seeded();
        const ExecutionResult packed = ExecuteBlock(block, state, bus, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(packed.kind, wantKind) << "packed class " << opClass;
        EXPECT_EQ(packed.pc, wantPc) << "packed class " << opClass;
        ExpectState(state, opClass == kOpVfpTransport ? "packed transfer" : "packed scalar");

        DecodedOp decoded[2];
        DecodePackedOps(ops, 1, decoded);
        const BlockEnvironment env{bus, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0};
        // The packed run has already changed the state, so the decoded run needs its own start.
        state = Seeded();
        const ExecutionResult viaDecoded = ExecuteDecodedBlock(decoded, kVfpPc, state, env);
        EXPECT_EQ(viaDecoded.kind, wantKind) << "decoded class " << opClass;
        EXPECT_EQ(viaDecoded.pc, wantPc) << "decoded class " << opClass;
        ExpectState(state, opClass == kOpVfpTransport ? "decoded transfer" : "decoded scalar");
    }
}

// A single register number has its extra bit lowest: in 0xEEF0FA4F the destination is 15 with the
// bit set, s31, and the source 15 with it clear, s30. For doubles the extra bit is highest, so
// setting it names d16 or above, which is refused. Double moves list their low single register, so
// d15 is 30 and d12 is 24.
INSTANTIATE_TEST_SUITE_P(
    Encodings, VfpRegisterMove,
    ::testing::Values(RegisterMoveCase{"f32_s0_s1", 0xEEB00A60, 0, 1, 1},
                      RegisterMoveCase{"f32_s1_s0", 0xEEF00A40, 1, 0, 1},
                      RegisterMoveCase{"f32_s31_s30", 0xEEF0FA4F, 31, 30, 1},
                      RegisterMoveCase{"f32_s2_s31", 0xEEB01A6F, 2, 31, 1},
                      RegisterMoveCase{"f32_s5_s5", 0xEEF02A62, 5, 5, 1},
                      RegisterMoveCase{"f32_conditional_s7_s16", 0x1EF03A48, 7, 16, 1},
                      RegisterMoveCase{"f64_d0_d1", 0xEEB00B41, 0, 2, 2},
                      RegisterMoveCase{"f64_d15_d0", 0xEEB0FB40, 30, 0, 2},
                      RegisterMoveCase{"f64_d3_d12", 0xEEB03B4C, 6, 24, 2},
                      RegisterMoveCase{"f64_d7_d7", 0xEEB07B47, 14, 14, 2},
                      RegisterMoveCase{"f64_d16_refused", 0xEEF00B40, 0, 0, 0},
                      RegisterMoveCase{"f64_from_d17_refused", 0xEEB00B61, 0, 0, 0},
                      RegisterMoveCase{"condition_15_refused", 0xFEB00A60, 0, 0, 0}),
    [](const ::testing::TestParamInfo<RegisterMoveCase>& info) { return std::string(info.param.name); });

TEST_F(VfpOps, RefusedTransportWords) {
    // Most of these differ from a supported transfer in one property, such as r15 as an operand,
    // an upper double register or an impossible register count.
    const std::uint32_t raws[] = {
        0xFEB01A60,  // condition 15
        0xEEF01B60,  // VMOV.F64 with D set
        0xEC51FB10,  // VMOV r15, r1, d0
        0xEC510B30,  // VMOV with M set
        0xEE10FA10,  // VMOV r15, s0
        0xEEE1FA10,  // VMSR FPSCR, r15
        0xED0F0A00,  // VSTR with Rn r15
        0xED420B00,  // VSTR.F64 with D set
        0xED320A01,  // VLDM decrement-before (not VPUSH)
        0xEC9F0A01,  // VLDM with Rn r15
        0xECBD0B03,  // VPOP of an odd double word count
        0xECBD0A00,  // VPOP of no words
        0xECFDFA02,  // VPOP of s31 and beyond
        0xECBD8B12,  // VPOP d8-d16
        0xEE000B10,  // VMOV.32 d0[0], r0 (not a listed form)
    };
    for (std::uint32_t raw : raws) {
        // Set to something else first, so that finding kVfpPc there shows the refusal wrote it.
        state.r[15] = 0x1234;
        ExpectRefused(ExecuteVfpTransport(raw, kVfpPc, state, bus), raw);
    }
}

TEST_F(VfpOps, TransportMemoryAndFaults) {
    state.r[13] = 0x8080;
    for (unsigned i = 0; i < 32; ++i) {
        state.vfp[i] = 0x100 + i;
    }
    // Eight doubles take 0x40 bytes, so SP drops from 0x8080 to 0x8040. The lowest register goes
    // to the lowest address: s16 lands at 0x8040 and s31 at 0x807C.
    EXPECT_EQ(ExecuteVfpTransport(0xED2D8B10, kVfpPc, state, bus).kind, kExitFellThrough);  // VPUSH {d8-d15}
    EXPECT_EQ(state.r[13], 0x8040u);
    EXPECT_EQ(bus.Peek(0x8040, 4), 0x110u);  // d8's low word at the new SP
    EXPECT_EQ(bus.Peek(0x807C, 4), 0x11Fu);
    state.r[15] = 0;
    // Four words lower SP by 16 to 0x7FF8, below the first mapped byte, so the very first store
    // faults.
    state.r[13] = 0x8008;  // the push runs off the bottom of the bus
    const ExecutionResult push = ExecuteVfpTransport(0xED2D0A04, kVfpPc, state, bus);  // VPUSH {s0-s3}
    EXPECT_EQ(push.kind, kExitMemoryFault);
    EXPECT_EQ(push.pc, kVfpPc);
    EXPECT_EQ(push.detail, 0x7FF8u);
    EXPECT_EQ(state.r[13], 0x7FF8u);  // stays lowered
    EXPECT_EQ(state.r[15], kVfpPc);
    // Eight bytes from 0x80FC would end at 0x8104, past the end at 0x8100. The reported address is
    // the start of the access.
    state.r[1] = 0x80FC;
    const ExecutionResult load = ExecuteVfpTransport(0xED910B00, kVfpPc, state, bus);  // VLDR d0, [r1]
    EXPECT_EQ(load.kind, kExitMemoryFault);
    EXPECT_EQ(load.detail, 0x80FCu);
    // s0 and s1 come from the last two mapped words, and s2 at 0x8100 faults. Registers loaded
    // before the fault keep their new values, and the 0xAA marker shows that s0 was really
    // written, since memory there is zero.
    state.r[1] = 0x80F8;
    state.vfp[0] = 0xAA;
    const ExecutionResult multiple = ExecuteVfpTransport(0xEC910A04, kVfpPc, state, bus);  // VLDMIA r1, {s0-s3}
    EXPECT_EQ(multiple.kind, kExitMemoryFault);
    EXPECT_EQ(multiple.detail, 0x8100u);
    EXPECT_EQ(state.vfp[0], bus.Peek(0x80F8, 4));  // loaded before the refusal
    // Sets only N, which the transfer must copy to the top bit of cpsr.
    state.fpscr = 0x80000000;
    EXPECT_EQ(ExecuteVfpTransport(0xEEF1FA10, kVfpPc, state, bus).kind, kExitFellThrough);  // VMRS APSR_nzcv
    EXPECT_EQ(state.cpsr, 0x80000000u);
}

}  // namespace
