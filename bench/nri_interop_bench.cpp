// Per-frame costs of the interop context on the software Vulkan device without validation: wrapping an
// image that is already wrapped (a hash lookup), and recording one barrier batch of eight transitions.

#include "bench_interop_device.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"

#include "tavro_test/vulkan_test_context.h"

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace {

using namespace Fast::Tavro;

using BenchDevice = BenchInteropDevice;

void BM_WrapTextureAlreadyWrapped(benchmark::State& state) {
    BenchDevice device;
    tavro_test::VulkanTestImage image =
        device.vulkan->CreateImage(64, 64, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
    // Other wrapped images, as a frame has them.
    std::array<NriOwnedTexture2D, 64> others;
    for (NriOwnedTexture2D& other : others) device.context.CreateOwnedTexture2D(8, 8, VK_FORMAT_R8G8B8A8_UNORM, other);
    device.context.WrapTexture(image.image, image.format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, 64, 64, 1, 1,
                               1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(device.context.WrapTexture(image.image, image.format, VK_IMAGE_TYPE_2D,
                                                            VK_IMAGE_USAGE_SAMPLED_BIT, 64, 64, 1, 1, 1));
    }
    device.context.ForgetTexture(image.image);
    device.vulkan->DestroyImage(image);
}
BENCHMARK(BM_WrapTextureAlreadyWrapped);

void BM_CmdTextureBarriersBatchOfEight(benchmark::State& state) {
    constexpr int kBatchesPerCommandBuffer = 4096;
    BenchDevice device;
    std::array<NriOwnedTexture2D, 8> images;
    for (NriOwnedTexture2D& image : images) {
        device.context.CreateOwnedTexture2D(8, 8, VK_FORMAT_R8G8B8A8_UNORM, image, 1, true);
    }
    const ResourceState read{ResourceAccess::ShaderRead, 0};
    const ResourceState storage{ResourceAccess::ComputeStorage, 0};
    std::array<NriTextureTransitionDesc, 8> toRead;
    std::array<NriTextureTransitionDesc, 8> toStorage;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto key = reinterpret_cast<std::uint64_t>(images[i].image);
        toRead[i] = {images[i].image, {key, storage, read}, 0, 0, kNriDerivedSourceStages};
        toStorage[i] = {images[i].image, {key, read, storage}, 0, 0, kNriDerivedSourceStages};
    }
    VkCommandBuffer commandBuffer = device.vulkan->BeginOneTimeCommands();
    device.context.WrapFrameCommandBuffer(0, commandBuffer);
    int recorded = 0;
    bool storageNext = true;
    for (auto _ : state) {
        // The command buffer is never meant to execute; it is only recorded into and reset now and then.
        const auto& batch = storageNext ? toStorage : toRead;
        benchmark::DoNotOptimize(NriInteropAccess::CmdTextureBarriers(device.context, 0, batch.data(), 8));
        storageNext = !storageNext;
        if (++recorded == kBatchesPerCommandBuffer) {
            state.PauseTiming();
            vkResetCommandBuffer(commandBuffer, 0);
            VkCommandBufferBeginInfo begin{};
            begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
            vkBeginCommandBuffer(commandBuffer, &begin);
            recorded = 0;
            state.ResumeTiming();
        }
    }
    vkEndCommandBuffer(commandBuffer);
    vkFreeCommandBuffers(device.vulkan->Device(), device.vulkan->CommandPool(), 1, &commandBuffer);
}
BENCHMARK(BM_CmdTextureBarriersBatchOfEight);

}  // namespace
