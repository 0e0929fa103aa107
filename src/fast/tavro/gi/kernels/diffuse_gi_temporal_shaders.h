#pragma once

#include <string>

namespace Fast::Renderer::DiffuseGi {

// The pack kernel: one geometry record (normal, depth) per receiver, zero elsewhere.
std::string BuildDiffuseGiPackShader(bool shading);
// The temporal kernel: current sample over the rotation tile, reprojected history on the same
// surface, change-driven blend; writes the next history and the accumulated J and A.
std::string BuildDiffuseGiTemporalShader(bool shading);
// One level of the edge-stopping a-trous filter over the accumulated result.
std::string BuildDiffuseGiFilterShader(bool shading);

}  // namespace Fast::Renderer::DiffuseGi
