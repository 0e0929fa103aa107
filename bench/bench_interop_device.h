#pragma once

// A headless device with the interop core on it for the GPU pass benchmarks; no validation layer, whose
// work would dominate the timings. TAVRO_BENCH_UNCOMPILABLE_SHADER=<name> (a pass shader's file name,
// such as multiscale_gtao.comp) hands that shader to the compiler with an error in it, as a change that
// broke it would: the benchmark of its pass must then fail the run, not skip.

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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
        const char* broken = std::getenv("TAVRO_BENCH_UNCOMPILABLE_SHADER");
        if (broken != nullptr && *broken != '\0') {
            context.shaderCompiler.SetSourceEdit(
                [broken = std::string(broken)](std::string_view name, std::string_view glsl) {
                    std::string source(glsl);
                    if (name == broken) source += "\n#error made not to compile by TAVRO_BENCH_UNCOMPILABLE_SHADER\n";
                    return source;
                });
        }
    }
    ~BenchInteropDevice() { context.Shutdown(); }
    BenchInteropDevice(const BenchInteropDevice&) = delete;
    BenchInteropDevice& operator=(const BenchInteropDevice&) = delete;

    std::unique_ptr<tavro_test::VulkanTestContext> vulkan;
    Fast::Tavro::NriInteropContext context;
};
