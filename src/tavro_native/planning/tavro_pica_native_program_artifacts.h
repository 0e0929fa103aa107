#pragma once

// The precompiled programs the session hands to the backend's program preparation at set-up.

#include <span>

#include "tavro_native/pica/records/pass_shader_artifact.h"
#include "tavro_native/pica/records/pica_vertex_artifact.h"

namespace TavroNativeGame {

std::span<const Fast::Renderer3ds::PicaVertexArtifact> NativePicaVertexProgramFamily();
std::span<const Fast::Renderer::PassShaderArtifact> NativePicaTitlePassPrograms();

}  // namespace TavroNativeGame
