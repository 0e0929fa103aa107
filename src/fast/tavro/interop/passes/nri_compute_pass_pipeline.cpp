/*
 * Builds the two NRI objects a compute pass needs: first a layout with one descriptor set and one
 * root-constant block, then a pipeline that uses that layout. Neither function throws for a
 * refused object or for a failed compilation reported through std::exception; they return false
 * and null the result. The caller owns what is returned and destroys it.
 */
#include "fast/tavro/interop/passes/nri_compute_pass_pipeline.h"

#include <exception>
#include <vector>

#include "fast/nri/nri.h"
#include "fast/spirv/spirv_stage.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

bool CreateNriComputePassLayout(const nri::CoreInterface& core, nri::Device* device,
                                const nri::DescriptorRangeDesc* ranges, std::uint32_t rangeCount,
                                std::uint32_t rootConstantBytes, nri::PipelineLayout*& layout) {
    // Set and root constants both use index 0, so the pass's shader has to declare its bindings to
    // match.
    const nri::DescriptorSetDesc setDesc{0, ranges, rangeCount};
    const nri::RootConstantDesc constants{0, rootConstantBytes, nri::Stage::COMPUTE_SHADER};
    nri::PipelineLayoutDesc layoutDesc;
    layoutDesc.rootConstants = &constants;
    layoutDesc.rootConstantNum = 1;
    layoutDesc.descriptorSets = &setDesc;
    layoutDesc.descriptorSetNum = 1;
    layoutDesc.shaderStages = nri::Stage::COMPUTE_SHADER;
    if (core.CreatePipelineLayout(device, layoutDesc, layout) != nri::Result::SUCCESS) {
        layout = nullptr;
        return false;
    }
    return true;
}

bool CreateNriComputePassPipeline(NriInteropContext& context, const nri::CoreInterface& core, nri::Device* device,
                                  nri::PipelineLayout* layout, std::string_view glsl, const char* name,
                                  nri::Pipeline*& pipeline) {
    std::vector<std::uint32_t> words;
    try {
        words = context.shaderCompiler.Resolve(glsl, Renderer::SpirvStage::Compute, name, {});
    } catch (const std::exception&) {
        // A failed compilation becomes an empty word list, which the check below turns into the
        // same false result as a refused pipeline.
        words.clear();
    }
    nri::ComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout;
    // NRI takes the size in bytes, so 100 words are passed as 400. The description only points at
    // the words, so the vector has to live until the create call returns.
    pipelineDesc.shader = {nri::Stage::COMPUTE_SHADER, words.data(), words.size() * sizeof(std::uint32_t), "main"};
    pipelineDesc.pipelineCache = NriInteropAccess::PipelineCache(context);
    // The emptiness test comes first, so NRI is not called without a program.
    if (words.empty() || core.CreateComputePipeline(device, pipelineDesc, pipeline) != nri::Result::SUCCESS) {
        pipeline = nullptr;
        return false;
    }
    return true;
}

}  // namespace Fast::Tavro
