#pragma once

// Native PICA draws for the OpenGL backend tests: a hand-written canonical GLSL 450 pair (the form
// the generators write, so it goes through the translation), a draw view with its own storage, and
// read-backs of a target's colour, depth, stencil and shadow texels.

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/backends/opengl/ogl_native_pica_state.h"
#include "fast/records/pica_draw_view.h"
#include "ogl_test_support.h"

namespace ogl_pica_test {

// Position from location 0 plus the offset in the vertex block; the canonical depth statement.
constexpr const char* kVertex = R"(#version 450
layout(location=0) in vec4 v0;
layout(set=0,binding=0,std140) uniform PicaVertexUniforms {
    vec4 offset;
};
void main() {
    vec4 pica_position = vec4(v0.xyz + offset.xyz, 1.0);
    gl_Position = vec4(pica_position.x, pica_position.y, -pica_position.z, pica_position.w);
}
)";

// The fragment block's colour, times texture 0 (white when no texture is bound).
constexpr const char* kFragment = R"(#version 450
layout(set=0,binding=4,std140) uniform PicaFragmentUniforms {
    vec4 color;
};
layout(set=0,binding=1) uniform sampler2D pica_texture0;
layout(location=0) out vec4 pica_color;
void main() {
    pica_color = color * texture(pica_texture0, vec2(0.5));
}
)";

// Shadow mode: the fragment's word goes to the shadow buffer by atomic minimum.
constexpr const char* kShadowFragment = R"(#version 450
layout(set=0,binding=4,std140) uniform PicaFragmentUniforms {
    uvec4 word;
};
layout(binding=5, r32ui) uniform uimage2D pica_shadow_buffer;
layout(location=0) out vec4 pica_color;
void main() {
    imageAtomicMin(pica_shadow_buffer, ivec2(gl_FragCoord.xy), word.x);
    pica_color = vec4(1.0);
}
)";

constexpr std::uint32_t kColorAddress = 0x18000000;
constexpr std::uint32_t kDepthAddress = 0x18100000;

// A draw of two triangles covering an 8 x 8 RGBA8 / D24S8 target in namespace 1, at depth z.
struct Draw {
    std::vector<float> vertices;
    std::array<float, 4> vertexUniforms{};
    std::array<float, 4> fragmentUniforms{1, 1, 1, 1};
    std::vector<Fast::Renderer3ds::PicaVertexBindingView> bindings;
    std::vector<Fast::Renderer3ds::PicaVertexAttributeView> attributes;
    std::vector<std::uint8_t> indices;
    std::vector<Fast::Renderer3ds::PicaTextureView> textures;
    Fast::Renderer3ds::PicaDrawView view;

    explicit Draw(float z = 0.0f, std::uint16_t size = 8) {
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners) vertices.insert(vertices.end(), {corner[0], corner[1], z});
        bindings.push_back({0, 12, false, {}});
        attributes.push_back({0, 0, 3, 3, 0});
        view.target_namespace = 1;
        view.vertex_source = kVertex;
        view.fragment_source = kFragment;
        view.vertex_count = 6;
        view.width = size;
        view.height = size;
        view.color_physical_address = kColorAddress;
        view.depth_physical_address = kDepthAddress;
        view.color_format = 0;
        view.depth_format = 3;
        view.viewport_extent = {static_cast<float>(size), static_cast<float>(size), 0, 0};
        view.color_write_mask = 0xF;
        view.logic_operation = 3;
    }
    void Color(float r, float g, float b, float a) { fragmentUniforms = {r, g, b, a}; }
    // Points the view's spans at this draw's storage; call after every change of the storage.
    Fast::Renderer3ds::PicaDrawView& View() {
        bindings[0].bytes = {reinterpret_cast<const std::uint8_t*>(vertices.data()), vertices.size() * sizeof(float)};
        view.vertex_bindings = bindings;
        view.vertex_attributes = attributes;
        view.vertex_uniform_bytes = {reinterpret_cast<const std::uint8_t*>(vertexUniforms.data()), 16};
        view.fragment_uniform_bytes = {reinterpret_cast<const std::uint8_t*>(fragmentUniforms.data()), 16};
        view.index_bytes = indices;
        view.textures = textures;
        return view;
    }
};

inline Fast::GfxRenderingAPIOGL::NativePicaState& State(Fast::GfxRenderingAPIOGL& api) {
    return *api.NativePicaForTesting();
}

inline const Fast::PicaGlTarget* FindTarget(Fast::GfxRenderingAPIOGL& api, std::uint32_t colorAddress,
                                            std::uint16_t width = 8) {
    for (const auto& [key, target] : State(api).targets) {
        if (key.colorAddress == colorAddress && key.width == width) return &target;
    }
    return nullptr;
}

// RGBA8 bytes of the framebuffer, rows bottom first.
inline std::vector<std::uint8_t> ReadColor(GLuint framebuffer, int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

inline std::array<std::uint8_t, 4> Pixel(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

inline std::vector<std::uint32_t> ReadShadow(GLuint texture, int width, int height) {
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(width) * height);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, texels.data());
    return texels;
}

inline float ReadDepth(GLuint framebuffer, int x, int y) {
    float depth = -1.0f;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

inline std::uint8_t ReadStencil(GLuint framebuffer, int x, int y) {
    std::uint8_t stencil = 0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    return stencil;
}

}  // namespace ogl_pica_test
