#pragma once

// The last stage of a DSP frame: the guest's flagged mixer settings, the two auxiliary buses routed
// through the guest, and the fold-down of the three intermediate mixes into 160 stereo samples.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/audio/audio_types.h"

namespace AudioCore::HLE {

using IntermediateMixes = std::array<IntermediateMix, 3>;

// The mixer's part of the guest's 196-byte configuration block; the other bytes are never touched.
struct DspConfiguration {
    static constexpr std::size_t kSize = 196;
    using Bytes = std::span<std::uint8_t, kSize>;

    std::uint32_t dirty = 0;
    std::array<float, 3> intermediate_mixer_volume{};
    std::uint16_t output_format = 0;
    std::array<std::uint16_t, 2> aux_bus_enable{};

    static DspConfiguration Read(std::span<const std::uint8_t, kSize> bytes);
    // Stores `dirty` only.
    void WriteDirty(Bytes bytes) const;
};

// Two buses of 4 channels x 160 s32, channel by channel: bus A (mix 1), then bus B (mix 2).
struct IntermediateMixSamples {
    static constexpr std::size_t kSize = 5120;
    static constexpr std::size_t kBusSize = kSize / 2;
};

// All zero: the guest reads nothing from it that the system keeps.
struct DspStatus {
    static constexpr std::size_t kSize = 32;
    std::array<std::uint8_t, kSize> bytes{};
};

class Mixers {
public:
    enum OutputFormat : std::uint16_t { Mono = 0, Stereo = 1, Surround = 2 };

    struct MixerState {
        std::array<float, 3> intermediate_mixer_volume{};
        std::array<bool, 2> aux_bus_enable{};
        IntermediateMixes intermediate_mix_buffer{};
        std::uint16_t output_format = Stereo;
    };

    static constexpr const char* kSchema = "razizi_hle_mixers_v1";

    Mixers() = default;

    DspStatus Tick(DspConfiguration::Bytes configuration, std::span<const std::uint8_t, IntermediateMixSamples::kSize> read,
                   std::span<std::uint8_t, IntermediateMixSamples::kSize> write, const IntermediateMixes& input);

    // Takes the flagged fields and clears `dirty`; a `dirty` of 0 changes nothing.
    void ParseConfig(DspConfiguration& config);
    void AuxReturn(std::span<const std::uint8_t, IntermediateMixSamples::kSize> read);
    void AuxSend(std::span<std::uint8_t, IntermediateMixSamples::kSize> write, const IntermediateMixes& input);
    void MixCurrentFrame();
    void DownmixAndMixIntoCurrentFrame(float gain, const IntermediateMix& mix);
    DspStatus GetCurrentStatus() const { return {}; }

    void Reset();
    void Sleep();
    void Wakeup();

    nlohmann::json CaptureState() const;
    // All or nothing: on failure the stage is unchanged.
    bool RestoreState(const nlohmann::json& document, std::string* error);

    const StereoFrame16& CurrentFrame() const { return current_frame_; }
    const StereoFrame16& BackupFrame() const { return backup_frame_; }
    const MixerState& State() const { return state_; }
    const MixerState& BackupState() const { return backup_state_; }

private:
    StereoFrame16 current_frame_{};
    StereoFrame16 backup_frame_{};
    MixerState state_;
    MixerState backup_state_;
};

}  // namespace AudioCore::HLE
