#pragma once

// Small draw plans and frames for the matching and analysis tests: a plan is a plain value, so the
// tests set exactly the members the matching reads.

#include <cstdint>
#include <memory>
#include <vector>

#include "tavro_native/planning/tavro_pica_visual_draw_matching.h"

namespace matching_test {

using namespace TavroNativeGame;

inline constexpr std::uint32_t kTopTarget = 0x18300000u;

// One indexed draw with a per-vertex and a per-instance binding; `seed` makes its visual identity
// (vertex buffer address) unique.
inline TavroPicaVulkanDrawPlan Plan(std::uint32_t seed) {
    TavroPicaVulkanDrawPlan plan;
    plan.vertex_shader.key = 0x51;
    plan.fragment_shader.state_key = 0x52;
    plan.indexed = true;
    plan.indices_are_16_bit = true;
    plan.vertex_count = 3;
    plan.index_bytes = {0, 0, 1, 0, 2, 0};
    plan.draw_state.width = 240;
    plan.draw_state.height = 400;
    plan.draw_state.color_physical_address = kTopTarget;
    plan.draw_state.loaders[0].physical_address = 0x18000000u + 0x1000u * seed;
    plan.draw_state.loaders[0].stride = 16;
    TavroPicaVulkanVertexBinding& vertices = plan.vertex_bindings.emplace_back();
    vertices.binding = 0;
    vertices.stride = 16;
    vertices.bytes.assign(48, 0);
    vertices.source_physical_address = plan.draw_state.loaders[0].physical_address;
    TavroPicaVulkanVertexBinding& instance = plan.vertex_bindings.emplace_back();
    instance.binding = 1;
    instance.stride = 16;
    instance.input_rate = 1;
    instance.bytes.assign(16, 0);
    plan.attributes.push_back({0, 0, 3, 3, 0});  // float position
    plan.attributes.push_back({1, 0, 1, 4, 12});  // unsigned-byte colour
    plan.attributes.push_back({2, 1, 3, 4, 0});  // per-instance float
    return plan;
}

inline void SetTemporal(TavroPicaVulkanDrawPlan& plan, std::uint64_t instance, std::uint64_t part = 1) {
    plan.temporal_instance = instance;
    plan.temporal_part = part;
    plan.temporal_lifetime = 1;
}

inline TavroPicaVisualFrame Frame(std::vector<TavroPicaVulkanDrawPlan> plans, std::uint64_t id = 1) {
    TavroPicaVisualFrame frame;
    frame.frame_id = id;
    frame.closing_transfer.input_physical_address = kTopTarget;
    frame.plans = std::move(plans);
    return frame;
}

}  // namespace matching_test

namespace matching_test {

// Projection in c0 to c3 (near plane 1), view in c4 to c6, model in c7 to c9.
inline constexpr Fast::Renderer3ds::PicaVertexTransformLayout kCameraLayout{{1, 0, 4, 4, 3, 7, 3, 0, 1}};

inline std::shared_ptr<const TavroPicaTemporalVertexProgram> CameraProgram(
    Fast::Renderer3ds::PicaVertexTransformLayout transform = kCameraLayout) {
    auto program = std::make_shared<TavroPicaTemporalVertexProgram>();
    program->hook_layout.transform = transform;
    return program;
}

// A rigid opaque-world draw into the top target with identity view and model.
inline TavroPicaVulkanDrawPlan CameraPlan(std::uint32_t seed) {
    TavroPicaVulkanDrawPlan plan = Plan(seed);
    plan.composition_layer = 1;
    plan.vertex_shader.temporal_program = CameraProgram();
    auto& f = plan.vertex_shader.uniforms.float_uniforms;
    f[0] = {1, 0, 0, 0};
    f[1] = {0, 1, 0, 0};
    f[2] = {0, 0, 1, 1};
    for (std::size_t row = 0; row < 3; ++row) {
        f[4 + row] = {0, 0, 0, 0};
        f[4 + row][row] = 1;
        f[7 + row] = f[4 + row];
    }
    return plan;
}

// Every current draw i paired with previous draw i.
inline VisualDrawMatching PairInOrder(std::size_t draws) {
    VisualDrawMatching matching;
    for (std::size_t i = 0; i < draws; ++i) {
        matching.matches.push_back(VisualDrawMatch{i, VisualDrawMatchKind::StrictUnique});
    }
    matching.strict_unique_matched_draws = draws;
    return matching;
}

}  // namespace matching_test
