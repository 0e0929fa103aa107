/*
 * Recomputes on the CPU what a recognised vertex program would derive from its uniforms: which of
 * three lights are selected, their summed ambient, and whether diffuse light can reach the
 * material. The surface layout's bytes name the registers and the enable bit to read. One
 * unreadable register makes the whole result empty, so callers never see partly filled lighting.
 */
#include "fast/tavro/shaders/variants/pica_native_surface_lighting.h"

#include <cmath>
#include <cstring>

namespace Fast::Renderer3ds {

std::optional<std::array<float, 4>> ReadPicaSurfaceRegister(std::span<const std::uint8_t> float_uniforms,
                                                            std::uint32_t index) {
    const std::size_t offset = std::size_t{16} * index;
    // The offset is compared first so that the subtraction cannot wrap. With 1024 bytes, index 63
    // leaves exactly 16 and is read; index 64 leaves none and gives empty.
    if (offset > float_uniforms.size() || float_uniforms.size() - offset < 16) return std::nullopt;
    std::array<float, 4> value{};
    std::memcpy(value.data(), float_uniforms.data() + offset, sizeof(value));
    for (const float f : value) {
        if (!std::isfinite(f)) return std::nullopt;
    }
    return value;
}

std::optional<PicaNativeSurfaceLighting> ReadPicaNativeSurfaceLighting(const PicaVertexShaderHookLayout& layout,
                                                                       std::uint32_t boolean_mask,
                                                                       std::span<const std::uint8_t> float_uniforms) {
    const PicaVertexSurfaceLayout* surface = layout.SurfaceProgram();
    if (surface == nullptr) return std::nullopt;
    const auto& bytes = surface->bytes;
    const auto diffuse = ReadPicaSurfaceRegister(float_uniforms, bytes[2]);
    const auto ambient = ReadPicaSurfaceRegister(float_uniforms, bytes[3]);
    const auto select = ReadPicaSurfaceRegister(float_uniforms, bytes[8]);
    if (!diffuse || !ambient || !select) return std::nullopt;

    PicaNativeSurfaceLighting native;
    native.material_diffuse = *diffuse;
    native.material_ambient = *ambient;
    native.enabled = (boolean_mask >> bytes[1]) & 1u;
    // bytes[9] picks one component of the selector register, so it has to be 0 to 3.
    const float select_value = (*select)[bytes[9]];
    for (std::size_t i = 0; i < 3; ++i) {
        // Each light takes three consecutive registers: from 20, direction is 20, diffuse 21 and
        // ambient 22.
        const std::uint32_t first = bytes[10 + i];
        const auto direction = ReadPicaSurfaceRegister(float_uniforms, first);
        const auto light_diffuse = ReadPicaSurfaceRegister(float_uniforms, first + 1);
        const auto light_ambient = ReadPicaSurfaceRegister(float_uniforms, first + 2);
        if (!direction || !light_diffuse || !light_ambient) return std::nullopt;
        // An exact float match is intended: w is compared as a tag, not as a measured quantity.
        const bool selected = (*direction)[3] == select_value;
        auto& light = native.lights[i];
        light.direction_enabled = {-(*direction)[0], -(*direction)[1], -(*direction)[2], selected ? 1.0f : 0.0f};
        light.diffuse = *light_diffuse;
        // Direction and diffuse are already stored, so an unselected light stays visible to
        // callers but adds neither ambient nor a mask bit.
        if (native.enabled == 0 || !selected) continue;
        for (std::size_t c = 0; c < 3; ++c) {
            // The test is per channel: a pure red material under a pure blue light gets no bit,
            // because their product is zero everywhere.
            if (native.material_diffuse[c] != 0.0f && (*light_diffuse)[c] != 0.0f) {
                native.contribution_mask |= 1u << i;
            }
            native.resolved_ambient[c] += (*light_ambient)[c] * native.material_ambient[c];
        }
    }
    native.mode = native.enabled == 0 ? 0 : (native.contribution_mask != 0 ? 2 : 1);
    return native;
}

}  // namespace Fast::Renderer3ds
