/*
 * Returns empty spans for both artifact lists, so callers that iterate them find nothing.
 */
#include "tavro_native/pica/decode/tavro_pica_title_artifacts.h"

namespace TavroNativeGame {

std::span<const Fast::Renderer3ds::PicaVertexArtifact> TitleVertexArtifacts() {
    return {};
}

std::span<const Fast::Renderer::PassShaderArtifact> TitlePassArtifacts() {
    return {};
}

}  // namespace TavroNativeGame
