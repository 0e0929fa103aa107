/*
 * Decodes a 4 x 4 matrix from raw uniform bytes, accepts it only as a perspective projection in
 * one of two axis layouts, and returns its x and y scales without their signs, so a mirrored axis
 * reads like an unmirrored one.
 */
#include "fast/tavro/effects/camera/sample_projection.h"

#include <bit>
#include <cmath>

namespace Fast::Tavro {

namespace {

// Sixteen floats from byte 80 end at byte 144, so the kUniformBytes check covers every read;
// m[1][0], for instance, starts at 80 + 16 = 96.
constexpr std::size_t kMatrixOffset = 80;
constexpr std::size_t kUniformBytes = 144;
constexpr float kProjectionZero = 1e-6f;

float ReadFloatLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const std::uint32_t bits = std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
                               (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
    return std::bit_cast<float>(bits);
}

bool NearZero(float value) { return std::fabs(value) <= kProjectionZero; }

}  // namespace

std::optional<SampleProjection> DecodePicaPerspectiveProjection(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kUniformBytes) {
        return std::nullopt;
    }
    float m[4][4];
    for (std::size_t k = 0; k < 4; ++k) {
        for (std::size_t j = 0; j < 4; ++j) {
            m[k][j] = ReadFloatLittleEndian(bytes, kMatrixOffset + 16 * k + 4 * j);
            if (!std::isfinite(m[k][j])) {
                return std::nullopt;
            }
        }
    }
    // Clip w has to depend on view z alone, so the z entry of row 3 must be nonzero and the other
    // three near zero.
    if (!NearZero(m[3][0]) || !NearZero(m[3][1]) || NearZero(m[3][2]) || !NearZero(m[3][3])) {
        return std::nullopt;
    }
    SampleProjection projection;
    if (NearZero(m[0][0]) && NearZero(m[1][1])) {
        // Quarter-turn layout: view y goes to clip x and view x to clip y.
        projection = {std::fabs(m[1][0]), std::fabs(m[0][1])};
    } else if (NearZero(m[0][1]) && NearZero(m[1][0])) {
        projection = {std::fabs(m[0][0]), std::fabs(m[1][1])};
    } else {
        return std::nullopt;
    }
    // Also catches a matrix whose four x and y entries are all near zero, which passes the
    // quarter-turn test above.
    if (NearZero(projection.x_scale) || NearZero(projection.y_scale)) {
        return std::nullopt;
    }
    return projection;
}

}  // namespace Fast::Tavro
