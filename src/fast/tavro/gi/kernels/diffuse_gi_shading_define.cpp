/*
 * Switches on the DGI_SHADING blocks of a kernel text by inserting the define behind its first
 * line.
 */
#include "fast/tavro/gi/kernels/diffuse_gi_shading_define.h"

namespace Fast::Renderer::DiffuseGi {

namespace {
constexpr std::string_view kShadingDefine = "#define DGI_SHADING 1\n";
}

std::string WithShadingDefine(std::string_view text) {
    std::string result;
    result.reserve(text.size() + kShadingDefine.size());
    const std::size_t lineBreak = text.find('\n');
    if (lineBreak == std::string_view::npos) {
        result.append(kShadingDefine);
        result.append(text);
        return result;
    }
    // The first line goes out with its break, so a leading #version stays in front, as GLSL
    // requires.
    result.append(text.substr(0, lineBreak + 1));
    result.append(kShadingDefine);
    result.append(text.substr(lineBreak + 1));
    return result;
}

std::string WithShading(std::string_view text) { return WithShadingDefine(text); }

}  // namespace Fast::Renderer::DiffuseGi
