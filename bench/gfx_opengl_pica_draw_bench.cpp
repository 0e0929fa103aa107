// CPU cost of one native PICA draw on the OpenGL backend (Mesa's software driver): a synthetic frame
// of 300 draws of one program into one target, each with its own geometry and the generated shaders'
// uniform sizes, with the geometry cache on (every draw persistent after the first frame) and off
// (every draw streams its vertices and indices).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "fast/records/pica_draw_view.h"
#include "tavro_test/gl_test_window.h"

namespace {

// The grid arithmetic in Frame's constructor relies on this count: 300 quads fill 20 columns by 15
// rows, so a different count needs a different grid.
constexpr int kDrawsPerFrame = 300;

// The block holds 101 vec4s of 16 bytes, 1616 in all, which is the size of Frame::vertexUniforms.
// f[0].x scales the position and f[1].xyz shifts it.
constexpr const char* kVertex = R"(#version 450
layout(location=0) in vec4 v0;
layout(location=1) in vec4 v1;
layout(location=0) out vec4 pica_primary_color;
layout(set=0,binding=0,std140) uniform PicaVertexUniforms {
    vec4 f[101];
};
void main() {
    vec4 pica_position = vec4(v0.xyz * f[0].x + f[1].xyz, 1.0);
    pica_primary_color = v1;
    gl_Position = vec4(pica_position.x, pica_position.y, -pica_position.z, pica_position.w);
}
)";

// Its 382 vec4s take 6112 bytes, matching Frame::fragmentUniforms; both sizes must change
// together.
constexpr const char* kFragment = R"(#version 450
layout(location=0) in vec4 pica_primary_color;
layout(set=0,binding=4,std140) uniform PicaFragmentUniforms {
    vec4 constants[382];
};
layout(set=0,binding=1) uniform sampler2D pica_texture0;
layout(location=0) out vec4 pica_color;
void main() {
    pica_color = pica_primary_color * constants[0] * texture(pica_texture0, vec2(0.5));
}
)";

// Owns the bytes that its draw views refer to. The views keep pointers into this object, so it has
// to stay alive and in place while draws are submitted; a copy's views would still point into the
// original.
struct Frame {
    struct Geometry {
        std::vector<float> vertices;  // position (3 floats) and colour (4 floats)
        std::vector<std::uint8_t> indices;
        Fast::Renderer3ds::PicaVertexBindingView binding;
    };
    std::vector<Geometry> geometry;
    std::vector<std::uint8_t> vertexUniforms = std::vector<std::uint8_t>(1616, 0);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(6112, 0);
    // Both attributes read the one interleaved buffer: three position floats at byte 0, then four
    // colour floats at byte 12 (3 x 4).
    std::array<Fast::Renderer3ds::PicaVertexAttributeView, 2> attributes{{{0, 0, 3, 3, 0}, {1, 0, 3, 4, 12}}};
    std::vector<Fast::Renderer3ds::PicaDrawView> draws;

    Frame() {
        const float one = 1.0f;
        // Sets f[0].x to 1 and leaves f[1] at zero, so positions reach the target unscaled and
        // unshifted. The next line makes constants[0] all ones, which keeps the colour from being
        // multiplied to black.
        std::memcpy(vertexUniforms.data(), &one, 4);
        for (int i = 0; i < 4; ++i) std::memcpy(fragmentUniforms.data() + i * 4, &one, 4);
        // Sized once, before any address is taken: growing this vector later would move the
        // bindings that the views point to.
        geometry.resize(kDrawsPerFrame);
        draws.resize(kDrawsPerFrame);
        for (int n = 0; n < kDrawsPerFrame; ++n) {
            Geometry& g = geometry[n];
            // Column and row come from n: draw 47 is column 7, row 2, so x = -0.3 and y is about
            // -0.73. Cells are 0.1 wide and about 0.133 high, so the quads don't overlap.
            const float x = -1.0f + 2.0f * static_cast<float>(n % 20) / 20.0f;
            const float y = -1.0f + 2.0f * static_cast<float>(n / 20) / 15.0f;
            const float corners[4][2] = {{x, y}, {x + 0.1f, y}, {x + 0.1f, y + 0.13f}, {x, y + 0.13f}};
            for (const auto& corner : corners)
                g.vertices.insert(g.vertices.end(), {corner[0], corner[1], 0, 1, 0.5f, 0.25f, 1});
            // Each index becomes two bytes, low byte first, giving 12 bytes for the six 16-bit
            // indices of two triangles.
            for (const std::uint8_t index : {0, 1, 2, 0, 2, 3}) g.indices.insert(g.indices.end(), {index, 0});
            // The stride of 28 is seven floats. The data pointer is taken only after all four
            // vertices are in, since another insert could reallocate them.
            g.binding = {0,
                         28,
                         false,
                         {reinterpret_cast<const std::uint8_t*>(g.vertices.data()), g.vertices.size() * sizeof(float)}};
            Fast::Renderer3ds::PicaDrawView& view = draws[n];
            view.target_namespace = 1;
            view.vertex_source = kVertex;
            view.fragment_source = kFragment;
            view.vertex_uniform_bytes = vertexUniforms;
            view.fragment_uniform_bytes = fragmentUniforms;
            view.vertex_bindings = {&g.binding, 1};
            view.vertex_attributes = attributes;
            view.index_bytes = g.indices;
            view.indexed = true;
            view.indices_are_16_bit = true;
            view.vertex_count = 6;
            view.geometry_identity_available = true;
            // Distinct per draw and the same in every frame, with a fixed version because the
            // bytes never change; this lets the cache recognise geometry it has already seen.
            view.geometry_identity = static_cast<std::uint64_t>(n) + 1;
            view.geometry_content_version = 1;
            view.width = 240;
            view.height = 400;
            view.color_physical_address = 0x18000000;
            view.depth_physical_address = 0x18100000;
            view.depth_format = 3;
            view.viewport_extent = {240, 400, 0, 0};
            view.color_write_mask = 0xF;
            view.depth_test_enabled = true;
            view.depth_write_enabled = true;
            view.depth_compare = 5;
        }
    }
};

void BM_SubmitPicaDraw(benchmark::State& state) {
    tavro_test::GlTestWindow window(64, 64);
    auto api = std::make_unique<Fast::GfxRenderingAPIOGL>();
    api->Init();
    api->SetNativePicaGeometryCacheEnabled(state.range(0) != 0);
    Frame frame;
    std::string error;
    // An untimed first frame keeps first-use costs out of the loop and reports a refused draw with
    // its error text.
    for (const Fast::Renderer3ds::PicaDrawView& draw : frame.draws) {
        if (!api->SubmitPicaDraw(draw, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    glFinish();
    std::size_t next = 0;
    // One iteration is one draw, so the reported time is per draw, with each frame-end glFinish
    // spread over 300 of them.
    for (auto _ : state) {
        benchmark::DoNotOptimize(api->SubmitPicaDraw(frame.draws[next], nullptr));
        if (++next == frame.draws.size()) {
            next = 0;
            glFinish();  // a frame's end
        }
    }
    glFinish();
    // Read while the backend still exists; the counters are plain totals, not divided by the
    // iteration count.
    const Fast::NativePicaBackendStats stats = api->GetNativePicaBackendStats();
    state.counters["persistent_uploads"] = static_cast<double>(stats.persistent_uploads);
    state.counters["streaming_draws"] = static_cast<double>(stats.streaming_draws);
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
    api.reset();
}
BENCHMARK(BM_SubmitPicaDraw)->ArgName("geometry_cache")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
