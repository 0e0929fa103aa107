#pragma once

#include <string>

namespace Fast::Renderer::DiffuseGi {

// The normal kernel: a unit geometric normal facing the viewer for every viewport pixel of geometry
// (the renderer's face normal oriented, or one rebuilt from the depth), and, in the shading variant,
// the shading normals turned to its side. Rewrites the normal buffers in place.
std::string BuildDiffuseGiNormalShader(bool shading);

}  // namespace Fast::Renderer::DiffuseGi
