/*
 * Calls the 3x4 matrix product at 0x36C174 and the 48-byte copy at 0x372224 through a guest and
 * compares the results bit for bit. The product has a fast path and a soft path; counters tell
 * which one ran, and the cases choose operands and FPSCR settings on both sides of that choice.
 * ComputeSoftMtx3x4Multiply serves as the reference, both for guest calls and for a run of random
 * trials that compares the two computations without a guest.
 */
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "routine_test_support.h"
#include "tavro_native/guest/auxiliary/soft_mtx3x4_multiply.h"
#include "tavro_native/guest/compiled/tavro_manual_compiled_routines.h"

namespace {

using namespace TavroNativeGame;
using tavro_test::kRamBase;
using tavro_test::RoutineGuest;

constexpr std::uint32_t kA = kRamBase + 0x300;
constexpr std::uint32_t kB = kRamBase + 0x400;
constexpr std::uint32_t kOut = kRamBase + 0x500;

// Results are compared as bit patterns, since == on floats takes 0 and -0 as equal and a NaN as
// different from itself.
Mtx3x4Bits Bits(const std::array<float, 12>& values) {
    Mtx3x4Bits bits{};
    for (int i = 0; i < 12; ++i) bits[i] = std::bit_cast<std::uint32_t>(values[i]);
    return bits;
}

struct MatrixGuest : RoutineGuest {
    MatrixGuest(const Mtx3x4Bits& a, const Mtx3x4Bits& b) {
        PokeWords(kA, {a.begin(), a.end()});
        PokeWords(kB, {b.begin(), b.end()});
        state.r[0] = kOut;
        state.r[1] = kA;
        state.r[2] = kB;
    }
    Mtx3x4Bits Result() {
        const std::vector<std::uint32_t> words = PeekWords(kOut, 12);
        Mtx3x4Bits bits{};
        std::copy(words.begin(), words.end(), bits.begin());
        return bits;
    }
};

const Mtx3x4Bits kSample = Bits({1.5f, -2.25f, 0.1f, 7, 3, 0.3f, -1, -2, 0.7f, 11, 13, 0.125f});

TEST(MultiplyMtx3x4Test, IdentityBReturnsAOnTheFastPath) {
    const Mtx3x4Bits identity = Bits({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    MatrixGuest guest(kSample, identity);
    guest.state.fpscr = 0x03000000;  // flush to zero and default NaN keep the fast path
    guest.ExpectHandled(0x36C174, 48);
    EXPECT_EQ(guest.Result(), kSample);
    // Products with 0 and 1 are exact here, so no cumulative flag joins the two mode bits.
    EXPECT_EQ(guest.state.fpscr, 0x03000000u);
    EXPECT_EQ(RoutineGuest::Counters().mtx3x4_fast_calls, 1u);
    EXPECT_EQ(RoutineGuest::Counters().mtx3x4_soft_calls, 0u);
    // With an identity b the product equals a, so these twelve registers must match kSample; the
    // next four hold the last row of b.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(guest.state.vfp[i], kSample[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(guest.state.vfp[12 + i], identity[8 + i]);
    EXPECT_EQ(guest.state.r[1], kOut + 16);
    EXPECT_EQ(guest.state.r[2], kB + 32);
}

TEST(MultiplyMtx3x4Test, PathsAgreeWithTheReferenceProduct) {
    struct Case {
        const char* name;
        Mtx3x4Bits b;
        std::uint32_t fpscr;
        bool fast;
    };
    // 3u << 22 sets both rounding-mode bits, and 0x100 enables the invalid-operation trap. 1e-40f
    // lies below the smallest normal float, about 1.18e-38. 3e38f is still finite, but 1.5f *
    // 3e38f = 4.5e38 exceeds the float maximum of about 3.4e38.
    const std::vector<Case> cases = {
        {"to nearest", kSample, 0, true},
        {"toward zero", kSample, 3u << 22, false},
        {"trap enabled", kSample, 0x100, false},
        {"denormal input", Bits({1e-40f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), 0, false},
        {"infinite input", Bits({INFINITY, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), 0, false},
        {"overflowing product", Bits({3e38f, 0, 0, 0, 0, 3e38f, 0, 0, 0, 0, 1, 0}), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new guest for each case resets the counters, so the counts below belong to a single
        // call.
        MatrixGuest guest(kSample, c.b);
        guest.state.fpscr = c.fpscr;
        guest.ExpectHandled(0x36C174, 48);
        Mtx3x4Bits reference{};
        std::uint32_t flags = 0;
        ComputeSoftMtx3x4Multiply(kSample, c.b, c.fpscr, &reference, &flags);
        EXPECT_EQ(guest.Result(), reference);
        // Flags accumulate: a call may add bits in the low byte but has to leave the mode bits as
        // they were.
        EXPECT_EQ(guest.state.fpscr, c.fpscr | (flags & 0xFF));
        EXPECT_EQ(RoutineGuest::Counters().mtx3x4_fast_calls, c.fast ? 1u : 0u);
        EXPECT_EQ(RoutineGuest::Counters().mtx3x4_soft_calls, c.fast ? 0u : 1u);
    }
}

TEST(MultiplyMtx3x4Test, ValidatesWhileProfiling) {
    SetTavroCompiledFunctionProfilingEnabled(true);
    MatrixGuest guest(kSample, kSample);
    guest.ExpectHandled(0x36C174, 48);
    // The registers are not set again between calls, and a call moves r1 and r2, as the identity
    // test shows, so later calls take other words as operands. The counts checked below do not
    // depend on the values.
    guest.ExpectHandled(0x36C174, 48);
    // The setting outlives the guest, so it is switched off inside the test; the third call must
    // then leave the validation count at 2.
    SetTavroCompiledFunctionProfilingEnabled(false);
    guest.ExpectHandled(0x36C174, 48);
    EXPECT_EQ(RoutineGuest::Counters().mtx3x4_validation_calls, 2u);
    EXPECT_EQ(RoutineGuest::Counters().mtx3x4_value_mismatches, 0u);
    EXPECT_EQ(RoutineGuest::Counters().mtx3x4_flag_mismatches, 0u);
}

TEST(MultiplyMtx3x4Test, DeclinesUnreadableOrUnwritableMatrices) {
    MatrixGuest unmapped(kSample, kSample);
    unmapped.state.r[1] = 0x100000;
    unmapped.ExpectDeclined(0x36C174);
    MatrixGuest read_only(kSample, kSample);
    read_only.state.r[0] = 0x2F0100;
    read_only.ExpectDeclined(0x36C174);
    MatrixGuest off_the_end(kSample, kSample);
    // 40 bytes remain before the end of RAM, and the product needs 48.
    off_the_end.state.r[0] = kRamBase + 0x20000 - 40;
    off_the_end.ExpectDeclined(0x36C174);
}

std::uint32_t RandomFloat(std::mt19937_64& random) {
    // Mostly moderate values with varied exponents, some zeros and some extremes that leave the
    // fast path.
    const std::uint64_t pick = random() % 64;
    if (pick == 0) return 0;
    if (pick == 1) return 0x80000000u;
    const std::uint32_t sign = static_cast<std::uint32_t>(random() & 1) << 31;
    // Exponent fields 107 to 146 give magnitudes from 2^-20 to just under 2^20. Pick 2 draws from
    // 0 to 255, which takes in denormals, infinities and NaNs.
    const std::uint32_t exponent = pick == 2 ? static_cast<std::uint32_t>(random() % 256)
                                             : 127 - 20 + static_cast<std::uint32_t>(random() % 40);
    return sign | (exponent << 23) | static_cast<std::uint32_t>(random() & 0x7FFFFF);
}

TEST(FastMtx3x4MultiplyTest, AgreesWithTheReferenceOnRandomInputs) {
    std::mt19937_64 random(0x36C174);
    int fast = 0;
    int ixc_missing = 0;
    for (int trial = 0; trial < 100000; ++trial) {
        Mtx3x4Bits a{};
        Mtx3x4Bits b{};
        for (auto& v : a) v = RandomFloat(random);
        for (auto& v : b) v = RandomFloat(random);
        const std::uint32_t fpscr = (random() % 4 == 0) ? 0x03000000u : 0;
        Mtx3x4Bits fast_out{};
        std::uint32_t fast_flags = 0;
        Mtx3x4Bits soft_out{};
        std::uint32_t soft_flags = 0;
        ComputeSoftMtx3x4Multiply(a, b, fpscr, &soft_out, &soft_flags);
        if (!ComputeFastMtx3x4Multiply(a, b, fpscr, &fast_out, &fast_flags)) continue;
        ++fast;
        ASSERT_EQ(fast_out, soft_out) << "trial " << trial;
        // Only a missing IXC is allowed, where a double sum was inexact itself.
        if (fast_flags != soft_flags) {
            // Setting bit 0x10 must close the gap, so a difference in another flag, or an IXC that
            // the reference lacks, fails.
            ASSERT_EQ(fast_flags | 0x10u, soft_flags) << "trial " << trial;
            ++ixc_missing;
        }
    }
    // Without a lower bound, a fast path that declined nearly everything would pass by comparing
    // almost nothing.
    EXPECT_GT(fast, 80000);
    EXPECT_LT(ixc_missing, fast / 100);
}

TEST(CopyMtx3x4Test, CopiesFortyEightBytes) {
    RoutineGuest guest;
    std::vector<std::uint32_t> words(13);
    for (std::uint32_t i = 0; i < 13; ++i) words[i] = 0x100 + i;
    guest.PokeWords(kA, words);
    guest.state.r[0] = kA + 4;  // overlapping: the source is taken as it was
    guest.state.r[1] = kA;
    guest.ExpectHandled(0x372224, 48);
    // The target must hold 0x100 to 0x10B. A forward copy, one word at a time, would read back its
    // own output and spread 0x100 over all twelve words.
    EXPECT_EQ(guest.PeekWords(kA + 4, 12), std::vector<std::uint32_t>(words.begin(), words.end() - 1));

    guest.state.r[0] = guest.state.r[1] = kA;
    // A copy onto itself is handled but counts 0 bytes.
    guest.ExpectHandled(0x372224, 0);
    guest.state.r[0] = 0x2F0000;
    guest.ExpectDeclined(0x372224);
    guest.state.r[0] = kB;
    // The source starts 16 bytes below 2^32, so reading 48 bytes would wrap around.
    guest.state.r[1] = 0xFFFFFFF0;
    guest.ExpectDeclined(0x372224);
}

}  // namespace
