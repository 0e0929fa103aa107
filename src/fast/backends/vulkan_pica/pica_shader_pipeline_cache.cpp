/*
 * Turns a draw's shader pair into the texts and identities to build a pipeline from, either
 * canonical or instrumented for the effects in use. Resolve first finds or audits the canonical
 * entry, which lives as long as the cache, and returns it directly when no feature is wanted.
 * Otherwise it looks up a variant keyed by that entry and the draw state, building it on a miss.
 * Variants last until BeginFrame sees a new frame, so a returned reference must not be kept beyond
 * that. Contract violations throw std::logic_error.
 */
#include "fast/backends/vulkan_pica/pica_shader_pipeline_cache.h"

#include <bit>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "fast/backends/vulkan_pica/pica_instrumentation_features.h"
#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/tavro/shaders/variants/pica_temporal_vertex_variant.h"

namespace Fast::Tavro {

namespace {

using Renderer3ds::PicaFragmentOutputContract;
using Renderer3ds::PicaShaderHookLayout;
using Renderer3ds::PicaShaderSourceIdentity;
using Feature = PicaShaderInstrumentationFeature;

// The shifted seed makes the result depend on order, so equal values in different fields do not
// cancel out.
constexpr std::uint64_t Combine(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// An identity with any part zero counts as not supplied, and the caller then computes it from the
// text.
bool Supplied(const PicaShaderSourceIdentity& identity) {
    return identity.hash_a != 0 && identity.hash_b != 0 && identity.source_length != 0;
}

// The vertex hooks locate the three matrices and both inputs the surface variant transforms.
bool TransformHooksUsable(const Renderer3ds::PicaVertexShaderHookLayout& layout) {
    // Each start is bounded by the count that follows it: 92 + 4 and 93 + 3 both come to 96. The
    // last two are the input indices, limited to 0 through 15.
    const auto& t = layout.transform.bytes;
    return t[0] == 1 && t[2] == 4 && t[4] == 3 && t[6] == 3 && t[1] < 93 && t[3] < 94 && t[5] < 94 && t[7] < 16 &&
           t[8] < 16;
}

// Packs the yes/no draw state for the instrumentation key. BuildVariant also tests the two highest
// bits together as 0x300, so they cannot move on their own. Depth test, depth write and blending
// without the rest give 0x7.
std::uint32_t DrawStateBits(const PicaShaderPipelineRequest& request) {
    const Renderer3ds::PicaVertexShaderHookLayout& layout = request.temporal_vertex.hook_layout;
    std::uint32_t bits = 0;
    bits |= request.depth_test == 1 ? 0x1u : 0u;
    bits |= request.depth_write == 1 ? 0x2u : 0u;
    bits |= request.blend.enabled == 1 ? 0x4u : 0u;
    bits |= request.perspective == 1 ? 0x8u : 0u;
    bits |= request.temporal_effects == 1 ? 0x10u : 0u;
    bits |= request.reflection_material_present == 1 ? 0x20u : 0u;
    bits |= request.water == 1 ? 0x40u : 0u;
    bits |= PicaTypedTemporalVertexContract(request) ? 0x80u : 0u;
    bits |= layout.SurfaceProgram() != nullptr ? 0x100u : 0u;
    bits |= TransformHooksUsable(layout) ? 0x200u : 0u;
    return bits;
}

// What the draw is to its guides; each bit changes the fragment variant.
std::uint8_t GuideRoleBits(const PicaShaderPipelineRequest& request) {
    std::uint8_t bits = 0;
    // Seven bits fill positions 0 to 6 of the byte; an eighth flag still fits, a ninth needs a
    // wider key field.
    bits |= request.color_target != 0 ? 0x1u : 0u;
    bits |= request.outline_canvas != 0 ? 0x2u : 0u;
    bits |= request.outline_canvas_toon != 0 ? 0x4u : 0u;
    bits |= request.isolated != 0 ? 0x8u : 0u;
    bits |= request.scene_domain.ambient != 0 ? 0x10u : 0u;
    bits |= request.scene_domain.normal != 0 ? 0x20u : 0u;
    bits |= request.scene_domain.albedo != 0 ? 0x40u : 0u;
    return bits;
}

// Packs two 3-bit equations and four 4-bit factors into the low 22 bits. Values beyond those
// widths would run into the next field and let different blends share a key. Color equation 1 with
// source color factor 6 and zeros elsewhere gives 1 + (6 << 6) = 385. Whether blending is enabled
// is kept in DrawStateBits.
std::uint32_t BlendWord(const Renderer3ds::NativeBlendState& blend) {
    return std::uint32_t{blend.color_equation} | std::uint32_t{blend.alpha_equation} << 3 |
           std::uint32_t{blend.source_color_factor} << 6 | std::uint32_t{blend.destination_color_factor} << 10 |
           std::uint32_t{blend.source_alpha_factor} << 14 | std::uint32_t{blend.destination_alpha_factor} << 18;
}

float ReliefStrength(AmbientOcclusionRelief relief) {
    switch (relief) {
        case AmbientOcclusionRelief::Subtle: return 1.0f;
        case AmbientOcclusionRelief::Medium: return 2.0f;
        case AmbientOcclusionRelief::Strong: return 3.0f;
        // Every other value, including one outside the enum, means no relief.
        default: return 0.0f;
    }
}

// The output audit a canonical pair must pass: one colour output at location 0, and hooks that agree.
bool CanonicalOutputs(const PicaFragmentOutputContract& contract, const PicaShaderHookLayout& hooks,
                      std::string_view fragment) {
    return contract.CanonicalNative() && hooks.ValidFor(fragment) && hooks.output_contract.output_locations == 1 &&
           hooks.output_contract.color_location == 0 && hooks.output_contract.depth_output == contract.depth_output;
}

// Compares hooks that arrive after an entry was made with the audit stored at its first sight, so
// the text need not be analysed again. An audit with overflow or conflicting outputs never agrees.
bool AgreesWithAudit(const PicaFragmentOutputContract& audited, const PicaFragmentOutputContract& typed) {
    return audited.status == 1 && audited.output_locations == typed.output_locations &&
           audited.color_location == typed.color_location && audited.depth_output == typed.depth_output &&
           audited.location_overflow == 0 && audited.conflicting_outputs == 0;
}

}  // namespace

struct PicaShaderPipelineCache::Impl {
    // Holds the caller's identity numbers as well as the text identities, so one number used for
    // two texts gives two entries, and one text under two numbers does too.
    struct CanonicalKey {
        std::uint64_t vertex_shader_identity = 0;
        std::uint64_t fragment_shader_identity = 0;
        PicaShaderSourceIdentity vertex;
        PicaShaderSourceIdentity fragment;

        bool operator==(const CanonicalKey&) const = default;
    };

    struct CanonicalKeyHash {
        // The hash only picks a bucket; the defaulted comparison decides equality, so a collision
        // costs time but cannot mix up shaders.
        std::size_t operator()(const CanonicalKey& key) const {
            std::uint64_t seed = key.vertex_shader_identity;
            for (const std::uint64_t value :
                 {key.fragment_shader_identity, key.vertex.hash_a, key.vertex.hash_b, key.vertex.source_length,
                  key.fragment.hash_a, key.fragment.hash_b, key.fragment.source_length}) {
                seed = Combine(seed, value);
            }
            return static_cast<std::size_t>(seed);
        }
    };

    // The identity names the entry in variant keys and is replaced when its hooks change. The
    // result is what Resolve returns by reference for a draw without features.
    struct CanonicalEntry {
        std::uint64_t identity = 0;
        PicaFragmentOutputContract audited_contract;  // of the fragment text, from the first sight
        PicaShaderPipelineResult result;
    };

    // Everything about one draw that may change its variant. Effect settings appear only through
    // the feature bits, so settings such as the toon style or relief strength have to stay fixed
    // within a frame; BeginFrame drops the variants before they may differ.
    struct InstrumentationKey {
        std::uint64_t entry_identity = 0;
        std::uint32_t reflection_strength = 0;
        std::uint32_t reflection_roughness = 0;
        std::uint32_t features = 0;
        std::uint16_t framebuffer_width = 0;
        std::uint16_t framebuffer_height = 0;
        std::uint32_t draw_state = 0;
        std::uint32_t blend = 0;
        std::uint8_t fragment_operation_mode = 0;
        std::uint8_t color_write_mask = 0;
        std::uint8_t composition_domain = 0;
        std::uint8_t depth_compare = 0;
        std::uint8_t material = 0;
        std::uint8_t relief_unit = kPicaNoReliefUnit;
        std::uint8_t guide_role = 0;  // GuideRoleBits

        bool operator==(const InstrumentationKey&) const = default;
    };

    struct InstrumentationKeyHash {
        std::size_t operator()(const InstrumentationKey& key) const {
            std::uint64_t seed = key.entry_identity;
            // A field added to the key is compared automatically but has to be listed here to
            // spread the hash.
            for (const std::uint64_t value :
                 {std::uint64_t{key.reflection_strength}, std::uint64_t{key.reflection_roughness},
                  std::uint64_t{key.features}, std::uint64_t{key.framebuffer_width},
                  std::uint64_t{key.framebuffer_height}, std::uint64_t{key.draw_state}, std::uint64_t{key.blend},
                  std::uint64_t{key.fragment_operation_mode}, std::uint64_t{key.color_write_mask},
                  std::uint64_t{key.composition_domain}, std::uint64_t{key.depth_compare}, std::uint64_t{key.material},
                  std::uint64_t{key.relief_unit}, std::uint64_t{key.guide_role}}) {
                seed = Combine(seed, value);
            }
            return static_cast<std::size_t>(seed);
        }
    };

    // Fields that do not apply to the draw keep their defaults, so draws that differ only in those
    // share one variant. BuildVariant still hands the builder the material word and relief unit,
    // which therefore must not affect its output while their features are off.
    static InstrumentationKey MakeInstrumentationKey(std::uint64_t entryIdentity,
                                                     const PicaShaderPipelineRequest& request, std::uint32_t features) {
        InstrumentationKey key;
        key.entry_identity = entryIdentity;
        if (request.reflection_material_present == 1) {
            // Compares the floats by bit pattern: 0.5 becomes 0x3F000000, 0.0 and -0.0 are
            // different keys, and a NaN still matches itself.
            key.reflection_strength = std::bit_cast<std::uint32_t>(request.reflection_strength);
            key.reflection_roughness = std::bit_cast<std::uint32_t>(request.reflection_roughness);
        }
        key.features = features;
        key.framebuffer_width = request.framebuffer_width;
        key.framebuffer_height = request.framebuffer_height;
        key.draw_state = DrawStateBits(request);
        key.blend = BlendWord(request.blend);
        key.fragment_operation_mode = request.fragment_operation_mode;
        key.color_write_mask = request.color_write_mask;
        key.composition_domain = request.composition_domain;
        key.depth_compare = request.depth_compare;
        if (HasFeature(features, Feature::Pbr)) {
            const auto& m = request.material_word;
            // Distinct keys need m[0] within 0 to 3, m[1] and m[2] within 0 to 1 and m[3] within 0
            // to 15. The word {2, 1, 0, 3} packs to 2 + 4 + 0 + 48 = 54.
            key.material = static_cast<std::uint8_t>(m[0] | m[1] << 2 | m[2] << 3 | m[3] << 4);
        }
        if (HasFeature(features, Feature::TextureRelief)) key.relief_unit = request.relief_unit;
        key.guide_role = GuideRoleBits(request);
        return key;
    }

    explicit Impl(PicaFragmentInstrumentationBuilder builder) : fragment_builder(std::move(builder)) {
        canonical.max_load_factor(1.0f);
        instrumented.max_load_factor(1.0f);
    }

    CanonicalEntry& FindOrCreateEntry(const PicaShaderPipelineRequest& request, bool& hit);
    PicaShaderPipelineResult BuildVariant(const CanonicalEntry& entry, const PicaShaderPipelineRequest& request,
                                          const EffectsSettings& effects, std::uint32_t features) const;

    PicaFragmentInstrumentationBuilder fragment_builder;
    std::uint64_t frame_id = 0;
    std::uint64_t output_audits = 0;
    std::uint64_t output_contract_rejects = 0;
    std::uint64_t compatibility_analyses = 0;
    std::uint64_t typed_contract_rejects = 0;
    // Starts at 1, leaving 0 as the value of an entry that was never numbered.
    std::uint64_t next_entry_identity = 1;
    // Counted apart from the map, whose size also includes keys whose shader pair was rejected.
    std::uint64_t canonical_entries = 0;
    bool frame_active = false;
    // Entries sit behind unique_ptr so that references to their results survive growth of the map
    // or the vector.
    std::unordered_map<CanonicalKey, std::vector<std::unique_ptr<CanonicalEntry>>, CanonicalKeyHash> canonical;
    // Inserting may rehash the map, but unordered_map keeps references to its elements valid; only
    // clearing it ends them.
    std::unordered_map<InstrumentationKey, PicaShaderPipelineResult, InstrumentationKeyHash> instrumented;
};

// Finds the entry of a shader pair or audits and stores a new one. The lengths are compared on
// every call, while supplied hashes are recomputed from the text only when no entry exists, so a
// repeated draw with supplied identities does not hash its shaders.
PicaShaderPipelineCache::Impl::CanonicalEntry& PicaShaderPipelineCache::Impl::FindOrCreateEntry(
    const PicaShaderPipelineRequest& request, bool& hit) {
    const bool vertexSupplied = Supplied(request.vertex_source_identity);
    const bool fragmentSupplied = Supplied(request.fragment_source_identity);
    if ((vertexSupplied && request.vertex_source_identity.source_length != request.vertex_source.size()) ||
        (fragmentSupplied && request.fragment_source_identity.source_length != request.fragment_source.size())) {
        throw std::logic_error("canonical PICA shader source identity size mismatch");
    }
    const CanonicalKey key{request.vertex_shader_identity, request.fragment_shader_identity,
                           vertexSupplied ? request.vertex_source_identity
                                          : IdentifyPicaAotShaderSource(request.vertex_source),
                           fragmentSupplied ? request.fragment_source_identity
                                            : IdentifyPicaAotShaderSource(request.fragment_source)};
    // The lookup creates an empty vector before the checks below. If one of them throws, the
    // vector stays empty and the next request with this key goes through the whole audit again.
    auto& entries = canonical[key];
    const bool typedRequest = request.fragment_hooks.ValidFor(request.fragment_source);
    for (const auto& candidate : entries) {
        CanonicalEntry& entry = *candidate;
        // An entry made from analysed hooks is upgraded once, when a request first brings valid
        // typed hooks. After that later hooks are ignored, and a request without typed hooks still
        // gets the typed entry.
        if (entry.result.typed_fragment_hooks == 0 && typedRequest) {
            // Tested before anything is written, so contradicting hooks leave the entry as it was.
            if (!AgreesWithAudit(entry.audited_contract, request.fragment_hooks.output_contract)) {
                ++output_contract_rejects;
                throw std::logic_error("typed PICA fragment hooks contradict audited native outputs");
            }
            // Changes the stored result in place, so references handed out earlier for this entry
            // see the new hooks too.
            entry.result.fragment_hooks = request.fragment_hooks;
            entry.result.typed_fragment_hooks = 1;
            entry.result.direct_fragment_hooks = 1;
            // Variants built from the analysed hooks must not be reused.
            entry.identity = next_entry_identity++;
        }
        hit = true;
        return entry;
    }

    // Only a supplied identity needs this test; a computed one comes from the same text.
    if (vertexSupplied && IdentifyPicaAotShaderSource(request.vertex_source) != key.vertex) {
        throw std::logic_error("canonical PICA vertex source identity mismatch");
    }
    if (fragmentSupplied && IdentifyPicaAotShaderSource(request.fragment_source) != key.fragment) {
        throw std::logic_error("canonical PICA fragment source identity mismatch");
    }
    ++output_audits;
    // Runs even with typed hooks, so that they are held against what the text itself declares.
    const PicaFragmentOutputContract contract = AnalyzePicaFragmentOutputContract(request.fragment_source);
    PicaShaderHookLayout hooks;
    std::uint8_t typed = 0;
    if (typedRequest) {
        hooks = request.fragment_hooks;
        typed = 1;
    } else {
        ++compatibility_analyses;
        hooks = AnalyzePicaFragmentShaderHooks(request.fragment_source);
    }
    // Both checks and the counters come before the entry is made, so a rejected shader uses up no
    // entry identity.
    if (!CanonicalOutputs(contract, hooks, request.fragment_source)) {
        ++output_contract_rejects;
        throw std::logic_error("canonical PICA fragment shader violates native color/depth output ownership");
    }

    auto entry = std::make_unique<CanonicalEntry>();
    entry->identity = next_entry_identity++;
    entry->audited_contract = contract;
    PicaShaderPipelineResult& result = entry->result;
    // The texts are copied, so the request's source views need not outlive the call.
    result.vertex_source = std::string(request.vertex_source);
    result.vertex_shader_identity = request.vertex_shader_identity;
    result.vertex_source_identity = key.vertex;
    result.fragment_source = std::string(request.fragment_source);
    result.fragment_shader_identity = request.fragment_shader_identity;
    result.fragment_source_identity = key.fragment;
    result.fragment_hooks = hooks;
    result.typed_fragment_hooks = typed;
    result.direct_fragment_hooks = typed;
    entries.push_back(std::move(entry));
    ++canonical_entries;
    hit = false;
    return *entries.back();
}

// Starts from a copy of the canonical result and replaces only what a builder actually rewrote.
// The vertex stage goes first because the outputs it ends up with decide which features and inputs
// the fragment stage may use. The requested features stay recorded in full, while applied ones are
// added only for texts that changed.
PicaShaderPipelineResult PicaShaderPipelineCache::Impl::BuildVariant(const CanonicalEntry& entry,
                                                                     const PicaShaderPipelineRequest& request,
                                                                     const EffectsSettings& effects,
                                                                     std::uint32_t features) const {
    PicaShaderPipelineResult result = entry.result;
    result.requested_features = features;
    const std::uint32_t drawState = DrawStateBits(request);
    const bool temporal = HasFeature(features, Feature::TemporalVertex);
    // A normal guide alone asks for surface outputs only if the draw has both a surface program
    // and usable transform hooks. Surface lighting asks for them in any case.
    const bool surfaceWithTransform =
        HasFeature(features, Feature::NormalGuide) && (drawState & 0x300u) == 0x300u;
    const bool surface = HasFeature(features, Feature::SurfaceLighting) || surfaceWithTransform;

    std::uint32_t fragmentFeatures = features;
    if (temporal || surface) {
        const PicaShaderTextVariant vertex = BuildPicaVertexInstrumentation(
            request.vertex_source, request.vertex_shader_identity, request.temporal_vertex, temporal, surface);
        result.vertex_temporal_outputs = vertex.temporal;
        result.vertex_surface_outputs = vertex.surface;
        // from_view says something about the temporal program only, so a surface-only variant
        // reports 0.
        result.direct_temporal_vertex_program = temporal ? vertex.from_view : 0;
        // An empty text means nothing was rewritten, and the canonical vertex shader stays with
        // its identity.
        if (!vertex.source.empty()) {
            result.vertex_source = vertex.source;
            // A rewritten text gets the variant's identity so that it never shares one with the canonical text.
            result.vertex_shader_identity = vertex.key;
            // A surface-only rewrite changes text and identity but does not by itself mark the
            // result as instrumented; that is left to the fragment stage.
            if (vertex.temporal != 0) {
                result.applied_features |= ToBits(Feature::TemporalVertex);
                result.domain = PicaShaderDomain::Instrumented;
            }
        }
    }
    // Without surface outputs from the vertex stage, the fragment shader must not read them, so
    // the features that need them are masked out. This also covers draws for which no vertex
    // variant was attempted.
    if (result.vertex_surface_outputs == 0) fragmentFeatures &= kPicaFeaturesWithoutSurfaceData;

    if (fragment_builder) {
        // The input keeps a pointer to this local, which is enough because the builder is called
        // within the same block.
        const PicaReflectionMaterialValues reflection{request.reflection_strength, request.reflection_roughness};
        const bool toonOn = effects.Toon.Mode != ToonMode::Off;
        PicaFragmentInstrumentationInput input;
        input.source = request.fragment_source;
        input.shader_identity = request.fragment_shader_identity;
        // Passes the reduced feature set, not the requested one.
        input.features = fragmentFeatures;
        input.framebuffer_width = request.framebuffer_width;
        input.framebuffer_height = request.framebuffer_height;
        input.fragment_operation_mode = request.fragment_operation_mode;
        input.depth_test = request.depth_test;
        input.depth_write = request.depth_write;
        input.blend = request.blend;
        input.color_write_mask = request.color_write_mask;
        input.color_target = request.color_target;
        input.outline_canvas = request.outline_canvas;
        input.outline_canvas_toon = request.outline_canvas_toon;
        input.isolated = request.isolated;
        input.scene_domain_ambient = request.scene_domain.ambient;
        input.scene_domain_normal = request.scene_domain.normal;
        input.scene_domain_albedo = request.scene_domain.albedo;
        input.composition_domain = request.composition_domain;
        input.depth_compare = request.depth_compare;
        input.perspective = request.perspective;
        input.water = request.water;
        input.ambient_occlusion = effects.AO.Mode != AmbientOcclusionMode::Off ? 1 : 0;
        // The outline setting has no effect while toon shading is off.
        input.toon_outline = toonOn && effects.Toon.OutlineEnabled ? 1 : 0;
        input.global_illumination = effects.GlobalIllumination.Mode != GlobalIlluminationMode::Off ? 1 : 0;
        input.reflection_material = request.reflection_material_present == 1 ? &reflection : nullptr;
        input.hooks = &entry.result.fragment_hooks;
        input.toon_mode = effects.Toon.Mode;
        input.toon_style = &effects.Toon;
        input.toon_enabled = 1;
        input.material_word = request.material_word;
        // This and the clip motion flag come from what the vertex variant really writes, so the
        // two stages' interfaces match.
        input.surface_normal_input = result.vertex_surface_outputs;
        input.relief_unit = request.relief_unit;
        input.relief_strength = ReliefStrength(effects.AO.TextureRelief);
        input.clip_motion_inputs = result.vertex_temporal_outputs;
        // The generator records which surface outputs its program maps; a layout that does not
        // describe the text says nothing, and the guide then reads them as it always has.
        const Renderer3ds::PicaVertexShaderHookLayout& vertexHooks = request.temporal_vertex.hook_layout;
        if (vertexHooks.ValidFor(request.vertex_source)) {
            input.normal_quaternion_input =
                (vertexHooks.flags & Renderer3ds::PicaVertexHookFlag::kNormalQuaternion) != 0 ? 1 : 0;
            input.view_vector_input = (vertexHooks.flags & Renderer3ds::PicaVertexHookFlag::kViewVector) != 0 ? 1 : 0;
        }

        PicaFragmentInstrumentationOutput fragment = fragment_builder(input);
        result.toon_classification = fragment.toon_classification;
        result.toon_application = fragment.toon_application;
        result.fragment_outcome = fragment.outcome;
        // Direct hooks are claimed only if the entry has typed hooks and the builder reports on
        // its use of the supplied ones.
        result.direct_fragment_hooks = entry.result.typed_fragment_hooks != 0 ? fragment.hooks_supplied : 0;
        // With an empty text the canonical fragment shader stays, though the outcome and toon
        // results above are still reported.
        if (!fragment.source.empty()) {
            result.fragment_source = std::move(fragment.source);
            result.fragment_shader_identity = fragment.shader_identity;
            result.applied_features |= fragment.applied_features;
            result.domain = PicaShaderDomain::Instrumented;
        }
    }
    // Recomputed last so that both identities describe the final texts, rewritten or not.
    result.vertex_source_identity = IdentifyPicaAotShaderSource(result.vertex_source);
    result.fragment_source_identity = IdentifyPicaAotShaderSource(result.fragment_source);
    return result;
}

PicaShaderPipelineCache::PicaShaderPipelineCache(PicaFragmentInstrumentationBuilder fragmentBuilder)
    : impl_(std::make_unique<Impl>(std::move(fragmentBuilder))) {}

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to destroy it.
PicaShaderPipelineCache::~PicaShaderPipelineCache() = default;
PicaShaderPipelineCache::PicaShaderPipelineCache(PicaShaderPipelineCache&&) noexcept = default;
PicaShaderPipelineCache& PicaShaderPipelineCache::operator=(PicaShaderPipelineCache&&) noexcept = default;

// A repeated call for the current frame keeps the variants. The active flag lets the very first
// call through even with frame id 0, which equals the initial value. Canonical entries are not
// touched.
void PicaShaderPipelineCache::BeginFrame(std::uint64_t frameId) {
    if (impl_->frame_active && impl_->frame_id == frameId) return;
    impl_->instrumented.clear();
    impl_->frame_id = frameId;
    impl_->frame_active = true;
}

// Returns the canonical result or this frame's variant. The hit flag starts as the entry's own hit
// and turns false if a variant has to be built, so true means that nothing was created for the
// call.
const PicaShaderPipelineResult& PicaShaderPipelineCache::Resolve(const PicaShaderPipelineRequest& request,
                                                                 const EffectsSettings& effects, bool* cacheHit) {
    Impl& impl = *impl_;
    bool hit = false;
    const Impl::CanonicalEntry& entry = impl.FindOrCreateEntry(request, hit);
    if (cacheHit != nullptr) *cacheHit = hit;

    const std::uint32_t features = ResolvePicaDrawInstrumentationFeatures(request, effects);
    // Counts calls rather than distinct shaders, and does so even if the draw ends up with no
    // features.
    if (request.temporal_effects == 1 && request.composition_domain == 1 && !PicaTypedTemporalVertexContract(request)) {
        ++impl.typed_contract_rejects;
    }
    // A draw with effects off must resolve to no features at all; anything else is treated as a
    // logic error, not masked away.
    if (request.effects_off == 1 && features != 0) {
        throw std::logic_error("Native Fidelity does not permit PICA shader instrumentation");
    }
    if (features == 0) return entry.result;

    // The entry identity is read after FindOrCreateEntry, which may just have renewed it; variants
    // under the old number are then no longer found.
    const Impl::InstrumentationKey key = Impl::MakeInstrumentationKey(entry.identity, request, features);
    if (const auto found = impl.instrumented.find(key); found != impl.instrumented.end()) {
        return found->second;
    }
    // Built before it is inserted, so an exception from a builder leaves no half-made variant
    // behind.
    PicaShaderPipelineResult result = impl.BuildVariant(entry, request, effects, features);
    if (cacheHit != nullptr) *cacheHit = false;
    return impl.instrumented.emplace(key, std::move(result)).first->second;
}

PicaShaderPipelineCacheStats PicaShaderPipelineCache::Stats() const {
    // Filled by position, so the order has to follow the stats struct. The variant count covers
    // the current frame only; the others grow over the cache's lifetime.
    return {impl_->canonical_entries,      impl_->instrumented.size(),         impl_->output_audits,
            impl_->output_contract_rejects, impl_->compatibility_analyses, impl_->typed_contract_rejects};
}

}  // namespace Fast::Tavro
