#pragma once

// A hand-made resolved draw for the grass lighting tests: a generated vertex program with the
// transform and surface layout of a recognised program, its vertex layout over one stream of
// position and colour, and the draw record that ties them to the uniform and vertex buffers.

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"
#include "tavro_test/vulkan_test_context.h"

namespace grass_test {

struct GeneratedProgram {
    Fast::Renderer3ds::PicaSceneShaderProgram vertex;
    Fast::Renderer3ds::PicaSceneShaderProgram fragment;
};

// Position from input 0 and primary colour from input 1; the surface's normal is input 1 through
// the model (f7..f9) and view (f4..f6) rows.
inline GeneratedProgram GeneratedSurfaceProgram(std::uint64_t key) {
    using namespace Fast::Renderer3ds;
    const auto draw = pica_vertex_test::PassThroughDraw();
    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    std::string error;
    EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) << error;
    GeneratedProgram program;
    program.vertex.stage = PicaSceneShaderStage::Vertex;
    program.vertex.shader_identity = key;
    program.vertex.source = shader.source;
    program.vertex.vertex_hooks = shader.temporal_program->hook_layout;
    program.vertex.vertex_hooks.transform.bytes = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    program.vertex.vertex_hooks.surface.bytes = {0,  9,  30, 31, 15, 3, 32, 1,   33,  0,  80, 83, 86, 40,
                                                 0,  40, 1,  40, 2,  255, 255, 41, 0, 41, 1,  41, 2};
    program.fragment.stage = PicaSceneShaderStage::Fragment;
    program.fragment.shader_identity = key * 1000 + 7;
    program.fragment.source = "#version 450\nvoid main() {}\n";
    return program;
}

// `inputs` inputs on one stream of `stride` bytes: input 1 the colour 16 bytes in, every other the
// position.
inline Fast::Renderer3ds::PicaResolvedVertexLayout PositionColourLayout(std::uint64_t key, std::uint32_t inputs,
                                                                         std::uint32_t stride) {
    Fast::Renderer3ds::PicaResolvedVertexLayout layout;
    layout.key = key;
    layout.bindings.push_back({0, stride, false});
    for (std::uint32_t location = 0; location < inputs; ++location) {
        layout.attributes.push_back({location, 0, location == 1 ? 16u : 0u, 0, 4, 0});
    }
    return layout;
}

// A translated draw of `program` over `layout`: the vertex uniforms at the start of `uniforms`, the
// vertices from stream 0 of `vertices`.
inline Fast::Renderer3ds::PicaResolvedDrawRecord GeneratedDrawRecord(
    std::uint64_t identity, std::uint64_t submission, const GeneratedProgram& program,
    const Fast::Renderer3ds::PicaResolvedVertexLayout& layout, const tavro_test::VulkanTestBuffer& uniforms,
    std::uint64_t uniformBytes, const tavro_test::VulkanTestBuffer& vertices) {
    Fast::Renderer3ds::PicaResolvedDrawRecord r;
    r.draw_identity = identity;
    r.submission_id = submission;
    r.translation_status = {1, 0};
    r.native_vertex_program = &program.vertex;
    r.native_fragment_program = &program.fragment;
    r.vertex_layout = &layout;
    r.uniform_buffer = uniforms.buffer;
    r.uniform_buffer_size = uniformBytes;
    r.vertex_uniforms = {0, 1616};
    r.vertex_buffer = vertices.buffer;
    r.vertex_buffer_size = vertices.size;
    r.vertex_binding_first = 0;
    r.vertex_binding_count = 1;
    return r;
}

}  // namespace grass_test
