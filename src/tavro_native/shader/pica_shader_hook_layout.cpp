#include "tavro_native/shader/pica_shader_hook_layout.h"

namespace Fast::Renderer3ds {

bool PicaFragmentOutputContract::CanonicalNative() const {
    return status == 1 && output_locations == 1 && color_location == 0 && depth_output != 0 &&
           location_overflow == 0 && conflicting_outputs == 0;
}

}  // namespace Fast::Renderer3ds
