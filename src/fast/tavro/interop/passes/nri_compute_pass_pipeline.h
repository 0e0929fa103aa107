#pragma once

// The layout and pipeline of a one-set compute pass on the interop device: one descriptor set of the
// given ranges, one root-constant block, and programs compiled through the context's shader compiler.

#include <cstdint>
#include <string_view>

namespace nri {
struct CoreInterface;
struct DescriptorRangeDesc;
struct Device;
struct Pipeline;
struct PipelineLayout;
}  // namespace nri

namespace Fast::Tavro {

class NriInteropContext;

// False, with `layout` null, when NRI refuses the layout.
bool CreateNriComputePassLayout(const nri::CoreInterface& core, nri::Device* device,
                                const nri::DescriptorRangeDesc* ranges, std::uint32_t rangeCount,
                                std::uint32_t rootConstantBytes, nri::PipelineLayout*& layout);

// Compiles `glsl` as the compute program `name` and makes its pipeline on `layout`; false, with
// `pipeline` null, when the compilation fails or NRI refuses the pipeline.
bool CreateNriComputePassPipeline(NriInteropContext& context, const nri::CoreInterface& core, nri::Device* device,
                                  nri::PipelineLayout* layout, std::string_view glsl, const char* name,
                                  nri::Pipeline*& pipeline);

}  // namespace Fast::Tavro
