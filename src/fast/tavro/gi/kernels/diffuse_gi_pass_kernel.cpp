/*
 * Collects the GLSL of the pass's kernels, each with its enum value and its name.
 * BuildDiffuseGiPassKernels calls one builder per kernel and labels the text through
 * PassKernelName. Because the enum value also indexes the list, the order of the calls has to
 * follow the enum.
 */
#include "fast/tavro/gi/kernels/diffuse_gi_pass_kernel.h"

#include "fast/tavro/gi/kernels/diffuse_gi_gather_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_hierarchy_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_shader.h"
#include "fast/tavro/gi/kernels/diffuse_gi_output_shader.h"
#include "fast/tavro/gi/kernels/diffuse_gi_temporal_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_upsample_shader.h"

namespace Fast::Renderer::DiffuseGi {

// The names are string literals, so PassKernelSource can keep the pointer without a copy.
const char* PassKernelName(PassKernel kernel) {
    switch (kernel) {
    case PassKernel::Normal:
        return "diffuse_gi_normal.comp";
    case PassKernel::HierarchyLevel0:
        return "diffuse_gi_hierarchy_level0.comp";
    case PassKernel::HierarchyReduce:
        return "diffuse_gi_hierarchy_reduce.comp";
    case PassKernel::Gather:
        return "diffuse_gi_gather.comp";
    case PassKernel::Pack:
        return "diffuse_gi_pack.comp";
    case PassKernel::Temporal:
        return "diffuse_gi_temporal.comp";
    case PassKernel::Filter:
        return "diffuse_gi_filter.comp";
    case PassKernel::Output:
        return "diffuse_gi_output.comp";
    case PassKernel::Upsample:
        return "diffuse_gi_upsample.comp";
    }
    // Reached just for a value that is no enumerator, such as a cast kPassKernelCount.
    return "diffuse_gi_unknown.comp";
}

std::vector<PassKernelSource> BuildDiffuseGiPassKernels() {
    std::vector<PassKernelSource> kernels;
    kernels.reserve(kPassKernelCount);
    auto add = [&](PassKernel kernel, std::string source) {
        kernels.push_back({kernel, PassKernelName(kernel), std::move(source)});
    };
    // Position and value must match: Gather is 3 and so is added fourth. A new kernel needs an
    // enumerator, a name, a call here and a higher kPassKernelCount.
    add(PassKernel::Normal, BuildDiffuseGiNormalShader(true));
    add(PassKernel::HierarchyLevel0, BuildDiffuseGiHierarchyLevel0Shader(true));
    add(PassKernel::HierarchyReduce, BuildDiffuseGiHierarchyReduceShader(true));
    add(PassKernel::Gather, BuildDiffuseGiGatherM4Shader(true));
    add(PassKernel::Pack, BuildDiffuseGiPackShader(true));
    add(PassKernel::Temporal, BuildDiffuseGiTemporalShader(true));
    add(PassKernel::Filter, BuildDiffuseGiFilterShader(true));
    add(PassKernel::Output, BuildDiffuseGiOutputShader());
    add(PassKernel::Upsample, BuildDiffuseGiUpsampleShader());
    return kernels;
}

}  // namespace Fast::Renderer::DiffuseGi
