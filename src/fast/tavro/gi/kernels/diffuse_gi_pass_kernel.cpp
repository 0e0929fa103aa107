#include "fast/tavro/gi/kernels/diffuse_gi_pass_kernel.h"

namespace Fast::Renderer::DiffuseGi {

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
    return "diffuse_gi_unknown.comp";
}

}  // namespace Fast::Renderer::DiffuseGi
