/*
 * Classifies the depth write and the colour outputs of a generated program in one walk over its
 * layout-qualified outputs. Status 1 marks the result as analysed; problems are recorded in fields
 * and do not end the walk.
 */
#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/analysis/pica_glsl_text_scan.h"

namespace Fast::Tavro {

Renderer3ds::PicaFragmentOutputContract AnalyzePicaFragmentOutputContract(std::string_view source) {
    Renderer3ds::PicaFragmentOutputContract contract;
    contract.status = 1;
    contract.depth_output = ContainsIdentifier(source, "gl_FragDepth") ? 2 : 1;
    PicaLayoutOutputScanner scanner(source);
    PicaLayoutOutputScanner::Output output;
    while (scanner.Next(output)) {
        const std::uint32_t location = output.location;
        if (location >= 32) {
            contract.location_overflow = 1;
        } else {
            const std::uint32_t bit = 1u << location;
            // Two outputs at one location conflict whatever their names: a second output at
            // location 3 finds bit 8 already set.
            if ((contract.output_locations & bit) != 0) contract.conflicting_outputs = 1;
            contract.output_locations |= bit;
        }
        if (!ContainsIdentifier(output.declaration, "pica_color")) continue;
        // 0xFF means no pica_color output has been placed yet. One at location 32 or above leaves
        // it so and shows only as an overflow.
        if (contract.color_location == 0xFF) {
            if (location < 32) contract.color_location = static_cast<std::uint8_t>(location);
        } else {
            contract.conflicting_outputs = 1;
        }
    }
    return contract;
}

}  // namespace Fast::Tavro
