#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Fast::Renderer::DiffuseGi {

// The pass's compute kernels in dispatch order; the value indexes the kernel list, the SPIR-V table
// and the pipelines.
enum class PassKernel : std::uint8_t {
    Normal = 0,
    HierarchyLevel0 = 1,
    HierarchyReduce = 2,
    Gather = 3,
    Pack = 4,
    Temporal = 5,
    Filter = 6,
    Output = 7,
    Upsample = 8,
};

inline constexpr std::uint32_t kPassKernelCount = 9;

struct PassKernelSource {
    PassKernel kernel = PassKernel::Normal;
    const char* name = nullptr;  // static literal: the compiler's source name and the error text's
    std::string source;
};

// The nine kernels in dispatch order, every one with the shading-normal code where it has a variant.
std::vector<PassKernelSource> BuildDiffuseGiPassKernels();

// The static source name of each kernel ("diffuse_gi_normal.comp" ...).
const char* PassKernelName(PassKernel kernel);

}  // namespace Fast::Renderer::DiffuseGi
