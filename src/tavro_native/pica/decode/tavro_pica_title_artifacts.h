#pragma once

#include <span>

#include "tavro_native/pica/records/pass_shader_artifact.h"
#include "tavro_native/pica/records/pica_vertex_artifact.h"

namespace TavroNativeGame {

// The title's prebuilt vertex programs and pass programs; the supported title ships none.
std::span<const Fast::Renderer3ds::PicaVertexArtifact> TitleVertexArtifacts();
std::span<const Fast::Renderer::PassShaderArtifact> TitlePassArtifacts();

}  // namespace TavroNativeGame
