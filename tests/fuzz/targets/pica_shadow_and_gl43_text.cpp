// Guest shadow-map bytes the native texture paths detile, and program texts the OpenGL backend
// rewrites for GLSL 4.3.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fast/backends/opengl/pica_shader_gl43_translation.h"
#include "fast/pica/pica_shadow2d_detile.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_pica_shadow_and_gl43_text {

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// Width and height (little-endian 16-bit, as the guest's registers give them), then the tiled bytes.
TAVRO_FUZZ_TARGET(shadow2d_detile) {
    if (size < 4) return;
    const std::uint32_t width = data[0] | data[1] << 8;
    const std::uint32_t height = data[2] | data[3] << 8;
    std::vector<std::uint32_t> texels{1};
    std::string error;
    const bool ok = Fast::Tavro::DetilePicaShadow2d(std::span(data + 4, size - 4), width, height, texels, &error);
    Require(ok ? texels.size() == std::size_t{width} * height && error.empty() : texels.empty() && !error.empty());
}

// The whole input is the program text.
TAVRO_FUZZ_TARGET(pica_shader_gl43) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    std::string out = "stale";
    std::string error = "stale";
    const bool ok = Fast::Renderer3ds::TranslatePicaShaderToOpenGl43(source, out, &error);
    Require(ok ? out.starts_with("#version 430") && error.empty() : out.empty() && !error.empty());
}

}  // namespace tavro_fuzz_pica_shadow_and_gl43_text
