// GPU time of one scanout draw on the software device (validation off) at 1280 x 720 from a 400 x 240
// guest surface, with FXAA off and on, the Display orientation and every composition off: a
// regression guard read as the ratio of the two, not as absolute numbers. The time is the render
// pass's, from timestamps around it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fast/tavro/effects/display/pica_scanout_policy.h"
#include "fast/tavro/effects/display/pica_scanout_shaders.h"
#include "tavro_test/offscreen_draw_pipeline.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;

constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

// Stripes and a checker, so FXAA finds edges to work on.
std::vector<std::uint8_t> GuestSurface(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> texels;
    texels.reserve(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool on = ((x / 3) + (y / 5)) % 2 == 0;
            texels.insert(texels.end(), {static_cast<std::uint8_t>(on ? 230 : 20), static_cast<std::uint8_t>(x),
                                         static_cast<std::uint8_t>(y), 255});
        }
    }
    return texels;
}

void BM_PicaScanoutDraw(benchmark::State& state) {
    tavro_test::VulkanTestOptions options;
    options.validation = false;
    tavro_test::VulkanTestContext context(options);
    const std::string vertex = BuildPicaScanoutVertexShader();
    const std::string fragment = BuildPicaScanoutFragmentShader(false, 0, PicaScanoutOrientation::Display);
    tavro_test::OffscreenDrawDesc desc;
    desc.vertex_glsl = vertex;
    desc.fragment_glsl = fragment;
    desc.images.resize(11);
    desc.images[0] = {VK_FORMAT_R8G8B8A8_UNORM, 240, 400, GuestSurface(240, 400)};
    desc.images[10].format = VK_FORMAT_R32G32B32A32_UINT;
    desc.push_constant_bytes = sizeof(ScanoutState);
    desc.width = kWidth;
    desc.height = kHeight;
    tavro_test::OffscreenDrawPipeline pipeline(context, desc);

    PicaScanoutPolicyInput input;
    input.width = kWidth;
    input.height = kHeight;
    input.color_encoding = 2;
    input.aa_mode = static_cast<std::uint32_t>(state.range(0));
    const ScanoutState push = BuildPicaScanoutPushConstants(input);
    pipeline.Draw(&push);  // first use: pipeline compilation and caches
    for (auto _ : state) {
        const double nanoseconds = pipeline.Draw(&push);
        state.SetIterationTime(nanoseconds * 1e-9);
    }
    state.SetLabel(input.aa_mode == 1 ? "FXAA" : "no AA");
}
BENCHMARK(BM_PicaScanoutDraw)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
