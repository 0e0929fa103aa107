/*
 * Accepts a layout only when its contract was analysed without conflict or overflow, its version
 * is current and its main offsets are set, ordered and inside the recorded source size.
 */
#include "fast/tavro/shaders/analysis/pica_shader_hook_layout_usability.h"

namespace Fast::Tavro {

bool PicaShaderHookLayoutUsable(const Renderer3ds::PicaShaderHookLayout& layout) {
    const Renderer3ds::PicaFragmentOutputContract& contract = layout.output_contract;
    // The `&&` order matters: color_location is compared with 32 before it is used as a shift
    // count, because shifting a 32-bit value by 32 or more, as with 0xFF, is undefined.
    const bool single_colour = contract.status == 1 && contract.output_locations != 0 &&
                               contract.color_location < 32 &&
                               ((contract.output_locations >> contract.color_location) & 1u) != 0 &&
                               contract.depth_output != 0 && contract.location_overflow == 0 &&
                               contract.conflicting_outputs == 0;
    return layout.version == Renderer3ds::kPicaShaderHookLayoutVersion && single_colour &&
           layout.main_offset != Renderer3ds::kPicaShaderOffsetNone &&
           layout.main_end_offset != Renderer3ds::kPicaShaderOffsetNone &&
           layout.main_offset <= layout.main_end_offset && layout.main_end_offset <= layout.source_size;
}

}  // namespace Fast::Tavro
