#pragma once

#include <string>
#include <string_view>

namespace Fast::Renderer::DiffuseGi {

// The text with "#define DGI_SHADING 1" as its second line (behind the first line break); a text
// without a line break gets it in front. The two names serve the gather and the temporal families.
std::string WithShadingDefine(std::string_view text);
std::string WithShading(std::string_view text);

}  // namespace Fast::Renderer::DiffuseGi
