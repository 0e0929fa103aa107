#pragma once

// A diagnostic for sampled frames: why each native PICA draw did or did not get the calibrated
// per-fragment surface lighting, with the full lighting inputs of the largest scene draws. Written to
// standard error in one block per captured frame.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_uniforms.h"
#include "tavro_native/scene/pica_environment_lighting.h"

namespace Fast::Renderer3ds {

inline constexpr std::string_view kPicaSurfaceCalibrationTraceVariable = "CORVANE_SURFACE_CALIBRATION_TRACE";
inline constexpr std::uint32_t kPicaSurfaceCalibrationPeriod = 120;
inline constexpr std::size_t kPicaSurfaceCalibrationRows = 24;

struct PicaSurfaceCalibrationTrace {
    struct CountValue {
        std::uint32_t draws = 0;
        std::uint64_t elements = 0;
    };
    struct Row {
        std::uint32_t score = 0;  // the draw's element count
        std::string text;
    };

    bool enabled = false;
    bool capturing = false;
    std::uint64_t frame = 0;
    std::uint32_t draws = 0;
    std::map<std::string, CountValue> classes;
    std::vector<Row> rows;  // descending score

    // On only for the exact value "1".
    static bool EnabledByEnvironment();
    // Idle, enabled by the environment.
    static PicaSurfaceCalibrationTrace FromEnvironment();
    // After the renderer's frame counter has advanced (the first frame is 1).
    void StartFrame(std::uint32_t frame_counter);
    void Keep(std::uint32_t score, std::string text);
    // The frame's report, ending the capture; empty when nothing was captured.
    std::string FinishFrame(std::string_view settings);
};

// What the classification reads of the renderer beside the draw.
struct PicaSurfaceCalibrationRenderer {
    std::uint8_t replay_purpose = 0;  // the composition schedule's; 1 replays native memory
    bool faithful_rendering = false;
    Tavro::EffectsSettings effects;
    std::uint8_t grass = 0;  // the first field of the interactive grass settings
    PicaEnvironmentLighting environment;
};

struct PicaSurfaceCalibrationDrawFlags {
    bool candidate = false;
    bool debug_exempt = false;
    bool authored_appearance = false;
    bool isolated = false;
    bool perspective = false;
    bool uber = false;
};

// Classifies and counts one draw while a capture is in progress, keeping its detailed line when it is
// among the largest scene draws.
void TraceSurfaceCalibrationDraw(PicaSurfaceCalibrationTrace& trace, const PicaSurfaceCalibrationRenderer& renderer,
                                 const PicaDrawView& view, const Tavro::PicaShaderPipelineResult& result,
                                 const std::optional<PicaSurfaceLightingUniforms>& uniforms,
                                 const PicaSurfaceCalibrationDrawFlags& flags);

std::string FormatSurfaceCalibrationSettings(const PicaSurfaceCalibrationRenderer& renderer);

// Writes the report of a captured frame to standard error in one write; nothing when not capturing.
void FinishSurfaceCalibrationTrace(PicaSurfaceCalibrationTrace& trace, const PicaSurfaceCalibrationRenderer& renderer);

// The combiner sources that reach the final colour (bit k: source k), from the fragment uniform image.
std::uint16_t PicaCombinerSourceMask(std::span<const std::uint8_t> fragment_uniforms);

}  // namespace Fast::Renderer3ds
