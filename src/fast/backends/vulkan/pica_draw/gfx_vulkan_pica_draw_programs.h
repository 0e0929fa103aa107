#pragma once

// The shader side of one native draw: the shader pipeline request built from the draw and its
// classification, the effects it is resolved under, the native program found or prepared by its
// effective identities, and the choice between the draw's own pipeline, an always-available (uber)
// pipeline and the blocking fallback. The stages are free functions over their inputs; the renderer
// calls them with its tables, queue and pipeline lookup.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "fast/backends/vulkan_pica/gfx_vulkan_pica_programs.h"
#include "fast/backends/vulkan_pica/pica_device_pipeline_record.h"
#include "fast/records/pica_draw_view.h"
#include "fast/spirv/pica_fragment_artifact.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/pipeline/pica_fragment_instrumentation_builder.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_request.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"

namespace Fast {

// What the classification, lighting and texture stages decided about the draw, as the request takes it.
struct NativePicaShaderDrawInputs {
    bool dependency_flush = false;  // the frame only produces guest memory
    bool native_fidelity = false;
    bool temporal_effects = false;  // the frame's temporal-effects switch
    bool perspective = false;
    bool directional_shadow_receiver = false;
    bool surface_lighting_built = false;
    bool point_shadow_lighting = false;
    bool water_matched = false;     // the water surface matched a body
    bool water_catalogued = false;  // its texture is catalogued as water
    bool unlit_per_pixel = false;
    bool isolated = false;
    std::optional<Tavro::PicaReflectionMaterialValues> reflection;  // the matched, applicable profile
    std::array<std::uint8_t, 4> material_word{Tavro::kPicaNoPbrSlot, 0, 0, 0};
    std::uint8_t relief_unit = Tavro::kPicaNoReliefUnit;
};

// Dependency flushes and native fidelity: nothing may be instrumented.
bool NativePicaShaderEffectsOff(const NativePicaShaderDrawInputs& inputs);

// Every effect off: the settings draws are resolved under while their effects are off.
const Tavro::EffectsSettings& NativePicaMemoryEffects();

// The settings the request is resolved under.
const Tavro::EffectsSettings& NativePicaShaderEffects(const Tavro::EffectsSettings& frame,
                                                      const NativePicaShaderDrawInputs& inputs);

// The draw's request, its guide roles included (see BuildNativePicaDrawGuideRoles). Points into the view.
Tavro::PicaShaderPipelineRequest BuildNativePicaShaderPipelineRequest(const Renderer3ds::PicaDrawView& view,
                                                                     const NativePicaShaderDrawInputs& inputs,
                                                                     const Tavro::EffectsSettings& effects);

// Fills the guide roles of a request whose other members are set: the colour target, the outline canvas
// (atmosphere draws of the scene), isolation, and the scene-domain overlays of the guides the request's
// features ask for.
void BuildNativePicaDrawGuideRoles(const Renderer3ds::PicaDrawView& view, bool isolated,
                                   const Tavro::EffectsSettings& effects, Tavro::PicaShaderPipelineRequest& request);

// The result realised the material's auxiliary maps, so the material slot samples its base colour.
bool NativePicaResultAppliesMaterialMaps(const Tavro::PicaShaderPipelineResult& result);

// The copy of the view the pipeline lookups take: texts, keys and identities of the result.
Renderer3ds::PicaDrawView NativePicaPipelineView(const Renderer3ds::PicaDrawView& view,
                                                 const Tavro::PicaShaderPipelineResult& result);

// The pipeline view with the view's uber fragment substitute in place of its fragment program.
Renderer3ds::PicaDrawView NativePicaUberView(const Renderer3ds::PicaDrawView& pipelineView,
                                             const Renderer3ds::PicaDrawView& view);

// Throws std::invalid_argument "shader modules require effective source identities" when one of the six
// effective identities is zero.
Renderer3ds::NativePicaProgramKey NativePicaDrawProgramKey(const Tavro::PicaShaderPipelineResult& result,
                                                           std::uint32_t descriptorSchema, bool bridgeAvailable);

// The artifact whose hashes and length match the vertex text and whose words are SPIR-V, or null.
const Renderer3ds::PicaVertexArtifact* FindNativePicaVertexArtifact(
    std::span<const Renderer3ds::PicaVertexArtifact> artifacts, std::string_view vertexSource);

// How a new program is prepared.
struct NativePicaProgramServices {
    bool bridge_available = false;
    Renderer3ds::PicaPreparationQueue* queue = nullptr;  // null: prepared here, adopted at once
    Renderer3ds::NativePicaShaderResolver resolve;
    Renderer3ds::NativePicaAdoptionContext adoption;
    std::uint64_t inventory_epoch = 0;
};

struct NativePicaProgramCounters {
    std::uint64_t queued_preparations = 0;
    std::atomic<std::uint64_t> prebuilt_vertex_hits{0};
};

// The program of the result's effective identities: found in the table of its domain, or made (its
// vertex SPIR-V from a matching artifact, else prepared) and inserted. Throws the key's refusal.
Renderer3ds::NativePicaShaderProgram& FindOrCreateNativePicaDrawProgram(Renderer3ds::NativePicaProgramTables& tables,
                                                                      const Renderer3ds::PicaDrawView& view,
                                                                      const Tavro::PicaShaderPipelineResult& result,
                                                                      const NativePicaProgramServices& services,
                                                                      NativePicaProgramCounters& counters,
                                                                      bool* created = nullptr);

// Pipeline acquisition: 0 waits, 1 polls (pending while being made), 2 only a pipeline the bridge owns.
enum class NativePicaDrawAcquisition : std::uint8_t { Blocking = 0, Polling = 1, OwnedOnly = 2 };

struct NativePicaPipelineAsk {
    bool specialised = false;
    bool coverage = false;
    bool vulkan_required = false;
    NativePicaDrawAcquisition acquisition = NativePicaDrawAcquisition::Blocking;
};

// The renderer's side of the pipeline choice.
struct NativePicaPipelineServices {
    std::function<bool(Renderer3ds::NativePicaShaderProgram&, bool wait)> adopt;
    std::function<const Renderer3ds::PicaDevicePipelineRecord*(const Renderer3ds::PicaDrawView&,
                                                               Renderer3ds::NativePicaShaderProgram&,
                                                               const NativePicaPipelineAsk&, bool* pending)>
        pipeline;
    std::function<Renderer3ds::NativePicaShaderProgram*(const Tavro::PicaShaderPipelineResult&,
                                                        const Renderer3ds::PicaDrawView&,
                                                        Renderer3ds::NativePicaUberUnavailable*)>
        resolve_uber;
    bool uses_always_available = false;
    bool uber_mode = false;  // the shader preparation mode is uber
    bool has_queue = false;
    std::function<void(const std::string&)> diagnostic;  // set while "CORVANE_UBER_DIAGNOSTICS" is on
    bool dependency_flush = false;                      // printed by the diagnostic line
};

inline constexpr std::size_t kNativePicaUberReasons = 6;

struct NativePicaPipelineCounters {
    std::uint64_t specialised_draws = 0;
    std::uint64_t uber_draws = 0;
    std::array<std::uint64_t, 4> uber_decision_draws{};  // by decision bits 0, 1, 6 and 12
    std::array<std::uint64_t, kNativePicaUberReasons> uber_unavailable_draws{};
    std::uint64_t blocking_draws = 0;
    double blocking_total_ms = 0.0;
    double blocking_max_ms = 0.0;
    double uber_total_ms = 0.0;
    double uber_max_ms = 0.0;
};

struct NativePicaPipelineChoice {
    const Renderer3ds::PicaDevicePipelineRecord* pipeline = nullptr;
    Renderer3ds::NativePicaShaderProgram* program = nullptr;  // the draw's own, or the uber program
    bool uber = false;
    Renderer3ds::PicaDrawView view;  // the view the pipeline was obtained for
};

// The draw's pipeline: its own when ready (never tried in uber mode), else the uber pipeline when the
// renderer has always-available programs and the bridge owns it, else the blocking fallback.
NativePicaPipelineChoice ChooseNativePicaDrawPipeline(const Renderer3ds::PicaDrawView& view,
                                                      const Renderer3ds::PicaDrawView& pipelineView,
                                                      const Tavro::PicaShaderPipelineResult& result,
                                                      Renderer3ds::NativePicaShaderProgram& program,
                                                      const NativePicaPipelineServices& services,
                                                      NativePicaPipelineCounters& counters);

// The outline coverage pipeline of a result that asks for one, else null.
const Renderer3ds::PicaDevicePipelineRecord* NativePicaDrawCoveragePipeline(const NativePicaPipelineChoice& choice,
                                                                           const Tavro::PicaShaderPipelineResult& result,
                                                                           bool ownedDraw,
                                                                           const NativePicaPipelineServices& services);

// What the uber program resolution reads besides the result and the view.
struct NativePicaUberServices {
    bool geometry_shaders = false;  // the device's geometryShader feature
    std::span<const Renderer3ds::PicaFragmentArtifact> uber_fragments;   // for effect draws
    std::span<const Renderer3ds::PicaFragmentArtifact> native_fragments;  // for the others
    std::function<void(const std::string&)> diagnostic;  // set while the unavailable line is on
};

// The draw keys of the view an uber program is kept under.
Renderer3ds::NativePicaUberDrawKeys NativePicaUberDrawKeysOf(const Renderer3ds::PicaDrawView& view);

// The always-available program of the draw: vertex words from the view's artifacts, fragment words
// from the uber fragment table (effect draws) or the native one, both matched by the render-interface
// text. Every outcome is kept per key and never retried; null with `unavailable` set when the key has
// no program. Throws std::invalid_argument "shader modules require effective source identities".
Renderer3ds::NativePicaShaderProgram* ResolveNativePicaUberProgram(Renderer3ds::NativePicaUberPrograms& programs,
                                                                   const Tavro::PicaShaderPipelineResult& result,
                                                                   const Renderer3ds::PicaDrawView& view,
                                                                   const NativePicaUberServices& services,
                                                                   Renderer3ds::NativePicaUberUnavailable& unavailable);

// "CORVANE_UBER_DIAGNOSTICS" for the unavailable line, read once per process: on only for exactly "1".
bool NativePicaUberUnavailableDiagnosticsEnabled();
bool NativePicaUberUnavailableDiagnosticsSwitch(const char* value);

// "CORVANE_UBER_DIAGNOSTICS" as read once per process: on when its first character is "1".
bool NativePicaUberDiagnosticsEnabled();
bool NativePicaUberDiagnosticsSwitch(const char* value);

std::string FormatNativePicaUberNoPairLine(const Renderer3ds::PicaDrawView& view, bool dependencyFlush,
                                           std::uint32_t requestedFeatures);

}  // namespace Fast
