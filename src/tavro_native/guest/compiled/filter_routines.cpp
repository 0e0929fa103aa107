// Fixed-point filters over 160-sample blocks: a per-channel delay-line filter and a two-channel
// network of six lines. Samples and coefficients are signed 32-bit with wrapping products.

#include <array>

#include "tavro_native/guest/auxiliary/native_span_helpers.h"
#include "tavro_native/guest/compiled/routine_support.h"

namespace TavroNativeGame::compiled {
namespace {

constexpr std::uint32_t kSamples = 160;
constexpr std::uint32_t kBlockBytes = 4 * kSamples;
// Highest start whose 640 bytes still end within 32 bits: 0xFFFFFD80 + 0x280 is exactly 2^32.
constexpr std::uint32_t kLastBlockAddress = 0xFFFFFD80u;

// Signed overflow is undefined in C++, so the arithmetic goes through unsigned and keeps the low
// 32 bits. 0x10000 times 0x10000 gives 0.
std::int32_t Mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t Add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t Sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
// The arithmetic shift rounds toward minus infinity: 127 becomes 0, but -1 stays -1.
std::int32_t F(std::int32_t y) { return y >> 7; }
// Scaled product whose rounding follows the sign of the sample.
std::int32_t G(std::int32_t x, std::int32_t c) {
    const std::int32_t product = Mul(x, c);
    // The branch looks at the sample, not at the product. A sample of -1 with coefficient 1 gives
    // 0, because the negated product 1 shifts to 0; a sample of 1 with coefficient -1 gives -1.
    return x >= 0 ? F(product) : Sub(0, F(Sub(0, product)));
}

std::int32_t Sample(const std::uint8_t* block, std::uint32_t index) {
    return static_cast<std::int32_t>(LoadWord(block, 4 * index));
}
void SetSample(std::uint8_t* block, std::uint32_t index, std::int32_t value) {
    StoreWord(block, 4 * index, static_cast<std::uint32_t>(value));
}

// Every block must lie apart from the state record and the pointer array, since the routine keeps
// direct pointers to all of them while it runs.
bool BlockAcceptable(const NativeA32Memory& memory, std::uint32_t block, std::uint32_t record,
                     std::uint32_t record_bytes, std::uint32_t pointers, std::uint32_t pointer_bytes) {
    // The address limit keeps the end of the block from wrapping past zero. Two blocks are not
    // compared with each other, so the order of loads and stores in the sample loops matters.
    return block <= kLastBlockAddress && memory.IsWritable(block, kBlockBytes) &&
           Disjoint(block, kBlockBytes, record, record_bytes) && Disjoint(block, kBlockBytes, pointers, pointer_bytes);
}

// Checks the blocks and the record first and only then fetches pointers, writing no guest memory.
// On false some entries of blocks may already be set, so the caller must drop them all. Entries
// from count upward are left as the caller set them.
template <std::size_t N>
bool AcquireBlocks(NativeA32Memory& memory, const std::array<std::uint32_t, N>& addresses, std::size_t count,
                   std::uint32_t record, std::uint32_t record_bytes, std::uint32_t pointers,
                   std::uint32_t pointer_bytes, std::uint8_t** record_pointer, std::array<std::uint8_t*, N>& blocks) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!BlockAcceptable(memory, addresses[i], record, record_bytes, pointers, pointer_bytes)) return false;
    }
    if (!Fits(record, record_bytes) || !memory.IsWritable(record, record_bytes)) return false;
    *record_pointer = memory.GetWritePointer(record, record_bytes);
    if (*record_pointer == nullptr) return false;
    for (std::size_t i = 0; i < count; ++i) {
        blocks[i] = memory.GetWritePointer(addresses[i], kBlockBytes);
        if (blocks[i] == nullptr) return false;
    }
    return true;
}

// Positions here count samples. The wrap goes to 0 and drops any remainder: with length 480,
// position 160 moves to 320, and 320 moves to 0.
std::uint32_t AdvancePosition(std::uint32_t position, std::uint32_t length) {
    const std::uint32_t next = position + kSamples;
    return next < length ? next : 0;
}

}  // namespace

// Works on the record in r0 and the array of channel block addresses in r1. A snapshot of the
// record supplies the addresses to check; after that the state is read and written in place
// through direct pointers. Each decline comes before the first store.
Outcome RunDelayLineFilter(GuestState& state, NativeA32Memory& memory) {
    constexpr std::uint32_t kRecordBytes = 87;
    constexpr std::uint32_t kPointerBytes = 16;
    constexpr std::uint32_t kMaxChannels = 4;
    const std::uint32_t record = state.r[0];
    const std::uint32_t pointers = state.r[1];
    std::uint8_t enable = 0;
    if (!memory.Read8(record + 86, &enable)) return Decline();
    // A disabled filter counts as handled after this one byte; the rest of the record and the
    // pointer array are not read.
    if (enable == 0) return Handled(0);
    std::uint8_t fields[kRecordBytes];
    if (!NativeReadBytes(memory, record, fields)) return Decline();
    const std::uint32_t channels = fields[85];
    // The channel count indexes fixed arrays of four: anything larger is not this filter's data.
    if (channels > kMaxChannels) return Decline();
    std::uint8_t inputs[kPointerBytes];
    if (!NativeReadBytes(memory, pointers, std::span<std::uint8_t>(inputs, 4 * channels))) return Decline();
    const std::uint32_t position = LoadWord(fields, 64);
    // Channel k works on its input block (slot 2k) and the current block of its delay line (2k + 1).
    std::array<std::uint32_t, 2 * kMaxChannels> used{};
    for (std::uint32_t k = 0; k < channels; ++k) {
        used[2 * k] = LoadWord(inputs, 4 * k);
        // The position counts whole blocks here, not samples: position 3 lies 1920 bytes past the
        // start of the line.
        used[2 * k + 1] = LoadWord(fields, 28 + 4 * k) + kBlockBytes * position;
    }
    std::uint8_t* v = nullptr;
    std::array<std::uint8_t*, 2 * kMaxChannels> blocks{};
    if (!AcquireBlocks(memory, used, 2 * channels, record, kRecordBytes, pointers, kPointerBytes, &v, blocks)) {
        return Decline();
    }
    const auto c1 = static_cast<std::int32_t>(LoadWord(v, 68));
    const auto c2 = static_cast<std::int32_t>(LoadWord(v, 72));
    const auto c3 = static_cast<std::int32_t>(LoadWord(v, 76));
    for (std::uint32_t k = 0; k < channels; ++k) {
        std::uint8_t* x = blocks[2 * k];
        std::uint8_t* y = blocks[2 * k + 1];
        for (std::uint32_t l = 0; l < kSamples; ++l) {
            // The old line sample must be loaded before the line is overwritten, since it is both
            // the feedback and the output.
            const std::int32_t z = Sample(y, l);
            // The last result is kept in the record per channel, so it carries over from sample to
            // sample and from one call to the next.
            const auto previous = static_cast<std::int32_t>(LoadWord(v, 44 + 4 * k));
            // With c1 64, c2 128 and c3 0, an input of 1000 and a line sample of 200 give 900: 200
            // scales to 100, and 900 * 128 shifted by 7 is 900. The line then holds 900 and the
            // block 200.
            const std::int32_t out = F(Add(Mul(Sub(Sample(x, l), G(z, c1)), c2), Mul(c3, previous)));
            StoreWord(v, 44 + 4 * k, static_cast<std::uint32_t>(out));
            SetSample(y, l, out);
            SetSample(x, l, z);
        }
    }
    // The channels share one position, so it moves once, after all of them. With a length of 4
    // blocks, position 3 goes back to 0.
    const std::uint32_t next = position + 1;
    StoreWord(v, 64, next < LoadWord(v, 60) ? next : 0);
    return Handled(static_cast<std::uint64_t>(kBlockBytes) * channels);
}

// Runs each of two channel blocks through its own five delay lines and replaces it with the
// result. As in the delay-line filter, addresses come from a snapshot and stores begin only after
// all blocks are acquired.
Outcome RunFilterNetwork(GuestState& state, NativeA32Memory& memory) {
    constexpr std::uint32_t kRecordBytes = 257;
    constexpr std::uint32_t kPointerBytes = 8;
    constexpr std::uint32_t kChannels = 2;
    constexpr std::uint32_t kLines = 5;
    // Entry i of both arrays and of bases below belongs to the same line, so the three must be
    // reordered together.
    constexpr std::array<std::uint32_t, kLines> kPositionOffsets = {156, 164, 176, 180, 196};
    constexpr std::array<std::uint32_t, kLines> kLengthOffsets = {152, 160, 168, 172, 192};
    const std::uint32_t record = state.r[0];
    const std::uint32_t pointers = state.r[1];
    std::uint8_t enable = 0;
    if (!memory.Read8(record + 256, &enable)) return Decline();
    if (enable == 0) return Handled(0);
    std::uint8_t fields[kRecordBytes];
    std::uint8_t inputs[kPointerBytes];
    if (!NativeReadBytes(memory, record, fields) || !NativeReadBytes(memory, pointers, inputs)) return Decline();
    // Per channel: its block, then lines 1 to 5.
    std::array<std::uint32_t, kChannels * (kLines + 1)> addresses{};
    for (std::uint32_t h = 0; h < kChannels; ++h) {
        // The bases of the third and fourth lines are interleaved by channel: 88 and 92 for
        // channel 0, 96 and 100 for channel 1. The others lie in pairs, one word per channel.
        const std::array<std::uint32_t, kLines> bases = {LoadWord(fields, 56 + 4 * h), LoadWord(fields, 72 + 4 * h),
                                                         LoadWord(fields, 88 + 8 * h), LoadWord(fields, 92 + 8 * h),
                                                         LoadWord(fields, 120 + 4 * h)};
        addresses[6 * h] = LoadWord(inputs, 4 * h);
        for (std::uint32_t i = 0; i < kLines; ++i) {
            addresses[6 * h + 1 + i] = bases[i] + 4 * LoadWord(fields, kPositionOffsets[i]);
        }
    }
    std::uint8_t* r = nullptr;
    std::array<std::uint8_t*, kChannels * (kLines + 1)> blocks{};
    if (!AcquireBlocks(memory, addresses, addresses.size(), record, kRecordBytes, pointers, kPointerBytes, &r,
                       blocks)) {
        return Decline();
    }
    const auto coefficient = [&](std::uint32_t offset) { return static_cast<std::int32_t>(LoadWord(r, offset)); };
    const std::int32_t k3 = coefficient(184);
    const std::int32_t k4 = coefficient(188);
    const std::int32_t k5 = coefficient(200);
    const std::int32_t k1 = coefficient(220);
    const std::int32_t k7 = coefficient(224);
    const std::int32_t k6 = coefficient(232);
    for (std::uint32_t h = 0; h < kChannels; ++h) {
        // Entry 0 is the channel's own block and entries 1 to 5 are its lines, matching the layout
        // of addresses.
        std::uint8_t* const* p = &blocks[6 * h];
        const std::uint32_t state_offset = 204 + 4 * h;
        for (std::uint32_t j = 0; j < kSamples; ++j) {
            const std::int32_t x = Sample(p[0], j);
            // Each line sample is read before it is replaced, so a line returns what an earlier
            // pass stored. This product stays unshifted until the final mix.
            const std::int32_t t = Mul(Sample(p[1], j), k1);
            SetSample(p[1], j, x);
            const std::int32_t y = Sample(p[2], j);
            SetSample(p[2], j, x);
            const std::int32_t a = Sample(p[3], j);
            // The third and fourth lines feed back on themselves: each stores the second line's
            // output plus its own scaled old sample.
            SetSample(p[3], j, Add(y, G(a, k3)));
            const std::int32_t b = Sample(p[4], j);
            SetSample(p[4], j, Add(y, G(b, k4)));
            const std::int32_t c = Sample(p[5], j);
            const std::int32_t next5 = Add(Sub(a, b), G(c, k5));
            SetSample(p[5], j, next5);
            // This uses the value just stored, not the old one. With k5 64, a - b of 100 and c of
            // 40, next5 is 100 + 20 = 120 and e is 40 - 60 = -20.
            std::int32_t e = Sub(c, G(next5, k5));
            const auto previous = static_cast<std::int32_t>(LoadWord(r, state_offset));
            // Smooths with the previous result of this channel. With k6 64, a previous 0 and e of
            // 100 give 50, which is kept for the next sample.
            e = Sub(e, F(Mul(Add(previous, e), k6)));
            StoreWord(r, state_offset, static_cast<std::uint32_t>(e));
            // Both terms are unshifted products, so one shift scales and rounds their sum.
            SetSample(p[0], j, F(Add(Mul(e, k7), t)));
        }
    }
    // Both channels use the same positions, so each advances once per call, after the two have
    // run.
    for (std::uint32_t i = 0; i < kLines; ++i) {
        StoreWord(r, kPositionOffsets[i], AdvancePosition(LoadWord(r, kPositionOffsets[i]), LoadWord(r, kLengthOffsets[i])));
    }
    return Handled(static_cast<std::uint64_t>(kBlockBytes) * addresses.size());
}

}  // namespace TavroNativeGame::compiled
