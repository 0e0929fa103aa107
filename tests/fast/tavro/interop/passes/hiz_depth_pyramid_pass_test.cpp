/*
 * Runs the Hi-Z pass, which reduces a depth image to a pyramid of minimum linear depths, on a real
 * device and checks its texels and its command counts. The arena provides the pyramid image, Depth
 * uploads a source image, Configure binds the two, and Run records one execution. ReadPyramid then
 * copies the levels back for comparison with a reference script. The pass must be configured
 * before it runs, and the readback needs the pyramid in its shader-read state. Other tests cover
 * refused inputs and the difference between rewriting one descriptor and rebuilding.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/tavro/effects/depth/hiz_pyramid.h"
#include "fast/tavro/effects/depth/hiz_reduction_shader.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/hiz_depth_pyramid_pass.h"
#include "interop_gpu_fixture.h"
#include "shaders/reference_script.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;

constexpr std::uint32_t kPyramidUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// One resource in one slot, with the mip count left to the caller so that a test can ask for a
// chain that is too short.
EffectTransientAllocationPlan PyramidPlan(std::uint32_t width, std::uint32_t height, std::uint32_t mips) {
    EffectTransientAllocationPlan plan;
    EffectTransientResource& r = plan.resources[0];
    r.resource = EffectResource::HiZPyramid;
    r.format = VK_FORMAT_R32_SFLOAT;
    r.width = width;
    r.height = height;
    r.mip_levels = mips;
    r.usage = kPyramidUsage;
    r.slot = 0;
    EffectTransientSlot& s = plan.slots[0];
    s.format = r.format;
    s.width = width;
    s.height = height;
    s.mip_levels = mips;
    s.usage = kPyramidUsage;
    s.count = 1;
    plan.resource_count = 1;
    plan.slot_count = 1;
    plan.summary.requirement_count = 1;
    plan.summary.resource_count = 1;
    return plan;
}

EffectPassBarrierPlan PyramidBarrierPlan(ResourceAccess finalState = ResourceAccess::ShaderRead) {
    EffectPassBarrierPlan plan;
    // The pyramid is taken into compute storage for the writes and from there to the final state,
    // hence two transitions per execution. The pass applies them to each mip.
    plan.outputs[0] = {EffectResource::HiZPyramid, ResourceAccess::ComputeStorage, finalState, true,
                       ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

// Distinct depths in [0, 1.1]: a few beyond the far plane, so that clamping shows.
std::vector<float> SeededDepth(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    std::vector<float> depth(static_cast<std::size_t>(width) * height);
    // Adding 1 keeps the state from being zero for seed 0. The unsigned arithmetic wraps at 32
    // bits, so a seed gives the same depths on every platform.
    std::uint32_t state = seed * 2654435761u + 1u;
    for (float& d : depth) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, and so does their quotient by 2^24, which lies in
        // [0, 1). The factor 1.1 then takes about one value in eleven beyond 1.
        d = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 1.1f;
    }
    return depth;
}

class HiZDepthPyramidPassTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        InteropGpuTest::SetUp();
        ASSERT_TRUE(Initialize()) << context->UnavailableReason();
        // The counter tells a Configure that had to wait for recorded work from one that did not.
        context->SetRecordedWorkBoundary([this] {
            ++waits;
            return true;
        });
        ASSERT_TRUE(arena.Initialize(vulkan->Device(), *context));
        ASSERT_TRUE(pass.Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context)) << pass.UnavailableReason();
    }

    void TearDown() override {
        // The pass is shut down before the arena whose pyramid it writes, and before the depth
        // images it reads are destroyed. The device goes last.
        pass.Shutdown();
        arena.Shutdown();
        for (tavro_test::VulkanTestImage& image : images) vulkan->DestroyImage(image);
        InteropGpuTest::TearDown();
    }

    const NriEffectGraphTransientImageBinding& Pyramid(std::uint32_t width, std::uint32_t height) {
        // The mip count is resolved from the extent, so the binding holds the full chain that the
        // pass insists on. The reference points into the arena and is good for as long as the
        // arena keeps this configuration.
        EXPECT_TRUE(arena.Configure(PyramidPlan(width, height, ResolveHiZMipCount(width, height))))
            << arena.UnavailableReason();
        return *arena.Find(EffectResource::HiZPyramid);
    }

    VkImage Depth(std::uint32_t width, std::uint32_t height, const std::vector<float>& texels) {
        tavro_test::VulkanTestImage image =
            vulkan->CreateImage(width, height, VK_FORMAT_R32_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT);
        vulkan->UploadSampledImage(image, texels.data(), texels.size() * sizeof(float));
        // The fixture keeps the image until TearDown, so the returned handle stays valid for later
        // Configure calls in the same test.
        images.push_back(image);
        return image.image;
    }

    bool Run(float nearPlane, float farPlane, DepthConvention convention,
             const EffectPassBarrierPlan& plan = PyramidBarrierPlan()) {
        // The result is what Execute returned. The command buffer is submitted either way, and a
        // refused execution is expected to have left no commands in it.
        bool ok = false;
        Submit([&](VkCommandBuffer commandBuffer) {
            ok = pass.Execute(commandBuffer, 0, nearPlane, farPlane, convention, plan);
        });
        return ok;
    }

    // Every level of the pyramid, read from its shader-read state.
    std::vector<std::vector<float>> ReadPyramid(std::uint32_t width, std::uint32_t height) {
        const HiZPyramidLayout layout = BuildHiZPyramidLayout(width, height);
        // One buffer takes the levels end to end, so a single submission reads the whole pyramid.
        tavro_test::VulkanTestBuffer buffer =
            vulkan->CreateHostBuffer(layout.total_texels * sizeof(float), VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        vulkan->Submit([&](VkCommandBuffer commandBuffer) {
            VkDeviceSize offset = 0;
            for (std::uint32_t mip = 0; mip < layout.levels.size(); ++mip) {
                const auto barrier = [&](VkImageLayout from, VkImageLayout to, VkPipelineStageFlags source,
                                         VkAccessFlags sourceAccess, VkPipelineStageFlags destination,
                                         VkAccessFlags destinationAccess) {
                    VkImageMemoryBarrier b{};
                    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
                    b.srcAccessMask = sourceAccess;
                    b.dstAccessMask = destinationAccess;
                    b.oldLayout = from;
                    b.newLayout = to;
                    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                    b.image = pass.OutputImage();
                    // The barrier covers a single mip, because each level is moved, copied and
                    // moved back before the next one.
                    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 1, 0, 1};
                    vkCmdPipelineBarrier(commandBuffer, source, destination, 0, 0, nullptr, 0, nullptr, 1, &b);
                };
                // The old layout must match what the execution left behind, so this works only
                // after a run whose plan ends in ShaderRead, the default of PyramidBarrierPlan.
                barrier(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT,
                        VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
                VkBufferImageCopy copy{};
                copy.bufferOffset = offset;
                copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, 1};
                copy.imageExtent = {layout.levels[mip].width, layout.levels[mip].height, 1};
                vkCmdCopyImageToBuffer(commandBuffer, pass.OutputImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                       buffer.buffer, 1, &copy);
                // The level goes back to its shader-read layout, so that the state the pass last
                // left it in still holds. A source access of 0 is enough because the copy only
                // read the image and there are no writes to make available.
                barrier(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                        VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                        VK_ACCESS_SHADER_READ_BIT);
                // A texel is one 4-byte float. For a 16x8 pyramid, level 0 takes 128 texels, so
                // level 1 starts at byte 512.
                offset += static_cast<VkDeviceSize>(layout.levels[mip].width) * layout.levels[mip].height * 4;
            }
        });
        std::vector<std::vector<float>> levels;
        // The mapped memory is read straight after Submit, which relies on Submit returning once
        // the copies have finished.
        const float* texels = static_cast<const float*>(buffer.mapped);
        for (const HiZMipExtent& level : layout.levels) {
            levels.emplace_back(texels, texels + static_cast<std::size_t>(level.width) * level.height);
            // The levels were packed without gaps, so the size of the one just copied leads to the
            // start of the next.
            texels += levels.back().size();
        }
        vulkan->DestroyBuffer(buffer);
        return levels;
    }

    NriEffectGraphTransientImageArena arena;
    HiZDepthPyramidPass pass;
    std::vector<tavro_test::VulkanTestImage> images;
    int waits = 0;
};

TEST(HiZDepthPyramidPass, ConstructedAndAfterShutdownIsNotInitialized) {
    HiZDepthPyramidPass pass;
    EXPECT_EQ(pass.UnavailableReason(), "Hi-Z pass is not initialized");
    EXPECT_EQ(pass.MipCount(), 0u);
    NriInteropContext context;
    // With null handles and an uninitialized context, the reason passed on is the context's.
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    EXPECT_FALSE(pass.Available());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "Hi-Z pass is not initialized");
}

TEST_F(HiZDepthPyramidPassTest, TheResolvedProgramsValidate) {
    // The two programs are the one that writes a single level and the tail that writes the
    // remaining small levels in one dispatch.
    for (const auto& [glsl, name] : {std::pair{BuildHiZReductionComputeShader(), "tavro_hiz_reduce.comp"},
                                     std::pair{BuildHiZReductionTailComputeShader(), "tavro_hiz_reduce_tail.comp"}}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint32_t> words =
            context->shaderCompiler.Resolve(glsl, Fast::Renderer::SpirvStage::Compute, name, {});
        // An empty result means that no program was resolved, and there would be nothing to
        // validate.
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
    }
    EXPECT_FALSE(pass.ComputeOwnedByNri());  // no pyramid configured yet
}

// Every level against the double-precision minimum reduction, for each depth convention, at a picture
// size, an odd size whose second level covers all six texels, a single texel, and a line whose tail
// dispatch writes its longest run of levels.
TEST_F(HiZDepthPyramidPassTest, ThePyramidEqualsTheNumpyMinimumReduction) {
    struct Size {
        // levels is the expected length of the chain and fromLevel the first level compared.
        // 1280x720 halves down to 1x1 in 11 levels, 8192x1 in 14, and 2x3 goes straight to 1x1 in
        // 2.
        std::uint32_t width, height, levels, fromLevel;
    };
    // The picture's level 0 is left to the small sizes: its JSON alone would be megabytes per case.
    const std::vector<Size> sizes = {{1280, 720, 11, 1}, {2, 3, 2, 0}, {1, 1, 1, 0}, {8192, 1, 14, 0}};
    struct Planes {
        float nearPlane, farPlane;
        // The convention is kept as a number because it goes into the JSON as it is and becomes a
        // DepthConvention only for the pass.
        std::uint32_t convention;
    };
    const std::vector<Planes> cases = {{0.5f, 500.0f, 0}, {0.5f, 500.0f, 1}, {0.1f, 100.0f, 2}, {0.1f, 100.0f, 3}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        const std::vector<float> raw = SeededDepth(size.width, size.height, size.width + size.height);
        ASSERT_TRUE(pass.Configure(Pyramid(size.width, size.height), Depth(size.width, size.height, raw),
                                   VK_FORMAT_R32_SFLOAT))
            << pass.UnavailableReason();
        EXPECT_EQ(pass.MipCount(), size.levels);
        // The depths are sent once per size together with all the plane and convention cases, so
        // the script runs once for each size.
        nlohmann::json input = {{"width", size.width},
                                {"height", size.height},
                                {"raw", raw},
                                {"from_level", size.fromLevel},
                                {"cases", nlohmann::json::array()}};
        for (const Planes& p : cases) {
            input["cases"].push_back({{"near", p.nearPlane}, {"far", p.farPlane}, {"convention", p.convention}});
        }
        const nlohmann::json reference = effects_test::RunReferenceScript("../depth/hiz_reference.py", input);
        ASSERT_EQ(reference.size(), cases.size());
        for (std::size_t c = 0; c < cases.size(); ++c) {
            SCOPED_TRACE(::testing::Message() << "convention " << cases[c].convention);
            ASSERT_TRUE(Run(cases[c].nearPlane, cases[c].farPlane, DepthConvention{static_cast<std::uint8_t>(
                                                                        cases[c].convention)}));
            EXPECT_TRUE(pass.BarriersOwnedByNri());
            // Two transitions per mip, such as 22 for the 11 levels of 1280x720, however few
            // dispatches write them.
            EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2 * size.levels);
            const std::vector<std::vector<float>> levels = ReadPyramid(size.width, size.height);
            ASSERT_EQ(reference[c].size(), levels.size());
            // The reference is indexed by case, level and texel. Starting at fromLevel skips the
            // comparison of the picture's largest level, while the check on the number of levels
            // above still covers the whole chain.
            for (std::size_t level = size.fromLevel; level < levels.size(); ++level) {
                const nlohmann::json& expected = reference[c][level];
                ASSERT_EQ(expected.size(), levels[level].size()) << "level " << level;
                for (std::size_t i = 0; i < levels[level].size(); ++i) {
                    const double e = expected[i].get<double>();
                    // Single precision loses about (e / near) ulps near the far plane, (far / e) near the near one.
                    const double conditioning = std::max(e / cases[c].nearPlane, cases[c].farPlane / e);
                    // The allowed error follows the conditioning. For planes 0.5 and 500, a result
                    // at either plane has a conditioning of 1000 and may be off by about 4.8e-4 of
                    // its value, while one near 15.8 has about 32 and may be off by only 1.6e-5.
                    ASSERT_NEAR(levels[level][i], e, std::fabs(e) * (1e-6 + conditioning * 0x1p-21))
                        << "level " << level << " texel " << i;
                }
            }
        }
    }
}

// The levels from the first of at most 4096 texels are written by one dispatch, behind one barrier.
TEST_F(HiZDepthPyramidPassTest, TheSmallLevelsShareOneDispatch) {
    struct Case {
        std::uint32_t width, height;
        // Level 0 has a dispatch to itself, even when it is small: 2x3 takes two and 1x1 takes
        // one. For 1280x720 the levels of 921600, 230400, 57600 and 14400 texels get one each, and
        // the rest from 80x45 = 3600 share the fifth. 130x128 needs three because its second
        // level, 65x64 = 4160, is just over the limit. The barriers come to one more than the
        // dispatches.
        std::uint64_t dispatches, barriers;
    };
    const std::vector<Case> cases = {
        {1280, 720, 5, 6}, {8192, 1, 2, 3}, {128, 128, 2, 3}, {130, 128, 3, 4}, {2, 3, 2, 3}, {1, 1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        ASSERT_TRUE(pass.Configure(Pyramid(c.width, c.height),
                                   Depth(c.width, c.height, SeededDepth(c.width, c.height, 2)), VK_FORMAT_R32_SFLOAT));
        ASSERT_TRUE(Run(0.1f, 100.0f, DepthConvention::Standard));
        EXPECT_EQ(DispatchCommands(), c.dispatches);
        EXPECT_EQ(BarrierCommands(), c.barriers);
        // Sharing a dispatch saves barrier commands but no transitions: each level still has its
        // two, batched into fewer commands.
        EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2 * pass.MipCount());
    }
}

TEST_F(HiZDepthPyramidPassTest, AnIncompleteOrForeignOutputIsRefused) {
    const VkImage depth = Depth(8, 4, SeededDepth(8, 4, 1));
    // Fewer mips than the extent needs.
    ASSERT_TRUE(arena.Configure(PyramidPlan(8, 4, 2))) << arena.UnavailableReason();
    // An 8x4 image needs four levels (8x4, 4x2, 2x1, 1x1) and this one has two. The refused
    // Configure leaves the pass without a pyramid, so MipCount is 0.
    EXPECT_FALSE(pass.Configure(*arena.Find(EffectResource::HiZPyramid), depth, VK_FORMAT_R32_SFLOAT));
    EXPECT_EQ(pass.UnavailableReason(), "Hi-Z graph output contract is incomplete or incompatible");
    EXPECT_EQ(pass.MipCount(), 0u);

    // A copy, so that the variants below can be altered without touching the arena's own binding.
    // Each changes one field, which ties the refusal to that field.
    const NriEffectGraphTransientImageBinding good = Pyramid(8, 4);
    NriEffectGraphTransientImageBinding foreign = good;
    foreign.resource = EffectResource::ReflectionOutput;
    NriEffectGraphTransientImageBinding layered = good;
    layered.layerCount = 2;
    for (const NriEffectGraphTransientImageBinding* binding : {&foreign, &layered}) {
        EXPECT_FALSE(pass.Configure(*binding, depth, VK_FORMAT_R32_SFLOAT));
        EXPECT_EQ(pass.UnavailableReason(), "Hi-Z graph output contract is incomplete or incompatible");
    }
    // A missing depth image is refused even with a good pyramid. The same call with a depth image
    // then succeeds and clears the reason.
    EXPECT_FALSE(pass.Configure(good, nullptr, VK_FORMAT_R32_SFLOAT));
    ASSERT_TRUE(pass.Configure(good, depth, VK_FORMAT_R32_SFLOAT));
    EXPECT_EQ(pass.UnavailableReason(), "");
    EXPECT_EQ(pass.MipCount(), 4u);
    EXPECT_TRUE(pass.OutputOwnedByNri());
    EXPECT_TRUE(pass.ComputeOwnedByNri());
}

TEST_F(HiZDepthPyramidPassTest, ANewDepthUnderTheSamePyramidRewritesOneDescriptor) {
    // Constant depths make every texel of the pyramid equal, so one texel of the coarsest level
    // tells which source was reduced.
    const std::vector<float> near = std::vector<float>(16 * 8, 0.25f);
    const std::vector<float> far = std::vector<float>(16 * 8, 0.75f);
    const VkImage first = Depth(16, 8, near);
    const VkImage second = Depth(16, 8, far);
    const NriEffectGraphTransientImageBinding& output = Pyramid(16, 8);
    ASSERT_TRUE(pass.Configure(output, first, VK_FORMAT_R32_SFLOAT));
    EXPECT_EQ(pass.Rebuilds(), 1u);
    ASSERT_TRUE(Run(0.1f, 100.0f, DepthConvention::Linear));
    // The same output and depth again change nothing, so the pass neither waits nor rewrites.
    ASSERT_TRUE(pass.Configure(output, first, VK_FORMAT_R32_SFLOAT));
    EXPECT_EQ(waits, 0);
    ASSERT_TRUE(pass.Configure(output, second, VK_FORMAT_R32_SFLOAT));
    // Earlier recorded work may still use the descriptor, and Vulkan forbids updating a descriptor
    // set that pending commands use unless it was made for that. So one wait comes before the
    // rewrite, and the pipelines and the other descriptors stay.
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(pass.Rebuilds(), 1u);
    EXPECT_EQ(pass.DepthRewrites(), 1u);
    ASSERT_TRUE(Run(0.1f, 100.0f, DepthConvention::Linear));
    // The coarsest level follows the new depth: linear 0.1 + 0.75 * 99.9.
    EXPECT_NEAR(ReadPyramid(16, 8).back()[0], 75.025f, 1e-3f);

    // Another pyramid rebuilds.
    ASSERT_TRUE(pass.Configure(Pyramid(8, 8), Depth(8, 8, std::vector<float>(64, 0.5f)), VK_FORMAT_R32_SFLOAT));
    // Here the output image changes, and with it the number of levels: 16x8 had five and 8x8 has
    // four.
    EXPECT_EQ(pass.Rebuilds(), 2u);
    EXPECT_EQ(pass.MipCount(), 4u);
}

TEST_F(HiZDepthPyramidPassTest, UnusablePlanesOrPlansRecordNothing) {
    ASSERT_TRUE(pass.Configure(Pyramid(1280, 720), Depth(1280, 720, SeededDepth(1280, 720, 4)), VK_FORMAT_R32_SFLOAT));
    // Each altered plan starts from the valid one and breaks a single field, so a refusal can be
    // traced to it.
    EffectPassBarrierPlan invalid = PyramidBarrierPlan();
    invalid.valid = false;
    EffectPassBarrierPlan noWrite = PyramidBarrierPlan();
    noWrite.outputs[0].write_state = ResourceAccess::Undefined;
    EffectPassBarrierPlan other = PyramidBarrierPlan();
    other.outputs[0].resource = EffectResource::ReflectionOutput;
    struct Case {
        const char* what;
        float nearPlane, farPlane;
        EffectPassBarrierPlan plan;
    };
    const std::vector<Case> cases = {{"near equal to far", 10.0f, 10.0f, PyramidBarrierPlan()},
                                     {"near zero", 0.0f, 100.0f, PyramidBarrierPlan()},
                                     {"near negative", -1.0f, 100.0f, PyramidBarrierPlan()},
                                     {"near beyond far", 200.0f, 100.0f, PyramidBarrierPlan()},
                                     {"invalid plan", 0.1f, 100.0f, invalid},
                                     {"undefined write state", 0.1f, 100.0f, noWrite},
                                     {"no pyramid entry", 0.1f, 100.0f, other}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Execute has to check its arguments before it records anything: a barrier recorded ahead
        // of the refusal would leave the image in a state that no dispatch follows.
        EXPECT_FALSE(Run(c.nearPlane, c.farPlane, DepthConvention::Standard, c.plan));
        EXPECT_EQ(BarrierCommands(), 0u);
        EXPECT_FALSE(pass.BarriersOwnedByNri());
        // A refused execution does not make the pass unavailable. The reason stays empty, and the
        // configured pass runs normally below with good arguments.
        EXPECT_EQ(pass.UnavailableReason(), "");
    }
    // The picture's eleven levels plan two transitions each.
    ASSERT_TRUE(Run(0.1f, 100.0f, DepthConvention::Standard));
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 22u);
    // The emitted count equals the planned one, so none of the 22 transitions was dropped as
    // unnecessary.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 22u);
}

}  // namespace
