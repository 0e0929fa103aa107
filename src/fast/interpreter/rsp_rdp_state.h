#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fast/interpreter/display_list.h"

namespace Vorn {
class IResource;
}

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
    // The resource's flags: 2 a ready RGBA8 image, 1 a raw replacement (RGBA8, or CI4/CI8 of types 3, 4).
    std::uint32_t flags = 0;
};

// Row-major; points are row vectors multiplied from the left.
using Matrix4 = std::array<std::array<float, 4>, 4>;

struct RGBA {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
};

// A vertex after transformation, as triangles read it.
struct LoadedVertex {
    float x = 0, y = 0, z = 0, w = 0;
    float u = 0, v = 0;
    RGBA color;
    std::uint8_t clip_rej = 0;
};

// The display-list processor's geometry state.
struct RSP {
    static constexpr std::size_t kModelviewStackSize = 11;
    static constexpr std::size_t kMaxLights = 8;
    // The largest index a list can name (16-bit triangle indices), plus four spare vertices that
    // rectangles draw with.
    static constexpr std::size_t kLoadedVertices = 65536;
    static constexpr std::size_t kRectangleVertices = 4;

    RSP() : loaded_vertices(kLoadedVertices + kRectangleVertices) {}

    std::array<Matrix4, kModelviewStackSize> modelview_stack{};
    std::uint8_t modelview_depth = 0;
    Matrix4 MP{};
    Matrix4 P{};
    std::uint8_t light_count = 0;
    bool lights_changed = false;
    std::array<F3DLight, kMaxLights> lights{};
    // Directional lights in the model space of the top modelview matrix.
    std::array<std::array<float, 3>, kMaxLights> light_model_directions{};
    // As given, and in the model space of the top modelview matrix.
    std::array<std::array<std::int8_t, 3>, 2> lookat_directions{};
    std::array<std::array<float, 3>, 2> lookat_model_directions{};
    std::uint32_t geometry_mode = 0;
    std::uint32_t extra_geometry_mode = 0;
    std::int16_t fog_mul = 0;
    std::int16_t fog_offset = 0;
    std::uint16_t texture_scale_s = 0;
    std::uint16_t texture_scale_t = 0;
    std::vector<LoadedVertex> loaded_vertices;
};

// The rasteriser's state.
struct RDP {
    struct TextureImage {
        const std::uint8_t* address = nullptr;
        // Bytes readable from the address in the buffer it lies in.
        std::size_t available = 0;
        std::uint8_t size_code = 0;
        std::uint32_t width = 0;
        std::uint32_t byte_size = 0;
        RawTexMetadata metadata;
        std::shared_ptr<Vorn::IResource> source;
    };
    struct LoadedTexture {
        const std::uint8_t* address = nullptr;
        std::uint32_t byte_size = 0;
        std::uint32_t line_size = 0;  // bytes from one row's start to the next
        std::uint32_t row_bytes = 0;  // bytes of one row that belong to the texture
        std::uint32_t rows = 0;
        RawTexMetadata metadata;
        bool masked = false;
        bool blended = false;
        std::shared_ptr<Vorn::IResource> source;
    };
    struct TextureTile {
        std::uint8_t fmt = 0;
        std::uint8_t siz = 0;
        std::uint8_t cms = 0;
        std::uint8_t cmt = 0;
        std::uint8_t masks = 0;
        std::uint8_t maskt = 0;
        std::uint8_t shifts = 0;
        std::uint8_t shiftt = 0;
        float uls = 0, ult = 0, lrs = 0, lrt = 0;  // 10.2 fixed point as floats
        std::uint32_t line_size_bytes = 0;
        std::uint32_t tmem = 0;
        std::uint8_t palette = 0;
        std::uint8_t tmem_index = 0;
    };

    TextureImage texture_image;
    std::array<LoadedTexture, 2> loaded_textures;
    std::array<TextureTile, 8> texture_tiles{};
    std::array<std::uint8_t, 512> palette_data{};
    // The halves in use, copied into palette_data so that they outlive the image they came from.
    std::array<const std::uint8_t*, 2> palettes{};
    // Where each half was loaded from: what a paletted texture's cache entry was made with. Compared
    // only, never read through.
    std::array<const std::uint8_t*, 2> palette_sources{};
    std::uint64_t other_mode_l = 0;
    std::uint64_t other_mode_h = 0;
    std::uint64_t combine_mode = 0;
    RGBA env_color, prim_color, fog_color, blend_color, fill_color, grayscale_color, intensity;
    std::uint8_t prim_lod_fraction = 0;
    std::uint8_t prim_min_level = 0;
    std::uint16_t primitive_depth = 0;  // 15 bits
    std::array<std::uint8_t, 3> key_center{};
    std::array<std::uint8_t, 3> key_scale{};
    std::array<std::int16_t, 6> convert{};
    XYWidthHeight viewport{};
    XYWidthHeight scissor{};
    bool viewport_or_scissor_changed = false;
    // Compared only, never read through.
    std::uintptr_t z_buf_address = 0;
    std::uintptr_t color_image_address = 0;
    std::array<bool, 2> textures_changed{};
    std::uint8_t first_tile = 0;
    bool grayscale = false;

    // Drops the texture records' references to the resources that supplied their pixels.
    void ReleaseTextureResources();
};

// Recomputes both look-at directions in the model space of the top modelview matrix.
void UpdateLookatModelDirections(RSP& rsp);

}  // namespace Fast
