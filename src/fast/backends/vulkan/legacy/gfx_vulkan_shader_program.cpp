/*
 * Decodes a pair of ids into feature flags and a packed vertex layout, where one running word
 * count yields both the attribute offsets and the stride, and builds a name from the same pair.
 */
#include "fast/backends/vulkan/legacy/gfx_vulkan_shader_program.h"

#include "fast/interpreter/cc_features.h"

namespace Fast {

VulkanShaderProgram BuildVulkanShaderProgram(std::uint64_t id0, std::uint64_t id1) {
    CCFeatures features{};
    gfx_cc_get_features(id0, id1, &features);

    VulkanShaderProgram program;
    program.id0 = id0;
    program.id1 = id1;
    program.inputCount = static_cast<std::uint8_t>(features.num_inputs);
    program.usesTexture0 = features.used_textures[0];
    program.usesTexture1 = features.used_textures[1];
    program.usesTexture2 = features.shader_id == ShaderId::kTexture2MultAdd;
    program.alpha = features.opt_alpha;
    program.fog = features.opt_fog;
    program.grayscale = features.opt_grayscale;
    program.picaMode = features.shader_id;

    // Offsets count 32-bit words; position takes the first four.
    std::int32_t words = 4;
    // The order of calls is the layout: each call takes the current end as its byte offset, then
    // moves the end on. An attribute never placed keeps kAbsent.
    const auto place = [&](VulkanShaderProgram::Attribute attribute, std::int32_t size) {
        program.offsets[attribute] = words * 4;
        words += size;
    };
    for (int texture = 0; texture < 2; ++texture) {
        if (!features.used_textures[texture]) continue;
        // Each clamped axis adds a word. With texture 0 clamped on one axis, fog, alpha and two
        // inputs, the coordinates start at byte 16, fog at 28, the inputs at 44 and 60, and the
        // stride is 76.
        place(texture == 0 ? VulkanShaderProgram::kTexCoord0 : VulkanShaderProgram::kTexCoord1,
              2 + (features.clamp[texture][0] ? 1 : 0) + (features.clamp[texture][1] ? 1 : 0));
    }
    if (program.usesTexture2) place(VulkanShaderProgram::kTexCoord2, 2);
    if (program.fog) place(VulkanShaderProgram::kFog, 4);
    if (program.grayscale) place(VulkanShaderProgram::kGrayscale, 4);
    const std::int32_t inputWords = program.alpha ? 4 : 3;
    for (int k = 1; k <= features.num_inputs; ++k) {
        if (k <= 4) {
            place(static_cast<VulkanShaderProgram::Attribute>(VulkanShaderProgram::kInput1 + k - 1), inputWords);
        } else {
            // No offset entry exists past kInput4, yet the shadow coordinate and the stride must
            // still count these words.
            words += inputWords;
        }
    }
    if (features.shader_id == ShaderId::kShadow2d) place(VulkanShaderProgram::kShadowCoordinate, 3);
    program.vertexStride = static_cast<std::uint32_t>(words) * 4;
    return program;
}

std::string VulkanShaderProgramName(std::uint64_t id0, std::uint64_t id1) {
    return "tavro_" + std::to_string(id0) + "_" + std::to_string(id1);
}

}  // namespace Fast
