#include "tavro_native/audio/mixers.h"

#include <cmath>
#include <limits>

#include "tavro_native/audio/byte_fields.h"
#include "tavro_native/audio/saturating_cast.h"

namespace AudioCore::HLE {
namespace {

using namespace AudioCore::Bytes;

constexpr std::size_t kDirty = 0x00;
constexpr std::size_t kVolume = 0x04;
constexpr std::size_t kOutputFormat = 0x16;
constexpr std::size_t kAuxBusEnable = 0x28;

constexpr std::uint32_t kAuxBusEnable0 = 1u << 8;
constexpr std::uint32_t kAuxBusEnable1 = 1u << 9;
constexpr std::uint32_t kVolume0 = 1u << 16;
constexpr std::uint32_t kVolume1 = 1u << 24;
constexpr std::uint32_t kVolume2 = 1u << 25;
constexpr std::uint32_t kOutputFormatBit = 1u << 26;

std::size_t BusOffset(std::size_t bus, std::size_t channel, std::size_t sample) {
    return bus * IntermediateMixSamples::kBusSize + (channel * kSamplesPerFrame + sample) * 4;
}

std::int16_t AddSaturated(std::int16_t a, std::int16_t b) {
    const int sum = a + b;
    if (sum > std::numeric_limits<std::int16_t>::max()) {
        return std::numeric_limits<std::int16_t>::max();
    }
    if (sum < std::numeric_limits<std::int16_t>::min()) {
        return std::numeric_limits<std::int16_t>::min();
    }
    return static_cast<std::int16_t>(sum);
}

}  // namespace

DspConfiguration DspConfiguration::Read(std::span<const std::uint8_t, kSize> bytes) {
    DspConfiguration c;
    c.dirty = ReadU32(bytes, kDirty);
    for (std::size_t i = 0; i < c.intermediate_mixer_volume.size(); ++i) {
        c.intermediate_mixer_volume[i] = ReadF32(bytes, kVolume + 4 * i);
    }
    c.output_format = ReadU16(bytes, kOutputFormat);
    c.aux_bus_enable = {ReadU16(bytes, kAuxBusEnable), ReadU16(bytes, kAuxBusEnable + 2)};
    return c;
}

void DspConfiguration::WriteDirty(Bytes bytes) const { WriteU32(bytes, kDirty, dirty); }

DspStatus Mixers::Tick(DspConfiguration::Bytes configuration,
                       std::span<const std::uint8_t, IntermediateMixSamples::kSize> read,
                       std::span<std::uint8_t, IntermediateMixSamples::kSize> write, const IntermediateMixes& input) {
    DspConfiguration config = DspConfiguration::Read(configuration);
    if (config.dirty != 0) {
        ParseConfig(config);
        config.WriteDirty(configuration);
    }
    AuxReturn(read);
    AuxSend(write, input);
    MixCurrentFrame();
    return GetCurrentStatus();
}

void Mixers::ParseConfig(DspConfiguration& config) {
    if (config.dirty == 0) {
        return;
    }
    if ((config.dirty & kAuxBusEnable0) != 0) {
        state_.aux_bus_enable[0] = config.aux_bus_enable[0] != 0;
    }
    if ((config.dirty & kAuxBusEnable1) != 0) {
        state_.aux_bus_enable[1] = config.aux_bus_enable[1] != 0;
    }
    if ((config.dirty & kVolume0) != 0) {
        state_.intermediate_mixer_volume[0] = config.intermediate_mixer_volume[0];
    }
    if ((config.dirty & kVolume1) != 0) {
        state_.intermediate_mixer_volume[1] = config.intermediate_mixer_volume[1];
    }
    if ((config.dirty & kVolume2) != 0) {
        state_.intermediate_mixer_volume[2] = config.intermediate_mixer_volume[2];
    }
    if ((config.dirty & kOutputFormatBit) != 0) {
        state_.output_format = config.output_format;
    }
    config.dirty = 0;
}

void Mixers::AuxReturn(std::span<const std::uint8_t, IntermediateMixSamples::kSize> read) {
    for (std::size_t bus = 0; bus < 2; ++bus) {
        if (!state_.aux_bus_enable[bus]) {
            continue;
        }
        IntermediateMix& mix = state_.intermediate_mix_buffer[bus + 1];
        for (std::size_t channel = 0; channel < 4; ++channel) {
            for (std::size_t sample = 0; sample < kSamplesPerFrame; ++sample) {
                mix[sample][channel] = static_cast<std::int32_t>(ReadU32(read, BusOffset(bus, channel, sample)));
            }
        }
    }
}

void Mixers::AuxSend(std::span<std::uint8_t, IntermediateMixSamples::kSize> write, const IntermediateMixes& input) {
    state_.intermediate_mix_buffer[0] = input[0];
    for (std::size_t bus = 0; bus < 2; ++bus) {
        const IntermediateMix& mix = input[bus + 1];
        if (!state_.aux_bus_enable[bus]) {
            state_.intermediate_mix_buffer[bus + 1] = mix;
            continue;
        }
        for (std::size_t channel = 0; channel < 4; ++channel) {
            for (std::size_t sample = 0; sample < kSamplesPerFrame; ++sample) {
                WriteU32(write, BusOffset(bus, channel, sample), static_cast<std::uint32_t>(mix[sample][channel]));
            }
        }
    }
}

void Mixers::MixCurrentFrame() {
    current_frame_.fill({0, 0});
    for (std::size_t i = 0; i < 3; ++i) {
        DownmixAndMixIntoCurrentFrame(state_.intermediate_mixer_volume[i], state_.intermediate_mix_buffer[i]);
    }
}

void Mixers::DownmixAndMixIntoCurrentFrame(float gain, const IntermediateMix& mix) {
    // A NaN or infinite volume would leave nothing but NaN to convert.
    if (!std::isfinite(gain)) {
        return;
    }
    // SaturatingCast truncates toward zero within [-32768, 32767]; a NaN sum of two overflowing
    // products gives 0.
    switch (state_.output_format) {
    case Stereo:
    case Surround:
        for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
            const float left = static_cast<float>(mix[i][0]) * gain + static_cast<float>(mix[i][2]) * gain;
            const float right = static_cast<float>(mix[i][1]) * gain + static_cast<float>(mix[i][3]) * gain;
            current_frame_[i][0] = AddSaturated(current_frame_[i][0], SaturatingCast<std::int16_t>(left));
            current_frame_[i][1] = AddSaturated(current_frame_[i][1], SaturatingCast<std::int16_t>(right));
        }
        break;
    case Mono:
        for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
            const float sum = (((static_cast<float>(mix[i][0]) * gain + static_cast<float>(mix[i][1]) * gain) +
                                static_cast<float>(mix[i][2]) * gain) +
                               static_cast<float>(mix[i][3]) * gain) *
                              0.5f;
            const std::int16_t v = SaturatingCast<std::int16_t>(sum);
            current_frame_[i][0] = AddSaturated(current_frame_[i][0], v);
            current_frame_[i][1] = AddSaturated(current_frame_[i][1], v);
        }
        break;
    default:
        break;  // an unknown format is silent
    }
}

void Mixers::Reset() {
    current_frame_.fill({0, 0});
    state_ = MixerState{};
}

void Mixers::Sleep() {
    backup_state_ = state_;
    backup_frame_ = current_frame_;
}

void Mixers::Wakeup() {
    state_ = backup_state_;
    current_frame_ = backup_frame_;
    backup_state_ = MixerState{};
    backup_frame_.fill({0, 0});
}

}  // namespace AudioCore::HLE
