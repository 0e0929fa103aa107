#pragma once

// A headless device with the interop core on it for the GPU pass benchmarks; no validation layer, whose
// work would dominate the timings.

#include <memory>
#include <stdexcept>

#include "fast/tavro/interop/nri_interop_context.h"
#include "tavro_test/vulkan_test_context.h"

struct BenchInteropDevice {
    BenchInteropDevice() {
        tavro_test::PrepareGpuTestEnvironment();
        tavro_test::VulkanTestOptions options;
        options.validation = false;
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(options);
        if (!context.Initialize(vulkan->Instance(), vulkan->PhysicalDevice(), vulkan->Device(), vulkan->QueueFamily(),
                                true, true, false, false, false, nullptr, false)) {
            throw std::runtime_error(context.UnavailableReason());
        }
    }
    ~BenchInteropDevice() { context.Shutdown(); }
    BenchInteropDevice(const BenchInteropDevice&) = delete;
    BenchInteropDevice& operator=(const BenchInteropDevice&) = delete;

    std::unique_ptr<tavro_test::VulkanTestContext> vulkan;
    Fast::Tavro::NriInteropContext context;
};
