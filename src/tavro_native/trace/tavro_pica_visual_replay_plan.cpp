/*
 * Reads and writes the draw plans of a visual replay as untagged fields in a fixed order.
 * ReadPlans takes a count and fills each plan through ReadPlan, where level flags and letters tell
 * which sections the input has; absent ones keep their defaults. WritePlan tests a plan against
 * the reader's limits and then hands it to WritePlanUnchecked, which writes all sections. Small
 * validity helpers serve both directions, so the two sides agree. Lighting tables are stored as a
 * hash and looked up in a dictionary that must be complete before plans are read or written.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_plan.h"

#include <algorithm>

#include "tavro_native/pica/decode/tavro_pica_texture_levels.h"
#include "tavro_native/planning/tavro_pica_draw_plan_textures.h"
#include "tavro_native/planning/tavro_pica_vulkan_shader_source_cache.h"
#include "tavro_native/trace/tavro_pica_visual_replay_draw_state.h"
#include "tavro_native/trace/tavro_pica_visual_replay_scene_lights.h"
#include "tavro_native/trace/tavro_pica_visual_replay_uniforms.h"

namespace TavroNativeGame::VisualReplay {

namespace {

// The fewest bytes one element can take, so a count is never trusted past what the input could hold.
constexpr std::size_t kSmallestPlanBytes = 3341;
// The fixed fields take 17 bytes: 1 + 2 + 1 for number, stride and rate, 4 for the address, and 9
// for a version with its flag. The other 4 are the length of an empty payload.
constexpr std::size_t kSmallestVertexBindingBytes = 21;
constexpr std::size_t kAttributeBytes = 6;
// Uses the 15-byte texture state from before level 2, so the bound also holds for older input: 1 +
// 15 + 4 + 9. Using the longer state here could refuse a valid count.
constexpr std::size_t kSmallestTextureBindingBytes = 29;
// Two 64-bit ids and two 32-bit values. These sizes must follow any change to the matching read
// functions.
constexpr std::size_t kCopyReferenceBytes = 24;

// Limits both binding numbers and attribute locations.
constexpr std::uint8_t kMaxSlotIndex = 15;
constexpr std::uint8_t kMaxFogMode = 7;
constexpr std::uint8_t kMaxDomain = 2;
constexpr std::uint8_t kMaxLayer = 4;
constexpr std::uint8_t kMaxProvenance = 3;

// Returns false so that a caller can report and leave in one statement; the message is dropped
// when the caller passed no string.
bool Fail(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return false;
}

// The number and its flag are both stored in either case, so the record has a fixed 9 bytes. The
// number is ignored when the flag is false.
bool ReadVersioned(Reader& reader, std::optional<std::uint64_t>& value) {
    std::uint64_t stored = 0;
    bool available = false;
    if (!reader.U64(stored) || !reader.Bool(available)) return false;
    value = available ? std::optional<std::uint64_t>(stored) : std::nullopt;
    return true;
}

// An absent value is written as 0 with false and a present zero as 0 with true, so the two survive
// a round trip as different values.
void WriteVersioned(Writer& writer, const std::optional<std::uint64_t>& value) {
    writer.U64(value.value_or(0));
    writer.Bool(value.has_value());
}

// The identity is not in the input; it is computed from the text just read, so it cannot disagree
// with that text.
bool ReadShaderText(Reader& reader, std::string& source, Fast::Renderer3ds::PicaShaderSourceIdentity& identity) {
    if (!reader.String(source)) return false;
    identity = Fast::Renderer3ds::IdentifyPicaShaderSource(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    return true;
}

// The && chain is also the read order: a failed read or a value out of range stops it, and later
// fields are left unread.
bool ReadVertexBinding(Reader& reader, TavroPicaVulkanVertexBinding& binding) {
    return reader.U8(binding.binding) && binding.binding <= kMaxSlotIndex && reader.U16(binding.stride) &&
           reader.U8(binding.input_rate) && binding.input_rate <= 1 && reader.Bytes(binding.bytes, kMaxPayloadBytes) &&
           reader.U32(binding.source_physical_address) && ReadVersioned(reader, binding.content_version);
}

bool AttributeValid(const TavroPicaVulkanVertexAttribute& a) {
    return a.location <= kMaxSlotIndex && a.binding <= kMaxSlotIndex && a.format <= 3 && a.component_count >= 1 &&
           a.component_count <= 4;
}

// The byte offset is taken as it is, without comparing it with the stride of the binding it points
// into.
bool ReadAttribute(Reader& reader, TavroPicaVulkanVertexAttribute& a) {
    return reader.U8(a.location) && reader.U8(a.binding) && reader.U8(a.format) && reader.U8(a.component_count) &&
           reader.U16(a.byte_offset) && AttributeValid(a);
}

// A copy may not be larger than the texture's own bytes. The submission id it follows has no test,
// so 0 passes there.
bool CopyReferenceValid(const Fast::Renderer3ds::PicaTextureCopyReference& r, std::size_t texture_bytes) {
    return r.completion_id != 0 && r.physical_address != 0 && r.byte_count != 0 && r.byte_count <= texture_bytes;
}

bool ReadTextureBinding(Reader& reader, TavroPicaVulkanTextureBinding& binding, const FeatureFlags& flags) {
    // Older input differs here in the size of the texture state, hence the flag. Empty payloads
    // are refused because a texture binding must have bytes.
    if (!reader.U8(binding.slot) || binding.slot > 2 || !ReadTextureState(reader, binding.texture, flags.level2) ||
        !reader.Bytes(binding.bytes, kMaxPayloadBytes) || binding.bytes.empty() ||
        !ReadVersioned(reader, binding.content_hash)) {
        return false;
    }
    if (flags.copy_references) {
        std::uint32_t count = 0;
        // Count checks the number before the resize, so a damaged count cannot ask for a huge
        // allocation.
        if (!reader.Count(count, kMaxCopyReferences, kCopyReferenceBytes)) return false;
        binding.copy_references.resize(count);
        for (auto& r : binding.copy_references) {
            if (!reader.U64(r.completion_id) || !reader.U64(r.after_draw_submission_id) ||
                !reader.U32(r.physical_address) || !reader.U32(r.byte_count) ||
                !CopyReferenceValid(r, binding.bytes.size())) {
                return false;
            }
        }
    }
    // Comes last because it works on the whole binding, including bytes, stored hash and copies;
    // if it fails, the binding is refused.
    return ResolveTavroPicaTextureContentIdentity(binding, nullptr);
}

// Every attribute reads a binding the plan has, and 16-bit indices come in whole pairs.
bool PlanConsistent(const TavroPicaVulkanDrawPlan& plan) {
    // A plan without attributes passes, and so does one without index bytes. With 16-bit indices,
    // 6 bytes pass and 7 do not. Binding numbers need not be unique.
    for (const auto& attribute : plan.attributes) {
        const bool bound = std::any_of(plan.vertex_bindings.begin(), plan.vertex_bindings.end(),
                                       [&](const auto& b) { return b.binding == attribute.binding; });
        if (!bound) return false;
    }
    return !(plan.indices_are_16_bit && plan.IndexBytes().size() % 2 != 0);
}

// Fills the caller's plan directly, so after false it holds a mix of read and default values and
// must be dropped. The order of the blocks is the file format and has to match WritePlanUnchecked.
bool ReadPlan(Reader& reader, TavroPicaVulkanDrawPlan& plan, const FeatureFlags& flags, const LutDictionary& luts) {
    if (!reader.U64(plan.submission_id) || plan.submission_id == 0 || !reader.U32(plan.command_list_address) ||
        !reader.U32(plan.command_list_offset_words)) {
        return false;
    }
    auto& features = plan.fragment_features;
    // Older input has no feature block at this point, so reading it anyway would consume the bytes
    // of the shader section.
    if (flags.level3) {
        if (!reader.Bool(features.fragment_lighting) || !reader.Bool(features.procedural_texture_enabled) ||
            !reader.Bool(features.procedural_texture_referenced) || !reader.Bool(features.fog) ||
            !reader.Bool(features.fog_z_flip) || !reader.Bool(features.gas) || !reader.U8(features.fog_mode) ||
            features.fog_mode > kMaxFogMode || !reader.U8(features.texture0_type) ||
            !reader.U8(features.enabled_texture_mask) || !reader.U8(features.referenced_texture_mask) ||
            !reader.U32(features.unsupported_feature_mask)) {
            return false;
        }
    }
    if (flags.level8 && !ReadFragmentLightingLayout(reader, features.fragment_lighting_layout)) return false;
    // The keys are restored from the input, while the source identities are computed from the
    // text. The uniform reader gets its own set of flags and letters because its layout changed
    // separately from the plan's.
    if (!reader.U64(plan.vertex_shader.key) ||
        !ReadShaderText(reader, plan.vertex_shader.source, plan.vertex_shader.source_identity) ||
        !ReadVertexUniforms(reader, plan.vertex_shader.uniforms) || !reader.U64(plan.fragment_shader.state_key) ||
        !ReadShaderText(reader, plan.fragment_shader.source, plan.fragment_shader.source_identity) ||
        !FragmentUniformCodec::ReadFragmentUniforms(reader, plan.fragment_shader.uniform_state, flags.level2,
                                                    flags.level5, flags.level7, reader.Letter(Letter::A),
                                                    reader.Letter(Letter::B), reader.Letter(Letter::C)) ||
        !ReadDrawState(reader, plan.draw_state, flags.level2)) {
        return false;
    }
    // One variable serves the three lists in turn; each Count call overwrites it before the resize
    // that uses it.
    std::uint32_t count = 0;
    if (!reader.Count(count, kMaxVertexBindings, kSmallestVertexBindingBytes)) return false;
    plan.vertex_bindings.resize(count);
    for (auto& binding : plan.vertex_bindings) {
        if (!ReadVertexBinding(reader, binding)) return false;
    }
    if (!reader.Count(count, kMaxAttributes, kAttributeBytes)) return false;
    plan.attributes.resize(count);
    for (auto& attribute : plan.attributes) {
        if (!ReadAttribute(reader, attribute)) return false;
    }
    if (!reader.Bytes(plan.index_bytes, kMaxPayloadBytes) || !reader.U32(plan.index_physical_address) ||
        !ReadVersioned(reader, plan.index_content_version) || !reader.Bool(plan.indexed) ||
        !reader.Bool(plan.indices_are_16_bit) || !reader.I32(plan.base_vertex) || !reader.U32(plan.vertex_count)) {
        return false;
    }
    if (!reader.Count(count, kMaxTextureBindings, kSmallestTextureBindingBytes)) return false;
    plan.texture_bindings.resize(count);
    for (auto& binding : plan.texture_bindings) {
        if (!ReadTextureBinding(reader, binding, flags)) return false;
    }
    if (!reader.U64(plan.geometry_identity) || !reader.U64(plan.geometry_content_version) ||
        !reader.Bool(plan.geometry_identity_available)) {
        return false;
    }
    // The byte is tested before the cast, so the enum never takes a value above the known domains.
    if (flags.level4) {
        std::uint8_t domain = 0;
        if (!reader.U8(domain) || domain > kMaxDomain) return false;
        plan.composition_domain = static_cast<TavroPicaCompositionDomain>(domain);
    }
    if (flags.level9 && (!reader.U8(plan.composition_layer) || plan.composition_layer > kMaxLayer ||
                         !reader.U8(plan.composition_provenance) || plan.composition_provenance > kMaxProvenance ||
                         !reader.U32(plan.composition_source_pc) || !reader.U32(plan.composition_native_value))) {
        return false;
    }
    // Letter H covers two separate places, this flag and the point light reference further down.
    // Both must be read under it, and the fields of letter J lie between them, so the order here
    // is by position and not by letter.
    if (reader.Letter(Letter::H) && !reader.Bool(plan.native_projected_shadow)) return false;
    if (reader.Letter(Letter::J) &&
        (!reader.Bool(plan.native_actor_geometry) || !reader.U64(plan.native_actor_identity))) {
        return false;
    }
    auto& lights = plan.light_binding;
    if (reader.Letter(Letter::F) && !ReadLightSources(reader, lights)) return false;
    if (reader.Letter(Letter::G) && !ReadWorldToView(reader, lights)) return false;
    if (reader.Letter(Letter::H) && !ReadPointLightReference(reader, lights)) return false;
    if (reader.Letter(Letter::I) && !ReadDirectionalLightReference(reader, lights)) return false;
    // The plan stores a flag and, if set, a hash in place of the table. A hash that the dictionary
    // does not know refuses the plan instead of leaving it without its table.
    if (flags.level6) {
        bool has_lut = false;
        if (!reader.Bool(has_lut)) return false;
        if (has_lut) {
            std::uint64_t hash = 0;
            if (!reader.U64(hash)) return false;
            const auto found = luts.find(hash);
            if (found == luts.end()) return false;
            plan.lighting_luts = found->second;
        }
    }
    // Must wait until bindings, attributes and index data have been read, since it compares them
    // with each other.
    if (!PlanConsistent(plan)) return false;
    // Done after the last check, when the plan is complete; older input has no feature block and
    // skips it.
    if (flags.level3) AttachTavroPicaRestoredUberFragment(plan);
    return true;
}

}  // namespace

// On false the vector already has its full size, with plans that are partly read or untouched, so
// the caller must not use it. Whether input remains after the last plan is not tested here.
bool ReadPlans(Reader& reader, std::vector<TavroPicaVulkanDrawPlan>& plans, const FeatureFlags& flags,
               const LutDictionary& luts) {
    std::uint32_t count = 0;
    if (!reader.Count(count, kMaxPlans, kSmallestPlanBytes)) return false;
    plans.resize(count);
    for (auto& plan : plans) {
        if (!ReadPlan(reader, plan, flags, luts)) return false;
    }
    return true;
}

// All checks run before the first byte is written, so a plan refused by them leaves the writer as
// it was. A failure inside WritePlanUnchecked can come after bytes have gone out, so the output
// must then be dropped.
bool WritePlan(Writer& writer, const TavroPicaVulkanDrawPlan& plan, const LutDictionary& luts, std::string* error) {
    // Everything the reader refuses is refused here first, so what is written loads.
    if (plan.submission_id == 0) return Fail(error, "native PICA draw plan has submission id 0");
    const auto& features = plan.fragment_features;
    if (features.fog_mode > kMaxFogMode) return Fail(error, "native PICA draw plan fog mode is above 7");
    // Valid() is asked only for schema version 1; a layout with another version goes through
    // without this test.
    if (features.fragment_lighting_layout.schema_version == 1 && !features.fragment_lighting_layout.Valid()) {
        return Fail(error, "native PICA fragment-lighting layout is invalid");
    }
    // The message spells the limit out as a number, as others below do, so text and constant have
    // to be changed together.
    if (plan.VertexSource().size() > kMaxStringBytes || plan.FragmentSource().size() > kMaxStringBytes) {
        return Fail(error, "native PICA shader text is above 4194304 bytes");
    }
    if (!IsDrawStateReadable(plan.draw_state)) return Fail(error, "native PICA decoded draw state is out of range");
    if (plan.vertex_bindings.size() > kMaxVertexBindings) {
        return Fail(error, "native PICA draw plan has more than 16 vertex bindings");
    }
    for (const auto& binding : plan.vertex_bindings) {
        if (binding.binding > kMaxSlotIndex || binding.input_rate > 1 || binding.Bytes().size() > kMaxPayloadBytes) {
            return Fail(error, "native PICA vertex binding is out of range");
        }
    }
    if (plan.attributes.size() > kMaxAttributes) {
        return Fail(error, "native PICA draw plan has more than 16 vertex attributes");
    }
    for (const auto& attribute : plan.attributes) {
        if (!AttributeValid(attribute)) return Fail(error, "native PICA vertex attribute is out of range");
    }
    if (plan.IndexBytes().size() > kMaxPayloadBytes) return Fail(error, "native PICA index bytes are above 64 MiB");
    // The same test as at the end of ReadPlan, so an inconsistent plan is refused now instead of
    // when it is loaded.
    if (!PlanConsistent(plan)) {
        return Fail(error, "native PICA draw plan has an attribute without its binding or odd 16-bit index bytes");
    }
    if (plan.texture_bindings.size() > kMaxTextureBindings) {
        return Fail(error, "native PICA draw plan has more than 3 texture bindings");
    }
    for (const auto& binding : plan.texture_bindings) {
        const auto bytes = binding.Bytes();
        if (binding.slot > 2 || !IsTextureStateReadable(binding.texture)) {
            return Fail(error, "native PICA texture binding is out of range");
        }
        // The reader refuses an empty texture payload, so one must not be written.
        if (bytes.empty()) return Fail(error, "native PICA texture binding has no bytes");
        if (bytes.size() > kMaxPayloadBytes) return Fail(error, "native PICA texture bytes are above 64 MiB");
        if (binding.copy_references.size() > kMaxCopyReferences) {
            return Fail(error, "native PICA texture binding has more than 4096 copy references");
        }
        for (const auto& r : binding.copy_references) {
            if (!CopyReferenceValid(r, bytes.size())) return Fail(error, "native PICA texture copy reference is invalid");
        }
        // Without copies the payload has to hold at least the base level: if that level needs 2048
        // bytes, 1024 are refused. A state for which no size can be computed is refused too. With
        // copies this test is skipped.
        if (binding.copy_references.empty()) {
            const auto base = TavroPicaTextureMipLevelByteSize(binding.texture, 0);
            if (!base || *base > bytes.size()) {
                return Fail(error, "native PICA texture bytes do not hold the base level");
            }
        }
    }
    if (static_cast<std::uint8_t>(plan.composition_domain) > kMaxDomain || plan.composition_layer > kMaxLayer ||
        plan.composition_provenance > kMaxProvenance) {
        return Fail(error, "native PICA draw plan composition is out of range");
    }
    // A plan without a table passes. With one, its hash must be marked valid and be in the
    // dictionary, because the hash is all that the plan writes and all that the reader can look
    // up.
    if (plan.lighting_luts &&
        (!plan.lighting_luts->content_hash_valid || !luts.contains(plan.lighting_luts->content_hash))) {
        return Fail(error, "native PICA lighting LUT reference is missing");
    }
    return WritePlanUnchecked(writer, plan, error);
}

// Trusts the caller that the limits hold: the counts are narrowed to 32 bits and no range is
// tested. Every section is written without regard to levels or letters, so the reader needs the
// flags for all of them.
bool WritePlanUnchecked(Writer& writer, const TavroPicaVulkanDrawPlan& plan, std::string* error) {
    const auto& features = plan.fragment_features;
    writer.U64(plan.submission_id);
    writer.U32(plan.command_list_address);
    writer.U32(plan.command_list_offset_words);
    writer.Bool(features.fragment_lighting);
    writer.Bool(features.procedural_texture_enabled);
    writer.Bool(features.procedural_texture_referenced);
    writer.Bool(features.fog);
    writer.Bool(features.fog_z_flip);
    writer.Bool(features.gas);
    writer.U8(features.fog_mode);
    writer.U8(features.texture0_type);
    writer.U8(features.enabled_texture_mask);
    writer.U8(features.referenced_texture_mask);
    writer.U32(features.unsupported_feature_mask);
    // Written whatever its schema version is, so the field positions after it do not depend on the
    // plan.
    WriteFragmentLightingLayout(writer, features.fragment_lighting_layout);
    writer.U64(plan.vertex_shader.key);
    // Takes the text through the accessor, where the reader fills the source member directly. The
    // source identity is left out, as reading computes it again.
    writer.String(plan.VertexSource());
    WriteVertexUniforms(writer, plan.vertex_shader.uniforms);
    writer.U64(plan.fragment_shader.state_key);
    writer.String(plan.FragmentSource());
    FragmentUniformCodec::WriteFragmentUniforms(writer, plan.fragment_shader.uniform_state);
    WriteDrawState(writer, plan.draw_state);
    writer.Count(static_cast<std::uint32_t>(plan.vertex_bindings.size()));
    for (const auto& binding : plan.vertex_bindings) {
        writer.U8(binding.binding);
        writer.U16(binding.stride);
        writer.U8(binding.input_rate);
        // Bytes() gives the payload to store; the reader puts it back into the binding's own byte
        // member.
        writer.Bytes(binding.Bytes());
        writer.U32(binding.source_physical_address);
        WriteVersioned(writer, binding.content_version);
    }
    writer.Count(static_cast<std::uint32_t>(plan.attributes.size()));
    for (const auto& a : plan.attributes) {
        writer.U8(a.location);
        writer.U8(a.binding);
        writer.U8(a.format);
        writer.U8(a.component_count);
        writer.U16(a.byte_offset);
    }
    writer.Bytes(plan.IndexBytes());
    writer.U32(plan.index_physical_address);
    WriteVersioned(writer, plan.index_content_version);
    writer.Bool(plan.indexed);
    writer.Bool(plan.indices_are_16_bit);
    writer.I32(plan.base_vertex);
    writer.U32(plan.vertex_count);
    writer.Count(static_cast<std::uint32_t>(plan.texture_bindings.size()));
    for (const auto& binding : plan.texture_bindings) {
        writer.U8(binding.slot);
        WriteTextureState(writer, binding.texture);
        writer.Bytes(binding.Bytes());
        WriteVersioned(writer, binding.content_hash);
        // Written even when it is 0, since the reader expects a count whenever the copy reference
        // flag is on.
        writer.Count(static_cast<std::uint32_t>(binding.copy_references.size()));
        for (const auto& r : binding.copy_references) {
            writer.U64(r.completion_id);
            writer.U64(r.after_draw_submission_id);
            writer.U32(r.physical_address);
            writer.U32(r.byte_count);
        }
    }
    writer.U64(plan.geometry_identity);
    writer.U64(plan.geometry_content_version);
    writer.Bool(plan.geometry_identity_available);
    writer.U8(static_cast<std::uint8_t>(plan.composition_domain));
    writer.U8(plan.composition_layer);
    writer.U8(plan.composition_provenance);
    writer.U32(plan.composition_source_pc);
    writer.U32(plan.composition_native_value);
    // The shadow flag and the actor fields come before the lights, although a part of letter H
    // follows there; moving them would shift everything after them for the reader.
    writer.Bool(plan.native_projected_shadow);
    writer.Bool(plan.native_actor_geometry);
    writer.U64(plan.native_actor_identity);
    const auto& lights = plan.light_binding;
    // These are the only steps here that can refuse a plan. The order is light sources, world to
    // view, point lights, directional lights, and the first failure stops the rest.
    if (!WriteLightSources(writer, lights, error) || !WriteWorldToView(writer, lights, error) ||
        !WritePointLightReference(writer, lights, error) || !WriteDirectionalLightReference(writer, lights, error)) {
        return false;
    }
    // Only the hash goes into the plan, so plans that use the same table repeat 8 bytes and not
    // the table.
    writer.Bool(plan.lighting_luts != nullptr);
    if (plan.lighting_luts) writer.U64(plan.lighting_luts->content_hash);
    return true;
}

}  // namespace TavroNativeGame::VisualReplay
