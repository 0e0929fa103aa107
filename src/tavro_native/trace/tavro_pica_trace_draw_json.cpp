/*
 * Builds the JSON for a draw and for the vertex and fragment shader sources it uses, without
 * writing anything or keeping state between calls. The draw event combines three views of the same
 * draw: the plan's classification and identity, the decoded state, and the raw registers of the
 * packet. It refers to shader texts by id only, and the source events carry the texts under the
 * same ids. A caller therefore has to pass one id to both builders for a reader to join them.
 */
#include "tavro_native/trace/tavro_pica_trace_draw_json.h"

#include <nlohmann/json.hpp>

#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/trace/tavro_pica_trace_lighting_json.h"
#include "tavro_native/trace/tavro_pica_trace_resources_json.h"
#include "tavro_native/trace/tavro_pica_trace_shader_json.h"

namespace TavroNativeGame {

namespace {

// Codes outside the list give "unknown" and not an error, so a draw with a new code is still
// traced.
const char* DomainName(std::uint8_t code) {
    switch (code) {
        case 1: return "scene";
        case 2: return "ui";
        default: return "unknown";
    }
}

// Numbered separately from the domains: 2 is "ui" as a domain but "transparent_world" as a layer,
// where "ui" is 4.
const char* LayerName(std::uint8_t code) {
    switch (code) {
        case 1: return "opaque_world";
        case 2: return "transparent_world";
        case 3: return "atmosphere";
        case 4: return "ui";
        default: return "unknown";
    }
}

// Code 0 and any code above 3 both read "unknown", so the text alone does not tell them apart.
const char* ProvenanceName(std::uint8_t code) {
    switch (code) {
        case 1: return "native_cmb_draw_pass";
        case 2: return "native_control_flow";
        case 3: return "native_ui_lifecycle";
        default: return "unknown";
    }
}

// Widening to double is exact, so the trace shows the value the float really holds: 0.5f is
// written as 0.5, but 0.1f as 0.10000000149011612. An infinity or NaN comes out as null when
// dumped.
nlohmann::json Float(float value) {
    return static_cast<double>(value);
}

// Gives ids as text, so that JSON readers that hold numbers as doubles, exact only up to 2^53, do
// not round them.
std::string Id(std::uint64_t value) {
    return FormatTavroPicaCanonicalId(value);
}

nlohmann::json TemporalInstance(const TavroPicaVulkanDrawPlan& plan) {
    // Available needs instance, part and lifetime all nonzero; owner and slot do not count. With
    // instance 7, part 0 and lifetime 3 it is false, yet the numbers are written as they are.
    return {
        {"available", plan.temporal_instance != 0 && plan.temporal_part != 0 && plan.temporal_lifetime != 0},
        {"owner", plan.temporal_owner},
        {"instance", plan.temporal_instance},
        {"part", plan.temporal_part},
        {"slot", plan.temporal_slot},
        {"lifetime", plan.temporal_lifetime},
    };
}

nlohmann::json Identity(const TavroPicaCanonicalDrawIdentity& identity) {
    return {
        {"schema_version", identity.schema_version},
        {"vertex_program", Id(identity.vertex_program)},
        {"fragment_program", Id(identity.fragment_program)},
        {"raster_state", Id(identity.raster_state)},
        {"pipeline", Id(identity.pipeline)},
        {"dynamic_state", Id(identity.dynamic_state)},
        {"full_register_state", Id(identity.full_register_state)},
    };
}

// Gives [index, value] pairs in rising index order. Zero registers are left out, so a reader has
// to take a missing index as 0. If only register 0x080 held 5, the result would be [[128, 5]].
nlohmann::json NonzeroRegisters(const TavroPicaDrawPacket& packet) {
    nlohmann::json registers = nlohmann::json::array();
    for (std::size_t index = 0; index < packet.registers.size(); ++index) {
        const std::uint32_t value = packet.registers[index];
        if (value != 0) registers.push_back(nlohmann::json::array({index, value}));
    }
    return registers;
}

// Returns a pointer into the plan, valid only while the plan and its temporal program live, or
// null when the plan has no temporal program. Callers turn null into a JSON null.
const Fast::Renderer3ds::PicaVertexShaderHookLayout* VertexHookLayout(const TavroPicaVulkanDrawPlan& plan) {
    return plan.vertex_shader.temporal_program ? &plan.vertex_shader.temporal_program->hook_layout : nullptr;
}

}  // namespace

nlohmann::json RegisterBlock(const TavroPicaDrawPacket& packet, std::uint16_t first, std::uint16_t last) {
    nlohmann::json values = nlohmann::json::array();
    // Stops at the end of the register array, so a range that runs past it gives a shorter block
    // without padding. Entry i is register first + i. The 32-bit index can step past a last of
    // 0xFFFF without wrapping to 0.
    for (std::uint32_t index = first; index <= last && index < packet.registers.size(); ++index) {
        values.push_back(packet.registers[index]);
    }
    return values;
}

// The two source ids have to be those given to the source events, since they are the only link
// from this event to the shader texts.
nlohmann::json TavroPicaTraceDrawJson(std::uint64_t presentationFrame, std::uint32_t guestFrame,
                                      const TavroPicaDrawSubmission& draw, const TavroPicaVulkanDrawPlan& plan,
                                      const TavroPicaFragmentFeatureSet& features, std::uint64_t vertexSourceId,
                                      std::uint64_t fragmentSourceId, const TavroPicaTraceDrawRouting& routing) {
    const TavroPicaDrawPacket& packet = draw.packet;
    const TavroPicaDecodedDrawState& state = plan.draw_state;
    const auto* hookLayout = VertexHookLayout(plan);
    nlohmann::json event;
    event["event"] = "draw";
    event["presentation_frame"] = presentationFrame;
    event["guest_frame"] = guestFrame;
    event["submission_id"] = draw.submission_id;
    event["command_list_address"] = packet.command_list_address;
    event["command_list_offset_words"] = packet.command_list_offset_words;
    // Needs the cast because the domain has its own type in the plan, while the layer and
    // provenance codes are passed on directly.
    event["composition_domain"] = DomainName(static_cast<std::uint8_t>(plan.composition_domain));
    event["composition_layer"] = LayerName(plan.composition_layer);
    event["composition_provenance"] = ProvenanceName(plan.composition_provenance);
    event["composition_source_pc"] = plan.composition_source_pc;
    event["composition_native_value"] = plan.composition_native_value;
    event["native_projected_shadow"] = plan.native_projected_shadow;
    event["native_actor_geometry"] = plan.native_actor_geometry;
    event["native_actor_identity"] = plan.native_actor_identity;
    event["temporal_instance"] = TemporalInstance(plan);
    event["isolated_lighting"] = plan.isolated_lighting;
    event["selected_native_lights"] = TavroPicaTraceSelectedNativeLightsJson(plan.light_binding);
    event["scene_point_lights"] = TavroPicaTraceScenePointLightsJson(plan.light_binding);
    event["scene_directional_lights"] = TavroPicaTraceSceneDirectionalLightsJson(plan.light_binding);
    event["identity"] = Identity(plan.identity);
    event["fragment_features"] = FragmentFeaturesJson(features);
    // nlohmann::json turns a braced list into an object when each element is a pair that starts
    // with a string. An element of any other shape would turn the whole list into an array.
    event["legacy_shader_keys"] = {{"vertex", Id(plan.vertex_shader.key)},
                                   {"fragment", Id(plan.fragment_shader.state_key)}};
    // These match "source_id" in the "shader_source" events, and may point to an event many draws
    // earlier, as each text is written once.
    event["generated_source_ids"] = {{"vertex", Id(vertexSourceId)}, {"fragment", Id(fragmentSourceId)}};
    // Combines the layout with this draw's boolean mask, which may differ between draws that share
    // a source. The layout itself goes into the vertex source event.
    event["vertex_program_state"] =
        hookLayout ? TavroPicaTraceVertexProgramState(*hookLayout, plan.vertex_shader.uniforms.boolean_mask)
                   : nlohmann::json(nullptr);
    event["routing"] = {{"suppressed", routing.suppressed},
                        {"uses_common_background", routing.usesCommonBackground},
                        {"opaque_target_initialization", routing.opaqueTargetInitialization}};
    event["geometry"] = TavroPicaTraceGeometryJson(plan);
    // From here to the output merger the values come from the plan's decoded state; the raw
    // registers follow further down, so the decoding can be checked against them.
    event["framebuffer"] = {
        {"color_physical_address", state.color_physical_address},
        {"depth_physical_address", state.depth_physical_address},
        {"width", state.width},
        {"height", state.height},
        {"color_format", state.color_format},
        {"depth_format", state.depth_format},
        {"flipped", state.flipped},
    };
    event["viewport"] = {
        {"half_width", Float(state.half_width)},   {"half_height", Float(state.half_height)},
        {"depth_range", Float(state.depth_range)}, {"near_plane", Float(state.near_plane)},
        {"corner_x", state.corner_x},              {"corner_y", state.corner_y},
        {"z_buffering", state.z_buffering},
    };
    event["scissor"] = {{"mode", state.scissor_mode},
                        {"x1", state.scissor_x1},
                        {"y1", state.scissor_y1},
                        {"x2", state.scissor_x2},
                        {"y2", state.scissor_y2}};
    event["topology"] = state.topology;
    event["cull_mode"] = state.cull_mode;
    event["output_merger"] = {
        {"fragment_operation_mode", state.fragment_operation_mode},
        {"color_write_mask", state.color_write_mask},
        {"logic_operation", state.logic_operation},
        {"blend_enabled", state.blend_enabled},
        {"blend_color_equation", state.blend_color_equation},
        {"blend_alpha_equation", state.blend_alpha_equation},
        {"blend_source_color", state.blend_source_color},
        {"blend_destination_color", state.blend_destination_color},
        {"depth_test_enabled", state.depth_test_enabled},
        {"depth_write_enabled", state.depth_write_enabled},
        {"depth_compare", state.depth_compare},
        {"stencil_enabled", state.stencil_enabled},
    };
    event["textures"] = TavroPicaTraceTexturesJson(plan);
    // Unlike the nonzero list, these blocks keep zeros, so position gives the register. With both
    // ends included they span 48, 62, 32 and 154 registers; for example, 0x0AF - 0x080 + 1 = 48.
    event["register_blocks"] = {
        {"texture", RegisterBlock(packet, 0x080, 0x0AF)},
        {"tev_fog", RegisterBlock(packet, 0x0C0, 0x0FD)},
        {"output_merger", RegisterBlock(packet, 0x100, 0x11F)},
        {"lighting", RegisterBlock(packet, 0x140, 0x1D9)},
    };
    // Overlaps the blocks above on purpose of coverage: it also reaches the registers outside
    // those four ranges.
    event["nonzero_registers"] = NonzeroRegisters(packet);
    return event;
}

// Program words, entry point and keys are those of the draw that first brought this text. Later
// draws with the same text add no such event and show their own ids in the "draw" event.
nlohmann::json TavroPicaTraceVertexSourceJson(const TavroPicaDrawSubmission& draw, const TavroPicaVulkanDrawPlan& plan,
                                              std::uint64_t sourceId) {
    const TavroPicaShaderState& shader = draw.packet.vertex_shader;
    const auto* hookLayout = VertexHookLayout(plan);
    nlohmann::json event;
    event["event"] = "shader_source";
    event["stage"] = "vertex";
    event["source_id"] = Id(sourceId);
    event["canonical_program_id"] = Id(plan.identity.vertex_program);
    event["legacy_state_key"] = Id(plan.vertex_shader.key);
    event["main_offset"] = plan.draw_state.vertex_shader_entry_point;
    // Passes a start pointer and a count, so the stored word count must not exceed the size of the
    // array; the same holds for the swizzles.
    event["program_words"] = ShaderWords(&shader.program[0], shader.program_word_count);
    event["swizzle_words"] = ShaderWords(&shader.swizzles[0], shader.swizzle_word_count);
    event["vertex_program_layout"] =
        hookLayout ? TavroPicaTraceVertexProgramLayout(*hookLayout) : nlohmann::json(nullptr);
    event["source"] = plan.VertexSource();
    return event;
}

// Needs no submission, because everything it reports comes from the plan.
nlohmann::json TavroPicaTraceFragmentSourceJson(const TavroPicaVulkanDrawPlan& plan, std::uint64_t sourceId) {
    nlohmann::json event;
    event["event"] = "shader_source";
    event["stage"] = "fragment";
    event["source_id"] = Id(sourceId);
    event["canonical_program_id"] = Id(plan.identity.fragment_program);
    event["legacy_state_key"] = Id(plan.fragment_shader.state_key);
    // Describes the outputs of the generated text, so it travels with the source and is not
    // repeated in each draw.
    event["fragment_output_contract"] =
        TavroPicaTraceFragmentOutputContract(plan.fragment_shader.hook_layout.output_contract);
    event["source"] = plan.FragmentSource();
    return event;
}

}  // namespace TavroNativeGame
