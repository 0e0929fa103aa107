#pragma once

// The set-up the post-pass benchmarks share: the interop device with the transient image arena and
// filled input images on it, an allocation plan giving each pass output its own slot, the barrier
// plan of outputs written as storage and read afterwards, and one frame recorded, submitted and
// waited for.

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_interop_device.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/interop/passes/sampled_storage_format.h"
#include "tavro_test/vulkan_test_context.h"

struct BenchEffectPassDevice : BenchInteropDevice {
    BenchEffectPassDevice() {
        if (!arena.Initialize(vulkan->Device(), context)) throw std::runtime_error(arena.UnavailableReason());
    }
    ~BenchEffectPassDevice() {
        for (tavro_test::VulkanTestImage& image : images) {
            context.ForgetTexture(image.image);
            vulkan->DestroyImage(image);
        }
        arena.Shutdown();
    }

    // Every byte of the image is `fill`.
    VkImage Image(std::uint32_t width, std::uint32_t height, VkFormat format, std::size_t texelBytes,
                  std::uint8_t fill = 0, VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT) {
        images.push_back(vulkan->CreateImage(width, height, format, usage));
        const std::vector<std::uint8_t> texels(std::size_t{width} * height * texelBytes, fill);
        vulkan->UploadSampledImage(images.back(), texels.data(), texels.size());
        return images.back().image;
    }

    // What this device lacks of the image formats a pass samples and writes as storage, asked of the
    // device before the pass starts: the reason a benchmark of the pass cannot run here, or empty.
    std::string MissingSampledStorage(std::initializer_list<VkFormat> formats) const {
        std::string missing;
        for (const VkFormat format : formats) {
            if (Fast::Tavro::SampledStorageFormat(vulkan->PhysicalDevice(), format)) continue;
            missing += (missing.empty() ? "the device cannot sample and store VkFormat " : ", ") +
                       std::to_string(format);
        }
        return missing;
    }

    Fast::Tavro::NriEffectGraphTransientImageArena arena;
    std::vector<tavro_test::VulkanTestImage> images;
};

struct BenchPassOutput {
    Fast::Tavro::EffectResource resource = Fast::Tavro::EffectResource::None;
    std::uint32_t format = 0;
    std::uint32_t mipLevels = 1;
};

// Output k in slot k, sampled and storage, all of one size.
inline Fast::Tavro::EffectTransientAllocationPlan BenchOutputPlan(std::span<const BenchPassOutput> outputs,
                                                                  std::uint32_t width, std::uint32_t height) {
    using namespace Fast::Tavro;
    EffectTransientAllocationPlan plan;
    std::uint32_t k = 0;
    for (const BenchPassOutput& output : outputs) {
        EffectTransientResource& r = plan.resources[k];
        r.resource = output.resource;
        r.format = output.format;
        r.width = width;
        r.height = height;
        r.mip_levels = output.mipLevels;
        r.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
        r.slot = static_cast<std::uint8_t>(k);
        EffectTransientSlot& s = plan.slots[k];
        s.format = r.format;
        s.width = width;
        s.height = height;
        s.mip_levels = r.mip_levels;
        s.usage = r.usage;
        s.count = 1;
        ++k;
    }
    plan.resource_count = k;
    plan.slot_count = k;
    plan.summary.requirement_count = k;
    plan.summary.resource_count = k;
    return plan;
}

inline Fast::Tavro::EffectTransientAllocationPlan BenchOutputPlan(std::initializer_list<BenchPassOutput> outputs,
                                                                  std::uint32_t width, std::uint32_t height) {
    return BenchOutputPlan(std::span<const BenchPassOutput>(outputs.begin(), outputs.size()), width, height);
}

// Each output goes from storage writes to shader reads, two transitions per execution.
inline Fast::Tavro::EffectPassBarrierPlan BenchOutputBarriers(std::initializer_list<Fast::Tavro::EffectResource> outputs) {
    using namespace Fast::Tavro;
    EffectPassBarrierPlan plan;
    for (EffectResource resource : outputs) {
        plan.outputs[plan.output_count++] = {resource, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead,
                                             true, ResourceAccess::Undefined};
    }
    plan.managed_output_count = static_cast<std::uint32_t>(plan.output_count);
    plan.transitions_per_execution = 2;
    plan.valid = true;
    return plan;
}

// One frame's recording in the frame slot's command buffer, submitted and waited for.
template <typename Record>
bool BenchRecordFrame(BenchEffectPassDevice& device, Record&& record) {
    VkCommandBuffer commandBuffer = device.vulkan->BeginOneTimeCommands();
    device.context.WrapFrameCommandBuffer(0, commandBuffer);
    const bool ok = record(commandBuffer);
    device.vulkan->EndOneTimeCommands(commandBuffer);
    return ok;
}
