#pragma once

// Shared by the OpenGL backend tests: one GL test window for the whole program, a backend made
// afresh for every test, GL queries as the oracle and two small hand-written programs.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "tavro_test/gl_test_window.h"

namespace ogl_test {

// Made at the first use, closed (with its display) when the program's tests end.
tavro_test::GlTestWindow& Window();

inline GLint GetInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

inline GLuint CompileProgram(const char* vertex, const char* fragment) {
    auto stage = [](GLenum type, const char* text) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != 1) {
            char log[1024] = {};
            glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            ADD_FAILURE() << "shader: " << log;
        }
        return shader;
    };
    const GLuint vs = stage(GL_VERTEX_SHADER, vertex);
    const GLuint fs = stage(GL_FRAGMENT_SHADER, fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, 1);
    return program;
}

// Position (4 floats) and colour (4 floats) through the native transform.
constexpr const char* kColorVertex = R"(#version 110
attribute vec4 aVtxPos;
attribute vec4 aColor;
uniform mat4 uTavroModelViewProjection;
varying vec4 vColor;
void main() {
    gl_Position = uTavroModelViewProjection * aVtxPos;
    vColor = aColor;
}
)";
constexpr const char* kColorFragment = R"(#version 110
varying vec4 vColor;
uniform float prim_depth;
void main() {
    gl_FragColor = vColor + vec4(prim_depth * 0.0);
}
)";

// The per-draw texture uniforms and the fog uniforms, all kept live.
constexpr const char* kUniformVertex = R"(#version 130
in vec4 aVtxPos;
void main() { gl_Position = aVtxPos; }
)";
constexpr const char* kUniformFragment = R"(#version 130
uniform int texture_filtering[2];
uniform int texture_width[2];
uniform int texture_height[2];
uniform uint tavro_pica_fog_lut[128];
uniform int tavro_pica_fog_flip;
out vec4 color;
void main() {
    float sum = float(texture_filtering[0] + texture_filtering[1] + texture_width[0] + texture_width[1] +
                      texture_height[0] + texture_height[1] + tavro_pica_fog_flip);
    color = vec4(sum, float(tavro_pica_fog_lut[int(gl_FragCoord.x) & 127]), 0.0, 1.0);
}
)";

constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Two triangles covering the viewport at clip depth z in one colour (8 floats a vertex).
inline std::vector<float> Quad(float z, std::array<float, 4> color) {
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    std::vector<float> vertices;
    for (const auto& corner : corners) {
        vertices.insert(vertices.end(), {corner[0], corner[1], z, 1.0f});
        vertices.insert(vertices.end(), color.begin(), color.end());
    }
    return vertices;
}

class OglTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window().MakeCurrent();
        // Every test starts from GL's defaults for what an earlier test may have left behind.
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0.0f, 0.0f);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        api = std::make_unique<Fast::GfxRenderingAPIOGL>();
        api->Init();
    }
    void TearDown() override { api.reset(); }

    // The colour program as record (1, 2), current.
    Fast::ShaderProgram* InstallColorProgram() {
        const GLuint program = CompileProgram(kColorVertex, kColorFragment);
        const Fast::GfxRenderingAPIOGL::ProgramAttribute attributes[] = {{"aVtxPos", 4}, {"aColor", 4}};
        Fast::ShaderProgram* record = api->InstallLinkedProgramForTesting(1, 2, program, 1, false, false, attributes);
        EXPECT_TRUE(api->SetTavroNativeTransform(kIdentity.data()));
        return record;
    }
    GLuint InstallUniformProgram() {
        const GLuint program = CompileProgram(kUniformVertex, kUniformFragment);
        const Fast::GfxRenderingAPIOGL::ProgramAttribute attributes[] = {{"aVtxPos", 4}};
        api->InstallLinkedProgramForTesting(3, 4, program, 2, true, true, attributes);
        return program;
    }
    // A framebuffer record with depth, bound for drawing.
    int DrawTarget(std::uint32_t width, std::uint32_t height, std::uint32_t samples = 1, bool invertY = false) {
        const int framebuffer = api->CreateFramebuffer();
        api->UpdateFramebufferParameters(framebuffer, width, height, samples, invertY, true, true, true);
        api->StartDrawToFramebuffer(framebuffer, 0.0f);
        api->SetViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
        api->SetScissor(0, 0, static_cast<int>(width), static_cast<int>(height));
        return framebuffer;
    }

    std::unique_ptr<Fast::GfxRenderingAPIOGL> api;
};

}  // namespace ogl_test
