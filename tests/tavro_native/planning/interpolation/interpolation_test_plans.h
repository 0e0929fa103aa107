#pragma once

// Skinned model draws of the title's standard program for the interpolation tests: the transform in
// c4 to c6, ten bone slots in c20 to c49 and the configuration registers the palette test reads;
// each vertex has a float position (location 0) and two unsigned-byte bone indices (location 6).

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tavro_native/planning/pica_temporal_motion.h"
#include "tavro_native/planning/tavro_pica_visual_frame.h"

namespace interpolation_test {

using namespace TavroNativeGame;
using Fast::Renderer3ds::PicaMotionMatrix;

inline constexpr std::uint32_t kTopTarget = 0x18300000u;
inline constexpr std::size_t kStride = 16;

inline std::shared_ptr<const TavroPicaTemporalVertexProgram> SkinnedProgram() {
    auto program = std::make_shared<TavroPicaTemporalVertexProgram>();
    program->standard_program_tag = kTavroStandardProgramTag;
    // Skinning switched by b2, several bones by b3, indices in input 6, weights in input 7.
    program->hook_layout.skeleton = {{1, 2, 3, 20, 3, 6, 7, 2}};
    return program;
}

inline void StoreMatrix(std::array<std::array<float, 4>, 96>& f, std::size_t first, const PicaMotionMatrix& m) {
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 4; ++column) f[first + row][column] = static_cast<float>(m[row][column]);
    }
}

inline PicaMotionMatrix LoadMatrix(const std::array<std::array<float, 4>, 96>& f, std::size_t first) {
    PicaMotionMatrix m{};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 4; ++column) m[row][column] = f[first + row][column];
    }
    return m;
}

// a after b, both affine.
inline PicaMotionMatrix Times(const PicaMotionMatrix& a, const PicaMotionMatrix& b) {
    PicaMotionMatrix out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + (j == 3 ? a[i][3] : 0.0);
        }
    }
    return out;
}

// Bone index pairs, one per vertex, written into binding 0.
inline void SetBones(TavroPicaVulkanDrawPlan& plan, const std::vector<std::array<std::uint8_t, 2>>& bones) {
    TavroPicaVulkanVertexBinding& binding = plan.vertex_bindings.at(0);
    binding.bytes.assign(kStride * bones.size(), 0);
    for (std::size_t v = 0; v < bones.size(); ++v) {
        const float position[3] = {static_cast<float>(v), 1.0f, 2.0f};
        std::memcpy(binding.bytes.data() + v * kStride, position, sizeof position);
        binding.bytes[v * kStride + 12] = bones[v][0];
        binding.bytes[v * kStride + 13] = bones[v][1];
    }
    plan.vertex_count = static_cast<std::uint32_t>(bones.size());
}

// A skinned draw of instance (owner 7, `instance`, `part`, lifetime 3) using the given bones, with
// identity transform and slots.
inline TavroPicaVulkanDrawPlan SkinnedPlan(std::uint64_t part, const std::vector<std::array<std::uint8_t, 2>>& bones,
                                           std::uint64_t instance = 5) {
    TavroPicaVulkanDrawPlan plan;
    plan.submission_id = part;
    plan.vertex_shader.key = 0x61;
    plan.fragment_shader.state_key = 0x62;
    plan.vertex_shader.temporal_program = SkinnedProgram();
    plan.temporal_owner = 7;
    plan.temporal_instance = instance;
    plan.temporal_part = part;
    plan.temporal_lifetime = 3;
    plan.draw_state.width = 240;
    plan.draw_state.height = 400;
    plan.draw_state.color_physical_address = kTopTarget;
    plan.draw_state.loaders[0].physical_address = 0x18000000u + 0x1000u * static_cast<std::uint32_t>(part);
    plan.draw_state.loaders[0].stride = kStride;
    TavroPicaVulkanVertexBinding& binding = plan.vertex_bindings.emplace_back();
    binding.binding = 0;
    binding.stride = kStride;
    plan.attributes.push_back({0, 0, 3, 3, 0});   // float position
    plan.attributes.push_back({6, 0, 1, 2, 12});  // unsigned-byte bone indices
    SetBones(plan, bones);

    TavroPicaVertexUniformState& u = plan.vertex_shader.uniforms;
    u.boolean_mask = (1u << 2) | (1u << 3);
    auto& f = u.float_uniforms;
    f[89] = {0.0f, 0.0f, 0.0f, 1.0f};
    f[92] = {0.0f, 0.0f, 0.0f, 2.0f};
    f[93] = {0.0f, 1.0f, 2.0f, 3.0f};
    f[95] = {3.0f, 4.0f, 0.0f, 0.0f};
    const PicaMotionMatrix identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    StoreMatrix(f, 4, identity);
    for (std::size_t k = 0; k < 10; ++k) StoreMatrix(f, 20 + 3 * k, identity);
    return plan;
}

inline TavroPicaVisualFrame Frame(std::vector<TavroPicaVulkanDrawPlan> plans, std::uint64_t id) {
    TavroPicaVisualFrame frame;
    frame.frame_id = id;
    frame.closing_transfer.input_physical_address = kTopTarget;
    frame.plans = std::move(plans);
    return frame;
}

}  // namespace interpolation_test
