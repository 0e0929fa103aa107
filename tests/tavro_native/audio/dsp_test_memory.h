/*
 * Lets a test lay out guest memory by hand and then serve it to the code under test. WriteVoice
 * and WriteMixer fill a region's configuration blocks through Bytes, raising change flags for the
 * fields they write. FakeGuest owns the two regions and the sample bytes, and Access wraps them in
 * three callbacks: region read, region write and sample lookup. The callbacks work on the guest's
 * live storage, so later edits to a region are seen by the next read.
 */
#pragma once

// The DSP frame tests' guest: both shared-memory regions as byte arrays, sample bytes at physical
// 0x20000000, and the memory access over them that records every write.

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "tavro_native/audio/dsp_shared_memory_layout.h"
#include "tavro_native/audio/native_a32_dsp_hle.h"

namespace dsp_test {

namespace Layout = TavroNativeGame::DspSharedMemory;

inline constexpr std::uint32_t kSampleBase = 0x20000000;

// Change flags of a voice's configuration block.
inline constexpr std::uint32_t kFormat = 1u << 0;
inline constexpr std::uint32_t kMonoStereo = 1u << 1;
inline constexpr std::uint32_t kCoefficients = 1u << 2;
inline constexpr std::uint32_t kEnable = 1u << 16;
inline constexpr std::uint32_t kInterpolation = 1u << 17;
inline constexpr std::uint32_t kRate = 1u << 18;
inline constexpr std::uint32_t kFiltersEnable = 1u << 22;
inline constexpr std::uint32_t kSimpleFilter = 1u << 23;
inline constexpr std::uint32_t kBiquadFilter = 1u << 24;
inline constexpr std::uint32_t kGain0 = 1u << 25;
inline constexpr std::uint32_t kGain1 = 1u << 26;
inline constexpr std::uint32_t kGain2 = 1u << 27;
inline constexpr std::uint32_t kEmbedded = 1u << 30;

// Change flags of the mixer configuration.
inline constexpr std::uint32_t kAuxBusA = 1u << 8;
inline constexpr std::uint32_t kAuxBusB = 1u << 9;
inline constexpr std::uint32_t kVolume0 = 1u << 16;
// The three volume flags are not consecutive bits, so they cannot be formed by shifting kVolume0
// by an index.
inline constexpr std::uint32_t kVolume1 = 1u << 24;
inline constexpr std::uint32_t kVolume2 = 1u << 25;
inline constexpr std::uint32_t kOutputFormat = 1u << 26;

// Little-endian fields at byte offsets of a block.
struct Bytes {
    // A view, not a copy: the const writers still change the region or sample memory behind it.
    std::span<std::uint8_t> bytes;

    void U8(std::size_t at, std::uint8_t v) const { bytes[at] = v; }
    void U16(std::size_t at, std::uint16_t v) const {
        bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void U32(std::size_t at, std::uint32_t v) const {
        U16(at, static_cast<std::uint16_t>(v & 0xFFFF));
        U16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    // High half first, each half still little-endian: 0x20000000 becomes 00 20 00 00, where U32
    // gives 00 00 00 20. ReadU32 does not undo this order.
    void Swapped(std::size_t at, std::uint32_t v) const {
        U16(at, static_cast<std::uint16_t>(v >> 16));
        U16(at + 2, static_cast<std::uint16_t>(v & 0xFFFF));
    }
    void F32(std::size_t at, float v) const { U32(at, std::bit_cast<std::uint32_t>(v)); }
    std::uint16_t ReadU16(std::size_t at) const { return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }
    std::uint32_t ReadU32(std::size_t at) const {
        return ReadU16(at) | (static_cast<std::uint32_t>(ReadU16(at + 2)) << 16);
    }
};

// One voice playing one embedded buffer.
struct Voice {
    std::uint16_t format = 1;  // 0 PCM8, 1 PCM16, 2 ADPCM
    std::uint16_t mono_or_stereo = 1;
    std::uint32_t address = kSampleBase;
    std::uint32_t length = 0;
    bool looping = true;
    bool adpcm_dirty = false;
    std::array<std::uint16_t, 2> adpcm_yn{};
    // Three mixes of four channels; by default only channel 0 of mix 0 has a gain other than 0.
    std::array<std::array<float, 4>, 3> gain{{{1, 0, 0, 0}, {}, {}}};
    float rate = 1.0f;
    std::uint8_t interpolation = 0;
    bool filters = false;  // both, with fixed coefficients
    std::array<std::int16_t, 16> adpcm_coeffs{};
};

inline std::span<std::uint8_t> VoiceBlock(std::span<std::uint8_t> region, std::size_t i) {
    return region.subspan(Layout::kSourceConfiguration + Layout::kSourceConfigurationStride * i,
                          Layout::kSourceConfigurationStride);
}

// Fields not written here keep what the region held, and the filter fields are written and flagged
// only when v.filters is set.
inline void WriteVoice(std::span<std::uint8_t> region, std::size_t i, const Voice& v) {
    const Bytes b{VoiceBlock(region, i)};
    std::uint32_t dirty = kEnable | kRate | kInterpolation | kFormat | kMonoStereo | kGain0 | kGain1 | kGain2 |
                          kEmbedded | kCoefficients;
    for (std::size_t mix = 0; mix < 3; ++mix) {
        for (std::size_t c = 0; c < 4; ++c) {
            // Mix 1, channel 2 lands at 0x04 + 16 + 8 = 0x1C; the last of the twelve gains ends at
            // 0x34, where the rate begins.
            b.F32(0x04 + 16 * mix + 4 * c, v.gain[mix][c]);
        }
    }
    b.F32(0x34, v.rate);
    b.U8(0x38, v.interpolation);
    if (v.filters) {
        dirty |= kFiltersEnable | kSimpleFilter | kBiquadFilter;
        b.U16(0x3A, 3);
        b.U16(0x3C, 20000);
        b.U16(0x3E, 8000);
        const std::int16_t biquad[] = {-3277, 9830, 4096, 8192, 4096};  // a2 a1 b2 b1 b0
        for (std::size_t k = 0; k < 5; ++k) {
            b.U16(0x40 + 2 * k, static_cast<std::uint16_t>(biquad[k]));
        }
    }
    b.U8(0xA0, 1);
    b.Swapped(0xAC, v.address);
    b.Swapped(0xB0, v.length);
    // The format sits from bit 2 up: the defaults give 1 | (1 << 2) = 5, and format 2 gives 9.
    b.U16(0xB4, static_cast<std::uint16_t>(v.mono_or_stereo | (v.format << 2)));
    b.U16(0xB8, v.adpcm_yn[0]);
    b.U16(0xBA, v.adpcm_yn[1]);
    b.U8(0xBC, static_cast<std::uint8_t>((v.adpcm_dirty ? 1 : 0) | (v.looping ? 2 : 0)));
    // Replaces the flag word rather than adding to it, so flags raised by an earlier write to this
    // voice are dropped.
    b.U32(0x00, dirty);
    // The coefficients live outside the voice's block, in a table per voice of 16 two-byte
    // entries.
    const Bytes table{region.subspan(Layout::kAdpcmCoefficients + Layout::kAdpcmCoefficientsStride * i, 32)};
    for (std::size_t c = 0; c < 16; ++c) {
        table.U16(2 * c, static_cast<std::uint16_t>(v.adpcm_coeffs[c]));
    }
}

// The mixer's volumes (flagged) and output format.
inline void WriteMixer(std::span<std::uint8_t> region, std::array<float, 3> volumes, std::uint16_t format = 1) {
    const Bytes b{region.subspan(Layout::kDspConfiguration, Layout::kDspConfigurationSize)};
    for (std::size_t i = 0; i < 3; ++i) {
        b.F32(0x04 + 4 * i, volumes[i]);
    }
    b.U16(0x16, format);
    b.U32(0x00, kVolume0 | kVolume1 | kVolume2 | kOutputFormat);
}

// Owns a copy of the bytes, so the record outlasts the caller's buffer.
struct Write {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

// Both regions and the sample memory; writes are recorded and, unless refused, stored.
struct FakeGuest {
    std::array<std::vector<std::uint8_t>, 2> regions{std::vector<std::uint8_t>(Layout::kRegionSize),
                                                     std::vector<std::uint8_t>(Layout::kRegionSize)};
    std::vector<std::uint8_t> samples = std::vector<std::uint8_t>(0x10000);
    std::vector<Write> writes;
    std::vector<std::uint32_t> reads;
    bool refuse_writes = false;
    bool refuse_reads = false;

    std::span<std::uint8_t> Region(std::size_t i) { return regions[i]; }

    void Counters(std::uint16_t a, std::uint16_t b) {
        Bytes{regions[0]}.U16(Layout::kFrameCounter, a);
        Bytes{regions[1]}.U16(Layout::kFrameCounter, b);
    }

    // `offset` counts bytes from the start of the sample memory, not samples: value k goes to
    // offset + 2 * k.
    void Pcm16(std::size_t offset, const std::vector<std::int16_t>& values) {
        for (std::size_t k = 0; k < values.size(); ++k) {
            Bytes{samples}.U16(offset + 2 * k, static_cast<std::uint16_t>(values[k]));
        }
    }

    // The callbacks capture this guest by pointer, so it must outlive them and stay at the same
    // address.
    TavroNativeGame::NativeDspMemoryAccess Access() {
        return {
            [this](std::uint32_t address, std::span<std::uint8_t> out) {
                // Logged before the checks, so refused and misaddressed reads are recorded too.
                reads.push_back(address);
                const int i = Index(address);
                if (refuse_reads || i < 0 || out.size() != Layout::kRegionSize) {
                    return false;
                }
                std::copy(regions[i].begin(), regions[i].end(), out.begin());
                return true;
            },
            [this](std::uint32_t address, std::span<const std::uint8_t> bytes) {
                writes.push_back({address, {bytes.begin(), bytes.end()}});
                const int i = Index(address);
                if (refuse_writes || i < 0 || bytes.size() != Layout::kRegionSize) {
                    return false;
                }
                std::copy(bytes.begin(), bytes.end(), regions[i].begin());
                return true;
            },
            [this](std::uint32_t address, std::uint64_t size) -> const std::uint8_t* {
                // Checking for a lower address first keeps the unsigned subtraction from wrapping,
                // and comparing size with the bytes left avoids an overflowing sum. At 0x2000FFF0,
                // 16 bytes are served and 17 give null. refuse_reads has no effect here.
                if (address < kSampleBase || address - kSampleBase >= samples.size() ||
                    size > samples.size() - (address - kSampleBase)) {
                    return nullptr;
                }
                return samples.data() + (address - kSampleBase);
            },
        };
    }

    // Matches only a region's exact start; other addresses give -1, so together with the callers'
    // size check a transfer covers a whole region or fails.
    static int Index(std::uint32_t address) {
        return address == Layout::kRegionAddress[0] ? 0 : address == Layout::kRegionAddress[1] ? 1 : -1;
    }
};

}  // namespace dsp_test
