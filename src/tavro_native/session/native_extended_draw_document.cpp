/*
 * Flattens one draw into a single JSON object for diagnostics, without changing the draw or its
 * plan. Values come from three places: the decoded state in the submission, the raw register
 * values in its packet, and the Vulkan plan built for it. The list-valued parts are gathered into
 * arrays first and moved into the document near the end, and textures get a helper of their own.
 * Byte payloads are reduced by the transfer diagnostics helpers, to a hash and counts for textures
 * and to a short prefix for vertex bindings.
 */
#include "tavro_native/session/native_extended_draw_document.h"

#include <array>

#include <nlohmann/json.hpp>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/session/native_extended_transfer_diagnostics.h"

namespace TavroA32Window {

namespace {

// The bases are listed because their spacing is uneven: the first four are 8 apart, then 0xD8 is
// followed by 0xF0. Computing base + 8 * stage would give 0xE0 for the fifth stage, which is not
// one of these blocks.
constexpr std::array<std::uint32_t, 6> kCombinerStageRegisters{0xC0, 0xC8, 0xD0, 0xD8, 0xF0, 0xF8};
constexpr std::uint32_t kShaderOutputTotalRegister = 0x4F;
// First of seven consecutive registers, 0x50 to 0x56, that are copied raw into the document.
constexpr std::uint32_t kShaderOutputMapRegister = 0x50;
constexpr std::uint32_t kGeometryShaderModeRegister = 0x229;
// Lies directly after the last stage block, whose five registers run from 0xF8 to 0xFC.
constexpr std::uint32_t kCombinerBufferColorRegister = 0xFD;

// The floats become JSON numbers. A NaN or infinity is held as such in the document, but nlohmann
// writes it as null when the document is dumped to text.
nlohmann::json Vec4(const std::array<float, 4>& v) { return nlohmann::json::array({v[0], v[1], v[2], v[3]}); }

// Joins two views of each enabled texture unit: the description comes from the submission's state,
// the bytes from the plan binding whose slot equals the unit number. Disabled units leave no
// entry, so use "slot" and not the array position: with units 0 and 2 enabled, unit 2 is the
// second element.
nlohmann::json TextureDocuments(const TavroNativeGame::TavroPicaVulkanDrawPlan& plan,
                                const TavroNativeGame::TavroPicaDecodedDrawState& state) {
    nlohmann::json textures = nlohmann::json::array();
    for (std::uint8_t unit = 0; unit < state.textures.size(); ++unit) {
        const TavroNativeGame::TavroPicaTextureState& texture = state.textures[unit];
        if (!texture.enabled) continue;
        // Stays empty when the plan has no binding for this unit. The unit is still listed, with a
        // native byte count of 0, which shows that it was enabled but got no payload.
        std::span<const std::uint8_t> payload;
        for (const TavroNativeGame::TavroPicaVulkanTextureBinding& binding : plan.texture_bindings) {
            // The first binding with this slot wins; a later one with the same slot is not looked
            // at.
            if (binding.slot == unit) {
                payload = binding.Bytes();
                break;
            }
        }
        const TexturePayloadSummary summary = SummarizeTexturePayload(payload);
        textures.push_back({{"slot", unit},
                            {"width", texture.width},
                            {"height", texture.height},
                            {"physical_address", texture.physical_address},
                            {"format", texture.format},
                            {"type", texture.type},
                            {"native_byte_count", summary.byteCount},
                            {"native_byte_hash", summary.hash},
                            {"native_nonzero_bytes", summary.nonzeroBytes}});
    }
    return textures;
}

}  // namespace

nlohmann::json BuildNativeDrawDocument(const TavroNativeGame::TavroPicaDrawSubmission& draw,
                                       const TavroNativeGame::TavroPicaVulkanDrawPlan& plan,
                                       const NativeDrawDocumentFlags& flags) {
    const TavroNativeGame::TavroPicaDecodedDrawState& state = draw.draw_state;
    // The plan carries a decoded state of its own. The output merger section is read from it, so
    // it shows the values planned for Vulkan, while the framebuffer, viewport, scissor and
    // topology sections show the submitted ones. Swapping the two would change what the document
    // reports wherever they differ.
    const TavroNativeGame::TavroPicaDecodedDrawState& planned = plan.draw_state;
    const auto& registers = draw.packet.registers;

    nlohmann::json uniforms = nlohmann::json::array();
    for (const auto& vector : plan.vertex_shader.uniforms.float_uniforms) uniforms.push_back(Vec4(vector));

    nlohmann::json outputMaps = nlohmann::json::array();
    for (std::uint32_t i = 0; i < 7; ++i) outputMaps.push_back(registers[kShaderOutputMapRegister + i]);

    nlohmann::json bindings = nlohmann::json::array();
    // An input rate of 1 is Vulkan's per-instance rate and 0 its per-vertex rate, hence the
    // comparison that yields the flag.
    for (const TavroNativeGame::TavroPicaVulkanVertexBinding& binding : plan.vertex_bindings) {
        bindings.push_back(VertexBindingDocument(binding.binding, binding.stride, binding.input_rate == 1,
                                                 binding.Bytes()));
    }

    nlohmann::json defaults = nlohmann::json::array();
    // The count is decoded from the draw, so the second bound keeps the index inside the attribute
    // array if the count is larger. Attributes that are not fixed are skipped: with three
    // attributes and just the second fixed, the result is one entry whose "attribute" is 1.
    for (std::uint32_t i = 0; i < state.attribute_count && i < state.attributes.size(); ++i) {
        if (!state.attributes[i].fixed) continue;
        defaults.push_back({{"attribute", i},
                            {"input_register", state.vertex_shader_input_permutation[i]},
                            {"value", Vec4(draw.packet.default_attributes[i])}});
    }

    nlohmann::json stages = nlohmann::json::array();
    // Each stage takes five registers from its base on. For base 0xF0 the constant is register
    // 0xF3 and the scales are register 0xF4, both left packed.
    for (const std::uint32_t base : kCombinerStageRegisters) {
        stages.push_back({{"base_register", base},
                          {"sources", registers[base]},
                          {"modifiers", registers[base + 1]},
                          {"operations", registers[base + 2]},
                          {"constant", registers[base + 3]},
                          {"scales", registers[base + 4]}});
    }

    // The default nlohmann object sorts its members by key, so the order of the assignments below
    // does not affect the output.
    nlohmann::json document = nlohmann::json::object();
    document["frame"] = flags.refreshCount;
    document["submission_id"] = draw.submission_id;
    document["command_list_address"] = draw.packet.command_list_address;
    document["command_list_offset_words"] = draw.packet.command_list_offset_words;
    document["topscreen_frontend_backdrop_suppressed"] = flags.backdropSuppressed;
    document["native_frontend_background_texture"] = flags.frontendBackgroundTexture;
    document["native_frontend_target_initialization"] = flags.frontendTargetInitialization;
    document["vertex_count"] = state.vertex_count;
    document["vertex_offset"] = state.base_vertex;
    document["minimum_vertex_index"] = draw.first_vertex_index;
    document["maximum_vertex_index"] = draw.last_vertex_index;
    document["indexed"] = state.indexed;
    document["indices_are_16_bit"] = state.indices_are_16_bit;
    document["attribute_count"] = state.attribute_count;
    // This is the plan's base vertex, while "vertex_offset" above is the submission's. Both are
    // kept so that they can be compared.
    document["vulkan_base_vertex"] = plan.base_vertex;
    document["vulkan_vertex_bindings"] = plan.vertex_bindings.size();
    document["vertex_shader_key"] = plan.vertex_shader.key;
    document["fragment_shader_key"] = plan.fragment_shader.state_key;
    // A source held separately by the plan takes precedence, and the text stored inside the shader
    // is the fallback. The same rule applies to the fragment shader below, and either way the
    // document gets its own copy of the text.
    document["vertex_shader_source"] = plan.vertex_source ? *plan.vertex_source : plan.vertex_shader.source;
    document["fragment_shader_source"] = plan.fragment_source ? *plan.fragment_source : plan.fragment_shader.source;
    document["vertex_uniform_floats"] = std::move(uniforms);
    document["shader_output_mask"] = state.vertex_shader_output_mask;
    document["shader_output_total"] = registers[kShaderOutputTotalRegister];
    document["geometry_shader_enabled"] = state.uses_geometry_shader;
    document["geometry_shader_mode"] = registers[kGeometryShaderModeRegister];
    document["shader_output_maps"] = std::move(outputMaps);
    document["framebuffer"] = {{"color_address", state.color_physical_address},
                               {"depth_address", state.depth_physical_address},
                               {"width", state.width},
                               {"height", state.height},
                               {"color_format", state.color_format},
                               {"depth_format", state.depth_format},
                               {"flipped", state.flipped}};
    document["viewport"] = {{"half_width", state.half_width},   {"half_height", state.half_height},
                            {"depth_range", state.depth_range}, {"near_plane", state.near_plane},
                            {"z_buffering", state.z_buffering}, {"corner_x", state.corner_x},
                            {"corner_y", state.corner_y}};
    document["scissor"] = {{"mode", state.scissor_mode}, {"x1", state.scissor_x1}, {"y1", state.scissor_y1},
                           {"x2", state.scissor_x2},     {"y2", state.scissor_y2}};
    document["topology"] = state.topology;
    document["cull_mode"] = state.cull_mode;
    document["output_merger"] = {{"fragment_operation_mode", planned.fragment_operation_mode},
                                 {"color_write_mask", planned.color_write_mask},
                                 {"logic_operation", planned.logic_operation},
                                 {"blend_enabled", planned.blend_enabled},
                                 {"blend_color_equation", planned.blend_color_equation},
                                 {"blend_source_color", planned.blend_source_color},
                                 {"blend_destination_color", planned.blend_destination_color},
                                 {"depth_test_enabled", planned.depth_test_enabled},
                                 {"depth_write_enabled", planned.depth_write_enabled},
                                 {"depth_compare", planned.depth_compare}};
    document["textures"] = TextureDocuments(plan, state);
    document["vertex_bindings"] = std::move(bindings);
    document["default_attributes"] = std::move(defaults);
    document["tev_stages"] = std::move(stages);
    document["combiner_buffer_color"] = registers[kCombinerBufferColorRegister];
    return document;
}

}  // namespace TavroA32Window
