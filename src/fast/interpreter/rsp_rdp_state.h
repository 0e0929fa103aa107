#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Fast {

class Texture;

struct XYWidthHeight {
    std::int16_t x;
    std::int16_t y;
    std::uint32_t width;
    std::uint32_t height;
};

// Where a texture image's pixels came from.
struct RawTexMetadata {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // 1.0 when the image is used at its stored size.
    float h_byte_scale = 1.0f;
    float v_pixel_scale = 1.0f;
    std::shared_ptr<Texture> resource;
    std::uint32_t type = 0;
};

// Row-major; points are row vectors multiplied from the left.
using Matrix4 = std::array<std::array<float, 4>, 4>;

// The display-list processor's geometry state.
struct RSP {
    static constexpr std::size_t kModelviewStackSize = 11;

    std::array<Matrix4, kModelviewStackSize> modelview_stack{};
    std::uint8_t modelview_depth = 0;
    std::uint8_t light_count = 0;
    bool lights_changed = false;
    // As given, and in the model space of the top modelview matrix.
    std::array<std::array<std::int8_t, 3>, 2> lookat_directions{};
    std::array<std::array<float, 3>, 2> lookat_model_directions{};
};

// The rasteriser's state.
struct RDP {
    struct TextureImage {
        const std::uint8_t* address = nullptr;
        std::uint8_t size_code = 0;
        std::uint32_t width = 0;
        std::uint32_t byte_size = 0;
        RawTexMetadata metadata;
    };
    struct LoadedTexture {
        const std::uint8_t* address = nullptr;
        std::uint32_t byte_size = 0;
        std::uint32_t line_size = 0;  // texels
        RawTexMetadata metadata;
        bool masked = false;
        bool blended = false;
    };

    TextureImage texture_image;
    std::array<LoadedTexture, 2> loaded_textures;
    std::uint16_t primitive_depth = 0;  // 15 bits
    bool viewport_or_scissor_changed = false;

    // Drops the texture records' references to the resources that supplied their pixels.
    void ReleaseTextureResources();
};

// Recomputes both look-at directions in the model space of the top modelview matrix.
void UpdateLookatModelDirections(RSP& rsp);

}  // namespace Fast
