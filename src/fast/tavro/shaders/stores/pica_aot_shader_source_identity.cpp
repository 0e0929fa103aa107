/*
 * Adapts text to the byte span the renderer's identity function takes, and prints ids at fixed
 * width, so 255 becomes 0x00000000000000ff.
 */
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"

#include <fmt/format.h>

#include <span>

namespace Fast::Tavro {

PicaAotShaderSourceIdentity IdentifyPicaAotShaderSource(std::string_view text) {
    return Fast::Renderer3ds::IdentifyPicaShaderSource(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string FormatPicaAotShaderId(std::uint64_t id) { return fmt::format("0x{:016x}", id); }

}  // namespace Fast::Tavro
