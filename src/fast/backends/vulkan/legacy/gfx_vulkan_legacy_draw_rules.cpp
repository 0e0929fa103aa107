/*
 * Computes, from its arguments alone, the matrix a draw pushes, the transposed copy of a caller's
 * matrix, an error text and the pixels of a resized read-back. Both read-back functions share one
 * sampling template, which checks the image, picks source texels and hands their channels in red,
 * green, blue, alpha order to a callback that packs them.
 */
#include <bit>
#include <cstring>
#include <stdexcept>

#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw.h"

namespace Fast {

Tavro::ClipMatrix LegacyDrawPushMatrix(const Tavro::ClipMatrix& transform, const LegacyJitterInputs& inputs,
                                       const Tavro::TemporalJitter& jitter, float viewportWidth,
                                       float viewportHeight) {
    // Flat interface geometry and the shadow encode must stay pixel-exact.
    if (!inputs.temporalAa || !inputs.depthTest || inputs.depthEncodePassActive ||
        !Tavro::HasPerspectiveClipW(transform)) {
        return transform;
    }
    return Tavro::ApplyTemporalJitterToClipMatrix(transform, jitter, viewportWidth, viewportHeight);
}

// Swaps rows and columns: element 1 of the input lands at 4, and element 7 (r = 1, c = 3) at 13.
// The input must hold 16 floats; null is not checked here.
Tavro::ClipMatrix TransposeLegacyTransform(const float* m16) {
    Tavro::ClipMatrix stored{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) stored[4 * c + r] = m16[4 * r + c];
    }
    return stored;
}

std::string LegacyStrideMismatchMessage(std::uint32_t draw, std::uint64_t id0, std::uint64_t id1,
                                        std::uint64_t packedFloats, std::uint64_t pipelineFloats) {
    return "TAVRO Vulkan packed vertex stride mismatch at draw " + std::to_string(draw) +
           ": shader=" + std::to_string(id0) + "/" + std::to_string(id1) + ", packed=" +
           std::to_string(packedFloats) + " floats, pipeline=" + std::to_string(pipelineFloats) + " floats";
}

namespace {

template <typename Write>
void SampleNearest(const ReadbackImage& image, std::uint32_t width, std::uint32_t height, Write write) {
    // The product is taken in 64 bits so that large extents cannot wrap and pass the size check.
    const std::uint64_t pixels = static_cast<std::uint64_t>(image.width) * image.height;
    if (image.width == 0 || image.height == 0 || image.bytes.size() / 4 < pixels) {
        throw std::runtime_error("invalid framebuffer readback extent");
    }
    // Only red and blue trade places between the two layouts; green stays at byte 1 and alpha at
    // byte 3.
    const int red = image.bgra ? 2 : 0;
    const int blue = image.bgra ? 0 : 2;
    if (image.width == width && image.height == height) {
        // One texel per output, each read as one word: a picture a frame is too many pixels for a
        // division and four reads each.
        static_assert(std::endian::native == std::endian::little);
        // On a little-endian machine byte i of the texel sits at bit 8 * i of the word, which the
        // assertion above guarantees.
        const std::uint8_t* p = image.bytes.data();
        for (std::uint64_t at = 0; at < pixels; ++at, p += 4) {
            std::uint32_t texel;
            std::memcpy(&texel, p, sizeof texel);
            const auto byte = [texel](int i) { return static_cast<std::uint8_t>(texel >> (8 * i)); };
            write(at, byte(red), byte(1), byte(blue), byte(3));
        }
        return;
    }
    for (std::uint32_t i = 0; i < height; ++i) {
        // Integer division rounds down, so the row stays below the image height: 4 rows sampled to
        // 2 use rows 0 and 2. A zero output size never reaches either division, because the loops
        // do not run.
        const std::uint64_t row = static_cast<std::uint64_t>(image.height) * i / height;
        for (std::uint32_t j = 0; j < width; ++j) {
            const std::uint64_t column = static_cast<std::uint64_t>(j) * image.width / width;
            const std::uint8_t* p = image.bytes.data() + (row * image.width + column) * 4;
            write(static_cast<std::uint64_t>(i) * width + j, p[red], p[1], p[blue], p[3]);
        }
    }
}

}  // namespace

void SampleReadbackRgba5551(const ReadbackImage& image, std::uint32_t width, std::uint32_t height,
                            std::uint16_t* out) {
    SampleNearest(image, width, height,
                  [out](std::uint64_t at, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
                      // Each colour keeps its top five bits, and any nonzero alpha sets the lowest
                      // bit. For example, 255, 128, 8 with alpha 255 gives 0xFC03.
                      out[at] = static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 |
                                                           (a != 0 ? 1 : 0));
                  });
}

// Alpha is dropped and pixels are packed without row padding, so the output needs width * height *
// 3 bytes.
void SampleReadbackRgb8(const ReadbackImage& image, std::uint32_t width, std::uint32_t height, std::uint8_t* out) {
    SampleNearest(image, width, height,
                  [out](std::uint64_t at, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t) {
                      out[at * 3] = r;
                      out[at * 3 + 1] = g;
                      out[at * 3 + 2] = b;
                  });
}

}  // namespace Fast
