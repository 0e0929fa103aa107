// CPU time per native draw through the whole submission on the software device under a private X
// display, validation off: frames of 1,000 and 5,000 warm draws (eight programs, one target, geometry
// without identity), the frame's start and end left out. The per-draw diagnostics and traces are read
// once per process: run the program once plainly and once with "TAVRO_GRAPHICS_TOON_DIAGNOSTICS" and
// "TAVRO_GRAPHICS_REFLECTION_MATERIAL_DIAGNOSTICS" set to "1" to compare.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench_vulkan_renderer.h"
#include "tavro_test/plain_pica_draw_target.h"

namespace {

using Fast::Renderer3ds::PicaDrawView;

// Frame builds the whole draw list once from one triangle, one vertex shader and a small set of
// fragment shaders, and the benchmark submits that same list again for each frame through
// SubmitPicaDraw. Three unmeasured frames go first, so that first-use work is done before timing
// begins. Each timed frame then hands its own seconds to the benchmark, and per_draw spreads their
// sum over the draws. Frame owns the buffers and texts its draws were made from, so it has to
// outlive the submissions.
constexpr std::size_t kPrograms = 8;

struct Frame {
    // Two corners reach out to 3.0, so this single triangle covers the whole clip square from -1
    // to 1.
    std::array<float, 12> positions{-1.0f, -1.0f, 0.0f, 1.0f, 3.0f, -1.0f, 0.0f, 1.0f, -1.0f, 3.0f, 0.0f, 1.0f};
    std::array<std::uint8_t, 48> bytes{};
    std::vector<Fast::Renderer3ds::PicaVertexBindingView> bindings;
    std::vector<Fast::Renderer3ds::PicaVertexAttributeView> attributes{{0, 0, 3, 4, 0}};
    std::string vertex =
        "#version 450\nlayout(location = 0) in vec4 position;\n"
        "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }\n";
    std::vector<std::string> fragments;
    std::vector<std::uint8_t> vertexUniforms = std::vector<std::uint8_t>(1616, 0);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(6112, 0);
    std::vector<PicaDrawView> draws;

    explicit Frame(std::size_t count) {
        std::memcpy(bytes.data(), positions.data(), bytes.size());
        // 16 bytes is one vec4 of floats, so the 48 bytes hold exactly the three vertices each
        // draw asks for.
        bindings = {{0, 16, false, bytes}};
        for (std::size_t p = 0; p < kPrograms; ++p) {
            // Red is p / 8, so program 3 writes 0.375000 and no two of the texts are equal.
            fragments.push_back("#version 450\nlayout(location = 0) out vec4 pica_color;\nvoid main() {\n"
                                "    pica_color = vec4(" +
                                std::to_string(static_cast<float>(p) / kPrograms) + ", 0.0, 0.0, 1.0);\n}\n");
        }
        for (std::size_t i = 0; i < count; ++i) {
            PicaDrawView view;
            view.submission_id = i + 1;
            tavro_test::SetPlainPicaDrawTarget(view, 240, 400);
            view.vertex_source = vertex;
            view.fragment_source = fragments[i % kPrograms];
            view.vertex_shader_key = 0x51;
            // The key uses the same remainder as the source: draw 11 takes fragments[3] and key
            // 0x103. Neighbouring draws therefore never share a fragment program.
            view.fragment_shader_key = 0x100 + i % kPrograms;
            view.vertex_bindings = bindings;
            view.vertex_attributes = attributes;
            view.vertex_count = 3;
            view.vertex_uniform_bytes = vertexUniforms;
            view.fragment_uniform_bytes = fragmentUniforms;
            draws.push_back(view);
        }
    }
};

void BM_NativePicaDrawSubmission(benchmark::State& state) {
    // Both variables are set before the renderer is created, and the last argument replaces a
    // value inherited from the shell.
    setenv("TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0", 1);
    setenv("TAVRO_GRAPHICS_NRI_PICA_SCOPE", "0", 1);
    WithBenchRenderer("pica draw bench", [&](Fast::GfxRenderingAPIVulkan& renderer) {
        const Frame frame(static_cast<std::size_t>(state.range(0)));
        std::string error;
        // Passing null runs a frame without measuring it. A false result means a draw was refused:
        // the pass stops there and the reason is in error.
        const auto run = [&](double* seconds) {
            renderer.StartFrame();
            const auto start = std::chrono::steady_clock::now();
            for (const PicaDrawView& view : frame.draws) {
                if (!renderer.SubmitPicaDraw(view, &error)) return false;
            }
            if (seconds != nullptr) {
                *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            renderer.EndFrame();
            renderer.FinishRender();
            return true;
        };
        for (int i = 0; i < 3; ++i) {
            if (!run(nullptr)) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        for (auto _ : state) {
            double seconds = 0.0;
            if (!run(&seconds)) {
                // SkipWithError only marks the run as failed, so the loop has to be left by hand.
                state.SkipWithError(error.c_str());
                break;
            }
            state.SetIterationTime(seconds);
        }
        renderer.WaitForIdle();
        // An inverted rate is time over count: ten frames of 1,000 draws in 0.05 s give 5
        // microseconds per draw.
        state.counters["per_draw"] =
            benchmark::Counter(static_cast<double>(frame.draws.size()) * static_cast<double>(state.iterations()),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    });
}
BENCHMARK(BM_NativePicaDrawSubmission)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
