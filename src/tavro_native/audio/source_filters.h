#pragma once

// The two optional fixed-point filters of a voice, run in place over its resampled frame: a
// one-pole filter (Q15), then a biquad (Q14). Feedback terms are added, and both sums wrap in 32 bits.

#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/audio/audio_types.h"

namespace AudioCore::HLE {

class SourceFilters {
public:
    // The guest's records, 16-bit coefficients as they stand in the configuration block.
    struct SimpleFilterRecord {
        std::int16_t b0 = 0;
        std::int16_t a1 = 0;
    };
    struct BiquadFilterRecord {
        std::int16_t a2 = 0;
        std::int16_t a1 = 0;
        std::int16_t b2 = 0;
        std::int16_t b1 = 0;
        std::int16_t b0 = 0;
    };

    struct SimpleFilter {
        std::int32_t a1 = 0;
        std::int32_t b0 = 32768;  // 1.0, outside the range a record can configure
        StereoSample16 y1{};

        void Reset() { *this = SimpleFilter{}; }
        void Configure(const SimpleFilterRecord& record);
        StereoSample16 ProcessSample(const StereoSample16& x0);
    };

    struct BiquadFilter {
        std::int32_t a1 = 0;
        std::int32_t a2 = 0;
        std::int32_t b0 = 16384;  // 1.0
        std::int32_t b1 = 0;
        std::int32_t b2 = 0;
        StereoSample16 x1{};
        StereoSample16 x2{};
        StereoSample16 y1{};
        StereoSample16 y2{};

        void Reset() { *this = BiquadFilter{}; }
        void Configure(const BiquadFilterRecord& record);
        StereoSample16 ProcessSample(const StereoSample16& x0);
    };

    static constexpr const char* kSchema = "razizi_source_filters_v1";

    SourceFilters() = default;

    void Reset();
    // A filter being disabled returns to its neutral coefficients and zero history.
    void Enable(bool simple, bool biquad);
    void Configure(const SimpleFilterRecord& record) { simple_filter.Configure(record); }
    void Configure(const BiquadFilterRecord& record) { biquad_filter.Configure(record); }
    void ProcessFrame(StereoFrame16& frame);
    // ProcessFrame of each filters[i] over frames[i] (equal lengths), with the same results: several
    // voices' recursions run side by side in vector lanes, where one voice's are bound by their
    // latency. Pairs with neither filter on are left alone.
    static void ProcessFrames(std::span<SourceFilters* const> filters, std::span<StereoFrame16* const> frames);

    template <typename Filter>
    static void FilterFrame(StereoFrame16& frame, Filter& filter) {
        for (StereoSample16& sample : frame) {
            sample = filter.ProcessSample(sample);
        }
    }

    nlohmann::json CaptureState() const;
    // All or nothing: on failure the filters are unchanged.
    bool RestoreState(const nlohmann::json& document, std::string* error);

    bool simple_enabled = false;
    bool biquad_enabled = false;
    SimpleFilter simple_filter;
    BiquadFilter biquad_filter;
};

}  // namespace AudioCore::HLE
