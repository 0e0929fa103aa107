/*
 * Decides whether a manifest entry is well formed, derives its 64-bit id, compares entries and
 * combines their statistics. Valid() gathers the range and consistency checks of the helpers,
 * while StructuralId() passes the structural fields through one running FNV-style hash that the
 * Hash helpers update in place. The id is just a lookup key: a caller that finds two entries under
 * one id has to ask StructurallyEquivalent() before MergePicaGraphicsPipelineObservations(), which
 * compares nothing itself. No state is kept between calls, and only the merge changes an entry.
 */
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_entry.h"

#include <bitset>
#include <limits>

#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"

namespace Fast::Tavro {
namespace {

// Each id starts from this value and is multiplied by kFnvPrime once per hashed byte, so a change
// to either constant changes the ids already stored in files.
constexpr std::uint64_t kStructuralIdBasis = 0x14650FB0739D0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;
// The low eighteen bits; a requested mask above 0x3FFFF makes the entry invalid.
constexpr std::uint32_t kAllEntryFeatures = 0x3FFFF;
// Applied to the bindings and to the attributes separately, so an entry may hold up to 16 of each.
constexpr std::size_t kMaxEntryVertexInputs = 16;

// The xor comes before the multiply, and the product wraps modulo 2^64, which is well defined for
// unsigned integers.
void HashByte(std::uint64_t& hash, std::uint8_t byte) { hash = (hash ^ byte) * kFnvPrime; }

// Least significant byte first, whatever the host order.
template <typename Integer>
void HashInteger(std::uint64_t& hash, Integer value) {
    // The width of the type decides how many bytes go in: 0x0102 adds 02 01 00 00 as a 32-bit
    // value but only 02 01 as a 16-bit one. Widening a hashed field therefore changes the id even
    // when its value stays the same.
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
        HashByte(hash, static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }
}

// False adds a zero byte too, so the hash moves on by one step for either value.
void HashBool(std::uint64_t& hash, bool value) { HashByte(hash, value ? 1 : 0); }

// The optional flags: a byte only when set, so entries written before a flag existed keep their ids.
void HashFlagWhenSet(std::uint64_t& hash, bool value) {
    if (value) {
        HashByte(hash, 1);
    }
}

void HashSource(std::uint64_t& hash, const PicaAotShaderSourceIdentity& source) {
    HashInteger(hash, source.hash_a);
    HashInteger(hash, source.hash_b);
    HashInteger(hash, source.source_length);
}

// A zero in any of the three fields counts as a missing source.
bool Complete(const PicaAotShaderSourceIdentity& source) {
    return source.hash_a != 0 && source.hash_b != 0 && source.source_length != 0;
}

// Applied features must be a subset of the requested ones plus the baseline guide bit. With 0x5
// requested, 0x4 applied passes, while an applied bit outside 0x5 fails unless it is that baseline
// bit.
bool FeaturesValid(const PicaGraphicsPipelineManifestEntry& entry) {
    if (entry.requested_instrumentation_features > kAllEntryFeatures) {
        return false;
    }
    // The baseline material guide is added by the variant itself for reflection and reactive requests.
    const std::uint32_t allowed = entry.requested_instrumentation_features |
                                  ToBits(PicaShaderInstrumentationFeature::MaterialGuideBaseline);
    return (entry.applied_instrumentation_features & ~allowed) == 0;
}

// Upper bounds are enough if a code cannot be negative. Blend and stencil codes are checked even
// when blending or the stencil test is disabled, so unused state must still hold codes in range.
bool FixedFunctionCodesValid(const PicaGraphicsPipelineManifestEntry& entry) {
    const PicaGraphicsPipelineBlendState& blend = entry.blend;
    const PicaGraphicsPipelineStencilState& stencil = entry.stencil;
    return entry.topology <= 3 && entry.cull_mode <= 2 && entry.logic_operation <= 15 && blend.equation_rgb <= 4 &&
           blend.equation_alpha <= 4 && blend.source_rgb <= 14 && blend.dest_rgb <= 14 && blend.source_alpha <= 14 &&
           blend.dest_alpha <= 14 && entry.depth_compare <= 7 && stencil.compare <= 7 && stencil.fail <= 7 &&
           stencil.depth_fail <= 7 && stencil.pass <= 7;
}

bool VertexInputValid(const PicaGraphicsPipelineManifestEntry& entry) {
    const auto& bindings = entry.vertex_bindings;
    const auto& attributes = entry.vertex_attributes;
    // At least one binding and one attribute are required, so a pipeline without vertex input is
    // rejected.
    if (bindings.empty() || bindings.size() > kMaxEntryVertexInputs || attributes.empty() ||
        attributes.size() > kMaxEntryVertexInputs) {
        return false;
    }
    // One flag for each number from 0 to 255, which finds duplicates without sorting or a nested
    // loop.
    std::bitset<256> listedBindings;
    // Bindings go first because the attribute loop looks up its binding numbers in the finished
    // set.
    for (const PicaGraphicsPipelineVertexBinding& binding : bindings) {
        if (binding.byte_stride == 0 || listedBindings.test(binding.binding)) {
            return false;
        }
        listedBindings.set(binding.binding);
    }
    std::bitset<256> usedLocations;
    for (const PicaGraphicsPipelineVertexAttribute& attribute : attributes) {
        // Several attributes may share a binding but not a location. A listed binding that no
        // attribute reads is accepted.
        if (!listedBindings.test(attribute.binding) || attribute.component_count < 1 ||
            attribute.component_count > 4 || attribute.format > 3 || usedLocations.test(attribute.location)) {
            return false;
        }
        usedLocations.set(attribute.location);
    }
    return true;
}

}  // namespace

bool PicaGraphicsPipelineManifestEntry::Valid() const {
    if (schema_version != 2 || descriptor_schema_version == 0 || vertex_shader_key == 0 || fragment_shader_key == 0) {
        return false;
    }
    // The NRI source has to be complete only when the entry says it is available; otherwise its
    // content is ignored here.
    if (!Complete(vertex_source) || !Complete(fragment_source) ||
        (nri_fragment_available && !Complete(nri_fragment_source))) {
        return false;
    }
    // The key must fit in seven bits, 0 to 127.
    if (attachment_requirements_key >= 128 || !FeaturesValid(*this)) {
        return false;
    }
    // Domain 0 and an empty applied mask must go together: domain 0 with applied 0x1 fails, and so
    // does domain 1 with applied 0. Requested features may still be non-zero in domain 0.
    if (domain > 1 || (domain == 0) != (applied_instrumentation_features == 0)) {
        return false;
    }
    // An outline-occlusion-only entry has to be in the scene domain, have bit 0x4 in its
    // attachment key and write the transparent depth overlay; lacking one of these, it is refused.
    if (outline_occlusion_only && (domain != 1 || (attachment_requirements_key & 0x4) == 0 ||
                                   shader_outputs.scene_domain_transparent_depth_overlay == 0)) {
        return false;
    }
    if (sample_count != 1 && sample_count != 2 && sample_count != 4 && sample_count != 8) {
        return false;
    }
    return FixedFunctionCodesValid(*this) && VertexInputValid(*this);
}

std::uint64_t PicaGraphicsPipelineManifestEntry::StructuralId() const {
    // The sequence below is part of the id: moving a line, changing a field's type or hashing a
    // new field unconditionally gives existing entries different ids. The statistics are left out,
    // so seeing a pipeline again does not change its id.
    std::uint64_t hash = kStructuralIdBasis;
    HashInteger(hash, schema_version);
    HashInteger(hash, descriptor_schema_version);
    HashInteger(hash, domain);
    HashInteger(hash, vertex_shader_key);
    HashInteger(hash, fragment_shader_key);
    HashSource(hash, vertex_source);
    HashSource(hash, fragment_source);
    HashBool(hash, nri_fragment_available);
    // The availability byte just hashed tells the two cases apart, so the source can be left out
    // when it is unavailable.
    if (nri_fragment_available) {
        HashSource(hash, nri_fragment_source);
    }
    HashInteger(hash, requested_instrumentation_features);
    HashInteger(hash, applied_instrumentation_features);
    HashInteger(hash, attachment_requirements_key);
    HashInteger(hash, sample_count);
    HashBool(hash, writes_reactive_mask);
    HashFlagWhenSet(hash, outline_occlusion_only);
    HashInteger(hash, topology);
    HashInteger(hash, cull_mode);
    HashBool(hash, framebuffer_flipped);

    // The count goes in before the elements, so the hash input shows where the bindings end and
    // the attributes begin. Elements are hashed in stored order; the same bindings listed in
    // another order normally give another id.
    HashInteger(hash, static_cast<std::uint32_t>(vertex_bindings.size()));
    for (const PicaGraphicsPipelineVertexBinding& binding : vertex_bindings) {
        HashInteger(hash, binding.binding);
        HashInteger(hash, binding.byte_stride);
        HashBool(hash, binding.per_instance);
    }
    HashInteger(hash, static_cast<std::uint32_t>(vertex_attributes.size()));
    for (const PicaGraphicsPipelineVertexAttribute& attribute : vertex_attributes) {
        HashInteger(hash, attribute.location);
        HashInteger(hash, attribute.binding);
        HashInteger(hash, attribute.format);
        HashInteger(hash, attribute.component_count);
        HashInteger(hash, attribute.byte_offset);
    }

    HashInteger(hash, color_write_mask);
    HashInteger(hash, fragment_operation_mode);
    HashInteger(hash, logic_operation);
    HashBool(hash, blend.enabled);
    HashInteger(hash, blend.equation_rgb);
    HashInteger(hash, blend.equation_alpha);
    HashInteger(hash, blend.source_rgb);
    HashInteger(hash, blend.dest_rgb);
    HashInteger(hash, blend.source_alpha);
    HashInteger(hash, blend.dest_alpha);
    HashBool(hash, alpha_test_enabled);
    HashBool(hash, depth_test_enabled);
    HashBool(hash, depth_write_enabled);
    HashInteger(hash, depth_compare);
    HashBool(hash, stencil.enabled);
    HashInteger(hash, stencil.compare);
    HashInteger(hash, stencil.reference);
    HashInteger(hash, stencil.compare_mask);
    HashInteger(hash, stencil.write_mask);
    HashInteger(hash, stencil.fail);
    HashInteger(hash, stencil.depth_fail);
    HashInteger(hash, stencil.pass);
    // Comparing with zero reduces each output field to one bit, so 1 and 2 hash alike.
    HashBool(hash, shader_outputs.scene_domain_blended_overlay != 0);
    HashBool(hash, shader_outputs.scene_domain_normal_overlay != 0);
    HashBool(hash, shader_outputs.scene_domain_ambient_overlay != 0);
    HashFlagWhenSet(hash, shader_outputs.scene_domain_transparent_depth_overlay != 0);
    HashBool(hash, shader_outputs.writes_ambient_guide != 0);
    HashFlagWhenSet(hash, shader_outputs.writes_fog_guide != 0);
    HashFlagWhenSet(hash, shader_outputs.writes_outline_geometry_guide != 0);
    HashFlagWhenSet(hash, shader_outputs.writes_face_normal_guide != 0);
    HashFlagWhenSet(hash, shader_outputs.writes_diffuse_albedo_guide != 0);
    HashFlagWhenSet(hash, shader_outputs.scene_domain_albedo_overlay != 0);
    return hash;
}

// Compares the fields themselves because different entries can share a 64-bit hash. A new
// structural field has to be added here as well as in StructuralId(), or two entries that differ
// only in it would be merged.
bool PicaGraphicsPipelineManifestEntry::StructurallyEquivalent(const PicaGraphicsPipelineManifestEntry& other) const {
    return schema_version == other.schema_version && descriptor_schema_version == other.descriptor_schema_version &&
           domain == other.domain && vertex_shader_key == other.vertex_shader_key &&
           fragment_shader_key == other.fragment_shader_key && vertex_source == other.vertex_source &&
           fragment_source == other.fragment_source && nri_fragment_source == other.nri_fragment_source &&
           nri_fragment_available == other.nri_fragment_available &&
           requested_instrumentation_features == other.requested_instrumentation_features &&
           applied_instrumentation_features == other.applied_instrumentation_features &&
           attachment_requirements_key == other.attachment_requirements_key && sample_count == other.sample_count &&
           writes_reactive_mask == other.writes_reactive_mask &&
           outline_occlusion_only == other.outline_occlusion_only && topology == other.topology &&
           cull_mode == other.cull_mode && framebuffer_flipped == other.framebuffer_flipped &&
           vertex_bindings == other.vertex_bindings && vertex_attributes == other.vertex_attributes &&
           color_write_mask == other.color_write_mask && fragment_operation_mode == other.fragment_operation_mode &&
           logic_operation == other.logic_operation && blend == other.blend &&
           alpha_test_enabled == other.alpha_test_enabled && depth_test_enabled == other.depth_test_enabled &&
           depth_write_enabled == other.depth_write_enabled && depth_compare == other.depth_compare &&
           stencil == other.stencil && shader_outputs == other.shader_outputs;
}

bool PicaGraphicsPipelineManifestEntry::MatchesPrewarmProfile(std::uint32_t features, bool faithful) const {
    if (faithful && domain != 0) {
        return false;
    }
    // Each requested bit must be present in the profile. With features 0x6, a request of 0x2
    // matches and 0x1 does not; a request of 0 matches whatever the profile. The applied mask is
    // not consulted, so a baseline guide bit added by the variant cannot exclude the entry.
    return (requested_instrumentation_features & ~features) == 0;
}

void MergePicaGraphicsPipelineObservations(PicaGraphicsPipelineManifestEntry& into,
                                           const PicaGraphicsPipelineManifestEntry& from) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The test subtracts instead of adding, so it cannot overflow itself. With `into` at kMax - 1
    // and `from` at 3, the room left is 1, 3 exceeds it, and the count stops at kMax.
    into.observation_count = from.observation_count > kMax - into.observation_count
                                 ? kMax
                                 : into.observation_count + from.observation_count;
    // Ids and revisions already in the set are ignored, so each appears once however often it is
    // merged.
    into.canonical_pipeline_ids.insert(from.canonical_pipeline_ids.begin(), from.canonical_pipeline_ids.end());
    into.settings_revisions.insert(from.settings_revisions.begin(), from.settings_revisions.end());
}

}  // namespace Fast::Tavro
