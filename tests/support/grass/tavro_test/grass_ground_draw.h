#pragma once

// A textured ground quad at height 0 as a recorded PICA draw that grass recognition takes for a
// ground surface: positions at location 0, texture coordinates at location 2, a 32 x 32 RGBA8
// texture, depth test and write, a perspective projection and the camera's world-to-view matrix.
// The shader texts are whole GLSL programs in the decompiler's form, so the renderer can also
// compile and draw them; they carry the lines the texture-coordinate reader recognises.

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "fast/records/pica_draw_view.h"

namespace grass_test {

inline constexpr std::uint64_t kGroundTextureHash = 0x5151000000000001ull;

inline constexpr std::string_view kGroundVertexText =
    "#version 450\n"
    "layout(location=0) in vec4 pica_input0;\n"
    "layout(location=2) in vec4 pica_input2;\n"
    "layout(location=0) out vec4 pica_primary_color;\n"
    "layout(location=1) out vec2 pica_texcoord0;\n"
    "layout(set=0,binding=0,std140) uniform PicaVertexUniforms {\n"
    "    uint b;\n"
    "    int flip_viewport;\n"
    "    uvec4 i[4];\n"
    "    vec4 f[96];\n"
    "} uniforms;\n"
    "vec4 reg_tmp3 = vec4(0.0);\n"
    "vec4 reg_tmp10 = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "vec4 pica_output2 = vec4(0.0);\n"
    "void main() {\n"
    "vec4 local = vec4(pica_input0.xyz, 1.0);\n"
    "vec4 world = vec4(dot(uniforms.f[20], local), dot(uniforms.f[21], local), dot(uniforms.f[22], local), 1.0);\n"
    "vec4 eye = vec4(dot(uniforms.f[4], world), dot(uniforms.f[5], world), dot(uniforms.f[6], world), 1.0);\n"
    "vec4 pica_position = vec4(dot(uniforms.f[0], eye), dot(uniforms.f[1], eye), dot(uniforms.f[2], eye),\n"
    "                          dot(uniforms.f[3], eye));\n"
    "reg_tmp10.xy = (uniforms.f[91].xxxx * pica_input2.xyyy).xy;\n"
    "reg_tmp3.x = dot(uniforms.f[10].xyzw, reg_tmp10.xyzw);\n"
    "reg_tmp3.y = dot(uniforms.f[11].xyzw, reg_tmp10.xyzw);\n"
    "pica_output2.xy = (reg_tmp3.xyyy).xy;\n"
    "pica_texcoord0 = pica_output2.xy;\n"
    "pica_primary_color = vec4(1.0);\n"
    "if (uniforms.flip_viewport != 0) pica_position.y = -pica_position.y;\n"
    "gl_Position = vec4(pica_position.x, pica_position.y, -pica_position.z, pica_position.w);\n"
    "}\n";

// The floor shows its texture darkened to a quarter, so blades stand out against it.
inline constexpr std::string_view kGroundFragmentText =
    "#version 450\n"
    "layout(location=1) in vec2 pica_texcoord0;\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(location=0) out vec4 pica_color;\n"
    "void main() {\n"
    "vec4 t0 = texture(pica_texture0, vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y));\n"
    "pica_color = vec4(t0.rgb * 0.25, 1.0);\n"
    "}\n";

struct GroundDraw {
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(1616, 0);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(6112, 0);
    std::vector<std::uint8_t> texels = std::vector<std::uint8_t>(32 * 32 * 4, 0);
    std::vector<float> positions;
    std::vector<float> uvs{0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<std::uint8_t> indices{0, 1, 2, 0, 2, 3};
    std::vector<Fast::Renderer3ds::PicaTextureView> textures{1};
    std::vector<Fast::Renderer3ds::PicaVertexAttributeView> attributes{{0, 0, 3, 3, 0}, {2, 1, 3, 2, 0}};
    std::vector<Fast::Renderer3ds::PicaVertexBindingView> bindings{2};
    Fast::Renderer3ds::PicaDrawView view;

    // A 4 x 4 quad over [0, 4] in x and z, moved by (3, 0, 1), seen by a camera 2 up and 10 back that
    // looks along -z.
    GroundDraw() {
        for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(i * 7);
        Rows(0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -1, 0});
        Place(4.0f, 2.0f, {3.0f, 0.0f, 1.0f});
        // The text route of the texture-coordinate transform: identity rows, scale 1.
        const std::uint32_t booleans = (1u << 1) | (1u << 6);
        std::memcpy(uniforms.data(), &booleans, 4);
        Rows(10, {1, 0, 0, 0, 0, 1, 0, 0});
        Component(91, 0, 1.0f);
        // The coordinate-source selectors differ: not the procedural route.
        Component(92, 0, 7.0f);
        Component(95, 0, 8.0f);
        Component(95, 1, 9.0f);
        Fast::Renderer3ds::PicaTextureView& t = textures[0];
        t.slot = 0;
        t.width = t.height = 32;
        t.format = 0;
        t.wrap_s = t.wrap_t = 2;
        t.content_hash = kGroundTextureHash;
        t.content_hash_available = true;
        t.content_identity = 0x99;
        t.content_identity_available = true;
        view.submission_id = 41;
        view.target_namespace = 3;
        view.color_physical_address = 0x18000000;
        view.vertex_source = kGroundVertexText;
        view.fragment_source = kGroundFragmentText;
        view.vertex_shader_key = 0x6001;
        view.fragment_shader_key = 0x6002;
        view.geometry_identity = 0x6000;
        view.geometry_content_version = 12;
        view.geometry_identity_available = true;
        view.cmb_vertex_semantic_locations = 0x0200;  // position 0, texture coordinates 2
        view.indexed = true;
        view.vertex_count = 6;
        view.topology = 0;
        view.color_write_mask = 0xF;
        view.depth_test_enabled = true;
        view.depth_write_enabled = true;
        view.depth_compare = 4;
        Bind();
    }
    GroundDraw(const GroundDraw&) = delete;
    GroundDraw& operator=(const GroundDraw&) = delete;

    // A `side` x `side` quad over [0, side] in x and z, moved by `model`, seen by a camera `height` up
    // and 10 back that looks along -z: the view rows and the captured camera agree, so the world
    // transform is the model's.
    void Place(float side, float height, const std::array<float, 3>& model) {
        positions = {0, 0, 0, side, 0, 0, side, 0, side, 0, 0, side};
        Rows(4, {1, 0, 0, 0, 0, 1, 0, -height, 0, 0, 1, -10});
        Rows(20, {1, 0, 0, model[0], 0, 1, 0, model[1], 0, 0, 1, model[2]});
        view.light_binding.worldToView =
            std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -height, -10, 1};
    }
    // Points the view at the current arrays; after changing them call it again.
    void Bind() {
        textures[0].bytes = texels;
        bindings[0] = {0, 12, false,
                       std::span(reinterpret_cast<const std::uint8_t*>(positions.data()), positions.size() * 4)};
        bindings[1] = {1, 8, false, std::span(reinterpret_cast<const std::uint8_t*>(uvs.data()), uvs.size() * 4)};
        view.vertex_uniform_bytes = uniforms;
        view.fragment_uniform_bytes = fragmentUniforms;
        view.textures = textures;
        view.vertex_attributes = attributes;
        view.vertex_bindings = bindings;
        view.index_bytes = indices;
    }
    void Rows(std::uint32_t reg, std::initializer_list<float> values) {
        std::memcpy(uniforms.data() + 80 + 16 * reg, values.begin(), values.size() * 4);
    }
    void Component(std::uint32_t reg, std::uint32_t c, float v) {
        std::memcpy(uniforms.data() + 80 + 16 * reg + 4 * c, &v, 4);
    }
};

}  // namespace grass_test
