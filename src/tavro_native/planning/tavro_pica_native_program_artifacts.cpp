/*
 * Forwards the title's vertex and pass program artifacts as spans; nothing is built or copied
 * here, so the callers share the underlying records.
 */
#include "tavro_native/planning/tavro_pica_native_program_artifacts.h"

#include "tavro_native/pica/decode/tavro_pica_title_artifacts.h"

namespace TavroNativeGame {

std::span<const Fast::Renderer3ds::PicaVertexArtifact> NativePicaVertexProgramFamily() {
    return TitleVertexArtifacts();
}

std::span<const Fast::Renderer::PassShaderArtifact> NativePicaTitlePassPrograms() { return TitlePassArtifacts(); }

}  // namespace TavroNativeGame
