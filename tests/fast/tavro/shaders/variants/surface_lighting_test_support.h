#pragma once

// A vertex hook layout with recognised transform and surface layouts, the float uniform image its
// registers are read from, and the reference scripts' runner.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
