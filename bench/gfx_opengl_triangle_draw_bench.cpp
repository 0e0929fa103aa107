// CPU cost of the OpenGL backend's legacy triangle draws on Mesa's software driver: a hit of the
// keyed vertex-buffer cache, and a streamed draw of two triangles. Buffer uploads are counted by
// wrapping GLEW's glBufferData entry point. The wall time also holds the driver's worker threads
// filling the 64 x 64 target with each draw (waited for every 4096 draws), which grows with the
// covered area and the cores at hand; thread_cpu_us is the drawing thread's own time per draw.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <cstdint>
#include <memory>
#include <vector>

#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "tavro_test/gl_test_window.h"

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The drawing thread's CPU time per draw over the loop, in microseconds.
void ReportThreadCpu(benchmark::State& state, double startSeconds, std::uint64_t draws) {
    if (draws == 0) return;
    state.counters["thread_cpu_us"] = (ThreadCpuSeconds() - startSeconds) * 1e6 / static_cast<double>(draws);
}

std::uint64_t gUploads = 0;
PFNGLBUFFERDATAPROC gRealBufferData = nullptr;

void GLAPIENTRY CountingBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    ++gUploads;
    gRealBufferData(target, size, data, usage);
}

constexpr const char* kVertex = R"(#version 110
attribute vec4 aVtxPos;
attribute vec4 aColor;
uniform mat4 uTavroModelViewProjection;
varying vec4 vColor;
void main() { gl_Position = uTavroModelViewProjection * aVtxPos; vColor = aColor; }
)";
constexpr const char* kFragment = R"(#version 110
varying vec4 vColor;
void main() { gl_FragColor = vColor; }
)";

GLuint Link() {
    auto stage = [](GLenum type, const char* text) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint program = glCreateProgram();
    const GLuint vs = stage(GL_VERTEX_SHADER, kVertex);
    const GLuint fs = stage(GL_FRAGMENT_SHADER, kFragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return program;
}

struct Scene {
    tavro_test::GlTestWindow window{64, 64};
    std::unique_ptr<Fast::GfxRenderingAPIOGL> api;
    std::vector<float> quad;

    Scene() {
        api = std::make_unique<Fast::GfxRenderingAPIOGL>();
        api->Init();
        const int framebuffer = api->CreateFramebuffer();
        api->UpdateFramebufferParameters(framebuffer, 64, 64, 1, false, true, true, true);
        api->StartDrawToFramebuffer(framebuffer, 0.0f);
        api->SetViewport(0, 0, 64, 64);
        const Fast::GfxRenderingAPIOGL::ProgramAttribute attributes[] = {{"aVtxPos", 4}, {"aColor", 4}};
        api->InstallLinkedProgramForTesting(1, 2, Link(), 1, false, false, attributes);
        const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        api->SetTavroNativeTransform(identity.data());
        api->SetDepthTestAndMask(true, true);
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners) quad.insert(quad.end(), {corner[0], corner[1], 0, 1, 1, 0, 0, 1});
        if (gRealBufferData == nullptr) {
            gRealBufferData = glBufferData;
            __glewBufferData = CountingBufferData;
        }
    }
    ~Scene() {
        api.reset();
        __glewBufferData = gRealBufferData;
        gRealBufferData = nullptr;
    }
};

void BM_DrawTrianglesCachedHit(benchmark::State& state) {
    Scene scene;
    scene.api->DrawTrianglesCached(42, 1, scene.quad.data(), scene.quad.size(), 2);
    glFinish();
    gUploads = 0;
    std::uint64_t draws = 0;
    const double start = ThreadCpuSeconds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.api->DrawTrianglesCached(42, 1, scene.quad.data(), scene.quad.size(), 2));
        if (++draws % 4096 == 0) glFinish();
    }
    glFinish();
    ReportThreadCpu(state, start, draws);
    state.counters["uploads_per_hit"] = benchmark::Counter(static_cast<double>(gUploads) / static_cast<double>(draws));
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
}
BENCHMARK(BM_DrawTrianglesCachedHit);

void BM_DrawTrianglesTwoStreamed(benchmark::State& state) {
    Scene scene;
    std::uint64_t draws = 0;
    const double start = ThreadCpuSeconds();
    for (auto _ : state) {
        scene.api->DrawTriangles(scene.quad.data(), scene.quad.size(), 2);
        if (++draws % 4096 == 0) glFinish();
    }
    glFinish();
    ReportThreadCpu(state, start, draws);
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
}
BENCHMARK(BM_DrawTrianglesTwoStreamed);

}  // namespace
