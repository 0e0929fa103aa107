/*
 * Records a whole GI frame on the GPU and checks the two output images at the viewport's centre
 * and outside it. Parameter blocks are packed into one buffer, input and work buffers are created
 * around it, and the dispatches pass results on from gather to temporal accumulation, filtering
 * and output. The frame is repeated under two alignment requests and must give the same result.
 * The fixture keeps the buffers so that they can be released after each repetition.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/kernels/diffuse_gi_pass_kernel.h"
#include "kernel_runner.h"
#include "shaders/image_compute_harness.h"
#include "tavro_test/diffuse_gi_dispatcher.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Renderer::DiffuseGi {
namespace {

using tavro_test::DiffuseGiResource;

using gi_kernels_test::kBh, gi_kernels_test::kBw, gi_kernels_test::kVh, gi_kernels_test::kVw;

constexpr std::uint32_t kFrameLevels = 4, kFrameFilterLevels = 2;

class DiffuseGiFrame : public ::testing::Test {
protected:
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // Creates a zeroed, mapped buffer of at least 16 bytes and copies size bytes into it when data
    // is given. The fixture keeps its own copy of the handles, so callers must not destroy what
    // they receive.
    tavro_test::VulkanTestBuffer Buffer(VkDeviceSize size, const void* data = nullptr) {
        buffers_.push_back(context_.CreateHostBuffer(
            std::max<VkDeviceSize>(size, 16), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT));
        std::memset(buffers_.back().mapped, 0, std::max<VkDeviceSize>(size, 16));
        if (data != nullptr) std::memcpy(buffers_.back().mapped, data, size);
        return buffers_.back();
    }

    // Clearing the list matters because the test calls this once per repetition, and old handles
    // left in it would be destroyed twice.
    void Release() {
        for (auto& b : buffers_) context_.DestroyBuffer(b);
        buffers_.clear();
    }

    tavro_test::VulkanTestContext context_;
    std::vector<tavro_test::VulkanTestBuffer> buffers_;
};

// One frame of the nine-kernel pass over a fronto-parallel plane, recorded in one command buffer in
// the pass's order with the parameter blocks at aligned offsets of one buffer: the centre stays open.
TEST_F(DiffuseGiFrame, NineKernelsRecordInPassOrder) {
    // Compiled once outside the loop, since the repetitions differ in alignment and not in shader
    // code.
    std::vector<std::vector<std::uint32_t>> spirv;
    for (const PassKernelSource& kernel : BuildDiffuseGiPassKernels()) {
        spirv.push_back(tavro_test::CompileGlsl(kernel.source, tavro_test::GlslStage::Compute, kernel.name));
    }
    tavro_test::DiffuseGiTestDispatcher dispatcher(context_, spirv);
    for (VkDeviceSize forced : {VkDeviceSize{0}, VkDeviceSize{256}}) {
        const VkDeviceSize align = gi_kernels_test::UniformAlignment(context_, forced);
        // Rounds the block size up to the next multiple of the alignment: 200 bytes at an
        // alignment of 64 would give (200 + 63) / 64 * 64 = 256. Other blocks share this slot
        // size, so they must not be larger than it.
        const VkDeviceSize slot = (sizeof(M4ShaderParams) + align - 1) / align * align;
        // Slot 0 holds the gather block, 1 to 4 the hierarchy levels, 5 the temporal block, 6 and
        // 7 the filter levels and 8 the output block, nine slots in total.
        const std::uint32_t m4Slot = 1, temporalSlot = m4Slot + kFrameLevels, filterSlot = temporalSlot + 1,
                            outputSlot = filterSlot + kFrameFilterLevels;
        std::vector<std::uint8_t> parameters(slot * (outputSlot + 1), 0);
        const float t = 0.5f, aspect = 13.0f / 9.0f;
        // With t = 0.5 the first map runs from -0.722 to 0.722 across the width and the second
        // from 0.5 down to -0.5.
        const ShaderVec4 mapX{2 * t * aspect, 0, -t * aspect, 0}, mapY{0, -2 * t, t, 0};
        GatherShaderParams gather;
        gather.buffer_viewport = {kBw, kBh, 2, 1};
        gather.extent_counts = {kVw, kVh, 1, 32};
        gather.modes = {1, 2, 16, 2};
        gather.view_x = mapX;
        gather.view_y = mapY;
        gather.depth = {0.1f, 100.0f, 0, 0};
        gather.gather = {2.0f, 0.5f, 0.25f, 1e-4f};
        gather.radial = {1.0f, 0.5f, 0.01f, 0.001f};
        gather.strata = {1, 1, 1, 0};
        std::memcpy(parameters.data(), &gather, sizeof(gather));
        M4ShaderParams m4;
        m4.features = {1 | 2, kFrameLevels - 1, kFrameLevels, 0};
        std::uint32_t w = kVw, h = kVh, first = 0, sizes[kFrameLevels][2];
        // Levels lie one after another in a single cell array, and first is the running start.
        // From 13 x 9 the sizes are 13 x 9, 7 x 5, 4 x 3 and 2 x 2, starting at 0, 117, 152 and
        // 164. Halving rounds up so that an odd last row or column keeps a parent cell.
        for (std::uint32_t l = 0; l < kFrameLevels; ++l) {
            m4.level[l] = {w, h, first, 0};
            sizes[l][0] = w;
            sizes[l][1] = h;
            first += w * h;
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
        m4.hierarchy = {0.01f, 0.99f, 1.0f, 0.0f};
        // The copies differ in the level to build, so a dispatch selects its level by choosing an
        // offset.
        for (std::uint32_t l = 0; l < kFrameLevels; ++l) {
            M4ShaderParams copy = m4;
            copy.build = {l, 0, 0, 0};
            std::memcpy(parameters.data() + slot * (m4Slot + l), &copy, sizeof(copy));
        }
        TemporalShaderParams temporal;
        temporal.extent = {kVw, kVh, 1, 1};
        temporal.modes = {1, 0, 0, 0};
        // The previous maps equal the current ones, so the projection does not change between the
        // frames.
        temporal.view_x = temporal.prev_x = mapX;
        temporal.view_y = temporal.prev_y = mapY;
        temporal.accumulate = {1.0f / 32.0f, 4.0f, 1.0f, 32.0f};
        temporal.change = {1.0f, 3.0f, 0.05f, 0.05f};
        temporal.geometry = {0.05f, 0.02f, 0.9f, 0.0f};
        std::memcpy(parameters.data() + slot * temporalSlot, &temporal, sizeof(temporal));
        for (std::uint32_t f = 0; f < kFrameFilterLevels; ++f) {
            FilterShaderParams filter;
            // The third value doubles with the filter level, 1 and then 2.
            filter.extent = {kVw, kVh, 1u << f, 0};
            filter.view_x = mapX;
            filter.view_y = mapY;
            filter.weights = {4.0f, 0.01f, 0.05f, 0.02f};
            filter.normals = {0.9f, 0.0f, 0.0f, 0.0f};
            std::memcpy(parameters.data() + slot * (filterSlot + f), &filter, sizeof(filter));
        }
        OutputShaderParams output;
        output.extent = {kBw, kBh, 2, 1};
        output.viewport = {kVw, kVh, 0, 1};
        // 65504 is the largest finite half float, and the illumination image stores halves.
        output.limits = {65504.0f, 0, 0, 0};
        std::memcpy(parameters.data() + slot * outputSlot, &output, sizeof(output));

        const std::uint32_t pixels = kVw * kVh, texels = kBw * kBh;
        const float z = 5.0f;
        // Perspective depth that maps near to 0 and far to 1. The plane at z = 5 gets 100 * (1 -
        // 0.02) / 99.9, about 0.981, in each texel, which makes it parallel to the image.
        std::vector<float> depth(texels, 100.0f * (1.0f - 0.1f / z) / (100.0f - 0.1f)), radiance(4 * texels, 1.0f);
        std::vector<std::uint32_t> cls(texels, 1);
        const auto params = Buffer(parameters.size(), parameters.data());
        const auto placeholder = Buffer(16);
        const auto depthBuffer = Buffer(4 * texels, depth.data());
        const auto classBuffer = Buffer(4 * texels, cls.data());
        const auto radianceBuffer = Buffer(16 * texels, radiance.data());
        const auto normal = Buffer(16 * texels), shading = Buffer(16 * texels);
        const auto cells = Buffer(48 * HierarchyCellCount(kVw, kVh, kFrameLevels));
        // Work buffers are sized by viewport pixels, the inputs above by buffer texels. Buffer
        // zeroes them, so motion and history start at zero.
        const auto raw = Buffer(16 * pixels), aux = Buffer(16 * pixels), geometry = Buffer(16 * pixels),
                   receiverShading = Buffer(16 * pixels), motion = Buffer(8 * pixels), previous = Buffer(16 * pixels),
                   ids = Buffer(4 * pixels), historyA = Buffer(64 * pixels), historyB = Buffer(64 * pixels),
                   accumulated = Buffer(16 * pixels), variance = Buffer(8 * pixels), diag = Buffer(16 * pixels),
                   diag2 = Buffer(16 * pixels), ping = Buffer(16 * pixels), pong = Buffer(16 * pixels),
                   pingVariance = Buffer(8 * pixels), pongVariance = Buffer(8 * pixels);
        tavro_test::VulkanTestImage illumination =
            context_.CreateImage(kBw, kBh, VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_USAGE_STORAGE_BIT);
        tavro_test::VulkanTestImage accessibility =
            context_.CreateImage(kBw, kBh, VK_FORMAT_R32_SFLOAT, VK_IMAGE_USAGE_STORAGE_BIT);
        auto res = [](const tavro_test::VulkanTestBuffer& b) { return DiffuseGiResource{b.buffer, 0, VK_WHOLE_SIZE}; };
        const DiffuseGiResource gatherBlock{params.buffer, 0, sizeof(GatherShaderParams)};
        // The offset stays 0 here and for the filter and output blocks, because Record is given
        // their slot as a dynamic offset, which Vulkan adds to this one. The gather and temporal
        // blocks have a fixed place and need none.
        const DiffuseGiResource m4Block{params.buffer, 0, sizeof(M4ShaderParams)};
        const DiffuseGiResource temporalBlock{params.buffer, slot * temporalSlot, sizeof(TemporalShaderParams)};
        const DiffuseGiResource filterBlock{params.buffer, 0, sizeof(FilterShaderParams)};
        const DiffuseGiResource outputBlock{params.buffer, 0, sizeof(OutputShaderParams)};
        // Fills unused positions in the resource lists, so that later entries keep their index;
        // shading stays at 13 in both gather layouts.
        const DiffuseGiResource hole = res(placeholder);
        const std::vector<DiffuseGiResource> layout0 = {gatherBlock, res(depthBuffer), res(classBuffer),
                                                        res(radianceBuffer), res(normal), res(raw), res(aux), m4Block,
                                                        res(cells), hole, hole, hole, hole, res(shading)};
        auto m4Offset = [&](std::uint32_t l) { return static_cast<std::uint32_t>(slot * (m4Slot + l)); };
        context_.Submit([&](VkCommandBuffer cb) {
            // Storage images are written in the general layout. Starting from undefined discards
            // old contents, which is fine for new images.
            tavro_test::VulkanTestContext::TransitionImage(cb, illumination.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                           VK_IMAGE_LAYOUT_GENERAL);
            tavro_test::VulkanTestContext::TransitionImage(cb, accessibility.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                           VK_IMAGE_LAYOUT_GENERAL);
            dispatcher.Record(cb, 0, layout0, {m4Offset(0)}, kVw, kVh);
            dispatcher.Record(cb, 1, layout0, {m4Offset(0)}, kVw, kVh);
            // Level 0 is handled before this loop. The coarser levels follow in ascending order,
            // each with its own block and extent.
            for (std::uint32_t l = 1; l < kFrameLevels; ++l) {
                dispatcher.Record(cb, 2, layout0, {m4Offset(l)}, sizes[l][0], sizes[l][1]);
            }
            dispatcher.Record(cb, 3, layout0, {m4Offset(0)}, kVw, kVh);
            dispatcher.Record(cb, 4,
                              {gatherBlock, res(depthBuffer), res(classBuffer), res(radianceBuffer), res(normal),
                               res(raw), res(aux), res(geometry), hole, hole, hole, hole, hole, res(shading),
                               res(receiverShading)},
                              {}, kVw, kVh);
            dispatcher.Record(cb, 5,
                              {temporalBlock, res(raw), res(geometry), res(motion), res(previous), res(ids),
                               res(historyA), res(historyB), res(accumulated), res(variance), res(diag), res(diag2),
                               res(receiverShading)},
                              {}, kVw, kVh);
            // The first filter level reads the accumulated result and writes ping, the second
            // reads ping and writes pong. Another level count needs new table entries and may
            // change which buffer the output dispatch has to read.
            const tavro_test::VulkanTestBuffer* inColour[kFrameFilterLevels] = {&accumulated, &ping};
            const tavro_test::VulkanTestBuffer* inVariance[kFrameFilterLevels] = {&variance, &pingVariance};
            const tavro_test::VulkanTestBuffer* outColour[kFrameFilterLevels] = {&ping, &pong};
            const tavro_test::VulkanTestBuffer* outVariance[kFrameFilterLevels] = {&pingVariance, &pongVariance};
            for (std::uint32_t f = 0; f < kFrameFilterLevels; ++f) {
                dispatcher.Record(cb, 6,
                                  {filterBlock, res(geometry), res(*inColour[f]), res(*inVariance[f]),
                                   res(*outColour[f]), res(*outVariance[f]), res(receiverShading)},
                                  {static_cast<std::uint32_t>(slot * (filterSlot + f))}, kVw, kVh);
            }
            DiffuseGiResource illuminationView;
            illuminationView.view = illumination.view;
            DiffuseGiResource accessibilityView;
            accessibilityView.view = accessibility.view;
            // Covers the whole buffer extent and not just the viewport, since the texels outside
            // are checked too.
            dispatcher.Record(cb, 7, {outputBlock, res(pong), res(geometry), illuminationView, accessibilityView},
                              {static_cast<std::uint32_t>(slot * outputSlot)}, kBw, kBh);
        });
        const auto j = context_.ReadImage(illumination, VK_IMAGE_LAYOUT_GENERAL, 8);
        const auto a = context_.ReadImage(accessibility, VK_IMAGE_LAYOUT_GENERAL, 4);
        // Column 6, row 4 is the middle of a 13 x 9 viewport, shifted by the viewport origin (2,
        // 1).
        const std::uint32_t centre = (1 + 4) * kBw + 2 + 6;
        std::uint16_t halves[4];
        std::memcpy(halves, j.data() + 8 * centre, 8);
        // Radiance is 1 everywhere, yet a flat plane receives nothing from itself, so the gathered
        // light is near 0 and the accessibility near 1.
        EXPECT_NEAR(effects_test::HalfToFloat(halves[0]), 0.0f, 1e-3f) << forced;
        EXPECT_EQ(effects_test::HalfToFloat(halves[3]), 1.0f) << forced;
        float accessible = 0.0f;
        std::memcpy(&accessible, a.data() + 4 * centre, 4);
        EXPECT_NEAR(accessible, 1.0f, 1e-5f) << forced;
        // Outside the viewport: no estimate.
        std::memcpy(halves, j.data(), 8);
        // Texel 0 lies before the origin (2, 1), and its fourth channel is 0 where the centre has
        // 1.
        EXPECT_EQ(effects_test::HalfToFloat(halves[3]), 0.0f);
        context_.DestroyImage(illumination);
        context_.DestroyImage(accessibility);
        Release();
    }
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
