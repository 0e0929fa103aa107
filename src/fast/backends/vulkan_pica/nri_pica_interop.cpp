/*
 * Defines the interface's destructor out of line, in this one place.
 */
#include "fast/backends/vulkan_pica/nri_pica_interop.h"

namespace Fast::Renderer3ds {

NriPicaInterop::~NriPicaInterop() = default;

}  // namespace Fast::Renderer3ds
