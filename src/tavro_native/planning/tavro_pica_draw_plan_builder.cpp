/*
 * Assembles a complete draw plan from one submission, or only the part a pipeline needs. The
 * public entry points differ just in the flags they hand to BuildPlan, which resets the plan, sets
 * identity and shader programs, copies packet and draw state, then gathers index data, vertex
 * inputs, the geometry contract and texture bindings. The later steps read what earlier ones
 * stored in the plan, so their order matters. The first failing step ends the build and leaves the
 * plan partly filled.
 */
#include "tavro_native/planning/tavro_pica_draw_plan_builder.h"

#include <algorithm>
#include <memory>

#include "tavro_native/planning/tavro_pica_draw_plan_geometry.h"
#include "tavro_native/planning/tavro_pica_draw_plan_textures.h"
#include "tavro_native/planning/tavro_pica_plan_snapshots.h"

namespace TavroNativeGame {

namespace {

// Matches the sixteen shader locations, each of which receives one attribute when the vertex
// inputs are built.
constexpr std::size_t kReservedAttributes = 16;
constexpr std::uint32_t kSignedRangeEnd = 0x80000000u;

void CopyPacketHeader(const TavroPicaDrawPacket& packet, TavroPicaVulkanDrawPlan& plan) {
    plan.command_list_address = packet.command_list_address;
    plan.command_list_offset_words = packet.command_list_offset_words;
    plan.composition_domain = packet.composition_domain;
    plan.composition_layer = packet.composition_layer;
    plan.composition_provenance = packet.composition_provenance;
    plan.composition_source_pc = packet.composition_source_pc;
    plan.composition_native_value = packet.composition_native_value;
    plan.native_projected_shadow = packet.native_projected_shadow;
    plan.native_actor_geometry = packet.native_actor_geometry;
    plan.native_actor_identity = packet.native_actor_identity;
    plan.isolated_lighting = packet.isolated_lighting;
    plan.temporal_owner = packet.temporal_owner;
    plan.temporal_instance = packet.temporal_instance;
    plan.temporal_part = packet.temporal_part;
    plan.temporal_slot = packet.temporal_slot;
    plan.temporal_lifetime = packet.temporal_lifetime;
    plan.temporal_slot_base_address = packet.temporal_slot_base_address;
    plan.light_binding = packet.light_binding;
}

// The address, version and byte count stored here go into the geometry contract, so this has to
// run before FinalizeGeometryContract.
bool TakeIndexData(TavroPicaPlanSnapshots& snapshots, TavroPicaVulkanDrawPlan& plan, std::string* error) {
    const TavroPicaResourceSnapshot* snapshot = snapshots.Find(TavroPicaResourceKind::IndexBuffer, 0);
    if (snapshot == nullptr) {
        SetError(error, "native PICA Vulkan draw has no index snapshot");
        return false;
    }
    plan.index_physical_address = snapshot->physical_address;
    plan.index_content_version = snapshot->content_version;
    snapshots.TakeBytes(*snapshot, plan.index_bytes, plan.shared_index_bytes);
    return true;
}

// One implementation for the entry points: `consumed` is the submission when its snapshots give their
// bytes up, a pipeline plan stops after the vertex layout, and `plan_is_default` skips clearing a plan
// that nothing has written yet.
bool BuildPlan(const TavroPicaDrawSubmission& submission, TavroPicaDrawSubmission* consumed, bool pipeline_only,
               bool plan_is_default, TavroPicaVulkanDrawPlan& plan, std::string* error,
               TavroPicaVulkanShaderSourceCache* cache) {
    const TavroPicaDrawPacket& packet = submission.packet;
    const TavroPicaDecodedDrawState& state = submission.draw_state;

    // Rebuilt in place: a plan is over 9 kB, and assigning a fresh one would build and copy a second.
    if (!plan_is_default) {
        // Bindings and attributes are appended further down, and binding numbers come from the
        // vector's size, so entries left from an earlier draw would shift the new ones. A caller
        // that passes plan_is_default must therefore hand in an unwritten plan.
        std::destroy_at(&plan);
        std::construct_at(&plan);
    }
    // Room for what this draw can use (a binding per fed loader and the default one, one per enabled
    // texture unit), so no push moves a binding and a draw without textures allocates none.
    std::size_t vertex_bindings = 1;
    // The same test as in BuildLoaderBindings. Loaders holding only padding are counted too, so
    // this is an upper bound: two fed loaders reserve three bindings.
    for (const TavroPicaDecodedVertexLoader& loader : state.loaders) {
        if (loader.component_count != 0 && loader.stride != 0) ++vertex_bindings;
    }
    plan.vertex_bindings.reserve(vertex_bindings);
    plan.attributes.reserve(kReservedAttributes);
    const auto texture_units = static_cast<std::size_t>(
        std::ranges::count_if(state.textures, [](const TavroPicaTextureState& unit) { return unit.enabled; }));
    if (texture_units != 0) plan.texture_bindings.reserve(texture_units);

    // Only the cached path sets and reads this key; without a cache it stays 0 and unused.
    std::uint64_t vertex_state_key = 0;
    if (cache != nullptr) {
        const auto vertex = ResolveTavroPicaVertexIdentity(packet, state, *cache);
        vertex_state_key = vertex.vertex_state_key;
        plan.identity = BuildTavroPicaCanonicalDrawIdentity(packet, state, vertex.canonical_vertex_program_id);
    } else {
        plan.identity = BuildTavroPicaCanonicalDrawIdentity(packet, state);
    }
    plan.fragment_features = AnalyzeTavroPicaFragmentFeatures(packet, state);
    // Tested after identity and fragment features are set, so a plan refused here still carries
    // both.
    if (state.uses_geometry_shader) {
        SetError(error, "native PICA Vulkan draw uses a geometry shader");
        return false;
    }
    const bool programs = cache != nullptr
                              ? ResolveTavroPicaCachedDrawPrograms(packet, state, vertex_state_key, *cache, plan, error)
                              : GenerateTavroPicaDrawPrograms(packet, state, plan, error);
    if (!programs) {
        return false;
    }

    plan.submission_id = submission.submission_id;
    CopyPacketHeader(packet, plan);
    plan.lighting_luts = packet.lighting_luts;
    // The vertex input step reads loaders, attributes and the input permutation from
    // plan.draw_state, not from the submission, so this copy must come before it.
    plan.draw_state = state;
    plan.indexed = state.indexed;
    plan.indices_are_16_bit = state.indices_are_16_bit;
    plan.vertex_count = state.vertex_count;

    // The bound keeps the negation below within int32_t: the largest accepted value, 0x7FFFFFFF,
    // becomes -2147483647. With a smallest index of 100, base_vertex is -100 and index 103 reads
    // vertex 3. Draws without indices pass the same test although their base_vertex is 0.
    if (submission.first_vertex_index >= kSignedRangeEnd) {
        SetError(error, "native PICA Vulkan base vertex exceeds signed range");
        return false;
    }
    // Index values count from the draw's smallest index.
    plan.base_vertex = plan.indexed ? -static_cast<std::int32_t>(submission.first_vertex_index) : 0;
    // With null snapshots the loader bindings get number, stride and rate but no address, version
    // or bytes. The default-attribute binding is still filled with its records.
    if (pipeline_only) {
        return BuildTavroPicaPlanVertexInputs(packet.default_attributes, nullptr, plan, error);
    }

    TavroPicaPlanSnapshots snapshots(submission, consumed);
    if (plan.indexed && !TakeIndexData(snapshots, plan, error)) {
        return false;
    }
    if (!BuildTavroPicaPlanVertexInputs(packet.default_attributes, &snapshots, plan, error)) {
        return false;
    }
    // Has to follow index data and vertex inputs, since it hashes their versions, sizes and
    // layout. Its result is not a build failure: an incomplete contract is recorded in
    // geometry_identity_available and the build goes on.
    FinalizeGeometryContract(plan);
    return BuildTavroPicaPlanTextureBindings(snapshots, plan, error);
}

}  // namespace

bool BuildTavroPicaVulkanDrawPlanAndConsumeResources(TavroPicaDrawSubmission& submission,
                                                     TavroPicaVulkanDrawPlan& plan, std::string* error,
                                                     TavroPicaVulkanShaderSourceCache* cache) {
    // The submission is passed twice, once for reading and once as the object whose snapshots may
    // be emptied. The two flags are pipeline_only and plan_is_default.
    return BuildPlan(submission, &submission, false, false, plan, error, cache);
}

bool BuildTavroPicaVulkanDefaultPlanAndConsumeResources(TavroPicaDrawSubmission& submission,
                                                        TavroPicaVulkanDrawPlan& plan, std::string* error,
                                                        TavroPicaVulkanShaderSourceCache* cache) {
    return BuildPlan(submission, &submission, false, true, plan, error, cache);
}

bool BuildTavroPicaVulkanDrawPlan(const TavroPicaDrawSubmission& submission, TavroPicaVulkanDrawPlan& plan,
                                  std::string* error, TavroPicaVulkanShaderSourceCache* cache) {
    // A null consumed pointer is what keeps the snapshots' bytes in the submission.
    return BuildPlan(submission, nullptr, false, false, plan, error, cache);
}

bool BuildTavroPicaVulkanPipelinePlan(const TavroPicaDrawSubmission& submission, TavroPicaVulkanDrawPlan& plan,
                                      std::string* error, TavroPicaVulkanShaderSourceCache* cache) {
    return BuildPlan(submission, nullptr, true, false, plan, error, cache);
}

}  // namespace TavroNativeGame
