// GPU time on the software device (validation off) at 1280 x 720 of the scene composite (ambient
// occlusion and global illumination on) and of the three spatial antialiasing stages over a striped
// image: a regression guard read as relative figures, not absolute numbers. The time is the dispatch's,
// from timestamps around it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fast/tavro/effects/post/scene_composite_shader.h"
#include "fast/tavro/effects/smaa/smaa_lookup_data.h"
#include "fast/tavro/effects/smaa/smaa_shaders.h"
#include "shaders/image_compute_harness.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Tavro;
using effects_test::FloatToHalf;
using effects_test::ImageComputeBinding;
using Kind = ImageComputeBinding::Kind;

// Two GPU benchmarks share a slanted stripe image and a fixed 1280 x 720 dispatch size, and report
// the time the harness returns instead of wall-clock time. Both set up a Vulkan context, a
// harness, the input images and the push bytes before the loop, so an iteration is one dispatch of
// one compute shader. The antialiasing benchmark takes a stage number as its argument and first
// runs the earlier stages once, because their output images are the inputs of the measured one.
constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
// Rounds up to whole groups of 8 pixels: 1280 gives 160 and 720 gives 90. Without the + 7, a size
// that is not a multiple of 8 would lose its last partial group.
constexpr std::uint32_t kGroupsX = (kWidth + 7) / 8;
constexpr std::uint32_t kGroupsY = (kHeight + 7) / 8;

// Slanted stripes, so the antialiasing finds lines of every length.
std::vector<std::uint16_t> Stripes() {
    std::vector<std::uint16_t> texels;
    texels.reserve(std::size_t{kWidth} * kHeight * 4);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // Bands are 17 pixels wide and move left one pixel every three rows. In row 0, x = 16
            // gives 16 / 17 = 0 and is bright; in row 3 it gives 17 / 17 = 1 and is dark.
            const bool on = ((x + y / 3) / 17) % 2 == 0;
            const std::uint16_t v = FloatToHalf(on ? 0.9f : 0.1f);
            // Only the first two channels carry the stripe; the third stays at 0.5 and the fourth
            // at 1.0 for all pixels.
            texels.insert(texels.end(), {v, v, FloatToHalf(0.5f), FloatToHalf(1.0f)});
        }
    }
    return texels;
}

// The binding keeps the image's address, so the image must outlive every run that uses it.
ImageComputeBinding Sampled(const tavro_test::VulkanTestImage& image) { return {Kind::SampledImage, &image, {}}; }
ImageComputeBinding Storage(const tavro_test::VulkanTestImage& image) { return {Kind::StorageImage, &image, {}}; }

tavro_test::VulkanTestOptions NoValidation() {
    tavro_test::VulkanTestOptions options;
    options.validation = false;
    return options;
}

void BM_SceneComposite(benchmark::State& state) {
    tavro_test::VulkanTestContext context(NoValidation());
    effects_test::ImageComputeHarness harness(context, VK_FILTER_NEAREST);
    const std::vector<std::uint16_t> color = Stripes();
    // The upload size is in bytes, two for each half-float channel.
    const auto& scene = harness.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT, color.data(), color.size() * 2);
    const std::vector<std::uint16_t> grey(std::size_t{kWidth} * kHeight * 4, FloatToHalf(0.5f));
    const auto& guide = harness.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT, grey.data(), grey.size() * 2);
    // Four 32-bit words make up the single texel of the 1 x 1 integer image.
    const std::vector<std::uint32_t> zero(4, 0);
    const auto& geometry = harness.Image(1, 1, VK_FORMAT_R32G32B32A32_UINT, zero.data(), zero.size() * 4);
    const auto& output = harness.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT);
    CompositeState push;
    push.extent[0] = kWidth;
    push.extent[1] = kHeight;
    push.ambient_occlusion = 1;
    push.global_illumination = 1;
    push.diffuse_intensity = 0.8f;
    // Entries carry no slot number, so their position ties each resource to the shader: the output
    // is at index 7, the sampler at 8 and the integer image at 11. The one grey image fills the
    // ten other sampled inputs.
    const std::vector<ImageComputeBinding> bindings = {
        Sampled(scene), Sampled(guide), Sampled(guide),    Sampled(guide), Sampled(guide),
        Sampled(guide), Sampled(guide), Storage(output),   {Kind::Sampler, nullptr, {}},
        Sampled(guide), Sampled(guide), Sampled(geometry), Sampled(guide), Sampled(guide)};
    const std::string shader = BuildSceneCompositeComputeShader();
    const std::vector<std::uint8_t> bytes = effects_test::RecordBytes(push);
    for (auto _ : state) {
        // The harness result is scaled from nanoseconds to the seconds that SetIterationTime
        // expects: 2,500,000 becomes 0.0025, shown as 2.5 ms.
        state.SetIterationTime(harness.Run(shader, bindings, bytes, kGroupsX, kGroupsY) * 1e-9);
    }
}
BENCHMARK(BM_SceneComposite)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_Smaa1xStage(benchmark::State& state) {
    tavro_test::VulkanTestContext context(NoValidation());
    effects_test::ImageComputeHarness harness(context, VK_FILTER_NEAREST);
    const SmaaLookupData lookup = DecodeSmaaLookupData();
    const std::vector<std::uint16_t> color = Stripes();
    const auto& input = harness.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT, color.data(), color.size() * 2);
    const auto& area = harness.Image(160, 560, VK_FORMAT_R8G8B8A8_UNORM, lookup.area.data(), lookup.area.size());
    const auto& search = harness.Image(64, 16, VK_FORMAT_R8G8B8A8_UNORM, lookup.search.data(), lookup.search.size());
    // Edges and weights start without data; one stage writes each of them and the next samples it.
    const auto& edges = harness.Image(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM);
    const auto& weights = harness.Image(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM);
    const auto& output = harness.Image(kWidth, kHeight, VK_FORMAT_R16G16B16A16_SFLOAT);
    SmaaState push;
    push.extent[0] = kWidth;
    push.extent[1] = kHeight;
    // The float numerator matters: an integer 1 / kWidth would be zero.
    push.inverse_extent[0] = 1.0f / kWidth;
    push.inverse_extent[1] = 1.0f / kHeight;
    const std::vector<std::uint8_t> bytes = effects_test::RecordBytes(push);
    const ImageComputeBinding unused{Kind::Unused, nullptr, {}};
    const ImageComputeBinding sampler{Kind::Sampler, nullptr, {}};
    // The outer index is the stage number. Unused entries keep the layout equal across stages,
    // with the storage image at index 3 and the samplers at 4 and 5.
    const std::vector<std::vector<ImageComputeBinding>> stages = {
        {Sampled(input), unused, unused, Storage(edges), sampler, sampler},
        {Sampled(edges), Sampled(area), Sampled(search), Storage(weights), sampler, sampler},
        {Sampled(input), Sampled(weights), unused, Storage(output), sampler, sampler}};
    const auto measured = static_cast<std::size_t>(state.range(0));
    // The stages before the measured one fill its inputs.
    for (std::size_t stage = 0; stage < measured; ++stage) {
        // The times of these runs are dropped. Argument 2 runs stages 0 and 1 here, and argument 0
        // runs nothing.
        harness.Run(BuildSmaa1xComputeShader(static_cast<Smaa1xStage>(stage)), stages[stage], bytes, kGroupsX, kGroupsY);
    }
    const std::string shader = BuildSmaa1xComputeShader(static_cast<Smaa1xStage>(measured));
    for (auto _ : state) {
        // No stage writes an image it samples, so repeated runs see the same inputs.
        state.SetIterationTime(harness.Run(shader, stages[measured], bytes, kGroupsX, kGroupsY) * 1e-9);
    }
    state.SetLabel(measured == 0 ? "edges" : measured == 1 ? "weights" : "blending");
}
BENCHMARK(BM_Smaa1xStage)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
