/*
 * Turns a draw plan and its optional overrides into a backend draw view and passes that view to
 * one backend call. Both entry points take the same path: choose the source of each replaceable
 * value, pack the two uniform buffers, check the counts against the fixed limits, then fill the
 * view. The view points into the plan, the override targets and a storage block on the stack, so
 * these have to stay alive and unchanged until the backend returns. Submission can also add up the
 * time spent in its phases.
 */
#include "tavro_native/planning/tavro_pica_vulkan_draw_replay.h"

#include <array>
#include <chrono>

#include "tavro_native/pica/decode/tavro_pica_title_artifacts.h"
#include "tavro_native/planning/tavro_pica_draw_plan_geometry.h"
#include "tavro_native/planning/tavro_pica_static_shadow_actors.h"
#include "tavro_native/planning/tavro_pica_vulkan_uniform_buffers.h"

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::PicaDrawView;
using Fast::Renderer3ds::PicaRenderBackend;
using Fast::Renderer3ds::PicaTextureView;
using Fast::Renderer3ds::PicaVertexAttributeView;
using Fast::Renderer3ds::PicaVertexBindingView;
using Clock = std::chrono::steady_clock;

// These limits size the arrays in DrawViewStorage, so BuildDrawView has to compare each count with
// its limit before it writes the matching array.
constexpr std::size_t kMaxVertexBindings = 16;
constexpr std::size_t kMaxVertexAttributes = 16;
constexpr std::size_t kMaxTextures = 3;
constexpr std::size_t kAlphaTestWord = 1;  // of the fragment control words

// Goes through whole nanoseconds before dividing: 1500000 ns gives 0.0015 s.
double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) / 1e9;
}

// Everything the view points at that does not live in the plan.
struct DrawViewStorage {
    // The two uniform blocks have no initialiser, so PackUniforms must run before a backend reads
    // them through the view.
    std::array<std::uint8_t, kTavroPicaVertexUniformBufferBytes> vertex_uniforms;
    std::array<std::uint8_t, kTavroPicaFragmentUniformBufferBytes> fragment_uniforms;
    std::array<PicaVertexBindingView, kMaxVertexBindings> bindings{};
    // Needs no initialiser, since BuildDrawView fills all 16 entries before it copies the plan's
    // attributes over the first ones.
    std::array<PicaVertexAttributeView, kMaxVertexAttributes> attributes;
    std::array<PicaTextureView, kMaxTextures> textures{};
    PicaDrawView view;
};

// The texel bytes come from the shared payload when there is one, else from the binding's own
// vector. The binding therefore has to outlive the view.
PicaTextureView MakeTextureView(const TavroPicaVulkanTextureBinding& binding) {
    const TavroPicaTextureState& texture = binding.texture;
    PicaTextureView view;
    view.slot = binding.slot;
    view.width = texture.width;
    view.height = texture.height;
    view.format = texture.format;
    view.type = texture.type;
    view.wrap_s = texture.wrap_s;
    view.wrap_t = texture.wrap_t;
    view.min_linear = texture.min_linear;
    view.mag_linear = texture.mag_linear;
    view.mip_linear = texture.mip_linear;
    view.lod_bias_raw = texture.lod_bias_raw;
    view.min_mip_level = texture.min_mip_level;
    view.max_mip_level = texture.max_mip_level;
    view.physical_address = texture.physical_address;
    view.bytes = binding.Bytes();
    // A missing hash or identity is passed as 0 with its flag false. A reader has to test the
    // flag, because 0 alone does not tell a missing value from a computed one.
    view.content_hash = binding.content_hash.value_or(0);
    view.content_hash_available = binding.content_hash.has_value();
    view.content_identity = binding.content_identity.value_or(0);
    view.content_identity_available = binding.content_identity.has_value();
    view.copy_references = binding.copy_references;
    return view;
}

Fast::Renderer3ds::PicaFragmentFeatureView MakeFeatureView(const TavroPicaFragmentFeatureSet& features) {
    Fast::Renderer3ds::PicaFragmentFeatureView view;
    // Schema version 1 gives kind 2; any other version, 0 included, gives kind 1.
    view.lighting_layout_kind = features.fragment_lighting_layout.schema_version == 1 ? 2 : 1;
    view.fragment_lighting = features.fragment_lighting;
    view.fog = features.fog;
    view.fog_z_flip = features.fog_z_flip;
    view.fog_mode = features.fog_mode;
    view.fragment_lighting_layout = features.fragment_lighting_layout;
    view.surface_color_response = features.surface_color_response;
    // The bump map carries normals, not surface colour.
    const Fast::Renderer3ds::PicaFragmentLightingLayout& lighting = features.fragment_lighting_layout;
    // All three conditions must hold before a unit is excluded. With lighting on, bump mode 1 and
    // bump unit 1, unit 1 is excluded; with bump unit 3 the view keeps its defaults, as 3 is
    // outside the three texture units a plan can bind.
    if (features.fragment_lighting && lighting.bump_mode != 0 && lighting.bump_texture_unit < 3) {
        view.excluded_unit = lighting.bump_texture_unit;
        view.unit_excluded = true;
    }
    return view;
}

// The plan's own values, or the overrides that replace them.
struct DrawSources {
    // Mostly references, so the plan and whatever the overrides point at must outlive this struct.
    // The viewport is held by value because without an override it is worked out from the draw
    // state, not read from a field of the plan.
    const TavroPicaVertexUniformState& vertex_uniforms;
    const TavroPicaFragmentUniformState& fragment_uniforms;
    const Fast::Renderer3ds::PicaNativeLightBinding& light_binding;
    TavroPicaViewportState viewport;
    const std::array<float, 4>& blend_constant;
    const std::vector<TavroPicaVulkanVertexBinding>& vertex_bindings;
    bool vertex_bindings_replaced;
};

// Each value is chosen on its own, so overriding the viewport alone leaves the uniforms, bindings
// and blend constant to the plan. A null overrides pointer becomes a default-constructed set,
// which leaves one kind of test below. The returned references bind to the targets of the override
// pointers, not to the local copy, which is gone on return.
DrawSources ResolveSources(const TavroPicaVulkanDrawPlan& plan, const TavroPicaVulkanDrawOverrides* overrides) {
    const TavroPicaVulkanDrawOverrides chosen = overrides != nullptr ? *overrides : TavroPicaVulkanDrawOverrides{};
    const TavroPicaDecodedDrawState& state = plan.draw_state;
    return {chosen.vertex_uniforms != nullptr ? *chosen.vertex_uniforms : plan.vertex_shader.uniforms,
            chosen.fragment_uniforms != nullptr ? *chosen.fragment_uniforms : plan.fragment_shader.uniform_state,
            chosen.light_binding != nullptr ? *chosen.light_binding : plan.light_binding,
            chosen.viewport != nullptr ? *chosen.viewport : TavroPicaViewportOf(state),
            chosen.blend_constant != nullptr ? *chosen.blend_constant : state.blend_constant,
            chosen.vertex_bindings != nullptr ? *chosen.vertex_bindings : plan.vertex_bindings,
            chosen.vertex_bindings != nullptr};
}

void PackUniforms(const TavroPicaVulkanDrawPlan& plan, const DrawSources& sources, DrawViewStorage& storage) {
    // The flip flag comes from the plan even when the vertex uniforms are overridden.
    PackTavroPicaVertexUniformBuffer(sources.vertex_uniforms, plan.draw_state.flipped, storage.vertex_uniforms);
    // The viewport goes into the fragment buffer here and into the view's own viewport fields in
    // BuildDrawView. Both read the same resolved value, so an override cannot make them disagree.
    PackTavroPicaFragmentUniformBuffer(sources.fragment_uniforms, sources.viewport, storage.fragment_uniforms);
}

// Builds the view into `storage`, whose uniform buffers are packed already; false with the limit's
// message when the draw exceeds one.
bool BuildDrawView(const TavroPicaVulkanDrawPlan& plan, std::uint64_t target_namespace, const DrawSources& sources,
                   DrawViewStorage& storage, std::string* error) {
    const TavroPicaDecodedDrawState& state = plan.draw_state;
    const std::vector<TavroPicaVulkanVertexBinding>& vertex_bindings = sources.vertex_bindings;
    const TavroPicaViewportState& viewport = sources.viewport;
    // The count tested is that of the resolved bindings, so a replacement list is held to the same
    // limit as the plan's own.
    if (vertex_bindings.size() > kMaxVertexBindings) {
        SetError(error, "native PICA draw exceeds the 16 vertex binding limit");
        return false;
    }
    for (std::size_t i = 0; i < vertex_bindings.size(); ++i) {
        const TavroPicaVulkanVertexBinding& binding = vertex_bindings[i];
        // An input rate of exactly 1 means per instance; any other value is passed on as per
        // vertex.
        storage.bindings[i] = {binding.binding, binding.stride, binding.input_rate == 1, binding.Bytes()};
    }
    // Gives every entry a defined value: location 0, binding 0, format 3 (float), four components,
    // offset 0. With five attributes in the plan, entries 5 to 15 keep this value, but the span
    // set further down exposes entries 0 to 4.
    storage.attributes.fill({0, 0, 3, 4, 0});
    if (plan.attributes.size() > kMaxVertexAttributes) {
        SetError(error, "native PICA draw exceeds the 16 vertex attribute limit");
        return false;
    }
    for (std::size_t i = 0; i < plan.attributes.size(); ++i) {
        // Attributes come from the plan even when the vertex bindings are replaced, so replacement
        // bindings must fit the plan's binding numbers, formats and offsets.
        const TavroPicaVulkanVertexAttribute& attribute = plan.attributes[i];
        storage.attributes[i] = {attribute.location, attribute.binding, attribute.format, attribute.component_count,
                                 attribute.byte_offset};
    }
    // The last of the limits. A refusal leaves some storage arrays filled but the view untouched,
    // and both callers then return without using the storage.
    if (plan.texture_bindings.size() > kMaxTextures) {
        SetError(error, "native PICA draw exceeds the three texture unit limit");
        return false;
    }
    for (std::size_t i = 0; i < plan.texture_bindings.size(); ++i) {
        // Entries are packed by position, not by unit number. Units 0 and 2 land in entries 0 and
        // 1, and the slot field tells the backend which unit each one belongs to.
        storage.textures[i] = MakeTextureView(plan.texture_bindings[i]);
    }

    PicaDrawView& view = storage.view;
    view.submission_id = plan.submission_id;
    view.target_namespace = target_namespace;
    view.command_list_address = plan.command_list_address;
    view.command_list_offset_words = plan.command_list_offset_words;
    view.composition_domain = static_cast<std::uint8_t>(plan.composition_domain);
    view.composition_layer = plan.composition_layer;
    view.composition_provenance = plan.composition_provenance;
    view.composition_source_pc = plan.composition_source_pc;
    view.composition_native_value = plan.composition_native_value;
    view.native_projected_shadow = plan.native_projected_shadow;
    view.native_actor_geometry = plan.native_actor_geometry;
    view.native_actor_identity = plan.native_actor_identity;
    view.isolated_lighting = plan.isolated_lighting;
    view.temporal_owner = plan.temporal_owner;
    view.temporal_instance = plan.temporal_instance;
    view.temporal_part = plan.temporal_part;
    view.temporal_slot = plan.temporal_slot;
    view.temporal_lifetime = plan.temporal_lifetime;
    // Worked out anew for each view from the two actor fields, as the plan does not store the
    // answer.
    view.static_shadow_actor = IsTavroPicaStaticShadowActor(plan.native_actor_geometry, plan.native_actor_identity);
    view.light_binding = sources.light_binding;
    view.identity = plan.identity;
    view.vertex_shader_key = plan.vertex_shader.key;
    view.fragment_shader_key = plan.fragment_shader.state_key;
    view.vertex_source = plan.VertexSource();
    view.fragment_source = plan.FragmentSource();
    view.vertex_source_identity = plan.vertex_shader.source_identity;
    view.fragment_source_identity = plan.fragment_shader.source_identity;
    // Dereferenced just when set; a program without temporal data leaves the view's field at its
    // default.
    if (plan.vertex_shader.temporal_program) {
        view.temporal_vertex_program = Fast::Renderer3ds::PicaTemporalVertexProgramView(*plan.vertex_shader.temporal_program);
    }
    view.fragment_hook_layout = plan.fragment_shader.hook_layout;
    // The shared text decides whether there is an uber program, not the key. Without the text, all
    // four uber fields of the view keep their defaults, even if the plan holds a nonzero uber key.
    if (plan.uber_fragment_source) {
        view.uber_fragment_key = plan.uber_fragment_shader.state_key;
        view.uber_fragment_source = *plan.uber_fragment_source;
        view.uber_fragment_source_identity = plan.uber_fragment_shader.source_identity;
        view.uber_fragment_hook_layout = plan.uber_fragment_shader.hook_layout;
    }
    view.fragment_features = MakeFeatureView(plan.fragment_features);
    // From here on the view points into the storage block that also contains it. The block is
    // therefore filled in place through a reference; copying or moving it afterwards would leave
    // the view pointing at the old arrays.
    view.vertex_uniform_bytes = storage.vertex_uniforms;
    view.fragment_uniform_bytes = storage.fragment_uniforms;
    // The spans are cut to the counts in use, so the backend does not see the unused tail of the
    // fixed arrays.
    view.vertex_bindings = std::span(storage.bindings).first(vertex_bindings.size());
    view.vertex_attributes = std::span(storage.attributes).first(plan.attributes.size());
    view.geometry_identity = plan.geometry_identity;
    view.geometry_content_version = plan.geometry_content_version;
    // The plan's geometry identity and content version describe the plan's own bindings. Replaced
    // bindings may hold other bytes, so the flag is cleared although both numbers are still
    // copied; a backend that reused geometry by these numbers could otherwise draw the old
    // vertices.
    view.geometry_identity_available = plan.geometry_identity_available && !sources.vertex_bindings_replaced;
    view.cmb_vertex_semantic_locations = ResolveTavroCmbVertexSemanticLocations(state);
    view.index_bytes = plan.IndexBytes();
    view.indexed = plan.indexed;
    view.indices_are_16_bit = plan.indices_are_16_bit;
    view.base_vertex = plan.base_vertex;
    view.vertex_count = plan.vertex_count;
    view.textures = std::span(storage.textures).first(plan.texture_bindings.size());
    // A plan without lighting tables leaves this part of the view at its default.
    if (plan.lighting_luts) {
        view.lighting_luts = {plan.lighting_luts->words, plan.lighting_luts->content_hash,
                              plan.lighting_luts->content_hash_valid};
    }
    view.topology = state.topology;
    view.cull_mode = state.cull_mode;
    view.viewport_corner = {static_cast<float>(viewport.corner_x), static_cast<float>(viewport.corner_y)};
    // The viewport state stores half sizes, so a half width of 120 becomes an extent of 240. The
    // last two elements are not sizes: they carry the depth range and the near plane.
    view.viewport_extent = {2.0f * viewport.half_width, 2.0f * viewport.half_height, viewport.depth_range,
                            viewport.near_plane};
    // The meaning is inverted here: the state says whether z-buffering is on, the view whether it
    // is off.
    view.z_buffering_disabled = !viewport.z_buffering;
    view.flipped = state.flipped;
    view.width = state.width;
    view.height = state.height;
    view.color_physical_address = state.color_physical_address;
    view.depth_physical_address = state.depth_physical_address;
    view.color_format = state.color_format;
    view.depth_format = state.depth_format;
    view.scissor_mode = state.scissor_mode;
    view.scissor_x1 = state.scissor_x1;
    view.scissor_y1 = state.scissor_y1;
    view.scissor_x2 = state.scissor_x2;
    view.scissor_y2 = state.scissor_y2;
    view.color_write_mask = state.color_write_mask;
    view.fragment_operation_mode = state.fragment_operation_mode;
    view.logic_operation = state.logic_operation;
    view.blend_enabled = state.blend_enabled;
    view.blend_color_equation = state.blend_color_equation;
    view.blend_alpha_equation = state.blend_alpha_equation;
    view.blend_source_color = state.blend_source_color;
    view.blend_destination_color = state.blend_destination_color;
    view.blend_source_alpha = state.blend_source_alpha;
    view.blend_destination_alpha = state.blend_destination_alpha;
    view.blend_constant = sources.blend_constant;
    // Decoded from the resolved fragment uniforms, not from the draw state, so that overridden
    // uniforms change the alpha test in the view together with the packed buffer. The depth and
    // stencil fields below have no such override and come straight from the plan.
    const TavroPicaAlphaTest alpha_test = DecodeTavroPicaAlphaTest(sources.fragment_uniforms.fragment_control[kAlphaTestWord]);
    view.alpha_test_enabled = alpha_test.enabled;
    view.alpha_test_function = alpha_test.function;
    view.alpha_test_reference = alpha_test.reference;
    view.depth_test_enabled = state.depth_test_enabled;
    view.depth_write_enabled = state.depth_write_enabled;
    view.depth_compare = state.depth_compare;
    view.stencil_enabled = state.stencil_enabled;
    view.stencil_compare = state.stencil_compare;
    view.stencil_reference = state.stencil_reference;
    view.stencil_compare_mask = state.stencil_compare_mask;
    view.stencil_write_mask = state.stencil_write_mask;
    view.stencil_fail_operation = state.stencil_fail_operation;
    view.stencil_depth_fail_operation = state.stencil_depth_fail_operation;
    view.stencil_pass_operation = state.stencil_pass_operation;
    view.title_vertex_artifacts = TitleVertexArtifacts();
    return true;
}

}  // namespace

TavroPicaAlphaTest DecodeTavroPicaAlphaTest(std::uint32_t raw) {
    // For 0x8061, bit 0 is set, so the test is enabled; shifting by 4 and masking with 7 gives
    // function 6; shifting by 8 gives reference 0x80, or 128. The cast to eight bits drops bits 16
    // and up, so the reference needs no mask.
    return {(raw & 1u) != 0, static_cast<std::uint8_t>((raw >> 4) & 7u), static_cast<std::uint8_t>(raw >> 8)};
}

bool SubmitTavroPicaVulkanDrawPlan(PicaRenderBackend& backend, const TavroPicaVulkanDrawPlan& plan,
                                   std::string* error, std::uint64_t target_namespace,
                                   const TavroPicaVulkanDrawOverrides* overrides,
                                   TavroPicaVulkanDrawBridgeTiming* timing) {
    // The clock is read just when timing was asked for; otherwise the time points stay at their
    // default and are not used.
    const Clock::time_point entered = timing != nullptr ? Clock::now() : Clock::time_point{};
    // The storage's destructor releases the copied light binding, also when the backend throws.
    DrawViewStorage storage;
    // The references in here point into the plan and the override targets, not into the storage.
    const DrawSources sources = ResolveSources(plan, overrides);
    PackUniforms(plan, sources, storage);
    const Clock::time_point packed = timing != nullptr ? Clock::now() : Clock::time_point{};
    // Counted before the view is built, so a draw the limits refuse still shows its packing time.
    if (timing != nullptr) timing->uniform_packing_seconds += SecondsBetween(entered, packed);
    if (!BuildDrawView(plan, target_namespace, sources, storage, error)) return false;
    if (timing == nullptr) return backend.SubmitPicaDraw(storage.view, error);

    const Clock::time_point built = Clock::now();
    // Starts at the reading that ended the packing phase, so the two phases meet without a gap.
    timing->view_construction_seconds += SecondsBetween(packed, built);
    // Adds the backend time from a destructor, so it is counted both when the call returns and
    // when it throws. The object is declared after the storage and so destroyed before it, which
    // keeps the storage's own cleanup out of the measured time.
    struct AddBackendTime {
        TavroPicaVulkanDrawBridgeTiming& timing;
        Clock::time_point from;
        ~AddBackendTime() { timing.backend_submission_seconds += SecondsBetween(from, Clock::now()); }
    } add_backend_time{*timing, built};
    return backend.SubmitPicaDraw(storage.view, error);
}

// Follows the same steps as submission up to the backend call, so equal arguments give both calls
// an equally built view. A step added to one function belongs in the other too, or programs would
// be prepared for a state that differs from the one drawn.
bool PrepareTavroPicaVulkanSequenceDraw(PicaRenderBackend& backend, const TavroPicaVulkanDrawPlan& plan,
                                        std::string* error, std::uint64_t target_namespace,
                                        const TavroPicaVulkanDrawOverrides* overrides) {
    DrawViewStorage storage;
    const DrawSources sources = ResolveSources(plan, overrides);
    PackUniforms(plan, sources, storage);
    if (!BuildDrawView(plan, target_namespace, sources, storage, error)) return false;
    return backend.PreparePicaSequenceDraw(storage.view, error);
}

}  // namespace TavroNativeGame
