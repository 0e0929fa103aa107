/*
 * Runs the DSP's frame step against fake or mapped guest memory and checks both the samples it
 * appends and what it writes back to the two shared regions. Frame tests stage voices and mixer
 * settings in the region that will be read, hand ProcessFrame access to the guest, then compare
 * the output, the log of reads and writes, and the region bytes. Others check the table that turns
 * physical buffer addresses into guest addresses, which decides whether a voice finds its samples
 * at all. The last two play many voices at once: one compares the mix with the sum of solo runs,
 * the other pins a hash.
 */
#include "tavro_native/audio/native_a32_dsp_hle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <span>
#include <string>

#include "audio_test_support.h"
#include "dsp_test_memory.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/image/native_a32_process_manifest.h"

namespace {

using namespace dsp_test;
using TavroNativeGame::NativeA32DspHle;
using TavroNativeGame::NativeA32DspPhysicalRegion;
using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::NativeA32ProcessImageManifest;

// Guest virtual address behind the physical sample base. Voices name their buffers by physical
// address, so reaching samples here takes a region table entry.
constexpr std::uint32_t kLinearHeap = 0x14000000;

// Has one entry of 0x10000 bytes and none for video memory, so a buffer that lies elsewhere cannot
// be resolved.
std::vector<NativeA32DspPhysicalRegion> MainMemoryOnly() { return {{kSampleBase, kLinearHeap, 0x10000}}; }

// Rounds to the nearest integer, so the amplitude must stay within 32767 for the cast to keep the
// value. With a period of 40, sample 10 is the positive peak and sample 30 the negative one.
std::vector<std::int16_t> Sine(std::size_t count, double period, double amplitude) {
    std::vector<std::int16_t> values(count);
    for (std::size_t k = 0; k < count; ++k) {
        values[k] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * k / period)));
    }
    return values;
}

TEST(NativeA32DspHle, TheNewerFrameCounterSelectsTheReadRegionAndBothAreWrittenBackReadFirst) {
    struct Case {
        std::uint16_t a, b;
        std::size_t read;
    };
    // Counters are compared with wraparound: 0 follows 0xFFFF and so counts as newer, which makes
    // {0xFFFF, 0} read region 1 and the mirrored pair region 0. Equal counters fall to region 1.
    const Case cases[] = {{5, 5, 1},      {6, 5, 0},      {0xFFFF, 0, 1},
                          {0, 0xFFFF, 0}, {0xFFFF, 0xFFFE, 0}, {0xFFFE, 0xFFFF, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        FakeGuest guest;
        guest.Counters(c.a, c.b);
        for (std::size_t r = 0; r < 2; ++r) {
            // A flagged volume of 0 in both, and old samples where the final frame goes.
            Bytes{guest.Region(r)}.U32(Layout::kDspConfiguration, kVolume0);
            // The 0x55 pattern cannot be mistaken for the silence this frame produces, so it shows
            // afterwards which region received final samples.
            std::fill_n(guest.regions[r].begin() + Layout::kFinalSamples, Layout::kFinalSamplesSize, 0x55);
        }
        NativeA32DspHle dsp(MainMemoryOnly());
        std::vector<std::int16_t> samples{7};  // frames are appended after what is there
        std::string error;
        ASSERT_TRUE(dsp.ProcessFrame(guest.Access(), samples, &error));
        EXPECT_TRUE(error.empty());
        // Both counters are needed before a region can be chosen, so region 0 and then region 1
        // are fetched whichever one wins.
        EXPECT_EQ(guest.reads, (std::vector<std::uint32_t>{Layout::kRegionAddress[0], Layout::kRegionAddress[1]}));

        // One frame adds 160 stereo pairs, 320 values, behind the one already there.
        ASSERT_EQ(samples.size(), 321u);
        EXPECT_EQ(samples[0], 7);
        EXPECT_TRUE(std::all_of(samples.begin() + 1, samples.end(), [](std::int16_t v) { return v == 0; }));

        // Results go to the region that was not read: for counters {6, 5}, region 0 is read and
        // region 1 gets the new samples.
        const std::size_t written = 1 - c.read;
        ASSERT_EQ(guest.writes.size(), 2u);
        EXPECT_EQ(guest.writes[0].address, Layout::kRegionAddress[c.read]);
        EXPECT_EQ(guest.writes[1].address, Layout::kRegionAddress[written]);
        const Bytes read{guest.Region(c.read)};
        const Bytes write{guest.Region(written)};
        EXPECT_EQ(read.ReadU32(Layout::kDspConfiguration), 0u);  // the flags it took
        // Settings flagged in the region that was not read stay pending; clearing them here would
        // lose a change the frame never applied.
        EXPECT_EQ(write.ReadU32(Layout::kDspConfiguration), kVolume0);
        const auto final_samples = [](const std::vector<std::uint8_t>& region) {
            return std::vector<std::uint8_t>(region.begin() + Layout::kFinalSamples,
                                             region.begin() + Layout::kFinalSamples + Layout::kFinalSamplesSize);
        };
        // The 640 bytes are the frame's 320 samples at two bytes each. The region that was read
        // keeps its old pattern although it is written back too.
        EXPECT_EQ(final_samples(guest.regions[written]), std::vector<std::uint8_t>(640, 0));
        EXPECT_EQ(final_samples(guest.regions[c.read]), std::vector<std::uint8_t>(640, 0x55));
    }
}

// Each block provokes one kind of failure and checks how far the frame got before it: no read at
// all, one refused read, or a finished mix with one attempted write.
TEST(NativeA32DspHle, AFrameFailsOnlyWithItsThreeMessages) {
    // Sound in the frame, so that the appended samples of a failed write-back are the frame's own.
    const auto sounding = [](FakeGuest& guest) {
        guest.Pcm16(0, Sine(4000, 40, 8000));
        WriteVoice(guest.Region(1), 0, Voice{.length = 4000});
        WriteMixer(guest.Region(1), {1, 0, 0});
    };
    {
        SCOPED_TRACE("a write that always fails");
        FakeGuest guest;
        sounding(guest);
        guest.refuse_writes = true;
        NativeA32DspHle dsp(MainMemoryOnly());
        std::vector<std::int16_t> samples;
        std::string error;
        // Repeating the failure shows that a refused write does not stop later frames from being
        // mixed and reported in the same way.
        for (int frame = 0; frame < 3; ++frame) {
            samples.clear();
            guest.writes.clear();
            EXPECT_FALSE(dsp.ProcessFrame(guest.Access(), samples, &error));
            EXPECT_EQ(error, "native DSP shared memory is not writable");
            // Samples are appended before the write-back, so the caller has the frame's sound even
            // though the call returns false.
            EXPECT_EQ(samples.size(), 320u);
            EXPECT_EQ(guest.writes.size(), 1u);  // the second write is not attempted
        }
        // The vector is cleared for each frame, so this looks at the third one alone.
        EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; }));
    }
    {
        SCOPED_TRACE("region 0 unreadable");
        FakeGuest guest;
        guest.refuse_reads = true;
        NativeA32DspHle dsp(MainMemoryOnly());
        std::vector<std::int16_t> samples;
        std::string error;
        EXPECT_FALSE(dsp.ProcessFrame(guest.Access(), samples, &error));
        EXPECT_EQ(error, "native DSP shared memory is not mapped");
        // A refused first read ends the frame at once: region 1 is not tried, and nothing is
        // appended or written.
        EXPECT_EQ(guest.reads, std::vector<std::uint32_t>{Layout::kRegionAddress[0]});
        EXPECT_TRUE(samples.empty());
        EXPECT_TRUE(guest.writes.empty());
    }
    for (int missing = 0; missing < 3; ++missing) {
        SCOPED_TRACE(missing);
        FakeGuest guest;
        TavroNativeGame::NativeDspMemoryAccess access = guest.Access();
        // One callback is removed per round. The check comes before the first read, so even a
        // missing write or physical_view leaves the read log empty.
        if (missing == 0) access.read = nullptr;
        if (missing == 1) access.write = nullptr;
        if (missing == 2) access.physical_view = nullptr;
        NativeA32DspHle dsp(MainMemoryOnly());
        std::vector<std::int16_t> samples;
        // Starts out non-empty so that the comparison proves the message is replaced, not appended
        // to.
        std::string error = "before";
        EXPECT_FALSE(dsp.ProcessFrame(access, samples, &error));
        EXPECT_EQ(error, "native DSP memory contract is incomplete");
        EXPECT_TRUE(guest.reads.empty());
        EXPECT_TRUE(samples.empty());
    }
    {
        SCOPED_TRACE("no error string");
        FakeGuest guest;
        guest.refuse_writes = true;
        NativeA32DspHle dsp(MainMemoryOnly());
        std::vector<std::int16_t> samples;
        // A null error pointer has to be accepted on both exits, the late one after mixing and the
        // early one for an access with nothing set.
        EXPECT_FALSE(dsp.ProcessFrame(guest.Access(), samples, nullptr));
        EXPECT_FALSE(dsp.ProcessFrame(TavroNativeGame::NativeDspMemoryAccess{}, samples, nullptr));
    }
}

// Sets just the name, address and size; the remaining fields keep their defaults.
TavroNativeGame::NativeA32ProcessSystemRegion System(const char* name, std::uint32_t address, std::uint64_t size) {
    TavroNativeGame::NativeA32ProcessSystemRegion region;
    region.name = name;
    region.address = address;
    region.mapped_size = size;
    return region;
}

// The linear heap is set whatever system regions are passed, so main memory leads the table
// derived from it.
NativeA32ProcessImageManifest Manifest(std::vector<TavroNativeGame::NativeA32ProcessSystemRegion> system) {
    NativeA32ProcessImageManifest manifest;
    manifest.linear_heap_base_address = kLinearHeap;
    manifest.linear_heap_size = 0x400000;
    manifest.system_regions = std::move(system);
    return manifest;
}

TEST(NativeA32DspHle, PhysicalRegionsAreMainMemoryAndTheFirstVideoMemoryRegion) {
    // The DSP's own region yields no entry, which leaves main memory alone in the table.
    const auto only = TavroNativeGame::BuildNativeA32DspPhysicalRegions(Manifest({System("ctr_dsp", 0x1FF00000, 0x80000)}));
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].physical_address, 0x20000000u);
    EXPECT_EQ(only[0].virtual_address, kLinearHeap);
    EXPECT_EQ(only[0].size, 0x400000u);

    // Two regions share the name and the first one listed wins, though the second has the lower
    // address. Physical 0x18000000 therefore maps to 0x1F000000.
    const auto both = TavroNativeGame::BuildNativeA32DspPhysicalRegions(
        Manifest({System("ctr_vram", 0x1F000000, 0x600000), System("ctr_vram", 0x1E000000, 0x1000)}));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].physical_address, 0x18000000u);
    EXPECT_EQ(both[1].virtual_address, 0x1F000000u);
    EXPECT_EQ(both[1].size, 0x600000u);

    NativeA32DspHle dsp(both);
    ASSERT_EQ(dsp.PhysicalRegions().size(), 2u);
    EXPECT_EQ(dsp.PhysicalRegions()[1].virtual_address, 0x1F000000u);
}

TEST(NativeA32DspHle, APhysicalRangeIsServedOnlyFromInsideOneRegion) {
    // The second region's guest range runs past the top of the 32-bit space, so the translation
    // has to be modular: 0x18001800 lies at offset 0x1800, and 0xFFFFF000 + 0x1800 leaves 0x800.
    const std::vector<NativeA32DspPhysicalRegion> regions{{kSampleBase, kLinearHeap, 0x1000},
                                                          {0x18000000, 0xFFFFF000, 0x2000}};
    struct Case {
        std::uint32_t address;
        std::uint64_t count;
        std::optional<std::uint32_t> guest;
    };
    // Regions are half open. In the first one, of 0x1000 bytes, one byte at offset 0xFFF fits and
    // two do not. An empty range still needs an address inside the region, so offset 0x1000 with
    // count 0 is refused.
    const Case cases[] = {
        {kSampleBase, 0x1000, kLinearHeap},
        {kSampleBase + 0xFFF, 1, kLinearHeap + 0xFFF},
        {kSampleBase + 0x800, 0, kLinearHeap + 0x800},
        {kSampleBase + 0x1000, 0, std::nullopt},
        {kSampleBase + 0x1000, 1, std::nullopt},
        {kSampleBase + 0xFFF, 2, std::nullopt},
        {kSampleBase - 1, 1, std::nullopt},
        {kSampleBase, 0x1001, std::nullopt},
        {0x18001800, 16, 0x00000800},  // the guest address wraps
        {0xFFFFFFFF, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " " << c.count);
        EXPECT_EQ(TavroNativeGame::NativeA32DspGuestAddress(regions, c.address, c.count), c.guest);
    }
}

// The whole frame over guest memory: shared memory mapped as one writable DSP region, a tone in video
// memory named by its physical address.
TEST(NativeA32DspHle, ABufferInVideoMemoryPlaysOnlyWhenTheManifestMapsIt) {
    for (const bool with_vram : {false, true}) {
        SCOPED_TRACE(with_vram);
        NativeA32Memory memory;
        // Both rounds map the same guest memory, video memory included, so the manifest's list is
        // the only difference between them.
        ASSERT_TRUE(memory.MapRegion({"ctr_dsp", 0x1FF00000, 0x80000, true, false, {}}, nullptr));
        ASSERT_TRUE(memory.MapRegion({"ctr_vram", 0x1F000000, 0x600000, true, false, {}}, nullptr));
        ASSERT_TRUE(memory.MapRegion({"linear", kLinearHeap, 0x10000, true, false, {}}, nullptr));
        // This FakeGuest only lays out bytes; ProcessFrame works on the copies placed in `memory`.
        FakeGuest staged;
        staged.Pcm16(0, Sine(1000, 50, 10000));
        // The tone's 1000 samples take 2000 bytes and go to the guest address that physical
        // 0x18000000 should resolve to.
        ASSERT_TRUE(memory.WriteBytes(0x1F000000, std::span(staged.samples).first(2000)));
        WriteVoice(staged.Region(1), 0, Voice{.address = 0x18000000, .length = 1000});
        WriteMixer(staged.Region(1), {1, 0, 0});
        ASSERT_TRUE(memory.WriteBytes(Layout::kRegionAddress[1], staged.regions[1]));

        std::vector<TavroNativeGame::NativeA32ProcessSystemRegion> system;
        if (with_vram) {
            system.push_back(System("ctr_vram", 0x1F000000, 0x600000));
        }
        NativeA32DspHle dsp(TavroNativeGame::BuildNativeA32DspPhysicalRegions(Manifest(system)));
        std::vector<std::int16_t> samples;
        std::string error;
        // Samples are not cleared between frames, so 960 values have piled up at the end and the
        // last 320 belong to the third frame.
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(dsp.ProcessFrame(memory, samples, &error)) << error;
        }
        const bool sounding = std::any_of(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; });
        // An unresolved buffer is no error: the frames succeed and stay silent.
        EXPECT_EQ(sounding, with_vram);
        // The last frame's samples stand in the write region too.
        std::array<std::uint8_t, 640> final_samples{};
        ASSERT_TRUE(memory.ReadBytes(Layout::kRegionAddress[0] + Layout::kFinalSamples, final_samples));
        for (std::size_t k = 0; k < 320; ++k) {
            // Joins the bytes low one first; the cast restores the sign, so 0xFF 0xFF reads as -1.
            ASSERT_EQ(static_cast<std::int16_t>(final_samples[2 * k] | (final_samples[2 * k + 1] << 8)),
                      samples[samples.size() - 320 + k]);
        }
        // The voice's status.
        std::array<std::uint8_t, 12> status{};
        // Region 0 holds the status because the voice was staged in region 1, the region that is
        // read.
        ASSERT_TRUE(memory.ReadBytes(Layout::kRegionAddress[0] + Layout::kSourceStatus, status));
        EXPECT_EQ(status[0], with_vram ? 1 : 0);  // an unresolved buffer is dropped
    }
}

TEST(NativeA32DspHle, SharedMemoryThatIsReadOnlyOrMissingFailsTheFrame) {
    for (const bool mapped : {false, true}) {
        NativeA32Memory memory;
        if (mapped) {
            ASSERT_TRUE(memory.MapRegion({"ctr_dsp", 0x1FF00000, 0x80000, false, false, {}}, nullptr));
        }
        NativeA32DspHle dsp(MainMemoryOnly());
        std::vector<std::int16_t> samples;
        std::string error;
        EXPECT_FALSE(dsp.ProcessFrame(memory, samples, &error));
        // The two faults surface at different points. An unmapped region stops the first read,
        // before there is any sample; a read-only one is read and mixed, and only the write-back
        // fails, with 320 samples already appended.
        EXPECT_EQ(error, mapped ? "native DSP shared memory is not writable" : "native DSP shared memory is not mapped");
        EXPECT_EQ(samples.size(), mapped ? 320u : 0u);
    }
}

}  // namespace

namespace {

// The frames of `frames` DSP frames with the voices in `active` playing: voice i a looping sine
// of its own period with gains (1, 1, 0, 0), filtered where `filtered` has it.
std::vector<std::int16_t> PlayVoices(const std::vector<std::size_t>& active, const std::vector<bool>& filtered,
                                     int frames) {
    FakeGuest guest;
    // These counters make region 0 the one that is read, so the voices and the mixer must be
    // staged there.
    guest.Counters(6, 5);
    for (std::size_t i : active) {
        // Buffer, address and rate depend on the voice number, not on its place in `active`, so
        // voice 3 is the same alone as in the group. Buffers start 2000 bytes apart, just what
        // 1000 samples occupy, and so do not overlap.
        guest.Pcm16(2000 * i, Sine(1000, 37.0 + 11.0 * static_cast<double>(i), 1000.0));
        WriteVoice(guest.Region(0), i,
                   Voice{.address = static_cast<std::uint32_t>(kSampleBase + 2000 * i),
                         .length = 1000,
                         .gain = {{{1, 1, 0, 0}, {}, {}}},
                         .rate = 0.75f + 0.125f * static_cast<float>(i),
                         .filters = filtered[i]});
    }
    WriteMixer(guest.Region(0), {1, 0, 0});
    NativeA32DspHle dsp(MainMemoryOnly());
    std::vector<std::int16_t> samples;
    for (int f = 0; f < frames; ++f) {
        std::string error;
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(dsp.ProcessFrame(guest.Access(), samples, &error)) << error;
    }
    return samples;
}

}  // namespace

// Voices whose filters run side by side in one frame sound as each does alone: with no sample near
// saturation, the frame is the sum of the voices' frames alone, for filtered and unfiltered voices
// together and a number of filtered ones that leaves a short group.
TEST(NativeA32DspHle, VoicesFilteredTogetherSoundAsEachAlone) {
    // Indexed by voice number. Voice 2 is unfiltered and sits between filtered neighbours, which
    // leaves six to be filtered together.
    const std::vector<bool> filtered = {true, true, false, true, true, true, true};
    std::vector<std::size_t> all(filtered.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    constexpr int kFrames = 12;
    const std::vector<std::int16_t> together = PlayVoices(all, filtered, kFrames);
    // Summed as int, since 16-bit sums could wrap before the range check below sees them.
    std::vector<int> sum(together.size(), 0);
    for (std::size_t i : all) {
        // Each call builds its own guest and DSP, so no history passes from one solo run to the
        // next.
        const std::vector<std::int16_t> alone = PlayVoices({i}, filtered, kFrames);
        ASSERT_EQ(alone.size(), sum.size());
        for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += alone[k];
    }
    // Silent runs would match as well, so some sound is required first.
    ASSERT_TRUE(std::any_of(sum.begin(), sum.end(), [](int v) { return v != 0; }));
    for (std::size_t k = 0; k < sum.size(); ++k) {
        // The equality holds only while the mix does not clamp, so a sum out of range is reported
        // here and not as a puzzling mismatch.
        ASSERT_LT(std::abs(sum[k]), 32768) << k;
        ASSERT_EQ(together[k], sum[k]) << "sample " << k;
    }
}

namespace {

// Takes the running hash as an argument so that calls chain: hashing two spans in turn equals
// hashing them joined. The product wraps modulo 2^64, as unsigned arithmetic does.
std::uint64_t Fnv1a(std::uint64_t hash, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
        hash = (hash ^ b) * 0x100000001B3ull;
    }
    return hash;
}

}  // namespace

// The heaviest frame there is, pinned value for value: all 24 voices play looping ADPCM buffers of
// different lengths (each restarting at its own frame) with linear interpolation at rate 2.0 and both
// filters on, and both auxiliary buses go out to the guest and come back from bytes it left there.
// The hash covers every output sample and both regions after every frame, in every vector width.
TEST(NativeA32DspHle, TheWorstCaseFrameKeepsItsExactOutput) {
    FakeGuest guest;
    std::uint32_t seed = 7;
    // Returns the top byte because the low bits of such a generator repeat in short cycles. The
    // fixed seed gives the same input, and so the same hash, on each run.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (std::size_t i = 0; i < guest.samples.size(); ++i) {
        guest.samples[i] = next();
        // Every eighth byte heads an ADPCM block. The mask limits both of its nibbles to 0 through
        // 7, which matches the eight coefficient pairs each voice gets.
        if (i % 8 == 0) {
            guest.samples[i] &= 0x77;  // small shifts, every predictor
        }
    }
    const std::span<std::uint8_t> mix_samples =
        guest.Region(1).subspan(Layout::kIntermediateMixSamples, Layout::kIntermediateMixSamplesSize);
    // Draws from the same generator as the sample loop, so the order of the two loops is part of
    // the pinned input.
    for (std::uint8_t& b : mix_samples) {
        b = next();
    }
    // Rounding down to a multiple of 8 starts each voice on a block header: 65536 / 24 is 2730,
    // which becomes 2728, and 24 such slices fit in the buffer.
    constexpr std::size_t kVoiceBytes = 0x10000 / Layout::kVoiceCount / 8 * 8;
    for (std::size_t i = 0; i < Layout::kVoiceCount; ++i) {
        // 341 blocks of 14 samples give voice 0 a length of 4774, and each later voice has 37
        // fewer. At rate 2.0 a frame uses 320 samples, so 48 frames take even the longest voice
        // past its end three times. Negative history wraps in the cast: -50 becomes 65486, the
        // same 16 bits.
        Voice voice{.format = 2,
                    .address = static_cast<std::uint32_t>(kSampleBase + kVoiceBytes * i),
                    .length = static_cast<std::uint32_t>(kVoiceBytes / 8 * 14 - 37 * i),
                    .adpcm_dirty = true,
                    .adpcm_yn = {static_cast<std::uint16_t>(100 * i), static_cast<std::uint16_t>(-50 * i)},
                    .gain = {{{0.25f, 0.25f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f, 0.25f}}},
                    .rate = 2.0f,
                    .filters = true,
                    .adpcm_coeffs = {0, 0, 2048, 0, 3840, -1920, 3680, -1720, 1960, -400, 3000, -1200, 1200, 300, 3900, -1950}};
        WriteVoice(guest.Region(1), i, voice);
    }
    WriteMixer(guest.Region(1), {1, 1, 1});
    const Bytes mixer{guest.Region(1).subspan(Layout::kDspConfiguration, Layout::kDspConfigurationSize)};
    mixer.U16(0x28, 1);
    mixer.U16(0x2A, 1);
    // Adds the bus flags to the word WriteMixer filled; a plain store would drop the flags already
    // set there.
    mixer.U32(0x00, mixer.ReadU32(0x00) | kAuxBusA | kAuxBusB);

    // ProcessFrame changes the regions, so each vector width restarts from this copy; without it
    // the second width would begin with the first one's results.
    const FakeGuest start = guest;
    audio_test::ForEachVectorWidth([&] {
        guest = start;
        NativeA32DspHle dsp(MainMemoryOnly());
        std::vector<std::int16_t> samples;
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (int frame = 0; frame < 48; ++frame) {
            samples.clear();
            guest.writes.clear();
            std::string error;
            ASSERT_TRUE(dsp.ProcessFrame(guest.Access(), samples, &error)) << error;
            ASSERT_EQ(samples.size(), 320u);
            for (const std::int16_t v : samples) {
                // Splitting the value by hand keeps the hash independent of the host's byte order.
                const auto u = static_cast<std::uint16_t>(v);
                hash = Fnv1a(hash, std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)});
            }
            // Samples, then region 0, then region 1: this order is part of the pinned value.
            hash = Fnv1a(hash, guest.regions[0]);
            hash = Fnv1a(hash, guest.regions[1]);
        }
        // A hash would pin silence just as well, so the last frame has to contain sound.
        EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; }));
        EXPECT_EQ(hash, 4779900643404972877u);
    });
}
