/*
 * Maps shader stages to names and back; the parser compares against the name function's own
 * output, so both directions share one spelling.
 */
#include "fast/tavro/shaders/stores/pica_aot_shader_stage.h"

namespace Fast::Tavro {

std::string_view PicaAotShaderStageName(PicaAotShaderStage stage) {
    switch (stage) {
        case PicaAotShaderStage::Vertex:
            return "vertex";
        case PicaAotShaderStage::Fragment:
            return "fragment";
        case PicaAotShaderStage::NriFragment:
            return "nri_fragment";
    }
    // Reached for a value outside the enumerators, such as 0 from a cast.
    return "unknown";
}

bool ParsePicaAotShaderStage(std::string_view text, PicaAotShaderStage& stage) {
    // A new stage must be listed here too, or its name will not parse.
    for (PicaAotShaderStage candidate :
         {PicaAotShaderStage::Vertex, PicaAotShaderStage::Fragment, PicaAotShaderStage::NriFragment}) {
        if (text == PicaAotShaderStageName(candidate)) {
            stage = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace Fast::Tavro
