/*
 * Instantiates the adapter once for the interop context and its access functions.
 */
#include "fast/backends/vulkan_pica/nri_pica_interop_adapter.h"

#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

template class NriPicaPipelineBridge::InteropAdapterOver<NriInteropContext, NriInteropAccess>;

}  // namespace Fast::Tavro
