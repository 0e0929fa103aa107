/*
 * Translates between the guest's configuration bytes and the Configuration struct through one
 * table of byte offsets, so the struct's own layout need not match the block. Addresses, lengths
 * and the play position are read with ReadWordSwapped and the other 32-bit integers with ReadU32,
 * so a new field must use the matching reader.
 */
#include "tavro_native/audio/source_configuration.h"

#include "tavro_native/audio/byte_fields.h"

namespace AudioCore::HLE::SourceConfiguration {
namespace {

using namespace AudioCore::Bytes;

constexpr std::size_t kDirty = 0x00;
// Three mixes of four floats take 48 bytes, which ends the gains at 0x34, where the rate begins.
constexpr std::size_t kGain = 0x04;
constexpr std::size_t kRate = 0x34;
constexpr std::size_t kInterpolation = 0x38;
constexpr std::size_t kFiltersEnabled = 0x3A;
constexpr std::size_t kSimpleFilter = 0x3C;
constexpr std::size_t kBiquadFilter = 0x40;
constexpr std::size_t kBuffersDirty = 0x4A;
// Four entries of 20 bytes run from 0x4C up to 0x9C.
constexpr std::size_t kBuffers = 0x4C;
constexpr std::size_t kBufferSize = 20;
constexpr std::size_t kUnused9C = 0x9C;
constexpr std::size_t kEnabled = 0xA0;
constexpr std::size_t kSyncCount = 0xA2;
constexpr std::size_t kPlayPosition = 0xA4;
constexpr std::size_t kPhysicalAddress = 0xAC;
constexpr std::size_t kLength = 0xB0;
constexpr std::size_t kFormatWord = 0xB4;
constexpr std::size_t kAdpcmPs = 0xB6;
constexpr std::size_t kAdpcmYn = 0xB8;
constexpr std::size_t kBufferFlags = 0xBC;
constexpr std::size_t kBufferId = 0xBE;

// Offsets are relative to the entry. The last field ends at 0x12, so the final two bytes of the 20
// are not read, and each flag here has a whole byte to itself.
Buffer ReadBuffer(std::span<const std::uint8_t> bytes) {
    Buffer buffer;
    buffer.physical_address = ReadWordSwapped(bytes, 0x00);
    buffer.length = ReadWordSwapped(bytes, 0x04);
    buffer.adpcm_ps = bytes[0x08];
    buffer.adpcm_yn = {ReadU16(bytes, 0x0A), ReadU16(bytes, 0x0C)};
    buffer.adpcm_dirty = bytes[0x0E] != 0;
    buffer.is_looping = bytes[0x0F] != 0;
    buffer.buffer_id = ReadU16(bytes, 0x10);
    return buffer;
}

}  // namespace

Configuration Configuration::Read(std::span<const std::uint8_t, kSize> bytes) {
    Configuration c;
    c.dirty = ReadU32(bytes, kDirty);
    for (std::size_t mix = 0; mix < c.gain.size(); ++mix) {
        for (std::size_t channel = 0; channel < 4; ++channel) {
            // The last gain, mix 2 channel 3, is read at 0x04 + 32 + 12 = 0x30.
            c.gain[mix][channel] = ReadF32(bytes, kGain + 16 * mix + 4 * channel);
        }
    }
    c.rate_multiplier = ReadF32(bytes, kRate);
    c.interpolation_mode = bytes[kInterpolation];
    c.filters_enabled = ReadU16(bytes, kFiltersEnabled);
    c.simple_filter.b0 = ReadS16(bytes, kSimpleFilter);
    c.simple_filter.a1 = ReadS16(bytes, kSimpleFilter + 2);
    // The biquad's coefficients lie in memory from a2 to b0, the reverse of the usual listing.
    c.biquad_filter.a2 = ReadS16(bytes, kBiquadFilter);
    c.biquad_filter.a1 = ReadS16(bytes, kBiquadFilter + 2);
    c.biquad_filter.b2 = ReadS16(bytes, kBiquadFilter + 4);
    c.biquad_filter.b1 = ReadS16(bytes, kBiquadFilter + 6);
    c.biquad_filter.b0 = ReadS16(bytes, kBiquadFilter + 8);
    c.buffers_dirty = ReadU16(bytes, kBuffersDirty);
    for (std::size_t n = 0; n < kBufferCount; ++n) {
        c.buffers[n] = ReadBuffer(bytes.subspan(kBuffers + kBufferSize * n, kBufferSize));
    }
    c.unused_9c = ReadU32(bytes, kUnused9C);
    c.enabled = bytes[kEnabled];
    c.sync_count = ReadU16(bytes, kSyncCount);
    c.play_position = ReadWordSwapped(bytes, kPlayPosition);
    c.physical_address = ReadWordSwapped(bytes, kPhysicalAddress);
    c.length = ReadWordSwapped(bytes, kLength);
    // A format word of 6 (binary 0110) gives mono_or_stereo 2 and format 1, which ParseConfig
    // treats as two-channel PCM16.
    const std::uint16_t format_word = ReadU16(bytes, kFormatWord);
    c.mono_or_stereo = format_word & 3;
    c.format = (format_word >> 2) & 3;
    c.adpcm_ps = bytes[kAdpcmPs];
    c.adpcm_yn = {ReadU16(bytes, kAdpcmYn), ReadU16(bytes, kAdpcmYn + 2)};
    // Unlike the queue entries, the embedded buffer packs both flags into one byte.
    c.adpcm_dirty = (bytes[kBufferFlags] & 1) != 0;
    c.is_looping = (bytes[kBufferFlags] & 2) != 0;
    c.buffer_id = ReadU16(bytes, kBufferId);
    return c;
}

std::uint32_t Configuration::ReadDirty(std::span<const std::uint8_t, kSize> bytes) { return ReadU32(bytes, kDirty); }

// ParseConfig clears the flags in the struct alone; the guest's bytes show them as taken once this
// has stored them.
void Configuration::WriteFlags(std::span<std::uint8_t, kSize> bytes) const {
    WriteU32(bytes, kDirty, dirty);
    WriteU16(bytes, kBuffersDirty, buffers_dirty);
}

}  // namespace AudioCore::HLE::SourceConfiguration
