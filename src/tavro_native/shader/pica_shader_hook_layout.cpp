/*
 * Checks run on a layout before its program is rewritten; ValidFor accepts more output
 * arrangements than CanonicalNative.
 */
#include "tavro_native/shader/pica_shader_hook_layout.h"

namespace Fast::Renderer3ds {

bool PicaFragmentOutputContract::CanonicalNative() const {
    return status == 1 && output_locations == 1 && color_location == 0 && depth_output != 0 &&
           location_overflow == 0 && conflicting_outputs == 0;
}

bool PicaShaderHookLayout::ValidFor(std::string_view source) const {
    const PicaFragmentOutputContract& contract = output_contract;
    // The range test must precede the shift, because shifting a 32-bit value by the unset location
    // 0xFF is undefined. Location 3 with mask 0b1001 passes here but not in CanonicalNative.
    const bool canonicalOutput = contract.status == 1 && contract.output_locations != 0 &&
                                 contract.color_location <= 31 &&
                                 ((contract.output_locations >> contract.color_location) & 1u) != 0 &&
                                 contract.depth_output != 0 && contract.location_overflow == 0 &&
                                 contract.conflicting_outputs == 0;
    // A default layout fails on its version 0.
    return version == kPicaShaderHookLayoutVersion && canonicalOutput && main_offset != kPicaShaderOffsetNone &&
           main_end_offset != kPicaShaderOffsetNone && main_offset <= main_end_offset &&
           main_end_offset <= source_size && source_size == source.size();
}

}  // namespace Fast::Renderer3ds
