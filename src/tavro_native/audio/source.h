#pragma once

// One of the DSP's 24 voices. Each frame it takes the settings the guest flagged in its
// configuration block, starts queued sample buffers, decodes the one it plays, resamples it into a
// 160-pair frame, filters the frame and reports its status; its owner then mixes the frame into the
// three intermediate mixes. Guest sample bytes are reached only through the memory resolver.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/audio/audio_interp.h"
#include "tavro_native/audio/audio_types.h"
#include "tavro_native/audio/codec.h"
#include "tavro_native/audio/decoded_sample_queue.h"
#include "tavro_native/audio/source_buffer_queue.h"
#include "tavro_native/audio/source_configuration.h"
#include "tavro_native/audio/source_filters.h"
#include "tavro_native/audio/source_status.h"

namespace AudioCore::HLE {

class Source {
public:
    // DSP physical address and byte count to read-only guest bytes, or null when they do not lie in
    // one mapped region.
    using MemoryResolver = std::function<const std::uint8_t*(std::uint32_t address, std::uint64_t size)>;
    using Buffer = SourceBuffer;
    using AdpcmCoefficients = Codec::AdpcmCoefficients;
    using ConfigurationBytes = std::span<std::uint8_t, SourceConfiguration::Configuration::kSize>;

    struct SourceState {
        bool enabled = false;
        std::uint16_t sync_count = 0;
        std::array<std::array<float, 4>, 3> gain{};
        SourceBufferQueue input_queue;
        std::uint16_t mono_or_stereo = 1;
        std::uint16_t format = 2;
        std::uint32_t current_sample_number = 0;
        std::uint32_t current_buffer_physical_address = 0;
        DecodedSampleQueue current_buffer;
        bool buffer_update = false;
        std::uint16_t last_buffer_id = 0;
        std::uint16_t current_buffer_id = 0;
        AdpcmCoefficients adpcm_coeffs{};
        Codec::ADPCMState adpcm_state;
        float rate_multiplier = 1.0f;
        std::uint8_t interpolation_mode = 0;
        AudioInterp::State interpolation_state;
        SourceFilters filters;

        // A copy whose decoded buffer holds only the unread samples, cursor at 0.
        SourceState Trimmed() const;
    };

    static constexpr const char* kSchema = "razizi_hle_source_v1";
    // Bounds on a restored document, checked before anything is built from it.
    static constexpr std::size_t kMaxQueuedBuffers = 65536;
    static constexpr std::size_t kMaxDecodedPairs = 16777216;

    explicit Source(std::uint64_t source_id);

    void SetMemoryResolver(MemoryResolver resolver) { resolver_ = std::move(resolver); }

    // ParseConfig over the guest's block (changed in place), GenerateFrame when enabled, then the
    // status, after which buffer_update is clear.
    SourceStatus Tick(ConfigurationBytes configuration, const AdpcmCoefficients& adpcm_coeffs);
    // Tick without the filters, for an owner that runs several voices' filters together: when
    // filter_due comes back true, Filters().ProcessFrame(MutableFrame()) completes the frame as Tick
    // would have; until then the frame is not to be mixed.
    SourceStatus TickUnfiltered(ConfigurationBytes configuration, const AdpcmCoefficients& adpcm_coeffs,
                                bool& filter_due);
    // TickUnfiltered in two steps, for an owner that decodes several voices' buffers together in
    // between: TakeConfiguration, then PlanDecode (true when the frame will start an ADPCM buffer,
    // with `job` set to decode it into the voice's spare storage), DecodeADPCMBatch of the planned
    // jobs and TakeDecoded of each, then GenerateAndReport. A planned decode serves only the frame
    // it was planned for.
    void TakeConfiguration(ConfigurationBytes configuration, const AdpcmCoefficients& adpcm_coeffs);
    bool PlanDecode(Codec::AdpcmJob& job);
    void TakeDecoded(const Codec::AdpcmJob& job);
    SourceStatus GenerateAndReport(bool& filter_due);
    // Takes the flagged settings and clears their flags; a `dirty` of 0 changes nothing.
    void ParseConfig(SourceConfiguration::Configuration& config, const AdpcmCoefficients& adpcm_coeffs);
    void GenerateFrame();
    // GenerateFrame without the filters; true when the frame is due for them.
    bool GenerateUnfilteredFrame();
    bool DequeueBuffer();
    // Adds the frame into intermediate mix `index` (0-2) with its gains; nothing when disabled.
    // Throws std::out_of_range("array::at") for an index above 2.
    void MixInto(IntermediateMix& mix, std::size_t index) const;
    // MixInto(mixes[m], m) for the three mixes, converting the frame to float once.
    void MixIntoAll(std::array<IntermediateMix, 3>& mixes) const;
    // MixIntoAll of every voice in turn, with the same sums: voices whose gains are all bounded add
    // up in vector registers sample by sample, so each mix is read and written once, not per voice.
    static void MixVoicesIntoAll(std::span<const Source> voices, std::array<IntermediateMix, 3>& mixes);
    SourceStatus GetCurrentStatus();

    void Reset();
    void Sleep();
    void Wakeup();

    // The memory resolver is not part of the document; the owner keeps the one it installed.
    nlohmann::json CaptureState() const;
    // All or nothing: on failure the voice is unchanged.
    bool RestoreState(const nlohmann::json& document, std::string* error);

    std::uint64_t SourceId() const { return source_id_; }
    const StereoFrame16& CurrentFrame() const { return current_frame_; }
    StereoFrame16& MutableFrame() { return current_frame_; }
    SourceFilters& Filters() { return state_.filters; }
    const StereoFrame16& BackupFrame() const { return backup_frame_; }
    const SourceState& State() const { return state_; }
    const SourceState& BackupState() const { return backup_state_; }

private:
    // Bytes of `length` samples in a format; computed in 64 bits, so no length can wrap it.
    static std::uint64_t ByteCount(std::uint32_t length, std::uint16_t format, std::uint16_t mono_or_stereo);
    const std::uint8_t* Resolve(std::uint32_t address, std::uint64_t size) const;
    template <typename Convert>
    void MixFrame(IntermediateMix& mix, const std::array<float, 4>& gains, Convert convert) const;

    std::uint64_t source_id_;
    MemoryResolver resolver_;
    StereoFrame16 current_frame_{};
    StereoFrame16 backup_frame_{};
    SourceState state_;
    SourceState backup_state_;
    // A decode done ahead for the buffer the frame starts first, and what it was decoded from.
    struct Planned {
        bool ready = false;
        std::uint32_t physical_address = 0;
        std::uint32_t length = 0;
        AdpcmCoefficients coeffs{};
        Codec::ADPCMState start;
        Codec::ADPCMState end;
        Codec::StereoBuffer16 samples;
    };
    Planned planned_;
    bool TakePlanned(const Buffer& buffer);
    // The buffer's samples into the current queue; false when its bytes do not resolve.
    bool Decode(const Buffer& buffer);
};

}  // namespace AudioCore::HLE
