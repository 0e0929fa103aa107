/*
 * Drives a single audio voice frame by frame and checks its samples, status and mixes against
 * values worked out by hand or by a slower path. Block's chained writers fill the guest bytes, Rig
 * passes them to Source::Tick with the coefficients and a resolver over its own memory, and the
 * tests read the returned status, CurrentFrame or State. A first Tick that brings a buffer starts
 * it but yields silence; samples come from the second Tick on, two input samples late, so expected
 * indices are shifted. Tick clears the change flags in the block. Mixing is a separate step that
 * reads the frame left by the last Tick.
 */
#include "tavro_native/audio/source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "audio_test_support.h"

namespace {

using AudioCore::IntermediateMix;
using AudioCore::StereoFrame16;
using AudioCore::StereoSample16;
using AudioCore::HLE::Source;
using AudioCore::HLE::SourceStatus;
using Configuration = AudioCore::HLE::SourceConfiguration::Configuration;

// Guest address of the first byte of Rig::memory. Addresses below it do not resolve, which the
// tests use with 0x18000000 to get a buffer without bytes.
constexpr std::uint32_t kBase = 0x20000000;

// Change flags of the configuration block.
constexpr std::uint32_t kFormat = 1u << 0;
constexpr std::uint32_t kMonoStereo = 1u << 1;
constexpr std::uint32_t kCoefficients = 1u << 2;
constexpr std::uint32_t kPartialUpdate = 1u << 3;
constexpr std::uint32_t kEnable = 1u << 16;
constexpr std::uint32_t kInterpolation = 1u << 17;
constexpr std::uint32_t kSourceRate = 1u << 18;
// Brings in the queue entries marked in the mask at 0x4A. Without this flag that mask is neither
// acted on nor cleared, even when other flags are set.
constexpr std::uint32_t kQueueBuffers = 1u << 19;
constexpr std::uint32_t kPlayPosition = 1u << 21;
constexpr std::uint32_t kFiltersEnable = 1u << 22;
constexpr std::uint32_t kSimpleFilter = 1u << 23;
constexpr std::uint32_t kBiquadFilter = 1u << 24;
constexpr std::uint32_t kGain0 = 1u << 25;
constexpr std::uint32_t kGain1 = 1u << 26;
constexpr std::uint32_t kGain2 = 1u << 27;
constexpr std::uint32_t kReset = 1u << 29;
// Brings in the buffer described by the block itself. It plays with the format and channel count
// at 0xB4 even when kFormat and kMonoStereo are not set, so many tests leave those two out.
constexpr std::uint32_t kEmbedded = 1u << 30;

constexpr std::uint16_t kPcm8 = 0;
constexpr std::uint16_t kPcm16 = 1;
// The highest format number with samples behind it here; format 3 is used further down as one that
// yields none.
constexpr std::uint16_t kAdpcm = 2;

// A 192-byte configuration block written the way the guest lays it out.
struct Block {
    // Zero-filled, so a fresh block carries no change flags and a field the test does not write
    // reads as 0.
    std::array<std::uint8_t, Configuration::kSize> bytes{};

    Block& U8(std::size_t at, std::uint8_t v) {
        bytes[at] = v;
        return *this;
    }
    // Low byte first. The wider writers are built on this one, so the byte order is decided here
    // alone.
    Block& U16(std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
        return *this;
    }
    Block& U32(std::size_t at, std::uint32_t v) {
        return U16(at, static_cast<std::uint16_t>(v & 0xFFFF)).U16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    // Writes a 32-bit value as two little-endian halves with the high half first. 0x20001234
    // becomes the bytes 00 20 34 12, where U32 would give 34 12 00 20. Addresses, lengths and the
    // play position use this form.
    Block& Swapped(std::size_t at, std::uint32_t v) {
        return U16(at, static_cast<std::uint16_t>(v >> 16)).U16(at + 2, static_cast<std::uint16_t>(v & 0xFFFF));
    }
    // Copies the bit pattern, not the value, so NaN, infinity and negative zero reach the block
    // unchanged.
    Block& F32(std::size_t at, float v) { return U32(at, std::bit_cast<std::uint32_t>(v)); }

    // Replaces the whole flag word. To add a flag to those already set, pass DirtyWord() | flag,
    // as the degenerate cases do.
    Block& Dirty(std::uint32_t bits) { return U32(0x00, bits); }
    std::uint32_t DirtyWord() const {
        // The top byte is widened to unsigned before the shift; as a promoted int, a byte of 0x80
        // or more would be shifted into the sign bit.
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    }
    std::uint16_t BuffersDirty() const { return static_cast<std::uint16_t>(bytes[0x4A] | (bytes[0x4B] << 8)); }
    Block& Enabled(bool on) { return U8(0xA0, on ? 1 : 0); }
    Block& Rate(float rate) { return F32(0x34, rate); }
    Block& Mode(std::uint8_t mode) { return U8(0x38, mode); }
    Block& Format(std::uint16_t format, std::uint16_t mono_or_stereo = 1) {
        // Channel count in the low two bits, format from bit 2 up: stereo PCM16 is 2 | (1 << 2) =
        // 6. Both fields share the word, so a call rewrites the two together.
        return U16(0xB4, static_cast<std::uint16_t>(mono_or_stereo | (format << 2)));
    }
    Block& Gain(std::size_t mix, float g0, float g1, float g2, float g3) {
        // Four floats per mix, one for each output channel. Mixes 0 to 2 fill 0x04 to 0x33, right
        // up to the rate at 0x34, so a mix index of 3 would overwrite the rate and what follows
        // it.
        const std::size_t at = 0x04 + 16 * mix;
        return F32(at, g0).F32(at + 4, g1).F32(at + 8, g2).F32(at + 12, g3);
    }
    Block& QueueEntry(std::size_t n, std::uint32_t address, std::uint32_t length, std::uint16_t id,
                      bool looping = false) {
        // Entries are 20 bytes apart, so n = 3 begins at 0x88 and ends just before 0x9C. Only n
        // from 0 to 3 stays inside the queue area.
        const std::size_t at = 0x4C + 20 * n;
        Swapped(at, address).Swapped(at + 4, length).U8(at + 0x0F, looping ? 1 : 0).U16(at + 0x10, id);
        // Marks entry n in the mask at 0x4A and keeps the bits of entries added earlier. The
        // change flag kQueueBuffers still has to be set through Dirty.
        return U16(0x4A, static_cast<std::uint16_t>(BuffersDirty() | (1u << n)));
    }
    Block& Embedded(std::uint32_t address, std::uint32_t length, std::uint16_t id, bool looping = false) {
        // Looping is bit 1 of the byte at 0xBC and the ADPCM history flag is bit 0, whereas a
        // queue entry has a byte for each. A test that wants both must write 0xBC after this call
        // and include the looping bit again.
        return Swapped(0xAC, address).Swapped(0xB0, length).U8(0xBC, looping ? 2 : 0).U16(0xBE, id);
    }
    Block& PlayPosition(std::uint32_t position) { return Swapped(0xA4, position); }
};

// Guest bytes behind a resolver that serves only ranges lying wholly inside them.
struct Rig {
    // 64 KiB of zeros, so samples a test does not fill are silence.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000);
    Source voice{3};
    // Handed to Tick each time, but a voice takes them over when kCoefficients is set; the ADPCM
    // tests set that flag for this reason.
    Source::AdpcmCoefficients coeffs{};
    int resolves = 0;

    Rig() {
        // The lambda captures this, so the resolver is tied to the address of its Rig. Tests that
        // need several voices build a new Rig and copy the memory vector instead of copying the
        // Rig.
        voice.SetMemoryResolver([this](std::uint32_t address, std::uint64_t size) -> const std::uint8_t* {
            ++resolves;
            // The lower bound comes first so that the subtraction cannot wrap, and size is
            // compared with the bytes left rather than added to the address, so a huge length
            // cannot overflow into range. Touching the end exactly is allowed: size 0x10000 at
            // kBase resolves.
            if (address < kBase || address - kBase >= memory.size() || size > memory.size() - (address - kBase)) {
                return nullptr;
            }
            return memory.data() + (address - kBase);
        });
    }

    // The block is passed by reference because Tick writes to it: the flag word is cleared once
    // its changes are taken.
    SourceStatus Tick(Block& block) { return voice.Tick(block.bytes, coeffs); }
    SourceStatus Tick() {
        // An all-zero block has a zero flag word, so the voice keeps its settings and merely
        // produces the next frame.
        Block idle;
        return Tick(idle);
    }

    // Mono PCM16 samples value(k) from offset on.
    void Pcm16(std::size_t offset, std::size_t count, std::int16_t (*value)(std::size_t)) {
        // offset counts bytes while k counts 16-bit values. Stereo data is the same stream with
        // left and right alternating, so 1000 values give 500 stereo samples.
        for (std::size_t k = 0; k < count; ++k) {
            const auto v = static_cast<std::uint16_t>(value(k));
            memory[offset + 2 * k] = static_cast<std::uint8_t>(v & 0xFF);
            memory[offset + 2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
};

// Sample k has the value k + 1, so the first sample differs from silence and an output value names
// the input sample it came from.
std::int16_t SourceRamp(std::size_t k) { return static_cast<std::int16_t>(k + 1); }

bool Silent(const StereoFrame16& frame) { return frame == StereoFrame16{}; }

// Runs the same buffer through both ways of delivery. They differ in the status of the first
// frame: a queue entry raises buffer_update when it starts, an embedded buffer does not.
TEST(Source, AQueuedBufferStartsAfterASilentFrameAndReportsItsIdOnce) {
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "embedded buffer" : "queue buffer");
        Rig rig;
        rig.Pcm16(0, 1000, SourceRamp);
        Block block;
        block.Enabled(true).Format(kPcm16);
        if (embedded) {
            block.Dirty(kEnable | kEmbedded).Embedded(kBase, 1000, 42);
        } else {
            block.Dirty(kEnable | kQueueBuffers | kFormat | kMonoStereo).QueueEntry(0, kBase, 1000, 42);
        }
        const SourceStatus first = rig.Tick(block);
        EXPECT_TRUE(Silent(rig.voice.CurrentFrame()));
        EXPECT_TRUE(first.enabled);
        EXPECT_EQ(first.current_buffer_id, 42);
        EXPECT_EQ(first.buffer_update, !embedded);
        EXPECT_EQ(first.current_sample_number, 0u);
        // The flags and the queue mask must both be back to 0 in the block the guest sees; the
        // mask is cleared because kQueueBuffers was taken.
        EXPECT_EQ(block.DirtyWord(), 0u);
        EXPECT_EQ(block.BuffersDirty(), 0u);

        const SourceStatus second = rig.Tick();
        EXPECT_FALSE(second.buffer_update);
        EXPECT_EQ(second.current_sample_number, 160u);
        // Two samples of empty history come out first, so output n holds sample n - 2: output 2 is
        // the first value, 1, and output 159 is 158. The reported position is nevertheless 160.
        EXPECT_EQ(rig.voice.CurrentFrame()[2], (StereoSample16{1, 1}));
        EXPECT_EQ(rig.voice.CurrentFrame()[159], (StereoSample16{158, 158}));
    }
}

TEST(Source, BuffersStartInAscendingIdsAndTheVoiceStopsAfterTheLast) {
    Rig rig;
    Block block;
    block.Dirty(kEnable | kQueueBuffers | kEmbedded | kFormat).Enabled(true).Format(kPcm16);
    // Zero-length buffers run dry at once, so each Tick moves on to the next one and four frames
    // show the whole order. The ids are out of order on purpose, with the embedded 4 between
    // queued ones, to show that slot and kind do not decide the order.
    block.QueueEntry(0, kBase, 0, 7).QueueEntry(1, kBase, 0, 3).QueueEntry(2, kBase, 0, 5).Embedded(kBase, 0, 4);
    // The top bit of a length keeps an entry out of the queue.
    block.QueueEntry(3, kBase, 0x80000000u, 1);
    std::vector<int> started;
    started.push_back(rig.Tick(block).current_buffer_id);
    for (int i = 0; i < 3; ++i) {
        started.push_back(rig.Tick().current_buffer_id);
    }
    EXPECT_EQ(started, (std::vector<int>{3, 4, 5, 7}));
    // With the queue empty the voice switches itself off. This frame reports the end through
    // buffer_update, with the finished id in last_buffer_id and the current id back at 0.
    const SourceStatus stopped = rig.Tick();
    EXPECT_FALSE(stopped.enabled);
    EXPECT_TRUE(stopped.buffer_update);
    EXPECT_EQ(stopped.last_buffer_id, 7);
    EXPECT_EQ(stopped.current_buffer_id, 0);
}

TEST(Source, ALoopingBufferReportsOnceAndRestartsAtSampleZeroInItsOwnStorage) {
    Rig rig;
    rig.Pcm16(0, 200, SourceRamp);
    Block block;
    block.Dirty(kEnable | kQueueBuffers | kFormat).Enabled(true).Format(kPcm16).QueueEntry(0, kBase, 200, 9, true);
    EXPECT_TRUE(rig.Tick(block).buffer_update);
    // The address of the decoded samples is kept to show that a loop rewinds the cursor over the
    // same vector and does not load the buffer again.
    const StereoSample16* storage = rig.voice.State().current_buffer.samples.data();
    EXPECT_EQ(rig.Tick().current_sample_number, 160u);
    const SourceStatus wrapped = rig.Tick();  // runs dry after 40 outputs and comes round
    EXPECT_FALSE(wrapped.buffer_update);
    EXPECT_TRUE(wrapped.enabled);
    EXPECT_EQ(wrapped.current_buffer_id, 9);
    EXPECT_EQ(wrapped.current_sample_number, 160u);  // reset to 0 at the restart, then the frame
    const StereoFrame16& frame = rig.voice.CurrentFrame();
    // Output 0 of this frame is 159, so output 39 is 198 and output 41 is the last sample, 200.
    // The next lap follows at output 42 with no gap, since the two samples of history carry over
    // the join.
    EXPECT_EQ(frame[39], (StereoSample16{198, 198}));
    EXPECT_EQ(frame[41], (StereoSample16{200, 200}));
    EXPECT_EQ(frame[42], (StereoSample16{1, 1}));
    EXPECT_EQ(frame[43], (StereoSample16{2, 2}));
    EXPECT_EQ(rig.voice.State().current_buffer.samples.data(), storage);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(rig.Tick().buffer_update);
    }
}

TEST(Source, RatesAndPlayPositions) {
    struct Case {
        const char* name;
        float rate;
        bool play_position;
        float taken_rate;
        // The sample number reported by the Tick that starts the buffer, before it has produced
        // sound.
        std::uint32_t after_start;
        // How far the reported number moves in one frame: 160 outputs times the rate, so 80 at
        // rate 0.5.
        std::uint32_t per_frame;
        std::size_t at;        // an output of the first frame that plays
        std::int16_t value;
    };
    const Case cases[] = {
        {"rate -2.0 is taken as 1.0", -2.0f, false, 1.0f, 0, 160, 2, 1},
        {"rate 0 is taken as 1.0", 0.0f, false, 1.0f, 0, 160, 2, 1},
        {"rate 0.5 adds 80 per frame", 0.5f, false, 0.5f, 0, 80, 4, 1},
        {"play position 100 starts 100 samples in", 1.0f, true, 1.0f, 100, 160, 2, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Pcm16(0, 2000, SourceRamp);
        Block block;
        // PlayPosition(100) is written in all the cases, but it counts only with its flag; the
        // others must start at 0 in spite of the 100 in the block.
        block.Dirty(kEnable | kEmbedded | kSourceRate | (c.play_position ? kPlayPosition : 0))
            .Enabled(true)
            .Format(kPcm16)
            .Rate(c.rate)
            .PlayPosition(100)
            .Embedded(kBase, 2000, 1);
        EXPECT_EQ(rig.Tick(block).current_sample_number, c.after_start);
        EXPECT_EQ(rig.voice.State().rate_multiplier, c.taken_rate);
        EXPECT_EQ(rig.Tick().current_sample_number, c.after_start + c.per_frame);
        // The delay is two input samples, not two outputs: at rate 0.5 the first value appears at
        // output 4. With play position 100 output 2 is sample 100, whose value is 101.
        EXPECT_EQ(rig.voice.CurrentFrame()[c.at], (StereoSample16{c.value, c.value}));
        EXPECT_EQ(rig.Tick().current_sample_number, c.after_start + 2 * c.per_frame);
    }
}

TEST(Source, AZeroDirtyWordIsNotWrittenAndUnknownBitsAreCleared) {
    Rig rig;
    Block block;
    // The block asks for enabling and marks a queue entry, yet has no change flag, so none of it
    // may take effect.
    block.Enabled(true).QueueEntry(0, kBase, 10, 1);
    const auto before = block.bytes;
    rig.Tick(block);
    EXPECT_EQ(block.bytes, before);
    EXPECT_TRUE(rig.voice.State().input_queue.empty());
    EXPECT_FALSE(rig.voice.State().enabled);

    // Bits 31, 20 and 12 have no meaning to the voice. They are cleared with the word, but the
    // queue mask keeps its 1 because kQueueBuffers is not among them.
    block.Dirty(0x80000000u | (1u << 20) | (1u << 12));
    rig.Tick(block);
    EXPECT_EQ(block.DirtyWord(), 0u);
    EXPECT_EQ(block.BuffersDirty(), 1u);
    EXPECT_TRUE(rig.voice.State().input_queue.empty());
    EXPECT_FALSE(rig.voice.State().enabled);
}

TEST(Source, ResetWithEnableLeavesOnlyWhatTheSameWordQueues) {
    Rig rig;
    Block first;
    first.Dirty(kEnable | kQueueBuffers).Enabled(true).QueueEntry(0, kBase, 10, 1).QueueEntry(1, kBase, 10, 2);
    // The frame starts id 1 and leaves id 2 waiting, so the reset below has something in the queue
    // to discard.
    rig.Tick(first);
    Block again;
    again.Dirty(kReset | kEnable).Enabled(true);
    Configuration config = Configuration::Read(again.bytes);
    // ParseConfig is called directly so that the state can be read before a frame is generated; a
    // Tick would go on to find the queue empty and stop the voice.
    rig.voice.ParseConfig(config, rig.coeffs);
    EXPECT_EQ(config.dirty, 0u);
    EXPECT_TRUE(rig.voice.State().input_queue.empty());
    EXPECT_TRUE(rig.voice.State().enabled);
    // The block's format field is 0, but without kFormat it is not taken, so the voice shows its
    // reset format.
    EXPECT_EQ(rig.voice.State().format, kAdpcm);
    // With nothing queued the next frame stops the voice.
    EXPECT_FALSE(rig.Tick().enabled);
}

TEST(Source, MixingFollowsTheGainsAndADisabledVoiceAddsNothing) {
    Rig rig;
    rig.Pcm16(0, 1000, SourceRamp);
    Block block;
    block.Dirty(kEnable | kEmbedded | kGain0 | kGain1 | kGain2)
        .Enabled(true)
        .Format(kPcm16, 2)  // stereo: left k + 1, right the next value
        .Embedded(kBase, 500, 1)
        .Gain(0, 0, 0, 0, 0)
        .Gain(1, 1, 0, 0, 0)
        .Gain(2, 0, 0, 0, 0);
    rig.Tick(block);
    rig.Tick();
    IntermediateMix mixes[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        rig.voice.MixInto(mixes[i], i);
    }
    const StereoFrame16& frame = rig.voice.CurrentFrame();
    ASSERT_FALSE(Silent(frame));
    for (std::size_t s = 0; s < 160; ++s) {
        EXPECT_EQ(mixes[1][s][0], frame[s][0]) << s;
        EXPECT_EQ(mixes[1][s][1], 0);
        EXPECT_EQ(mixes[1][s][2], 0);
        EXPECT_EQ(mixes[1][s][3], 0);
    }
    EXPECT_EQ(mixes[0], IntermediateMix{});
    EXPECT_EQ(mixes[2], IntermediateMix{});
    // Valid mix indices are 0 to 2; a larger one throws instead of being ignored.
    EXPECT_THROW(rig.voice.MixInto(mixes[0], 3), std::out_of_range);

    Block off;
    off.Dirty(kEnable).Enabled(false);
    EXPECT_FALSE(rig.Tick(off).enabled);
    IntermediateMix after{};
    rig.voice.MixInto(after, 1);
    // Disabling leaves the last frame in place, so mixing has to look at the enabled state.
    // Judging by the frame alone would repeat old sound.
    EXPECT_FALSE(Silent(rig.voice.CurrentFrame()));
    EXPECT_EQ(after, IntermediateMix{});
}

// The three mixes in one pass equal three MixInto calls, bounded gains or not (each mix on its own
// path), into mixes already holding sums near the wrap, and a disabled voice adds nothing.
TEST(Source, MixingAllThreeEqualsMixingEachInTurn) {
    Rig rig;
    // Stereo, the channels apart, so that a mix taking one for the other shows.
    rig.Pcm16(0, 2000, [](std::size_t k) { return static_cast<std::int16_t>(k % 2 ? -32768 + 97 * k : 32767 - 5 * k); });
    const float inf = std::numeric_limits<float>::infinity();
    // The first two sets stay within 65535 in size, where a 16-bit sample times the gain fits in
    // 32 bits. The last two hold larger, infinite or NaN gains and need saturation.
    const std::array<std::array<float, 4>, 4> sets{{{0.25f, -1.0f, 65535.0f, 3.5f},
                                                    {-0.75f, 1e-30f, -65535.0f, 1.0f},
                                                    {70000.5f, 0.5f, -inf, std::numeric_limits<float>::quiet_NaN()},
                                                    {1e10f, -2.0f, 0.0f, 12.5f}}};
    // The picks cover all mixes bounded, one unbounded in the middle, and unbounded at both ends,
    // so each path has to leave the neighbouring mixes right.
    for (const std::array<std::size_t, 3>& pick : {std::array<std::size_t, 3>{0, 1, 0}, {0, 2, 1}, {3, 0, 2}}) {
        Rig fresh;
        fresh.memory = rig.memory;
        Block block;
        block.Dirty(kEnable | kEmbedded | kGain0 | kGain1 | kGain2).Enabled(true).Format(kPcm16, 2).Embedded(kBase, 1000, 1);
        for (std::size_t m = 0; m < 3; ++m) {
            const std::array<float, 4>& g = sets[pick[m]];
            block.Gain(m, g[0], g[1], g[2], g[3]);
        }
        fresh.Tick(block);
        fresh.Tick();
        // Guards the test itself: if left and right were equal here, a mix reading the wrong
        // channel would pass unnoticed.
        ASSERT_NE(fresh.voice.CurrentFrame()[9][0], fresh.voice.CurrentFrame()[9][1]);
        std::array<IntermediateMix, 3> each{};
        for (std::size_t m = 0; m < 3; ++m) {
            for (std::size_t i = 0; i < 160; ++i) {
                // Starting at both ends of the 32-bit range makes additions wrap, so the two ways
                // must agree on overflow as well as on ordinary sums.
                each[m][i] = {std::numeric_limits<std::int32_t>::max() - static_cast<std::int32_t>(i), -7, 0,
                              std::numeric_limits<std::int32_t>::min()};
            }
        }
        std::array<IntermediateMix, 3> all = each;
        for (std::size_t m = 0; m < 3; ++m) fresh.voice.MixInto(each[m], m);
        fresh.voice.MixIntoAll(all);
        EXPECT_EQ(all, each);
    }
    Rig idle;
    std::array<IntermediateMix, 3> untouched{};
    // The idle voice was never enabled. A nonzero entry shows that its mix is left alone, not
    // cleared.
    untouched[1][5] = {1, 2, 3, 4};
    std::array<IntermediateMix, 3> mixes = untouched;
    idle.voice.MixIntoAll(mixes);
    EXPECT_EQ(mixes, untouched);
}

// Many voices mixed together give the sums of mixing each in turn: more voices than one batch,
// frames at the sample extremes, gains at the bound and past it (such a voice on its own path),
// disabled voices, and mixes already near the wrap.
TEST(Source, MixingManyVoicesEqualsMixingEachInTurn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::array<std::array<float, 4>, 5> sets{{{0.25f, -1.0f, 65535.0f, 3.5f},
                                                    {-65535.0f, 1e-30f, 0.0f, -0.0f},
                                                    {1.0f, 1.0f, 1.0f, 1.0f},
                                                    {70000.5f, 0.5f, 2.0f, 1.0f},
                                                    {nan, 0.5f, -3.25f, 7.0f}}};
    Rig rig;
    rig.Pcm16(0, 4000, [](std::size_t k) {
        return static_cast<std::int16_t>(k % 7 == 0 ? -32768 : k % 5 == 0 ? 32767 : 37 * k * (k % 2 ? -1 : 1));
    });
    std::vector<Source> voices;
    for (std::size_t v = 0; v < 40; ++v) {
        Rig fresh;
        fresh.memory = rig.memory;
        Block block;
        block.Dirty(kEnable | kEmbedded | kGain0 | kGain1 | kGain2 | kSourceRate)
            .Enabled(v % 9 != 4)
            .Rate(1.0f + 0.125f * static_cast<float>(v % 4))
            .Format(kPcm16, 2)
            .Embedded(kBase + 4 * static_cast<std::uint32_t>(v), 1000, 1);
        for (std::size_t m = 0; m < 3; ++m) {
            // Most voices bounded; every seventh takes an unbounded set for one mix.
            const std::array<float, 4>& g = sets[v % 7 == 3 ? 3 + m % 2 : (v + m) % 3];
            block.Gain(m, g[0], g[1], g[2], g[3]);
        }
        fresh.Tick(block);
        fresh.Tick();
        // The copy outlives its Rig. From here on it is mixed, never ticked, so it needs only the
        // frame, gains and enabled state it already has.
        voices.push_back(fresh.voice);
    }
    ASSERT_FALSE(Silent(voices[0].CurrentFrame()));
    ASSERT_FALSE(voices[4].State().enabled);
    std::array<IntermediateMix, 3> each{};
    for (std::size_t m = 0; m < 3; ++m) {
        for (std::size_t i = 0; i < 160; ++i) {
            // The last channel starts at a value that depends on m, so sums written to the wrong
            // mix show up.
            each[m][i] = {std::numeric_limits<std::int32_t>::max() - static_cast<std::int32_t>(i), -7, 0,
                          std::numeric_limits<std::int32_t>::min() + static_cast<std::int32_t>(m)};
        }
    }
    const std::array<IntermediateMix, 3> start = each;
    for (const Source& voice : voices) voice.MixIntoAll(each);
    audio_test::ForEachVectorWidth([&] {
        // Begins again from the saved sums on each call; otherwise a run would add the voices on
        // top of the previous result.
        std::array<IntermediateMix, 3> together = start;
        Source::MixVoicesIntoAll(voices, together);
        EXPECT_EQ(together, each);
    });
}

// Every gain, bounded or not, converts each product by truncation saturated to 32 bits (NaN as 0),
// and the sums wrap.
TEST(Source, MixingGainsOfAnySizeSaturateEachProductAndWrapTheSum) {
    Rig rig;
    rig.Pcm16(0, 1000, [](std::size_t k) { return static_cast<std::int16_t>(k % 2 ? -32768 : 32767 - k); });
    const float inf = std::numeric_limits<float>::infinity();
    // Values around 65536 lie at the edge of 32 bits: 65536 times -32768 is exactly -2147483648
    // and fits, while -65537 times -32768 is 2147516416 and must saturate to 2147483647.
    const float gains[] = {0.5f, -1.0f, 65535.0f, 65536.0f, -65537.0f, 1e10f, -3e38f, inf,
                           -inf, std::numeric_limits<float>::quiet_NaN(), 1e-30f, 70000.5f};
    for (const float g : gains) {
        SCOPED_TRACE(g);
        Rig fresh;
        fresh.memory = rig.memory;
        Block block;
        block.Dirty(kEnable | kEmbedded | kGain0).Enabled(true).Format(kPcm16).Embedded(kBase, 1000, 1).Gain(0, g, g,
                                                                                                            g, -g);
        fresh.Tick(block);
        fresh.Tick();
        const StereoFrame16& frame = fresh.voice.CurrentFrame();
        ASSERT_FALSE(Silent(frame));
        IntermediateMix mix{};
        mix[0] = {std::numeric_limits<std::int32_t>::max(), 0, 0, 0};
        fresh.voice.MixInto(mix, 0);
        // The reference conversion. The product arrives already rounded to float: 32767 times
        // 65535 is 2147385345, but the float is 2147385344. Truncation and clamping are done in
        // double because 2147483647 has no exact float. NaN is handled first, which also covers
        // infinity times a zero sample.
        auto expected = [](float product) -> std::int64_t {
            if (std::isnan(product)) return 0;
            const double p = std::trunc(static_cast<double>(product));
            return static_cast<std::int64_t>(std::clamp(p, -2147483648.0, 2147483647.0));
        };
        for (std::size_t i = 0; i < 160; ++i) {
            const float left = frame[i][0];
            const float right = frame[i][1];
            const std::int64_t start = i == 0 ? std::numeric_limits<std::int32_t>::max() : 0;
            const auto wrapped = [](std::int64_t v) {
                // The sum is formed in 64 bits and then cut to its low 32, which gives wrapping
                // without signed overflow: 2147483647 + 1 becomes -2147483648.
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
            };
            ASSERT_EQ(mix[i][0], wrapped(start + expected(left * g))) << i;
            ASSERT_EQ(mix[i][1], wrapped(expected(right * g))) << i;
            ASSERT_EQ(mix[i][3], wrapped(expected(right * -g))) << i;
        }
    }
}

TEST(Source, FiltersRunOverTheFrameAfterResampling) {
    Rig rig;
    rig.Pcm16(0, 1000, [](std::size_t) { return std::int16_t{-3}; });
    Block block;
    block.Dirty(kEnable | kEmbedded | kFiltersEnable | kSimpleFilter)
        .Enabled(true)
        .Format(kPcm16)
        .Embedded(kBase, 1000, 1)
        .U16(0x3A, 1)
        .U16(0x3C, 16384);  // b0 one half, a1 0
    rig.Tick(block);
    rig.Tick();
    EXPECT_EQ(rig.voice.CurrentFrame()[0], (StereoSample16{0, 0}));
    // Half of -3 is -1.5 and comes out as -2, so the filter rounds down and not towards zero. A
    // constant input makes the result independent of the exact output index; output 0 is still the
    // empty history.
    EXPECT_EQ(rig.voice.CurrentFrame()[100], (StereoSample16{-2, -2}));
}

TEST(Source, AdpcmBuffersDecodeWithTheTakenCoefficientsAndHistory) {
    Rig rig;
    rig.coeffs[0] = 2048;  // pair 0: coef1 1.0
    rig.memory[0] = 0x00;  // header: pair 0, shift 0
    rig.memory[1] = 0x10;  // nibbles 1, 0
    Block block;
    block.Dirty(kEnable | kEmbedded | kCoefficients).Enabled(true).Format(kAdpcm).Embedded(kBase, 2, 1);
    // The last history value is 100. With coef1 at 1.0 each sample is the previous one plus its
    // nibble, high nibble first: 100 + 1 = 101, then 101 + 0 = 101, which is also left as the new
    // history.
    block.U8(0xBC, 1).U16(0xB8, 100);  // adpcm_dirty with yn1 = 100
    rig.Tick(block);
    EXPECT_EQ(rig.voice.State().current_buffer.samples,
              (std::vector<StereoSample16>{{101, 101}, {101, 101}}));
    EXPECT_EQ(rig.voice.State().adpcm_state.yn1, 101);
}

// One 14-sample ADPCM frame of nibble 1 with coef1 1.0: each sample is the last one plus 1, so the
// history each start decodes from shows in the samples.
TEST(Source, AdpcmBuffersLoopWithTheirHistoryAndStopAtTheirEnd) {
    struct Case {
        const char* name;
        bool looping;
        bool adpcm_dirty;
        std::int16_t first_lap;   // first sample of the first pass
        std::int16_t second_lap;  // first sample of the pass after the restart; 0 when none
    };
    const Case cases[] = {
        {"a looping buffer takes its history again at every start", true, true, 101, 101},
        {"a looping buffer without history carries the decoder on", true, false, 1, 15},
        {"a one-shot buffer ends the voice", false, true, 101, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.coeffs[0] = 2048;
        rig.memory[0] = 0x00;
        // Seven bytes of 0x11 after the header are 14 nibbles of 1, which is exactly one frame and
        // the whole buffer.
        std::fill(rig.memory.begin() + 1, rig.memory.begin() + 8, std::uint8_t{0x11});
        Block block;
        block.Dirty(kEnable | kEmbedded | kCoefficients).Enabled(true).Format(kAdpcm).Embedded(kBase, 14, 6, c.looping);
        // Writes the flag byte again with both bits, as it replaces the one from Embedded. The
        // history of 100 is stored in every case, so the case without the flag shows that it is
        // then ignored and decoding starts from 0.
        block.U8(0xBC, static_cast<std::uint8_t>((c.looping ? 2 : 0) | (c.adpcm_dirty ? 1 : 0))).U16(0xB8, 100);
        rig.Tick(block);
        const SourceStatus playing = rig.Tick();
        EXPECT_TRUE(playing.enabled);
        const StereoFrame16& frame = rig.voice.CurrentFrame();
        // Outputs lag by two: the first pass starts at output 2.
        for (std::size_t k = 0; k < 12; ++k) {
            const auto v = static_cast<std::int16_t>(c.first_lap + k);
            ASSERT_EQ(frame[2 + k], (StereoSample16{v, v})) << k;
        }
        if (c.looping) {
            EXPECT_EQ(frame[15], (StereoSample16{static_cast<std::int16_t>(c.first_lap + 13),
                                                 static_cast<std::int16_t>(c.first_lap + 13)}));
            for (std::size_t k = 0; k < 14; ++k) {
                const auto v = static_cast<std::int16_t>(c.second_lap + k);
                // The second lap begins at output 16. With history it restarts at 101; without,
                // the decoder ended the first lap at 14 and goes on with 15.
                ASSERT_EQ(frame[16 + k], (StereoSample16{v, v})) << k;
            }
            EXPECT_EQ(playing.current_buffer_id, 6);
            EXPECT_TRUE(rig.Tick().enabled);
        } else {
            // The last two decoded samples stay in the history; the rest of the frame is silent.
            for (std::size_t k = 14; k < 160; ++k) ASSERT_EQ(frame[k], (StereoSample16{0, 0})) << k;
            // The voice still counted as enabled in the frame where its samples ran out; the stop
            // is reported one frame later.
            const SourceStatus stopped = rig.Tick();
            EXPECT_FALSE(stopped.enabled);
            EXPECT_TRUE(stopped.buffer_update);
            EXPECT_EQ(stopped.last_buffer_id, 6);
            EXPECT_EQ(stopped.current_buffer_id, 0);
            EXPECT_TRUE(Silent(rig.voice.CurrentFrame()));
        }
    }
}

// At rate 0.5 every second output falls halfway between two input samples.
TEST(Source, InterpolationModesChooseLinearOrNearest) {
    struct Case {
        std::uint8_t mode;
        std::array<std::int16_t, 4> outputs;  // outputs 3, 4, 5 and 7
    };
    const Case cases[] = {
        {0, {50, 100, 150, 250}},
        {1, {50, 100, 150, 250}},
        {2, {0, 100, 100, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Rig rig;
        rig.Pcm16(0, 1000, [](std::size_t k) { return static_cast<std::int16_t>(100 * (k + 1)); });
        Block block;
        block.Dirty(kEnable | kEmbedded | kSourceRate | kInterpolation)
            .Enabled(true)
            .Format(kPcm16)
            .Rate(0.5f)
            .Mode(c.mode)
            .Embedded(kBase, 1000, 1);
        rig.Tick(block);
        EXPECT_EQ(rig.voice.State().interpolation_mode, c.mode);
        rig.Tick();
        const StereoFrame16& frame = rig.voice.CurrentFrame();
        const std::array<std::size_t, 4> at{3, 4, 5, 7};
        for (std::size_t i = 0; i < at.size(); ++i) {
            // Output 3 lies between the history's 0 and the first sample, 100, so linear gives 50.
            // Mode 2 takes the earlier of the two samples: 0 at output 3, and 100 at both 4 and 5.
            // Mode 1 gives the same values as mode 0 here.
            EXPECT_EQ(frame[at[i]], (StereoSample16{c.outputs[i], c.outputs[i]})) << at[i];
        }
        EXPECT_EQ(rig.Tick().current_sample_number, 160u);
    }
}

TEST(Source, APartialUpdateRereadsThePcm16BufferBeingPlayed) {
    Rig rig;
    rig.Pcm16(0, 1000, SourceRamp);
    Block block;
    block.Dirty(kEnable | kEmbedded).Enabled(true).Format(kPcm16).Embedded(kBase, 1000, 1);
    rig.Tick(block);
    rig.Tick();
    // Sample k now reads -k, so the sign separates old samples from re-read ones and the size
    // gives the index.
    rig.Pcm16(0, 1000, [](std::size_t k) { return static_cast<std::int16_t>(-static_cast<int>(k)); });
    Block update;
    // The length is given again, but kEmbedded is not set, so the buffer is refreshed in place and
    // not queued as a new one.
    update.Dirty(kPartialUpdate).Swapped(0xB0, 1000);
    rig.Tick(update);
    // The cursor resumes at the reported sample number in the re-read samples.
    EXPECT_EQ(rig.voice.CurrentFrame()[0], (StereoSample16{159, 159}));  // history
    // Without the update this output would be sample 159. The reported number after the previous
    // frame is 160, and reading resumes there, which gives -160.
    EXPECT_EQ(rig.voice.CurrentFrame()[1], (StereoSample16{-160, -160}));
    EXPECT_EQ(rig.voice.CurrentFrame()[2], (StereoSample16{-161, -161}));
}

TEST(Source, SleepAndWakeupKeepOnlyTheUnreadSamples) {
    Rig rig;
    rig.Pcm16(0, 1000, SourceRamp);
    Block block;
    block.Dirty(kEnable | kEmbedded).Enabled(true).Format(kPcm16).Embedded(kBase, 1000, 1);
    rig.Tick(block);
    rig.Tick();
    const StereoFrame16 frame = rig.voice.CurrentFrame();
    // Order matters: Sleep stores the state, Reset clears the live one, and Wakeup brings back the
    // stored copy, which Reset has left alone.
    rig.voice.Sleep();
    // After one sounding frame 159 samples have been consumed. They are cut from the copy, so its
    // cursor restarts at 0 and its first sample is index 159, value 160.
    EXPECT_EQ(rig.voice.BackupState().current_buffer.samples.size(), 1000u - 159u);
    EXPECT_EQ(rig.voice.BackupState().current_buffer.cursor, 0u);
    rig.voice.Reset();
    rig.voice.Wakeup();
    EXPECT_EQ(rig.voice.CurrentFrame(), frame);
    EXPECT_EQ(rig.voice.State().current_buffer.samples.front(), (StereoSample16{160, 160}));
    EXPECT_TRUE(rig.voice.State().enabled);
    EXPECT_TRUE(Silent(rig.voice.BackupFrame()));
    EXPECT_TRUE(rig.voice.BackupState().current_buffer.samples.empty());
    rig.Tick();
    // 159 was consumed before the sleep, so it can come only from the resampling history, which
    // therefore has to be saved too.
    EXPECT_EQ(rig.voice.CurrentFrame()[0], (StereoSample16{159, 159}));
}

TEST(Source, TheConfigurationBlockIsReadFieldByField) {
    Block b;
    // The values differ from field to field, and the 32-bit ones have unlike halves, so a wrong
    // offset or a wrong half order gives a mismatch. 0x00010002 with its halves exchanged would
    // read as 0x00020001.
    b.Dirty(0x12345678).Gain(2, 0.25f, -1.0f, 2.0f, 3.5f).Rate(0.75f).Mode(2).U16(0x3A, 3);
    // Filter coefficients are signed: 0x8001 reads as -32767, and 0xFFFB in the next line as -5.
    b.U16(0x3C, 0x8001).U16(0x3E, 0x7FFF);                                            // one-pole b0, a1
    b.U16(0x40, 1).U16(0x42, 2).U16(0x44, 3).U16(0x46, 4).U16(0x48, 0xFFFB);          // a2 a1 b2 b1 b0
    b.QueueEntry(3, 0x20001234, 0x00010002, 77, true).U8(0x4C + 60 + 0x08, 9).U16(0x4C + 60 + 0x0A, 11);
    b.U16(0x4C + 60 + 0x0C, 12).U8(0x4C + 60 + 0x0E, 1);
    b.U32(0x9C, 5).Enabled(true).U16(0xA2, 0xBEEF).PlayPosition(0x00030004);
    b.Embedded(0x18000010, 0x00050006, 88, true).U16(0xB4, 0x0006).U8(0xB6, 0x21);
    // Overwrites the flag byte with 3, so the history flag and the looping flag must both be read
    // from it.
    b.U16(0xB8, 0xFFFF).U16(0xBA, 2).U8(0xBC, 3);
    const Configuration c = Configuration::Read(b.bytes);
    EXPECT_EQ(c.dirty, 0x12345678u);
    EXPECT_EQ(c.gain[2], (std::array<float, 4>{0.25f, -1.0f, 2.0f, 3.5f}));
    EXPECT_EQ(c.rate_multiplier, 0.75f);
    EXPECT_EQ(c.interpolation_mode, 2);
    EXPECT_EQ(c.filters_enabled, 3);
    EXPECT_EQ(c.simple_filter.b0, -32767);
    EXPECT_EQ(c.simple_filter.a1, 32767);
    EXPECT_EQ(c.biquad_filter.a2, 1);
    EXPECT_EQ(c.biquad_filter.a1, 2);
    EXPECT_EQ(c.biquad_filter.b2, 3);
    EXPECT_EQ(c.biquad_filter.b1, 4);
    EXPECT_EQ(c.biquad_filter.b0, -5);
    EXPECT_EQ(c.buffers_dirty, 8);
    const auto& entry = c.buffers[3];
    EXPECT_EQ(entry.physical_address, 0x20001234u);
    EXPECT_EQ(entry.length, 0x00010002u);
    EXPECT_EQ(entry.adpcm_ps, 9);
    EXPECT_EQ(entry.adpcm_yn, (std::array<std::uint16_t, 2>{11, 12}));
    EXPECT_TRUE(entry.adpcm_dirty);
    EXPECT_TRUE(entry.is_looping);
    EXPECT_EQ(entry.buffer_id, 77);
    EXPECT_EQ(c.unused_9c, 5u);
    EXPECT_EQ(c.enabled, 1);
    EXPECT_EQ(c.sync_count, 0xBEEF);
    EXPECT_EQ(c.play_position, 0x00030004u);
    EXPECT_EQ(c.physical_address, 0x18000010u);
    EXPECT_EQ(c.length, 0x00050006u);
    EXPECT_EQ(c.mono_or_stereo, 2);
    EXPECT_EQ(c.format, 1);
    EXPECT_EQ(c.adpcm_ps, 0x21);
    EXPECT_EQ(c.adpcm_yn, (std::array<std::uint16_t, 2>{0xFFFF, 2}));
    EXPECT_TRUE(c.adpcm_dirty);
    EXPECT_TRUE(c.is_looping);
    EXPECT_EQ(c.buffer_id, 88);
}

TEST(Source, AnUnresolvedBufferPlaysAsEmptyAndIsDroppedEvenWhenLooping) {
    Rig rig;
    Block block;
    block.Dirty(kEnable | kQueueBuffers | kFormat).Enabled(true).Format(kPcm16);
    // The first address is below kBase and resolves to null. Its id 1 is the lower one, so it is
    // tried before the valid buffer.
    block.QueueEntry(0, 0x18000000, 100, 1, true).QueueEntry(1, kBase, 100, 2);
    const SourceStatus first = rig.Tick(block);
    EXPECT_EQ(first.current_buffer_id, 0);  // ids stay as they were
    EXPECT_FALSE(first.buffer_update);
    // The failed buffer used up this frame's start and is gone although it was looping; only id 2
    // is left, and it starts in the next Tick.
    EXPECT_EQ(rig.voice.State().input_queue.size(), 1u);
    EXPECT_EQ(rig.Tick().current_buffer_id, 2);
}

TEST(Source, StatusBytesFollowTheGuestLayout) {
    SourceStatus status;
    status.enabled = true;
    status.buffer_update = true;
    status.sync_count = 0x1234;
    status.current_sample_number = 0xAABBCCDD;
    status.current_buffer_id = 0x5566;
    status.last_buffer_id = 0x7788;
    // The 32-bit sample number has its high half first, each half low byte first: 0xAABBCCDD is BB
    // AA DD CC, the same form that Block::Swapped writes.
    EXPECT_EQ(status.Bytes(), (std::array<std::uint8_t, 12>{1, 1, 0x34, 0x12, 0xBB, 0xAA, 0xDD, 0xCC, 0x66, 0x55,
                                                            0x88, 0x77}));
}

// Guest values that would stall or break frame generation: each Tick returns, the voice keeps
// going and the sanitizers stay quiet.
TEST(Source, DegenerateInputReturnsWithinOneFrame) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // Changes the ordinary block built in the loop below, so a case states just what differs
        // from a 1000-sample PCM16 buffer.
        void (*setup)(Rig&, Block&);
        void (*check)(const Rig&);
    };
    const Case cases[] = {
        {"interpolation mode 3",
         [](Rig&, Block& b) { b.Dirty(b.DirtyWord() | kInterpolation).Mode(3); },
         [](const Rig& rig) {
             // An unknown mode gives silence and consumes no input, so the position stays at 0
             // over all the frames.
             EXPECT_TRUE(Silent(rig.voice.CurrentFrame()));
             EXPECT_EQ(rig.voice.State().current_sample_number, 0u);
         }},
        {"looping zero-length buffer",
         [](Rig&, Block& b) { b.Embedded(kBase, 0, 1, true); },
         [](const Rig& rig) { EXPECT_TRUE(rig.voice.State().enabled); }},
        {"NaN rate and gains",
         [](Rig&, Block& b) { b.Dirty(b.DirtyWord() | kSourceRate | kGain0).Rate(kNan).Gain(0, kNan, kInf, -kInf, 1e30f); },
         [](const Rig& rig) { EXPECT_EQ(rig.voice.State().rate_multiplier, 1.0f); }},
        {"infinite rate", [](Rig&, Block& b) { b.Dirty(b.DirtyWord() | kSourceRate).Rate(kInf); },
         [](const Rig& rig) { EXPECT_EQ(rig.voice.State().rate_multiplier, 1.0f); }},
        {"huge finite rate over a looping buffer",
         [](Rig&, Block& b) { b.Dirty(b.DirtyWord() | kSourceRate).Rate(3e38f).Embedded(kBase, 100, 1, true); },
         [](const Rig&) {}},
        {"play position past the end",
         [](Rig&, Block& b) { b.Dirty(b.DirtyWord() | kPlayPosition).PlayPosition(5000); },
         [](const Rig& rig) { EXPECT_TRUE(rig.voice.State().current_buffer.AtEnd()); }},
        {"length 0x7FFFFFFF whose bytes do not resolve",
         [](Rig&, Block& b) { b.Embedded(kBase, 0x7FFFFFFF, 1).Format(kAdpcm); },
         [](const Rig& rig) { EXPECT_TRUE(rig.voice.State().current_buffer.samples.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Pcm16(0, 1000, SourceRamp);
        Block block;
        block.Dirty(kEnable | kEmbedded | kFormat | kMonoStereo).Enabled(true).Format(kPcm16).Embedded(kBase, 1000, 1);
        // Must run after the defaults, since the writers overwrite bytes, and before the Tick that
        // reads them.
        c.setup(rig, block);
        rig.Tick(block);
        for (int i = 0; i < 4; ++i) {
            rig.Tick();
            IntermediateMix mix{};
            // Mixing is part of the check because the NaN and infinite gains first meet samples
            // here.
            rig.voice.MixInto(mix, 0);
        }
        c.check(rig);
    }

    // Buffers that give nothing behind one that runs dry in mid-frame: the frame keeps what the
    // first gave and ends.
    struct Behind {
        const char* name;
        std::uint16_t format;
        std::uint32_t length;
    };
    const Behind behind[] = {{"looping zero-length buffer in mid-frame", kPcm16, 0},
                             {"looping format 3 buffer in mid-frame", 3, 10}};
    for (const Behind& c : behind) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Pcm16(0, 1000, SourceRamp);
        Block real;
        real.Dirty(kEnable | kEmbedded | kFormat).Enabled(true).Format(kPcm16).Embedded(kBase, 200, 1);
        rig.Tick(real);
        Block empty;
        empty.Dirty(kEmbedded | kFormat).Format(c.format).Embedded(kBase, c.length, 2, true);
        // Id 2 is queued behind id 1 while the first 160 of its 200 samples play, so the switch
        // falls inside the next frame.
        rig.Tick(empty);
        rig.Tick();  // runs dry after 40 outputs; the looping buffer behind gives nothing
        const StereoFrame16& frame = rig.voice.CurrentFrame();
        EXPECT_EQ(frame[39], (StereoSample16{198, 198}));
        EXPECT_EQ(frame[40], (StereoSample16{0, 0}));  // an empty buffer has no pair to blend with
        EXPECT_EQ(frame[159], (StereoSample16{0, 0}));
        for (int i = 0; i < 4; ++i) {
            // The looping empty buffer stays current, so the voice remains enabled and each Tick
            // has to return without spinning on it.
            EXPECT_TRUE(rig.Tick().enabled);
        }
    }
}

}  // namespace
