/*
 * Writes what the trace keeps about a draw's shaders: raw program words, the vertex hook layout,
 * the state which that layout takes under a mask of boolean uniforms, and a check of the fragment
 * output contract. The layout function copies bytes out of fixed-position records, while the state
 * function combines the same skeleton record with the mask, so both depend on the same byte
 * positions. The functions hold no state and can be called in any order.
 */
#include "tavro_native/trace/tavro_pica_trace_shader_json.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace TavroNativeGame {

namespace {

// Marks a layout byte that names no boolean uniform.
constexpr std::uint8_t kNoBooleanUniform = 255;
// A texture-coordinate record keeps its route count at 28 and route k's input at 16 + 4k.
constexpr std::size_t kRouteCountByte = 28;
constexpr std::size_t kFirstRouteInputByte = 16;
constexpr std::size_t kRouteBytes = 4;

// Shifting a 32-bit value by 32 or more is undefined, so larger indices count as off; this also
// makes an index of 255 read as off.
bool MaskBit(std::uint32_t mask, std::uint8_t bit) {
    return bit < 32 && ((mask >> bit) & 1u) != 0;
}

}  // namespace

nlohmann::json ShaderWords(const std::uint32_t* words, std::uint64_t count) {
    nlohmann::json array = nlohmann::json::array();
    // A count above the limit is cut, so the reads stay within the stored words; a null pointer
    // gives an empty array whatever the count says.
    const std::uint64_t written = std::min(count, kTavroPicaTraceShaderWordLimit);
    if (words == nullptr) return array;
    for (std::uint64_t i = 0; i < written; ++i) array.push_back(words[i]);
    return array;
}

nlohmann::json TavroPicaTraceVertexProgramLayout(const Fast::Renderer3ds::PicaVertexShaderHookLayout& layout) {
    nlohmann::json inputs = nlohmann::json::array();
    for (const auto& coordinates : layout.texture_coordinates) {
        // Three routes fill bytes 16, 20 and 24. A fourth would start at 28, the byte that holds
        // the count itself, so a larger count is cut to 3. The inputs of all coordinates go into
        // one flat array without a mark between them.
        const std::size_t terms = std::min<std::size_t>(coordinates.bytes[kRouteCountByte], 3);
        for (std::size_t k = 0; k < terms; ++k) inputs.push_back(coordinates.bytes[kFirstRouteInputByte + k * kRouteBytes]);
    }
    const auto& t = layout.transform.bytes;
    const auto& s = layout.skeleton.bytes;
    return {
        {"schema_version", layout.version},
        {"texture_inputs", std::move(inputs)},
        {"transform",
         {
             {"available", layout.transform.Available()},
             {"operation", t[0]},
             {"projection_first_uniform", t[1]},
             {"view_first_uniform", t[3]},
             {"model_first_uniform", t[5]},
             {"position_input", t[7]},
             {"normal_input", t[8]},
         }},
        {"skeleton",
         {
             {"available", layout.skeleton.Available()},
             {"operation", s[0]},
             {"enable_boolean_uniform", s[1]},
             {"multiple_influence_boolean_uniform", s[2]},
             {"palette_first_uniform", s[3]},
             {"rows_per_matrix", s[4]},
             {"bone_index_input", s[5]},
             {"bone_weight_input", s[6]},
             {"maximum_influences", s[7]},
         }},
    };
}

nlohmann::json TavroPicaTraceVertexProgramState(const Fast::Renderer3ds::PicaVertexShaderHookLayout& layout,
                                                std::uint32_t booleanUniformMask) {
    const auto& s = layout.skeleton.bytes;
    const bool programAvailable = layout.skeleton.Available();
    // The second uniform matters only once the first has switched skinning on. With s[1] = 2, s[2]
    // = 3 and s[7] = 4, mask 0xC gives 4 influences, mask 0x4 gives 1, and mask 0x8 gives 0.
    const bool active = programAvailable && MaskBit(booleanUniformMask, s[1]);
    const bool multiple = active && s[2] != kNoBooleanUniform && s[2] <= 15 && MaskBit(booleanUniformMask, s[2]);
    const unsigned influences = !active ? 0u : (multiple ? s[7] : 1u);
    return {
        {"schema_version", layout.version},
        {"transform", {{"available", layout.transform.Available()}, {"uses_skeleton", active}}},
        {"skeleton",
         {
             {"program_available", programAvailable},
             {"active", active},
             {"multiple_influences", multiple},
             {"influence_count", influences},
         }},
    };
}

nlohmann::json TavroPicaTraceFragmentOutputContract(const Fast::Renderer3ds::PicaFragmentOutputContract& contract) {
    const std::uint32_t mask = contract.output_locations;
    const std::uint8_t native = contract.color_location;
    const bool unsupported = contract.location_overflow != 0;
    const bool duplicate = contract.conflicting_outputs != 0;
    // The chosen colour location must be one the program really writes. Mask 0x3 with location 1
    // can be valid but is not canonical, which needs mask 0x1 and location 0; mask 0x2 with
    // location 0 is invalid.
    const bool valid = contract.status == 1 && mask != 0 && native <= 31 && MaskBit(mask, native) &&
                       contract.depth_output != 0 && !unsupported && !duplicate;
    return {
        {"schema_version", contract.status},
        {"valid", valid},
        {"canonical_native", valid && mask == 1 && native == 0},
        {"color_location_mask", mask},
        {"native_color_location", native},
        {"depth", contract.depth_output},
        {"unsupported_color_location", unsupported},
        {"duplicate_color_location", duplicate},
    };
}

}  // namespace TavroNativeGame
