// The scripted setting sequences as the renderer's frame start reads them from
// "CORVANE_AO_DIAGNOSTIC_SEQUENCE" and "CORVANE_DISPLAY_DIAGNOSTIC_SEQUENCE", each loaded and then
// stepped through a settings runtime frame by frame.

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "fast/tavro/diagnostics/diagnostic_ticks.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_diagnostic_sequences {

namespace {

using nlohmann::json;

std::FILE* Discard() {
    static std::FILE* const sink = std::fopen("/dev/null", "w");
    return sink;
}

// A loaded sequence holds objects with strictly increasing unsigned frames from 1.
void CheckLoaded(const json& sequence, bool ambientOcclusion) {
    if (!sequence.is_array()) std::abort();
    std::uint64_t previous = 0;
    for (const json& step : sequence) {
        const json& frame = step.at("frame");
        if (!frame.is_number_unsigned() || frame.get<std::uint64_t>() <= previous) std::abort();
        previous = frame.get<std::uint64_t>();
        if (ambientOcclusion) {
            const int quality = step.at("quality").get<int>();
            if (quality < -1 || quality > 1) std::abort();
        }
    }
}

template <typename Load, typename Apply>
void Run(const char* text, bool ambientOcclusion, Load load, Apply apply) {
    json sequence;
    try {
        sequence = load(text);
    } catch (const json::exception&) {
        return;
    } catch (const std::runtime_error&) {
        return;
    }
    CheckLoaded(sequence, ambientOcclusion);
    static const Fast::Tavro::GraphicsSettingsPersistencePortSlot kNoPort;
    Fast::Tavro::GraphicsSettingsRuntime runtime([](const char*) -> std::optional<std::string> { return std::nullopt; },
                                                 [] { return std::uint64_t{0}; }, kNoPort);
    std::uint64_t next = 0;
    // At most one step per call; every step applies at the frame it names (a bounded number of calls).
    for (std::size_t index = 0; index < sequence.size(); ++index) {
        const std::uint64_t frame = sequence[index].at("frame").get<std::uint64_t>();
        try {
            if (!apply(runtime, sequence, next, frame, Discard())) std::abort();
        } catch (const json::exception&) {
            // A step value of the wrong type; the step still counts.
        } catch (const std::runtime_error&) {
            // A number beyond its setting; the step still counts.
        }
        if (next != index + 1) std::abort();
    }
    if (apply(runtime, sequence, next, ~std::uint64_t{0}, Discard())) std::abort();
}

}  // namespace

TAVRO_FUZZ_TARGET(diagnostic_sequences) {
    // An environment value ends at its first NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::min(text.size(), text.find('\0')));
    Run(text.c_str(), true, Fast::Tavro::LoadAmbientOcclusionDiagnosticSequence,
        Fast::Tavro::ApplyDueAmbientOcclusionDiagnosticStep);
    Run(text.c_str(), false, Fast::Tavro::LoadDisplayDiagnosticSequence, Fast::Tavro::ApplyDueDisplayDiagnosticStep);
}

}  // namespace tavro_fuzz_diagnostic_sequences
