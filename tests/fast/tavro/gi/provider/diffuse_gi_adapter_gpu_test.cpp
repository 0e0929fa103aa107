/*
 * Checks the compute kernel that turns guide images into the GI pass's input buffers against a CPU
 * twin of the same conversion. The fixture builds the kernel, one descriptor set and a pass; a
 * test configures the pass, dispatches the adapter, reads the pass buffers back and recomputes
 * each texel on the CPU. The buffers are filled with ones before each dispatch, so entries the
 * kernel fails to write stand out. The remaining tests cover a one-pixel guide, dispatches with
 * missing inputs, and kernel creation from invalid SPIR-V.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_adapter.h"
#include "fast/tavro/gi/diffuse_gi_kernels.h"
#include "fast/tavro/gi/diffuse_gi_pass.h"
#include "fast/tavro/gi/screen_space_gi_settings.h"
#include "provider_fixture.h"

namespace gi_provider_test {
namespace {

// Owns the pass, its kernels, the adapter kernel and the pool, all made anew for each test. The
// device and shader compiler come from the base fixture, so everything here must be destroyed
// before the base tears down.
class AdapterGpuTest : public ProviderGpuTest {
protected:
    void SetUp() override {
        std::string error;
        const DG::PassSpirv words = DG::DiffuseGiKernels::Resolve(context_->shaderCompiler, error);
        ASSERT_TRUE(error.empty()) << error;
        kernels_ = std::make_shared<DG::DiffuseGiKernels>();
        ASSERT_TRUE(kernels_->Create({vulkan_->PhysicalDevice(), Device(), VK_NULL_HANDLE}, words)) << kernels_->reason;
        const std::vector<std::uint32_t> adapter = context_->shaderCompiler.Resolve(
            BuildDiffuseGiAdapterShader(), Fast::Renderer::SpirvStage::Compute, "tavro_diffuse_gi_inputs.comp", {});
        ASSERT_TRUE(kernel_.Create(Device(), adapter));
        EXPECT_GT(kernel_.createMs, 0.0);

        // Room for exactly one set. The five images match the guide values the CPU twin takes, and
        // the eight buffers match those read back below.
        const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 5}, {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8}};
        VkDescriptorPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        info.maxSets = 1;
        info.poolSizeCount = 2;
        info.pPoolSizes = sizes;
        ASSERT_EQ(vkCreateDescriptorPool(Device(), &info, nullptr, &pool_), VK_SUCCESS);
        VkDescriptorSetAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocate.descriptorPool = pool_;
        allocate.descriptorSetCount = 1;
        allocate.pSetLayouts = &kernel_.setLayout;
        ASSERT_EQ(vkAllocateDescriptorSets(Device(), &allocate, &set_), VK_SUCCESS);
    }

    void TearDown() override {
        // The device must be idle before anything a submitted command buffer may use is destroyed.
        // Destroying the pool also frees the set, so it is not freed on its own.
        vkDeviceWaitIdle(Device());
        pass_.Shutdown();
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so the pool may never
        // have been created.
        if (pool_ != VK_NULL_HANDLE) vkDestroyDescriptorPool(Device(), pool_, nullptr);
        kernel_.Destroy();
        kernels_.reset();
        ProviderGpuTest::TearDown();
    }

    // The pass configured for a guide of width x height at `factor`; its buffers zeroed.
    DG::PassExtent Configure(std::uint32_t width, std::uint32_t height, std::uint32_t factor, Output& output) {
        const DG::PassExtent extent = DG::MakeWorkScaleExtent(width, height, factor);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(pass_.Initialize({vulkan_->PhysicalDevice(), Device(), VK_NULL_HANDLE}, kernels_));
        DG::PassOutputs outputs;
        // The output binding keeps its handles in a backend-neutral form, so they are cast back to
        // Vulkan types here.
        outputs.illuminationImage = reinterpret_cast<VkImage>(output.binding.texture.image);
        outputs.illuminationView = reinterpret_cast<VkImageView>(output.binding.texture.storageView);
        outputs.illuminationFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
        outputs.illuminationWidth = width;
        outputs.illuminationHeight = height;
        EXPECT_TRUE(pass_.Configure(extent, ScreenSpaceGiPassSettings(settings_), {}, outputs)) << pass_.UnavailableReason();
        return extent;
    }

    // Fills all existing pass buffers, then records the adapter in the same command buffer and
    // returns whether it agreed to record. The fill word 0xFFFFFFFF reads as NaN in a float buffer
    // and as the largest value in an integer one, so skipped entries differ from ordinary results.
    bool Dispatch(const Guides& guides, const DiffuseGiAdapterParams& params) {
        bool recorded = false;
        vulkan_->Submit([&](VkCommandBuffer cb) {
            for (std::uint32_t i = 0; i < DG::kPassBufferCount; ++i) {
                const DG::PassBufferRef b = pass_.Buffer(static_cast<DG::PassResourceId>(i));
                if (b.buffer != VK_NULL_HANDLE) vkCmdFillBuffer(cb, b.buffer, 0, VK_WHOLE_SIZE, 0xFFFFFFFFu);
            }
            // The fills are transfer writes to the buffers the kernel writes next. Without this
            // barrier the two could land in either order.
            VkMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                                 &barrier, 0, nullptr, 0, nullptr);
            recorded = RecordDiffuseGiAdapter(Device(), cb, kernel_, set_, guides.Views(), pass_, params);
        });
        return recorded;
    }

    template <typename T>
    std::vector<T> Read(DG::PassResourceId id) {
        const std::vector<std::uint8_t> bytes = ReadBuffer(pass_, id);
        // The division drops a trailing partial element, so 18 bytes read as float give 4 values.
        // Copying the bytes avoids any alignment or aliasing trouble.
        std::vector<T> out(bytes.size() / sizeof(T));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
        return out;
    }

    std::shared_ptr<DG::DiffuseGiKernels> kernels_;
    DiffuseGiAdapterKernel kernel_;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkDescriptorSet set_ = VK_NULL_HANDLE;
    DG::DiffuseGiPass pass_;
};

// Equal as the kernel stores them; NaN equals NaN.
void ExpectSame(float gpu, float cpu, float tolerance = 0.0f) {
    // NaN never compares as near to anything, itself included, so it needs its own branch. With
    // the default tolerance of 0 other values must match exactly.
    if (std::isnan(cpu)) {
        EXPECT_TRUE(std::isnan(gpu));
        return;
    }
    EXPECT_NEAR(gpu, cpu, tolerance) << "cpu " << cpu;
}

TEST_F(AdapterGpuTest, BuffersEqualTheTwinAtEachFactorAndPhase) {
    using gi_adapter_test::kHeight;
    using gi_adapter_test::kWidth;
    const Guides& guides = MakeGuides(kWidth, kHeight);
    const std::vector<gi_adapter_test::GuideTexel> fixture = gi_adapter_test::Fixture();
    // The guides stay the same for all factors, while the pass is shut down and configured again
    // with a new output each time.
    for (const std::uint32_t factor : {1u, 2u, 4u}) {
        SCOPED_TRACE(factor);
        pass_.Shutdown();
        Output& output = MakeOutput(kWidth, kHeight);
        const DG::PassExtent extent = Configure(kWidth, kHeight, factor, output);
        ASSERT_EQ(extent.workPhase, factor == 4 ? 1u : 0u);
        DG::DepthCamera camera;
        // Factor 2 uses linear depth and the others perspective, so both encodings are covered
        // without a second loop.
        camera.encoding = factor == 2 ? DG::DepthEncoding::Linear : DG::DepthEncoding::Perspective;
        camera.near = 0.5;
        camera.far = 400.0;
        const DiffuseGiAdapterParams params = MakeDiffuseGiAdapterParams(extent, camera, true);
        ASSERT_TRUE(Dispatch(guides, params));

        const auto depth = Read<float>(DG::PassResourceId::Depth);
        const auto classes = Read<std::uint32_t>(DG::PassResourceId::Class);
        const auto radiance = Read<float>(DG::PassResourceId::Radiance);
        const auto normal = Read<float>(DG::PassResourceId::Normal);
        const auto motion = Read<float>(DG::PassResourceId::Motion);
        const auto shading = Read<float>(DG::PassResourceId::ShadingNormal);
        const std::uint32_t f = params.scale[0], o = params.scale[1];
        for (std::uint32_t j = 0; j < extent.bufferHeight; ++j)
            for (std::uint32_t i = 0; i < extent.bufferWidth; ++i) {
                SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
                // Maps a work-grid cell to the guide texel it samples. With a factor of 4 and an
                // offset of 1, cell i = 2 reads column 1 + 2 * 4 = 9. The index w addresses the
                // work-sized buffers.
                const std::uint32_t x = o + i * f, y = o + j * f, w = j * extent.bufferWidth + i;
                const auto& t = fixture[y * kWidth + x];
                const DiffuseGiAdapterTexel cpu =
                    DiffuseGiAdapterTexelF32(params, t.depth, t.geometry, gi_adapter_test::SurfaceFloats(t), t.motion,
                                             gi_adapter_test::NormalFloats(t));
                // Depth and class must match bit for bit in value; the channels below are allowed
                // small rounding differences between GPU and CPU arithmetic.
                ExpectSame(depth[w], cpu.depth);
                EXPECT_EQ(classes[w], cpu.classId);
                // Radiance, normal and shading hold four floats per cell and motion holds two,
                // hence the different strides.
                for (int c = 0; c < 4; ++c) ExpectSame(radiance[4 * w + c], cpu.radiance[c], 2e-6f);
                for (int c = 0; c < 4; ++c) ExpectSame(normal[4 * w + c], cpu.normal[c], 1e-6f);
                for (int c = 0; c < 2; ++c) ExpectSame(motion[2 * w + c], cpu.motion[c], 1e-7f);
                for (int c = 0; c < 4; ++c) ExpectSame(shading[4 * w + c], cpu.shading[c], 1e-6f);
            }
        if (factor == 1) {
            // No work scale: the full-resolution guides are not written (nor created).
            EXPECT_EQ(pass_.Buffer(DG::PassResourceId::OutputGuide).buffer, VK_NULL_HANDLE);
            continue;
        }
        const auto guide = Read<std::uint32_t>(DG::PassResourceId::OutputGuide);
        const auto shadingGuide = Read<std::uint32_t>(DG::PassResourceId::OutputShadingGuide);
        // Two words per full-resolution pixel. Unlike the loop above, the one below visits every
        // guide pixel, including those no work cell samples.
        ASSERT_EQ(guide.size(), 2u * kWidth * kHeight);
        for (std::uint32_t p = 0; p < kWidth * kHeight; ++p) {
            SCOPED_TRACE(p);
            const auto& t = fixture[p];
            const DiffuseGiAdapterTexel cpu =
                DiffuseGiAdapterTexelF32(params, t.depth, t.geometry, gi_adapter_test::SurfaceFloats(t), t.motion,
                                         gi_adapter_test::NormalFloats(t));
            float gz, cz;
            // The first guide word holds the bits of a float, so it is compared as one. The
            // tolerance is relative: a value of 100 may differ by 0.001, while 0 must match
            // exactly.
            std::memcpy(&gz, &guide[2 * p], 4);
            std::memcpy(&cz, &cpu.guide[0], 4);
            EXPECT_NEAR(gz, cz, 1e-5f * std::fabs(cz));
            // The second word and the shading guide are compared as whole integers, so not even
            // the lowest bit may differ.
            EXPECT_EQ(guide[2 * p + 1], cpu.guide[1]);
            EXPECT_EQ(shadingGuide[p], cpu.shadingGuide);
        }
        // Sky, NaN and cleared surfaces leave zero guide entries.
        for (const std::uint32_t p : {1u, 2u, 3u}) {
            // The buffers held all ones before the dispatch, so a zero proves the kernel wrote the
            // entry and did not merely skip it.
            EXPECT_EQ(guide[2 * p], 0u);
            EXPECT_EQ(guide[2 * p + 1], 0u);
            EXPECT_EQ(shadingGuide[p], 0u);
        }
    }
}

// The smallest possible guide must still yield one entry per buffer. The refusals reuse the same
// pass, set and parameters, so that only the input under test changes.
TEST_F(AdapterGpuTest, OnePixelGuideAndRefusals) {
    const Guides& guides = MakeGuides(1, 1);
    Output& output = MakeOutput(1, 1);
    const DG::PassExtent extent = Configure(1, 1, 1, output);
    DG::DepthCamera camera;
    camera.encoding = DG::DepthEncoding::Perspective;
    camera.near = 0.5;
    camera.far = 400.0;
    const DiffuseGiAdapterParams params = MakeDiffuseGiAdapterParams(extent, camera, true);
    ASSERT_TRUE(Dispatch(guides, params));
    const gi_adapter_test::GuideTexel t = gi_adapter_test::Fixture()[0];
    const auto classes = Read<std::uint32_t>(DG::PassResourceId::Class);
    const auto depth = Read<float>(DG::PassResourceId::Depth);
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_EQ(classes[0], 1u);
    // Exact equality: at factor 1 the guide depth has to arrive unchanged.
    EXPECT_EQ(depth[0], t.depth);

    // Missing inputs record nothing.
    DiffuseGiGuideViews missing = guides.Views();
    missing.normal = nullptr;
    // Starts as true, so the false checked below has to come from the call.
    bool recorded = true;
    vulkan_->Submit([&](VkCommandBuffer cb) {
        recorded = RecordDiffuseGiAdapter(Device(), cb, kernel_, set_, missing, pass_, params);
    });
    EXPECT_FALSE(recorded);
    DiffuseGiAdapterParams noShading = params;
    noShading.scale[3] = 0;
    // The null normal from above is still in place, so two views are now absent while scale[3] is
    // 0.
    missing.motion = nullptr;
    vulkan_->Submit([&](VkCommandBuffer cb) {
        recorded = RecordDiffuseGiAdapter(Device(), cb, kernel_, set_, missing, pass_, noShading);
    });
    EXPECT_FALSE(recorded);
    // All views are present again; only the descriptor set is null.
    vulkan_->Submit([&](VkCommandBuffer cb) {
        recorded = RecordDiffuseGiAdapter(Device(), cb, kernel_, VK_NULL_HANDLE, guides.Views(), pass_, params);
    });
    EXPECT_FALSE(recorded);
}

TEST_F(AdapterGpuTest, CreateRefusesWordsThatAreNotSpirv) {
    // A local kernel, so the fixture's working one is untouched. It needs no Destroy, because a
    // refused Create leaves its handles null.
    DiffuseGiAdapterKernel kernel;
    // Five words is the length of a SPIR-V header, but the first is not the magic number
    // 0x07230203. The next call has the right magic number and only three words, too short for a
    // header.
    EXPECT_FALSE(kernel.Create(Device(), {1, 2, 3, 4, 5}));
    EXPECT_FALSE(kernel.Create(Device(), {0x07230203u, 0, 0}));
    EXPECT_EQ(kernel.pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(kernel.setLayout, VK_NULL_HANDLE);
    // The right magic number and a full header length, so neither of the faults above is present
    // and the null device must be refused.
    EXPECT_FALSE(kernel.Create(VK_NULL_HANDLE, {0x07230203u, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace gi_provider_test
