/*
 * Compiles the nine diffuse GI kernels, builds their Vulkan pipelines on a live device and checks
 * what is left after each failure. Kernel words come from one cached compile and go by copy into
 * DiffuseGiKernels::Create, whose handles, ready flag and reason text are then inspected. Failures
 * are provoked with hand-made SPIR-V words, made-up device limits and replacement pipeline
 * factories. A test that installs a factory sets it back to nullptr before checking handles, since
 * the setting outlives the kernels object. Validation messages are checked after each test body.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/gi/diffuse_gi_kernels.h"
#include "fast/tavro/gi/diffuse_gi_kernels_seams.h"
#include "tavro_test/shared_spirv_store.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Renderer::DiffuseGi {
namespace {

class DiffuseGiPipelines : public ::testing::Test {
protected:
    // Runs once the test body has returned, so a local DiffuseGiKernels is already destroyed and
    // validation messages from its teardown count too.
    void TearDown() override { context_.ExpectNoValidationMessages(); }

    // The static is initialised by the first caller and shared by the whole process, so the error
    // check inside the lambda runs once, in whichever test comes first. Returning by value lets a
    // test damage its own set, as DeviceChecks does by clearing one module.
    PassSpirv Compiled() {
        static const PassSpirv words = [] {
            // Declared before the compiler so that it is destroyed after it: the compiler holds
            // this path as its cache.
            const tavro_test::SharedSpirvCacheDir cache;
            CachedPassShaderCompiler compiler;
            compiler.Configure(cache.Path());
            std::string error;
            PassSpirv w = DiffuseGiKernels::Resolve(compiler, error);
            EXPECT_EQ(error, "");
            return w;
        }();
        return words;
    }

    tavro_test::VulkanTestContext context_;
};

TEST_F(DiffuseGiPipelines, CompilerGivesNineModulesAndCreateNinePipelines) {
    // Seeded with text so that the check for an empty reason shows success clears it.
    std::string reason = "stale";
    ASSERT_TRUE(DiffuseGiPassSupported(context_.PhysicalDevice(), reason));
    EXPECT_EQ(reason, "");
    const PassSpirv words = Compiled();
    for (const auto& w : words) {
        // A SPIR-V header is five words long and its first word is the magic number 0x07230203.
        ASSERT_GE(w.size(), 5u);
        EXPECT_EQ(w[0], 0x07230203u);
    }
    DiffuseGiKernels kernels;
    EXPECT_FALSE(kernels.ready);
    EXPECT_EQ(kernels.reason, "not created");
    ASSERT_TRUE(kernels.Create({context_.PhysicalDevice(), context_.Device(), VK_NULL_HANDLE}, words)) << kernels.reason;
    EXPECT_TRUE(kernels.ready);
    EXPECT_EQ(kernels.reason, "");
    for (VkPipeline p : kernels.pipelines) EXPECT_NE(p, VK_NULL_HANDLE);
    for (VkPipelineLayout l : kernels.pipelineLayouts) EXPECT_NE(l, VK_NULL_HANDLE);
    for (VkDescriptorSetLayout l : kernels.setLayouts) EXPECT_NE(l, VK_NULL_HANDLE);
    EXPECT_GT(kernels.createMilliseconds, 0.0);
    // A second Create replaces the first objects without leaking them.
    ASSERT_TRUE(kernels.Create({context_.PhysicalDevice(), context_.Device(), VK_NULL_HANDLE}, words));
    kernels.Destroy();
    EXPECT_FALSE(kernels.ready);
    EXPECT_EQ(kernels.reason, "not created");
    for (VkPipeline p : kernels.pipelines) EXPECT_EQ(p, VK_NULL_HANDLE);
}

TEST_F(DiffuseGiPipelines, KernelLayouts) {
    // The first four kernels share set layout 0 and the next five have layouts 1 to 5. The table
    // needs one entry per kernel, since the loop runs to kPassKernelCount.
    const std::uint32_t expected[] = {0, 0, 0, 0, 1, 2, 3, 4, 5};
    for (std::uint32_t k = 0; k < kPassKernelCount; ++k)
        EXPECT_EQ(DiffuseGiKernels::KernelLayout(static_cast<PassKernel>(k)), expected[k]) << k;
}

TEST_F(DiffuseGiPipelines, ResolveFailures) {
    std::string error;
    PassSpirv words = DiffuseGiKernels::Resolve(
        [](const PassKernelSource& entry) {
            // Four words with the right magic are one short of a SPIR-V header, so the temporal
            // module is turned down while five words do for the others.
            if (entry.kernel == PassKernel::Temporal) return std::vector<std::uint32_t>{0x07230203u, 1, 2, 3};
            return std::vector<std::uint32_t>{0x07230203u, 1, 2, 3, 4};
        },
        error);
    EXPECT_EQ(error, "no SPIR-V for diffuse_gi_temporal.comp");
    // One bad module empties the whole set, so a caller can't end up with some kernels and not
    // others.
    for (const auto& w : words) EXPECT_TRUE(w.empty());

    // The return type is spelled out because a body that just throws would deduce void. Resolve
    // turns the exception into error text instead of letting it through.
    words = DiffuseGiKernels::Resolve([](const PassKernelSource&) -> std::vector<std::uint32_t> {
        throw std::runtime_error("compiler is gone");
    }, error);
    EXPECT_EQ(error, "compiler is gone");
    for (const auto& w : words) EXPECT_TRUE(w.empty());

    // This is the magic number with its bytes reversed. All the modules are bad here, and the
    // error names a single one.
    words = DiffuseGiKernels::Resolve(
        [](const PassKernelSource&) { return std::vector<std::uint32_t>{0x03022307u, 1, 2, 3, 4}; }, error);
    EXPECT_EQ(error, "no SPIR-V for diffuse_gi_normal.comp");
}

TEST_F(DiffuseGiPipelines, DeviceChecks) {
    std::string reason;
    EXPECT_FALSE(DiffuseGiPassSupported(VK_NULL_HANDLE, reason));
    EXPECT_EQ(reason, "no Vulkan device");
    VkPhysicalDeviceLimits limits{};
    // One below the needed 14; setting exactly 14 further down passes, which pins the boundary.
    limits.maxPerStageDescriptorStorageBuffers = 13;
    const VkFormatFeatureFlags storage = VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    // The limit comes before the formats.
    EXPECT_FALSE(DiffuseGiPassSupportedBy(limits, 0, 0, reason));
    EXPECT_EQ(reason, "the device binds fewer than 14 storage buffers per stage");
    limits.maxPerStageDescriptorStorageBuffers = 14;
    // The first format has the storage bit and the second has none, so one unsuitable format is
    // enough to refuse the device.
    EXPECT_FALSE(DiffuseGiPassSupportedBy(limits, storage, 0, reason));
    EXPECT_EQ(reason, "the output formats are not storage images on this device");
    EXPECT_TRUE(DiffuseGiPassSupportedBy(limits, storage, storage, reason));
    EXPECT_EQ(reason, "");

    DiffuseGiKernels kernels;
    EXPECT_FALSE(kernels.Create({}, Compiled()));
    EXPECT_EQ(kernels.reason, "no Vulkan device");
    EXPECT_FALSE(kernels.ready);

    PassSpirv missing = Compiled();
    // The other eight modules stay valid, so the null handles below show that one empty module
    // stops Create from keeping pipelines for the rest.
    missing[static_cast<std::size_t>(PassKernel::Filter)].clear();
    EXPECT_FALSE(kernels.Create({context_.PhysicalDevice(), context_.Device(), VK_NULL_HANDLE}, missing));
    EXPECT_EQ(kernels.reason, "no SPIR-V for diffuse_gi_filter.comp");
    for (VkPipeline p : kernels.pipelines) EXPECT_EQ(p, VK_NULL_HANDLE);
    for (VkPipelineLayout l : kernels.pipelineLayouts) EXPECT_EQ(l, VK_NULL_HANDLE);
}

// Stands in for vkCreateComputePipelines and fails on each ninth call. Calls 1 to 8 reach the
// driver, so Create holds real objects to undo when call 9 fails. The static counter is never
// reset: it stays in step just as long as a Create makes nine calls, in kernel order, for one
// pipeline each.
VKAPI_ATTR VkResult VKAPI_CALL FailUpsample(VkDevice device, VkPipelineCache cache, std::uint32_t count,
                                            const VkComputePipelineCreateInfo* infos,
                                            const VkAllocationCallbacks* allocator, VkPipeline* pipelines) {
    static int calls = 0;
    if (++calls % 9 == 0) {  // the ninth kernel of each Create is the upsample
        pipelines[0] = VK_NULL_HANDLE;
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return vkCreateComputePipelines(device, cache, count, infos, allocator, pipelines);
}

TEST_F(DiffuseGiPipelines, FailingUpsampleLeavesNothingBehind) {
    DiffuseGiKernels kernels;
    SetComputePipelineFactory(FailUpsample);
    // The result is kept so that the factory can be reset before any check runs.
    const bool made = kernels.Create({context_.PhysicalDevice(), context_.Device(), VK_NULL_HANDLE}, Compiled());
    SetComputePipelineFactory(nullptr);
    EXPECT_FALSE(made);
    EXPECT_FALSE(kernels.ready);
    // VK_ERROR_OUT_OF_DEVICE_MEMORY has the value -2.
    EXPECT_EQ(kernels.reason, "diffuse_gi_upsample.comp failed (VkResult -2)");
    for (VkPipeline p : kernels.pipelines) EXPECT_EQ(p, VK_NULL_HANDLE);
    for (VkPipelineLayout l : kernels.pipelineLayouts) EXPECT_EQ(l, VK_NULL_HANDLE);
    for (VkDescriptorSetLayout l : kernels.setLayouts) EXPECT_EQ(l, VK_NULL_HANDLE);
}

// Has its own call counter, apart from FailUpsample's, so either test can run alone or first.
VKAPI_ATTR VkResult VKAPI_CALL ThrowOnUpsample(VkDevice device, VkPipelineCache cache, std::uint32_t count,
                                               const VkComputePipelineCreateInfo* infos,
                                               const VkAllocationCallbacks* allocator, VkPipeline* pipelines) {
    static int calls = 0;
    if (++calls % 9 == 0) throw 7;  // not a std::exception
    return vkCreateComputePipelines(device, cache, count, infos, allocator, pipelines);
}

// The layer reports a shader module or layout left alive when the device goes.
TEST_F(DiffuseGiPipelines, APipelineCallThatThrowsLeavesNothingBehindAndPassesTheExceptionOn) {
    DiffuseGiKernels kernels;
    SetComputePipelineFactory(ThrowOnUpsample);
    // Expects the int itself to arrive, so cleanup that handled std::exception alone would not
    // pass. EXPECT_THROW swallows it, which lets the factory reset below run.
    EXPECT_THROW(kernels.Create({context_.PhysicalDevice(), context_.Device(), VK_NULL_HANDLE}, Compiled()), int);
    SetComputePipelineFactory(nullptr);
    EXPECT_FALSE(kernels.ready);
    for (VkPipeline p : kernels.pipelines) EXPECT_EQ(p, VK_NULL_HANDLE);
    for (VkPipelineLayout l : kernels.pipelineLayouts) EXPECT_EQ(l, VK_NULL_HANDLE);
    for (VkDescriptorSetLayout l : kernels.setLayouts) EXPECT_EQ(l, VK_NULL_HANDLE);
}

}  // namespace
}  // namespace Fast::Renderer::DiffuseGi
