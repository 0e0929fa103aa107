#pragma once

// A vertex hook layout with recognised transform and surface layouts, the float uniform image its
// registers are read from, and the reference scripts' runner.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace surface_test {

// Registers of the layout below.
inline constexpr std::uint8_t kView = 4;
inline constexpr std::uint8_t kDiffuse = 20;
inline constexpr std::uint8_t kAmbient = 21;
inline constexpr std::uint8_t kTintScale = 22;
inline constexpr std::uint8_t kSelect = 23;  // component 1 holds the select value
inline constexpr std::array<std::uint8_t, 3> kLights{30, 33, 36};
inline constexpr std::uint8_t kLightingBoolean = 2;
inline constexpr std::uint8_t kTintBoolean = 3;

inline Fast::Renderer3ds::PicaVertexShaderHookLayout Layout() {
    Fast::Renderer3ds::PicaVertexShaderHookLayout layout;
    layout.transform.bytes = {1, 0, 4, kView, 3, 7, 3, 0, 1};
    auto& s = layout.surface.bytes;
    s = {0, kLightingBoolean, kDiffuse, kAmbient, kTintBoolean, 2, kTintScale, 0, kSelect, 1,
         kLights[0], kLights[1], kLights[2]};
    for (std::size_t i = 13; i < s.size(); ++i) s[i] = Fast::Renderer3ds::kPicaVertexLayoutUnset;
    return layout;
}

struct Uniforms {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(96 * 16, 0);

    void Set(std::uint32_t reg, std::array<float, 4> v) { std::memcpy(bytes.data() + 16 * reg, v.data(), 16); }

    // Identity view, a white material, select value 1 and light 0 selected along -z with diffuse 0.5
    // and ambient 0.25.
    static Uniforms Lit() {
        Uniforms u;
        u.Set(kView, {1, 0, 0, 0});
        u.Set(kView + 1, {0, 1, 0, 0});
        u.Set(kView + 2, {0, 0, 1, 0});
        u.Set(kDiffuse, {1, 1, 1, 1});
        u.Set(kAmbient, {1, 1, 1, 1});
        u.Set(kTintScale, {1, 0, 0, 0});
        u.Set(kSelect, {0, 1, 0, 0});
        u.Set(kLights[0], {0, 0, -1, 1});
        u.Set(kLights[0] + 1, {0.5f, 0.5f, 0.5f, 0});
        u.Set(kLights[0] + 2, {0.25f, 0.25f, 0.25f, 0});
        return u;
    }
};

inline constexpr std::uint32_t kLit = 1u << kLightingBoolean;

// The vertex stage of the GPU checks over a 4 x 4 target: every fragment gets the primary colour, the
// normal and tint, texture coordinates running over the unit square and the view vector of a horizontal
// world plane 5 below the camera (identity view).
inline std::string VertexGlsl(const std::array<float, 4>& primary, const std::array<float, 3>& normal,
                              float texcoord0_w, bool surface_outputs = true) {
    std::ostringstream vertex;
    vertex.precision(9);
    vertex << "#version 450\n"
              "layout(location=0) out vec4 pica_primary_color;\n"
              "layout(location=1) out vec2 pica_texcoord0;\n"
              "layout(location=2) out vec2 pica_texcoord1;\n"
              "layout(location=3) out vec2 pica_texcoord2;\n"
              "layout(location=4) out float pica_texcoord0_w;\n"
              "layout(location=5) out vec4 pica_normquat;\n"
              "layout(location=6) out vec3 pica_view;\n"
           << (surface_outputs ? "layout(location=9) out vec3 pica_surface_normal;\n"
                                 "layout(location=10) out vec4 pica_surface_tint;\n"
                               : "vec3 pica_surface_normal;\nvec4 pica_surface_tint;\n")
           << "void main() {\n"
              "    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));\n"
              "    pica_primary_color = vec4("
           << primary[0] << ", " << primary[1] << ", " << primary[2] << ", " << primary[3]
           << ");\n"
              "    pica_texcoord0 = corner;\n"
              "    pica_texcoord1 = corner;\n"
              "    pica_texcoord2 = corner;\n"
              "    pica_texcoord0_w = "
           << texcoord0_w
           << ";\n"
              "    pica_normquat = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "    pica_view = vec3(10.0 - 20.0 * corner.x, 5.0, 10.0 - 20.0 * corner.y);\n"
              "    pica_surface_normal = vec3("
           << normal[0] << ", " << normal[1] << ", " << normal[2]
           << ");\n"
              "    pica_surface_tint = vec4(1.0);\n"
              "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
              "}\n";
    return vertex.str();
}

// The output of a reference script; a failing command fails the test.
inline std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output;
}

}  // namespace surface_test
