/*
 * The first call's answer is kept in a function-local static, so later changes to the environment
 * variable have no effect.
 */
#include "fast/tavro/shaders/pipeline/pica_face_normal_guide_diagnostic.h"

#include <cstdlib>

namespace Fast::Tavro {

bool PicaFaceNormalGuideDiagnosticRequested() {
    static const bool requested = [] {
        const char* value = std::getenv("TAVRO_GRAPHICS_FACE_NORMAL_GUIDE");
        return value != nullptr && value[0] == '1';
    }();
    return requested;
}

}  // namespace Fast::Tavro
