/*
 * Turns one draw's view and its effect inputs into a shader program and a device pipeline. A
 * request is built from the draw and resolved to effective shader texts, their identities select
 * or create a program, and a pipeline is then chosen for it. The choice tries the specialised
 * pipeline without waiting, then an uber program, and finally blocks. The deciding functions take
 * tables, counters and callbacks as arguments, while the stage and step members fill those from
 * the backend's records. Programs are kept in tables across draws, so the result handed to the
 * program step must be the one handed to the pipeline step.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_programs.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan/gfx_vulkan_arithmetic.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_view_state.h"
#include "fast/backends/vulkan_pica/pica_instrumentation_features.h"
#include "fast/backends/vulkan_pica/pica_shader_pipeline_resolution.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/stores/pica_fragment_artifact_tables.h"
#include "fast/tavro/shaders/variants/pica_nri_fragment_shader_variant.h"
#include "fast/tavro/shaders/variants/pica_uber_effect_program.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_preparation_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_steps.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_classify.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

namespace Fast {
namespace {

// Two values traded for a scope and traded back when it ends, however it ends.
template <typename T>
class SwappedWhileInScope {
public:
    // Keeps references, not copies, so both objects must outlive the guard. The same exchange runs
    // in the destructor, which restores both sides on an early return or an exception.
    SwappedWhileInScope(T& a, T& b) : a_(a), b_(b) { std::swap(a_, b_); }
    ~SwappedWhileInScope() { std::swap(a_, b_); }
    // A copied guard would exchange the values once more when it ends and leave them traded, so
    // copying is ruled out.
    SwappedWhileInScope(const SwappedWhileInScope&) = delete;
    SwappedWhileInScope& operator=(const SwappedWhileInScope&) = delete;

private:
    T& a_;
    T& b_;
};

using Renderer3ds::NativePicaShaderProgram;
using Renderer3ds::NativePicaUberUnavailable;
using Feature = Tavro::PicaShaderInstrumentationFeature;

// The first word of a SPIR-V module. Words stored in the other byte order do not compare equal and
// are passed over.
constexpr std::uint32_t kSpirvMagic = 0x07230203u;
// Compared with the view's composition layer, and only for draws of composition domain 1.
constexpr std::uint8_t kAtmosphereLayer = 3;

// Starts from the default settings and switches off the effects named here one by one. A field
// that is not named keeps its default, so a new effect that is on by default has to be switched
// off here too.
Tavro::EffectsSettings MakeMemoryEffects() {
    Tavro::EffectsSettings effects;
    effects.SurfaceLighting = Tavro::SurfaceLightingMode::Native;
    effects.PointShadows.Mode = Tavro::PointShadowMode::Off;
    effects.GlobalIllumination.Mode = Tavro::GlobalIlluminationMode::Off;
    effects.GlobalIllumination.Specular = false;
    effects.AO.Mode = Tavro::AmbientOcclusionMode::Off;
    effects.AO.TextureRelief = Tavro::AmbientOcclusionRelief::Off;
    effects.Reflections.Mode = Tavro::ReflectionMode::Off;
    effects.Toon.Mode = Tavro::ToonMode::Off;
    effects.Toon.OutlineEnabled = false;
    return effects;
}

// A zero in any of the three fields counts as no identity, even if the other two are set.
bool Identified(const Renderer3ds::PicaShaderSourceIdentity& identity) {
    return identity.hash_a != 0 && identity.hash_b != 0 && identity.source_length != 0;
}

// Feeds one measurement into a running sum and a running peak. With a total of 5 and a maximum of
// 3, adding 4 gives 9 and 4.
void AddTime(double ms, double& total, double& maximum) {
    total += ms;
    maximum = std::max(maximum, ms);
}

}  // namespace

// Either input is enough. The settings chosen and the request's effects_off flag both come from
// this test, so they cannot disagree for the same inputs.
bool NativePicaShaderEffectsOff(const NativePicaShaderDrawInputs& inputs) {
    return inputs.dependency_flush || inputs.native_fidelity;
}

// Built on the first call and kept until the process ends, so callers may hold the reference. The
// language makes the first construction happen once even with several threads calling.
const Tavro::EffectsSettings& NativePicaMemoryEffects() {
    static const Tavro::EffectsSettings effects = MakeMemoryEffects();
    return effects;
}

// Returns one of two existing objects without copying. When it is `frame`, the reference is good
// only as long as the caller's settings are, and it follows later changes to them.
const Tavro::EffectsSettings& NativePicaShaderEffects(const Tavro::EffectsSettings& frame,
                                                      const NativePicaShaderDrawInputs& inputs) {
    // With effects off the cache must never be asked for an addition: its refusal stays a contract check.
    return NativePicaShaderEffectsOff(inputs) ? NativePicaMemoryEffects() : frame;
}

// `effects` has to be what NativePicaShaderEffects returns for the same `inputs`. The off flag is
// worked out here from `inputs` again, and the guide roles read both.
Tavro::PicaShaderPipelineRequest BuildNativePicaShaderPipelineRequest(const Renderer3ds::PicaDrawView& view,
                                                                     const NativePicaShaderDrawInputs& inputs,
                                                                     const Tavro::EffectsSettings& effects) {
    const bool effectsOff = NativePicaShaderEffectsOff(inputs);
    Tavro::PicaShaderPipelineRequest request;
    request.vertex_source = view.vertex_source;
    request.vertex_shader_identity = view.vertex_shader_key;
    request.fragment_source = view.fragment_source;
    request.fragment_shader_identity = view.fragment_shader_key;
    request.framebuffer_width = view.width;
    request.framebuffer_height = view.height;
    CopyNativePicaViewOutputState(view, request);
    request.perspective = inputs.perspective ? 1 : 0;
    request.directional_shadow_receiver = inputs.directional_shadow_receiver ? 1 : 0;
    request.composition_domain = view.composition_domain;
    request.composition_layer = view.composition_layer;
    // Needs both inputs: a draw marked for point-shadow lighting still gets 0 if surface lighting
    // was not built for it.
    request.point_shadow_receiver = inputs.surface_lighting_built && inputs.point_shadow_lighting ? 1 : 0;
    // Any one of the four is enough, so an isolated draw or one lit per pixel without lights sets
    // the flag as well as a matched or catalogued one.
    const bool water = inputs.water_matched || inputs.unlit_per_pixel || inputs.isolated || inputs.water_catalogued;
    request.water = water ? 1 : 0;
    // Effects being off wins over the input, so such a draw asks for no temporal effects.
    request.temporal_effects = inputs.temporal_effects && !effectsOff ? 1 : 0;
    // Strength, roughness and the present flag are written together or not at all. Without a
    // material they keep the request's defaults, and a material of strength 0 is still marked as
    // present.
    if (inputs.reflection) {
        request.reflection_strength = inputs.reflection->strength;
        request.reflection_roughness = inputs.reflection->roughness;
        request.reflection_material_present = 1;
    }
    request.effects_off = effectsOff ? 1 : 0;
    request.temporal_vertex = view.temporal_vertex_program;
    request.fragment_hooks = view.fragment_hook_layout;
    request.vertex_source_identity = view.vertex_source_identity;
    request.fragment_source_identity = view.fragment_source_identity;
    request.surface_lighting_built = inputs.surface_lighting_built ? 1 : 0;
    request.material_word = inputs.material_word;
    request.relief_unit = inputs.relief_unit;
    // Has to come last. It passes the request to the feature resolver and tests effects_off, so
    // the fields above must already hold their final values.
    BuildNativePicaDrawGuideRoles(view, inputs.isolated, effects, request);
    return request;
}

// Works in two passes over the same request: first the roles that follow from the view alone, then
// the scene guides, which depend on the features resolved from the request so far. `effects_off`
// must be set before the call.
void BuildNativePicaDrawGuideRoles(const Renderer3ds::PicaDrawView& view, bool isolated,
                                   const Tavro::EffectsSettings& effects, Tavro::PicaShaderPipelineRequest& request) {
    // Only the low four bits of the write mask count, and operation mode 3 never gives a colour
    // target. Mode 0 with mask 0x1 gives 1, mode 0 with mask 0 gives 0, and mode 3 with mask 0xF
    // gives 0.
    request.color_target = view.fragment_operation_mode != 3 && (view.color_write_mask & 0xFu) != 0 ? 1 : 0;
    const bool scene = view.composition_domain == 1;
    // Backdrops of the scene are what outlines are drawn against.
    request.outline_canvas = scene && view.composition_layer == kAtmosphereLayer ? 1 : 0;
    request.outline_canvas_toon = 0;
    request.isolated = isolated ? 1 : 0;
    // Cleared before the resolver sees the request, so that a request used before cannot carry old
    // guides into the answer. The early returns below leave the guides cleared.
    request.scene_domain = {};
    // Draws outside domain 1 and draws with effects off stop here with no scene guides.
    if (!scene || request.effects_off == 1) return;
    // The resolver reads the request, so the canvas and isolation roles had to be written before
    // this call.
    const std::uint32_t features = Tavro::ResolvePicaDrawInstrumentationFeatures(request, effects);
    if (!Tavro::HasFeature(features, Feature::SceneDomainGuides)) return;
    // This guide follows the ambient occlusion mode in the settings, while the next two follow
    // feature bits. All three are reached only when the scene-domain feature is set.
    request.scene_domain.ambient = effects.AO.Mode != Tavro::AmbientOcclusionMode::Off ? 1 : 0;
    request.scene_domain.normal = Tavro::HasFeature(features, Feature::NormalGuide) ? 1 : 0;
    request.scene_domain.albedo = Tavro::HasFeature(features, Feature::DiffuseAlbedoGuide) ? 1 : 0;
}

// Looks at the features that were applied, not the ones requested: a draw that asked for the maps
// but was resolved without them answers false.
bool NativePicaResultAppliesMaterialMaps(const Tavro::PicaShaderPipelineResult& result) {
    return Tavro::HasFeature(result.applied_features, Feature::Pbr);
}

// Copies the draw's view and puts the resolved texts, keys, identities and hook layout in place of
// the guest's. State and target fields stay the draw's. The caller's view is left alone, because
// the uber path still needs the guest texts and keys from it.
Renderer3ds::PicaDrawView NativePicaPipelineView(const Renderer3ds::PicaDrawView& view,
                                                 const Tavro::PicaShaderPipelineResult& result) {
    Renderer3ds::PicaDrawView pipelineView = view;
    pipelineView.vertex_source = result.vertex_source;
    pipelineView.vertex_shader_key = result.vertex_shader_identity;
    pipelineView.vertex_source_identity = result.vertex_source_identity;
    pipelineView.fragment_source = result.fragment_source;
    pipelineView.fragment_shader_key = result.fragment_shader_identity;
    pipelineView.fragment_source_identity = result.fragment_source_identity;
    pipelineView.fragment_hook_layout = result.fragment_hooks;
    return pipelineView;
}

// Replaces only the fragment side. The vertex side stays as resolved in `pipelineView`, so a
// vertex variant chosen for the draw is also used with the uber fragment.
Renderer3ds::PicaDrawView NativePicaUberView(const Renderer3ds::PicaDrawView& pipelineView,
                                             const Renderer3ds::PicaDrawView& view) {
    Renderer3ds::PicaDrawView uberView = pipelineView;
    uberView.fragment_shader_key = view.uber_fragment_key;
    uberView.fragment_source = view.uber_fragment_source;
    uberView.fragment_source_identity = view.uber_fragment_source_identity;
    uberView.fragment_hook_layout = view.uber_fragment_hook_layout;
    return uberView;
}

Renderer3ds::NativePicaProgramKey NativePicaDrawProgramKey(const Tavro::PicaShaderPipelineResult& result,
                                                           std::uint32_t descriptorSchema, bool bridgeAvailable) {
    // Identities stand in for the texts in the key. If an unidentified source were let through,
    // different shaders could meet under one key and share a program, so this throws instead.
    if (!Identified(result.vertex_source_identity) || !Identified(result.fragment_source_identity)) {
        throw std::invalid_argument("shader modules require effective source identities");
    }
    // The output layout is part of the key, so two results with equal sources but different
    // layouts get separate programs. So does a change in whether the bridge is available.
    return {result.vertex_source_identity, result.fragment_source_identity, descriptorSchema, bridgeAvailable,
            result.fragment_outcome.output_layout};
}

// Looks for ready-made words for a vertex text, matching on length and both hashes. The first
// usable entry in table order wins, and null tells the caller that there are none. The pointer
// refers into `artifacts`, whose storage must stay alive while it is used.
const Renderer3ds::PicaVertexArtifact* FindNativePicaVertexArtifact(
    std::span<const Renderer3ds::PicaVertexArtifact> artifacts, std::string_view vertexSource) {
    // Returns before the text is hashed, as the hash would have nothing to be compared with.
    if (artifacts.empty()) return nullptr;
    const Renderer3ds::PicaShaderSourceIdentity identity = Tavro::IdentifyPicaAotShaderSource(vertexSource);
    for (const Renderer3ds::PicaVertexArtifact& artifact : artifacts) {
        // Entries without hashes are skipped, so a blank entry cannot match even a text whose
        // identity came out as zero.
        if (artifact.source_hash_a == 0 || artifact.source_hash_b == 0) continue;
        if (artifact.source_length != vertexSource.size() || artifact.source_hash_a != identity.hash_a ||
            artifact.source_hash_b != identity.hash_b) {
            continue;
        }
        // A SPIR-V header takes five words, so anything shorter cannot be a module. An entry that
        // fails here does not end the search, and a later one with the same identity can still be
        // taken.
        if (artifact.spirv_words == nullptr || artifact.spirv_word_count < 5 || artifact.spirv_words[0] != kSpirvMagic) {
            continue;
        }
        return &artifact;
    }
    return nullptr;
}

// Returns the table's entry for the resolved shaders. On a miss it makes the entry, takes
// ready-made vertex words if there are any, and submits the rest as a preparation. With a queue
// the returned program may still be unfinished, and the pipeline choice adopts it later.
NativePicaShaderProgram& FindOrCreateNativePicaDrawProgram(Renderer3ds::NativePicaProgramTables& tables,
                                                          const Renderer3ds::PicaDrawView& view,
                                                          const Tavro::PicaShaderPipelineResult& result,
                                                          const NativePicaProgramServices& services,
                                                          NativePicaProgramCounters& counters, bool* created) {
    const Renderer3ds::NativePicaProgramKey key =
        NativePicaDrawProgramKey(result, view.identity.schema_version, services.bridge_available);
    // The domain picks the table and is not part of the key, so the same sources used in two
    // domains give two programs.
    Renderer3ds::NativePicaProgramTable& table = tables.ForDomain(static_cast<std::uint8_t>(result.domain));
    auto found = table.find(key);
    // Has to be noted before the insertion below, which makes `found` point at the new entry.
    if (created != nullptr) *created = found == table.end();
    if (found == table.end()) {
        NativePicaShaderProgram program = Renderer3ds::MakeNativePicaShaderProgram(key);
        auto preparation = std::make_shared<Renderer3ds::NativePicaProgramPreparation>();
        // The words are copied into the program, so it does not depend on the artifact table
        // afterwards.
        if (const auto* artifact = FindNativePicaVertexArtifact(view.title_vertex_artifacts, result.vertex_source)) {
            program.vertex_spirv.assign(artifact->spirv_words, artifact->spirv_words + artifact->spirv_word_count);
            counters.prebuilt_vertex_hits.fetch_add(1, std::memory_order_relaxed);
        } else {
            // The text goes into the preparation, and the flag tells that the vertex stage still
            // has to be made.
            preparation->vertex_text = result.vertex_source;
            preparation->prepare_vertex = true;
        }
        // Fragment work is asked for only when the bridge can use it. With ready-made vertex words
        // and no bridge neither flag gets set, and no preparation is submitted.
        if (services.bridge_available) {
            preparation->fragment_text = result.fragment_source;
            preparation->prepare_nri_fragment = true;
        }
        // Both identities are written in decimal: vertex 12 and fragment 34 give
        // "native_pica_12_34".
        preparation->label = "native_pica_" + std::to_string(result.vertex_shader_identity) + "_" +
                             std::to_string(result.fragment_shader_identity);
        preparation->descriptor_schema = view.identity.schema_version;
        preparation->canonical_pipeline_id = view.identity.pipeline;
        preparation->fragment_shader_key = result.fragment_shader_identity;
        preparation->settings_revision = services.inventory_epoch;
        if (preparation->prepare_vertex || preparation->prepare_nri_fragment) {
            // The program keeps shared ownership of the preparation, which is how a finished one
            // can be adopted from the table entry on a later draw.
            program.preparation = preparation;
            // Counts only preparations that go to a queue. Without one the submission below still
            // takes place but is not counted.
            if (services.queue != nullptr) ++counters.queued_preparations;
            Renderer3ds::SubmitNativePicaProgramPreparation(preparation, services.queue, services.resolve);
        }
        // Moves the local program into the table. From here on only the table's entry may be used.
        found = table.emplace(key, std::move(program)).first;
    }
    NativePicaShaderProgram& program = found->second;
    // Without a queue the program is adopted here with waiting allowed, on a hit as well as on a
    // miss. With a queue this is left to the pipeline choice, which decides whether the draw can
    // afford to wait.
    if (services.queue == nullptr) Renderer3ds::AdoptNativePicaProgram(program, true, services.adoption);
    return program;
}

// Tries three sources in order and returns at the first that is ready: the specialised pipeline
// without waiting, the uber pipeline, then the specialised one with waiting. The choice's program,
// view and pipeline always belong together. Only the last step can return a choice whose pipeline
// is null.
NativePicaPipelineChoice ChooseNativePicaDrawPipeline(const Renderer3ds::PicaDrawView& view,
                                                      const Renderer3ds::PicaDrawView& pipelineView,
                                                      const Tavro::PicaShaderPipelineResult& result,
                                                      NativePicaShaderProgram& program,
                                                      const NativePicaPipelineServices& services,
                                                      NativePicaPipelineCounters& counters) {
    NativePicaPipelineChoice choice;
    choice.program = &program;
    choice.view = pipelineView;

    // Uber mode skips this attempt altogether. Otherwise `false` asks for adoption without a wait,
    // and a program that is not ready sends the draw on to the uber path.
    if (!services.uber_mode && services.adopt(program, false)) {
        bool pending = false;
        // The fields are specialised, coverage, vulkan_required and acquisition. With a queue the
        // pipeline is only polled for, while without one it is made within this call.
        const NativePicaPipelineAsk ask{true, false, false,
                                        services.has_queue ? NativePicaDrawAcquisition::Polling
                                                           : NativePicaDrawAcquisition::Blocking};
        const Renderer3ds::PicaDevicePipelineRecord* pipeline = services.pipeline(pipelineView, program, ask, &pending);
        // Both tests are needed, since a record can come back while its pipeline is still pending,
        // and such a record must not be drawn with yet.
        if (!pending && pipeline != nullptr) {
            ++counters.specialised_draws;
            choice.pipeline = pipeline;
            return choice;
        }
    }

    // This reason stands if the view has no uber fragment text or there is no resolver. A failed
    // resolution replaces it with its own, and a pipeline that is not ready replaces it below.
    NativePicaUberUnavailable reason = NativePicaUberUnavailable::NotPaired;
    const bool uberFragment = !view.uber_fragment_source.empty();
    if (services.uses_always_available && uberFragment && services.resolve_uber) {
        NativePicaShaderProgram* uber = services.resolve_uber(result, view, &reason);
        if (uber != nullptr) {
            Renderer3ds::PicaDrawView uberView = NativePicaUberView(pipelineView, view);
            bool pending = false;
            // Times the pipeline request only, not the program resolution before it. The time is
            // added even if the pipeline turns out not to be ready, so the total also covers
            // attempts that gave no uber draw.
            const auto start = std::chrono::steady_clock::now();
            const Renderer3ds::PicaDevicePipelineRecord* pipeline = services.pipeline(
                uberView, *uber, {false, false, false, NativePicaDrawAcquisition::OwnedOnly}, &pending);
            AddTime(MillisecondsSince(start), counters.uber_total_ms, counters.uber_max_ms);
            if (pipeline == nullptr || pending) {
                reason = NativePicaUberUnavailable::PipelineNotReady;
            } else {
                ++counters.uber_draws;
                const std::uint32_t decisions = result.fragment_outcome.effect_decisions;
                // Each of these bits of the decision word has its own counter, at the bit's place
                // in this list. Decisions 0x41 have bits 0 and 6 set and raise counters 0 and 2,
                // and 0x1002 raises counters 1 and 3.
                constexpr std::array<std::uint32_t, 4> kDecisionBits{0, 1, 6, 12};
                for (std::size_t i = 0; i < kDecisionBits.size(); ++i) {
                    if ((decisions >> kDecisionBits[i] & 1u) != 0) ++counters.uber_decision_draws[i];
                }
                // If the resolver hands back the draw's own program, the draw is counted under
                // both headings.
                if (uber == &program) ++counters.specialised_draws;
                choice.pipeline = pipeline;
                // Program and view are changed together with the pipeline, because the coverage
                // pipeline is later asked for from these fields.
                choice.program = uber;
                choice.uber = true;
                choice.view = uberView;
                return choice;
            }
        }
    }

    // Reached only if no uber pipeline was taken, in uber mode as well as after a specialised
    // pipeline that was not ready.
    if (services.uses_always_available) {
        const auto code = static_cast<std::size_t>(reason);
        // Codes beyond the counters land in the last one. With five counters, code 7 would raise
        // the one at index 4.
        ++counters.uber_unavailable_draws[std::min(code, kNativePicaUberReasons - 1)];
        // Only a missing pair is written here. When the resolver was asked and refused, it has its
        // own line for the reason.
        if (reason == NativePicaUberUnavailable::NotPaired && services.diagnostic) {
            services.diagnostic(FormatNativePicaUberNoPairLine(view, services.dependency_flush, result.requested_features));
        }
    }
    // The clock starts before the adoption, so waiting for the shader words counts as blocking
    // time along with making the pipeline.
    const auto start = std::chrono::steady_clock::now();
    services.adopt(program, true);
    // Nothing is returned through `pending` here, as a blocking request is not polled again.
    choice.pipeline =
        services.pipeline(pipelineView, program, {true, false, false, NativePicaDrawAcquisition::Blocking}, nullptr);
    // Without a queue this kind of request is the normal course, so blocking is counted only where
    // a queue could have spared the draw the wait.
    if (services.has_queue) {
        ++counters.blocking_draws;
        AddTime(MillisecondsSince(start), counters.blocking_total_ms, counters.blocking_max_ms);
    }
    return choice;
}

// Asks for the pipeline that matches the draw's own choice, or gives null if the result has no
// outline coverage or no program was chosen. An owned draw with an uber choice asks with {false,
// true, false, OwnedOnly}, and a plain draw with the same choice asks with {false, true, true,
// Blocking}.
const Renderer3ds::PicaDevicePipelineRecord* NativePicaDrawCoveragePipeline(const NativePicaPipelineChoice& choice,
                                                                           const Tavro::PicaShaderPipelineResult& result,
                                                                           bool ownedDraw,
                                                                           const NativePicaPipelineServices& services) {
    if (result.fragment_outcome.outline_coverage != 1 || choice.program == nullptr) return nullptr;
    const NativePicaPipelineAsk ask{!choice.uber, true, !ownedDraw,
                                    ownedDraw && choice.uber ? NativePicaDrawAcquisition::OwnedOnly
                                                             : NativePicaDrawAcquisition::Blocking};
    return services.pipeline(choice.view, *choice.program, ask, nullptr);
}

// Only the first character decides: "1" and "10" switch it on, while null, "" and "0" leave it
// off.
bool NativePicaUberDiagnosticsSwitch(const char* value) { return value != nullptr && value[0] == '1'; }

bool NativePicaUberDiagnosticsEnabled() {
    // The environment is read on the first call only. Changing the variable while the program runs
    // has no effect.
    static const bool enabled = NativePicaUberDiagnosticsSwitch(std::getenv("CORVANE_UBER_DIAGNOSTICS"));
    return enabled;
}

// Fragment key and feature word are written in hexadecimal, the sizes and codes in decimal. The
// casts give each argument the exact type its format expects, and snprintf would cut an overlong
// line to the buffer and still terminate it.
std::string FormatNativePicaUberNoPairLine(const Renderer3ds::PicaDrawView& view, bool dependencyFlush,
                                           std::uint32_t requestedFeatures) {
    char line[256];
    std::snprintf(line, sizeof(line),
                  "CORVANE_UBER_NO_PAIR fragment=%016llx bytes=%zu domain=%u op=%u memory_only=%u requested=%08x\n",
                  static_cast<unsigned long long>(view.fragment_shader_key), view.fragment_source.size(),
                  unsigned{view.composition_domain}, unsigned{view.fragment_operation_mode}, dependencyFlush ? 1u : 0u,
                  requestedFeatures);
    return line;
}

// The whole value has to be "1", so "10" leaves this one off. Null is tested first because a
// string_view must not be made from it.
bool NativePicaUberUnavailableDiagnosticsSwitch(const char* value) {
    return value != nullptr && std::string_view(value) == "1";
}

bool NativePicaUberUnavailableDiagnosticsEnabled() {
    // Keeps its own answer, taken once on the first call, separate from the switch for the no-pair
    // lines.
    static const bool enabled = NativePicaUberUnavailableDiagnosticsSwitch(std::getenv("CORVANE_UBER_DIAGNOSTICS"));
    return enabled;
}

// Taken from the guest view, not from the resolved result, so the keys stay the same whichever
// variant the effects gave the draw.
Renderer3ds::NativePicaUberDrawKeys NativePicaUberDrawKeysOf(const Renderer3ds::PicaDrawView& view) {
    return {view.identity.vertex_program, view.vertex_shader_key, view.fragment_shader_key};
}

namespace {

// Where effect programs sample the shadow atlases; the uber texts declare all three.
constexpr Renderer3ds::PicaNriFragmentShaderExtensions kUberFragmentExtensions{
    "pica_vsm_atlas", "pica_point_shadow_atlas", "pica_contact_shadow"};

// The render-interface form of `text` and its words in `table`; `made` false when the form cannot be made.
struct UberFragmentMatch {
    // Refers to words kept elsewhere and owns nothing. Empty words with `made` true mean that the
    // form exists but the table has no entry for it, which is reported differently from a form
    // that could not be made.
    std::span<const std::uint32_t> words;
    Tavro::PicaAotShaderSourceIdentity identity;
    bool made = false;
};

// Converts the text first and identifies the converted source, because that identity is what the
// table is searched with. Empty text and an invalid conversion both return with `made` false and
// no words.
UberFragmentMatch MatchUberFragment(std::string_view text, std::span<const Renderer3ds::PicaFragmentArtifact> table) {
    UberFragmentMatch match;
    if (text.empty()) return match;
    const Renderer3ds::PicaNriFragmentShaderVariant variant =
        Renderer3ds::BuildPicaNriFragmentShaderVariant(text, kUberFragmentExtensions);
    if (!variant.valid) return match;
    match.made = true;
    match.identity = Tavro::IdentifyPicaAotShaderSource(variant.source);
    const Tavro::PicaFragmentArtifactTable tables[] = {table};
    match.words = Tavro::FindPicaFragmentSpirv(tables, match.identity, true);
    return match;
}

// The two hashes are the first halves of the resolved sources' identities, in decimal, while the
// feature words are in hexadecimal.
std::string FormatNativePicaUberUnavailableLine(NativePicaUberUnavailable reason,
                                                const Tavro::PicaShaderPipelineResult& result) {
    char line[256];
    std::snprintf(line, sizeof(line),
                  "CORVANE_UBER_UNAVAILABLE reason=%u features=%08x bits=%08x vertex=%llu fragment=%llu bytes=%zu\n",
                  static_cast<unsigned>(reason), result.applied_features,
                  result.fragment_outcome.decisions.interface_flags,
                  static_cast<unsigned long long>(result.vertex_source_identity.hash_a),
                  static_cast<unsigned long long>(result.fragment_source_identity.hash_a),
                  static_cast<std::size_t>(result.fragment_source_identity.source_length));
    return line;
}

}  // namespace

// Returns a program whose vertex and fragment words are both ready-made, or null with the reason
// in `unavailable`. Nothing is compiled here. Failures are stored like successes, so a later draw
// with the same key gets the stored answer without another search. `unavailable` is written only
// on failure.
NativePicaShaderProgram* ResolveNativePicaUberProgram(Renderer3ds::NativePicaUberPrograms& programs,
                                                      const Tavro::PicaShaderPipelineResult& result,
                                                      const Renderer3ds::PicaDrawView& view,
                                                      const NativePicaUberServices& services,
                                                      NativePicaUberUnavailable& unavailable) {
    if (!Identified(result.vertex_source_identity) || !Identified(result.fragment_source_identity)) {
        throw std::invalid_argument("shader modules require effective source identities");
    }
    // The bridge field is fixed to true, since these programs are made for the bridge alone. The
    // guest keys join the resolved identities, so draws that share a result but differ in their
    // guest programs keep separate entries.
    const Renderer3ds::NativePicaUberProgramKey key{
        {result.vertex_source_identity, result.fragment_source_identity, view.identity.schema_version, true,
         result.fragment_outcome.output_layout},
        NativePicaUberDrawKeysOf(view)};
    auto found = programs.programs.find(key);
    if (found == programs.programs.end()) {
        NativePicaShaderProgram program = Renderer3ds::MakeNativePicaShaderProgram(key.identity);
        // The entry begins as unavailable, with all eight guide bits set, and is made available
        // only once both stages have their words.
        program.available = false;
        program.uber = true;
        program.unavailable_reason = NativePicaUberUnavailable::NotPaired;
        program.guide_writes = 0xFF;
        program.fragment_source = Tavro::IdentifyPicaAotShaderSource(view.fragment_source);

        // Looked up before the fragment is dealt with, but a missing vertex is judged only
        // afterwards, together with the other reasons.
        const Renderer3ds::PicaVertexArtifact* vertex =
            FindNativePicaVertexArtifact(view.title_vertex_artifacts, result.vertex_source);
        std::span<const std::uint32_t> fragmentWords;
        bool made = false;
        bool effectsRefused = false;
        // Bit 1 is the temporal vertex variant's: the fragment program has no effect of its own then.
        if ((result.applied_features & ~0x2u) != 0) {
            // Applied features 0x6 come here, because 0x4 is left once bit 1 is masked out. With
            // 0x2 or 0 the plain fragment in the other branch is enough.
            const Tavro::PicaEffectDecisions& decisions = result.fragment_outcome.decisions;
            Tavro::PicaUberEffectProgramRequest request;
            request.source = view.fragment_source;
            request.hooks = view.fragment_hook_layout;
            // The fragment may read only what the resolved vertex variant writes, so both input
            // switches follow the vertex outputs of the result.
            request.clip_motion_inputs = result.vertex_temporal_outputs != 0;
            request.surface_normal_input = result.vertex_surface_outputs != 0;
            // gl_PrimitiveID in a fragment program needs the geometry feature.
            request.seams_available = request.surface_normal_input && services.geometry_shaders;
            request.source_identity = program.fragment_source;
            // Asked before any text is built, so a refused combination adds nothing to the cache
            // of effect fragments.
            if (!Tavro::PicaUberEffectSupports(decisions, request)) {
                effectsRefused = true;
            } else {
                // Packs the inputs the text depends on: 1 for motion, 2 for the normal, 4 for
                // seams. Motion and normal with geometry shaders give 7, and the normal alone
                // without them gives 2. Seams need the normal, so 4 never appears without 2.
                const std::uint8_t switches = static_cast<std::uint8_t>(
                    (request.clip_motion_inputs ? 1u : 0u) | (request.surface_normal_input ? 2u : 0u) |
                    (request.seams_available ? 4u : 0u));
                // The effect decisions are not part of this key because the request for the text
                // does not hold them. Draws that differ only in their decisions therefore share
                // one fragment.
                const auto cacheKey = std::pair(key.draw_keys, switches);
                auto artifact = programs.effect_fragments.find(cacheKey);
                if (artifact == programs.effect_fragments.end()) {
                    // Building and converting the text is the costly part and happens only on a
                    // miss. A form that could not be made is stored as well, so it is not tried
                    // again.
                    const UberFragmentMatch match =
                        MatchUberFragment(Tavro::BuildPicaUberEffectProgram(request), services.uber_fragments);
                    artifact = programs.effect_fragments
                                   .emplace(cacheKey, Renderer3ds::UberSupersetArtifact{match.words, match.identity,
                                                                                        match.made})
                                   .first;
                }
                fragmentWords = artifact->second.words;
                made = artifact->second.made;
                program.nri_fragment_source = artifact->second.identity;
                program.uses_uber_effects = true;
                // Bit 0 is always added to the locations the decisions write, so 0b110 becomes
                // 0b111. This replaces the initial 0xFF, which the plain branch keeps.
                program.guide_writes = static_cast<std::uint8_t>(decisions.written_locations | 1u);
            }
        } else {
            // No effect is left for the fragment, so the guest's own text is converted and looked
            // up in the native table instead of the uber one.
            const UberFragmentMatch match = MatchUberFragment(view.fragment_source, services.native_fragments);
            fragmentWords = match.words;
            made = match.made;
            if (made) program.nri_fragment_source = match.identity;
        }

        if (effectsRefused) {
            // The order of the tests picks the reason when several apply. Refused effects come
            // first, because the fragment was then never tried and `made` is false for that reason
            // alone.
            program.unavailable_reason = NativePicaUberUnavailable::EffectsNotServed;
        } else if (vertex == nullptr) {
            program.unavailable_reason = NativePicaUberUnavailable::NoVertexArtifact;
        } else if (!made) {
            program.unavailable_reason = NativePicaUberUnavailable::NoNriFragmentText;
        } else if (fragmentWords.empty()) {
            program.unavailable_reason = NativePicaUberUnavailable::NoFragmentArtifact;
        } else {
            // Both stages are copied, so the program owns its words and no longer depends on the
            // tables.
            program.vertex_spirv.assign(vertex->spirv_words, vertex->spirv_words + vertex->spirv_word_count);
            program.nri_fragment_spirv.assign(fragmentWords.begin(), fragmentWords.end());
            program.nri_fragment_available = true;
            program.words_ready = true;
            program.available = true;
            ++programs.made;
        }
        // Sits inside the creation step, so a key is reported once and not for each draw that
        // meets it.
        if (!program.available && services.diagnostic) {
            services.diagnostic(FormatNativePicaUberUnavailableLine(program.unavailable_reason, result));
        }
        // Unavailable programs are inserted too, and that is what keeps the search from being
        // repeated.
        found = programs.programs.emplace(key, std::move(program)).first;
    }
    NativePicaShaderProgram& program = found->second;
    if (program.available) return &program;
    unavailable = program.unavailable_reason;
    return nullptr;
}

// Fills the services from the adapter and the built-in artifact tables, then resolves against the
// backend's store. `reason` may be null and is written only if no program was found.
GfxRenderingAPIVulkan::NativePicaShaderProgram* GfxRenderingAPIVulkan::ResolveUberNativePicaProgram(
    const Tavro::PicaShaderPipelineResult& result, const Renderer3ds::PicaDrawView& view,
    NativePicaUberUnavailable* reason) {
    NativePicaUberServices services;
    services.geometry_shaders = mAdapter->mGeometryShaderSupported;
    services.uber_fragments = Tavro::UberFragmentArtifacts();
    services.native_fragments = Renderer3ds::NativeFragmentArtifacts();
    if (NativePicaUberUnavailableDiagnosticsEnabled()) {
        services.diagnostic = [](const std::string& line) { std::fputs(line.c_str(), stderr); };
    }
    NativePicaUberUnavailable unavailable = NativePicaUberUnavailable::NotPaired;
    NativePicaShaderProgram* program =
        ResolveNativePicaUberProgram(mShaderStores->mUberPrograms, result, view, services, unavailable);
    if (program == nullptr && reason != nullptr) *reason = unavailable;
    return program;
}

// Resolves the draw's effective shaders through the pipeline cache. The same `effects` object goes
// into the request and to the cache, so both see the same settings. With effects off that is the
// static set, not the frame's.
const Tavro::PicaShaderPipelineResult& VulkanPicaDrawStages::ResolveNativePicaDrawShaders(
    GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, const NativePicaShaderDrawInputs& inputs,
    bool* cacheHit) {
    const Tavro::EffectsSettings& effects = NativePicaShaderEffects(r.mFrameSettings->settings.Effects, inputs);
    const Tavro::PicaShaderPipelineRequest request = BuildNativePicaShaderPipelineRequest(view, inputs, effects);
    const Tavro::PicaShaderPipelineResult& result = Tavro::ResolvePicaShaderPipeline(
        r.mPicaDraw->mPicaShaderPipelineCache, r.mShaderStores->mVariantRequests, view.identity.pipeline, request,
        effects, r.mFrameSettings->settings, r.mFrameSettings->revision, cacheHit);
    const std::uint32_t schema = view.identity.schema_version;
    // Both stages are observed after each resolution, whether or not the cache already held the
    // result.
    r.mShaderStores->mEffectiveShaderInventory.Observe(Tavro::PicaAotShaderStage::Vertex, result.vertex_source, schema,
                                                       view.identity.pipeline, result.vertex_shader_identity,
                                                       r.mFrameSettings->revision);
    r.mShaderStores->mEffectiveShaderInventory.Observe(Tavro::PicaAotShaderStage::Fragment, result.fragment_source,
                                                       schema, view.identity.pipeline, result.fragment_shader_identity,
                                                       r.mFrameSettings->revision);
    return result;
}

// Gathers the backend's services and hands over to the table lookup. They are collected for each
// call, so a change in the bridge or the queue is seen by the next draw.
GfxRenderingAPIVulkan::NativePicaShaderProgram& VulkanPicaDrawStages::ResolveNativePicaDrawProgram(
    GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, const Tavro::PicaShaderPipelineResult& result) {
    NativePicaProgramServices services;
    services.bridge_available = r.mPicaPipelines->mNriPicaPipelineBridge.Available();
    // The plain pointer leaves ownership with the preparation state. Null makes the program be
    // adopted within the call.
    services.queue = r.mPreparation->mPreparationQueue.get();
    // Holds the backend by reference, so it must not be called once the backend is gone.
    services.resolve = [&r](std::string_view text, Tavro::PicaAotShaderStage stage, bool vertex, const char* name) {
        return r.ResolveNativePicaShaderSpirv(text, stage, vertex, name);
    };
    services.adoption = {&r.mShaderStores->mEffectiveShaderInventory, r.mShaderStores->mAotStrict,
                         &r.mShaderStores->mNativePicaProgramWaits};
    services.inventory_epoch = r.mFrameSettings->revision;
    return FindOrCreateNativePicaDrawProgram(r.mShaderStores->mNativePicaPrograms, view, result, services,
                                             r.mPicaDraw->mNativePicaDrawProgramCounters);
}

// While effects are held back, prepares the program and pipeline this draw will need once they
// run, and records both as outstanding work. Nothing is drawn from here. `inputs` comes by value
// because two of its fields are replaced by their values under the held effects.
void VulkanPicaDrawStages::PrepareHeldNativePicaDrawProgram(GfxRenderingAPIVulkan& r,
                                                            const Renderer3ds::PicaDrawView& view,
                                                            NativePicaShaderDrawInputs inputs) {
    FrameSettingsStep& frame = *r.mFrameSettings;
    // There is nothing to do without held effects. Draws with effects off use the same static
    // settings before and after, and without a queue there is nothing to prepare ahead of time.
    if (!frame.heldEffects || NativePicaShaderEffectsOff(inputs) || r.mPreparation->mPreparationQueue == nullptr) {
        return;
    }
    // The draw as the frames will resolve it once the effects run: classified under them, with the
    // reflection material their rules give it.
    const SwappedWhileInScope<Tavro::EffectsSettings> held(frame.settings.Effects, *frame.heldEffects);
    // Must come after the exchange above, because the classification reads the backend's settings,
    // which are the held ones for the rest of this function.
    const PicaDrawClassification classification = ClassifyNativePicaDraw(r, view);
    const PicaDrawReflectionProfile reflection =
        VulkanPicaDrawSteps::ResolveNativePicaReflectionProfile(r, view, classification);
    inputs.directional_shadow_receiver = classification.directionalShadowReceiver;
    // Cleared first, so a material the caller found under the current effects does not survive
    // when the held ones match none.
    inputs.reflection.reset();
    if (reflection.matched && reflection.resolution) {
        inputs.reflection =
            Tavro::PicaReflectionMaterialValues{reflection.resolution->reflectivity, reflection.resolution->roughness};
    }
    const Tavro::PicaShaderPipelineResult& result = ResolveNativePicaDrawShaders(r, view, inputs, nullptr);
    NativePicaShaderProgram& program = ResolveNativePicaDrawProgram(r, view, result);
    Renderer3ds::NativePicaHeldPreparations& prepared = r.mPreparation->mHeldEffectPrograms;
    prepared.Add(program.preparation);
    // Once the program is made, its pipeline for the guides of the held effects' frames is asked for as
    // well. With a fixed count of held frames the last one makes what is left, so that the next runs them.
    const bool last = frame.fixedPreparationFrames != 0 && frame.heldFrames >= frame.fixedPreparationFrames;
    // Waits only in the last frame. In the others an unfinished program ends the call here, the
    // settings are traded back, and a later draw can ask again.
    if (!r.AdoptNativePicaProgram(program, last)) return;
    // Exchanged only around the pipeline request, so that it is made for the held frames' guides.
    // The guards end in reverse order, the contract first and then the effects.
    const SwappedWhileInScope<std::uint8_t> contract(frame.attachmentContract, frame.heldAttachmentContract);
    bool pending = false;
    const NativePicaPipelineServices services = VulkanPicaDrawSteps::NativePicaDrawPipelineServices(r, result);
    const Renderer3ds::PicaDevicePipelineRecord* pipeline =
        services.pipeline(NativePicaPipelineView(view, result), program,
                          {true, false, false, NativePicaDrawAcquisition::Polling}, &pending);
    // Only a pipeline still being made is recorded. One that is ready needs no more waiting for,
    // and a null one has no id to record.
    if (pipeline != nullptr && pending) prepared.AddPipeline(pipeline->id);
}

// Bundles the backend's calls for the pipeline choice. The callbacks hold the backend and `result`
// by reference, so the services must be used up while both are alive, as the callers here do
// within their own call.
NativePicaPipelineServices VulkanPicaDrawSteps::NativePicaDrawPipelineServices(
    GfxRenderingAPIVulkan& r, const Tavro::PicaShaderPipelineResult& result) {
    NativePicaPipelineServices services;
    services.adopt = [&r](NativePicaShaderProgram& program, bool wait) {
        return r.AdoptNativePicaProgram(program, wait);
    };
    services.pipeline = [&r, &result](const Renderer3ds::PicaDrawView& view, NativePicaShaderProgram& program,
                                      const NativePicaPipelineAsk& ask, bool* pending) {
        // The view and program may be the uber ones, but domain and features always come from the
        // captured result. The acquisition is cast by value, so both enumerations have to keep the
        // same numbering.
        return r.GetOrCreateNativePicaPipeline(
            view, program, result.fragment_outcome.reactive_world != 0, result.domain,
            static_cast<Tavro::PicaShaderInstrumentationFeature>(result.requested_features),
            static_cast<Tavro::PicaShaderInstrumentationFeature>(result.applied_features), ask.specialised,
            ask.coverage, ask.vulkan_required, static_cast<NativePicaPipelineAcquisition>(ask.acquisition), pending);
    };
    services.resolve_uber = [&r](const Tavro::PicaShaderPipelineResult& resolved, const Renderer3ds::PicaDrawView& view,
                                 NativePicaUberUnavailable* reason) {
        return r.ResolveUberNativePicaProgram(resolved, view, reason);
    };
    services.uses_always_available = r.UsesAlwaysAvailablePrograms();
    services.uber_mode = r.mShaderPreparationMode == ShaderPreparationMode::Uber;
    services.has_queue = r.mPreparation->mPreparationQueue != nullptr;
    if (NativePicaUberDiagnosticsEnabled()) {
        services.diagnostic = [](const std::string& line) { std::fputs(line.c_str(), stderr); };
    }
    // Read when the services are made. It ends up as the memory_only field of the no-pair line.
    services.dependency_flush =
        r.mPicaCompositionSchedule->Purpose() == Renderer3ds::PicaCompositionSchedule::kDependencyFlush;
    return services;
}

// Runs the pipeline choice with the backend's services and counters, and reports to the
// diagnostics if the draw had to block.
NativePicaPipelineChoice VulkanPicaDrawStages::ChooseNativePicaPipeline(GfxRenderingAPIVulkan& r,
                                                                        const Renderer3ds::PicaDrawView& view,
                                                                        const Tavro::PicaShaderPipelineResult& result,
                                                                        NativePicaShaderProgram& program) {
    NativePicaPipelineCounters& counters = r.mPicaDraw->mNativePicaDrawPipelineCounters;
    // The choice does not say which path it took, so the count is kept here and compared
    // afterwards. It rises only on the blocking path with a queue present.
    const std::uint64_t blocking = counters.blocking_draws;
    NativePicaPipelineChoice choice =
        ChooseNativePicaDrawPipeline(view, NativePicaPipelineView(view, result), result, program,
                                     VulkanPicaDrawSteps::NativePicaDrawPipelineServices(r, result), counters);
    if (counters.blocking_draws != blocking) r.mDiagnostics->RecordNriPicaBlockingPipelineDraw();
    return choice;
}

// `choice` must have been made from the same `result`, since the features come from the result
// while the view and program come from the choice.
const Renderer3ds::PicaDevicePipelineRecord* VulkanPicaDrawStages::NativePicaCoveragePipeline(
    GfxRenderingAPIVulkan& r, const NativePicaPipelineChoice& choice, const Tavro::PicaShaderPipelineResult& result,
    bool ownedDraw) {
    return NativePicaDrawCoveragePipeline(choice, result, ownedDraw,
                                          VulkanPicaDrawSteps::NativePicaDrawPipelineServices(r, result));
}

const NativePicaPipelineCounters& VulkanPicaDrawStages::NativePicaDrawPipelineCounters(const GfxRenderingAPIVulkan& r) {
    return r.mPicaDraw->mNativePicaDrawPipelineCounters;
}

}  // namespace Fast
