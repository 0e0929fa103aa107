/*
 * Runs a draw's vertices through the model, view and projection matrices found in the shader's
 * float registers and tests whether their bounds reach all four clip edges. The layout, matrices
 * and streams are checked before the vertex loop, and the first failed check ends the call with
 * false. False therefore also means that coverage could not be established. Only the bounding box
 * of the points is judged; the triangles between them are not examined.
 */
#include "fast/pica/pica_draw_geometry_coverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "fast/pica/vertex_geometry.h"

namespace Fast::Renderer3ds {
namespace {

constexpr std::size_t kRegisterBytes = 16;
constexpr std::uint8_t kFloatComponents = 3;

float ReadFloat(const std::uint8_t* bytes) {
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// `rows` float registers from `first` as the top rows of a column-major matrix; missing rows stay
// (0, 0, 0, 1). Empty when the registers run past the snapshot or hold a non-finite value.
std::optional<std::array<float, 16>> ReadMatrix(std::span<const std::uint8_t> registers, std::size_t first,
                                                std::size_t rows) {
    // Four rows from register 8 need (8 + 4) * 16 = 192 bytes.
    if (registers.size() < (first + rows) * kRegisterBytes) return std::nullopt;
    std::array<float, 16> matrix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t column = 0; column < 4; ++column) {
            const float value = ReadFloat(registers.data() + (first + row) * kRegisterBytes + column * 4);
            if (!std::isfinite(value)) return std::nullopt;
            // Each register holds one row while the matrix is stored by columns, so row 1, column
            // 3 goes to index 13.
            matrix[4 * column + row] = value;
        }
    }
    return matrix;
}

// One row of the matrix times (eye, 1), summed in double; the implied 1 is why the last column is
// added unscaled.
double Dot(const std::array<float, 16>& matrix, std::size_t row, const std::array<float, 3>& eye) {
    double sum = 0.0;
    for (std::size_t column = 0; column < 3; ++column) {
        sum += static_cast<double>(matrix[4 * column + row]) * static_cast<double>(eye[column]);
    }
    return sum + static_cast<double>(matrix[12 + row]);
}

}  // namespace

bool PicaDrawGeometryCoversViewport(const PicaDrawView& view, std::uint32_t booleanUniforms,
                                    std::span<const std::uint8_t> floatRegisters, std::uint32_t maxVertices) {
    const PicaVertexShaderHookLayout& layout = view.temporal_vertex_program.hook_layout;
    if (!layout.transform.Available()) return false;
    const auto& transform = layout.transform.bytes;  // kind, projection, rows, view, rows, model, rows, position
    // The second skeleton byte is the number of the boolean uniform that turns skinning on; a draw
    // with that bit clear is still handled.
    if (layout.skeleton.Available() && ((booleanUniforms >> layout.skeleton.bytes[1]) & 1u) != 0) return false;

    const auto viewMatrix = ReadMatrix(floatRegisters, transform[3], 3);
    const auto modelMatrix = ReadMatrix(floatRegisters, transform[5], 3);
    const auto projection = ReadMatrix(floatRegisters, transform[1], 4);
    if (!viewMatrix || !modelMatrix || !projection) return false;

    const auto attribute = std::ranges::find(view.vertex_attributes, transform[7], &PicaVertexAttributeView::location);
    if (attribute == view.vertex_attributes.end() || attribute->format != kFloatComponents ||
        attribute->component_count < 2 || attribute->component_count > 4) {
        return false;
    }
    const auto stream = std::ranges::find(view.vertex_bindings, attribute->binding, &PicaVertexBindingView::binding);
    if (stream == view.vertex_bindings.end() || stream->per_instance || stream->stride == 0) return false;

    const unsigned indexShift = view.indices_are_16_bit ? 1 : 0;
    // A trailing odd byte is dropped: 7 bytes of 16-bit indices give 3. The smaller of this and
    // the vertex count is used.
    const std::uint64_t count =
        view.indexed ? std::min<std::uint64_t>(view.index_bytes.size() >> indexShift, view.vertex_count)
                     : view.vertex_count;
    if (count < 1 || count > maxVertices) return false;

    // The bounds start inverted so that the first vertex replaces them; the count check above
    // guarantees there is one.
    float maxX = -1e30f;
    float maxY = -1e30f;
    float minX = 1e30f;
    float minY = 1e30f;
    const std::size_t positionBytes = attribute->component_count * 4u;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::int64_t index = static_cast<std::int64_t>(i);
        if (view.indexed) {
            index = view.indices_are_16_bit
                        ? view.index_bytes[2 * i] | (view.index_bytes[2 * i + 1] << 8)
                        : view.index_bytes[i];
        }
        // Added in signed 64-bit arithmetic, so a sum below zero is caught before it is turned
        // into an unsigned offset.
        const std::int64_t vertex = index + view.base_vertex;
        if (vertex < 0) return false;
        const std::uint64_t at = static_cast<std::uint64_t>(vertex) * stream->stride + attribute->byte_offset;
        // The offset is checked first so that the subtraction cannot wrap.
        if (at > stream->bytes.size() || stream->bytes.size() - at < positionBytes) return false;
        // Components the attribute lacks keep these defaults, so a two-component position becomes
        // (x, y, 0, 1).
        std::array<float, 4> position{0, 0, 0, 1};
        for (std::size_t c = 0; c < attribute->component_count; ++c) {
            position[c] = ReadFloat(stream->bytes.data() + at + 4 * c);
        }
        if (!std::ranges::all_of(position, [](float v) { return std::isfinite(v); })) return false;

        const auto world = VertexGeometry::Transform(*modelMatrix, position);
        const auto eye = VertexGeometry::Transform(*viewMatrix, {world[0], world[1], world[2], 1.0f});
        const double w = Dot(*projection, 3, eye);
        const double x = Dot(*projection, 0, eye) / w;
        const double y = Dot(*projection, 1, eye) / w;
        // A point behind the eye would divide to a mirrored position: x = 2 with w = -1 gives -2.
        // The negated comparison also rejects a NaN w, and a division by zero above yields a
        // non-finite value, not a trap.
        if (!(w > 1e-6) || !std::isfinite(x) || !std::isfinite(y)) return false;
        const float clipX = VertexGeometry::RoundToFloat(x);
        const float clipY = VertexGeometry::RoundToFloat(y);
        maxX = std::max(maxX, clipX);
        maxY = std::max(maxY, clipY);
        minX = std::min(minX, clipX);
        minY = std::min(minY, clipY);
    }
    // The slack of 0.001 is a fifth of a pixel across a 400-pixel view, where one clip unit is 200
    // pixels.
    return maxX >= 0.999f && maxY >= 0.999f && minX <= -0.999f && minY <= -0.999f;
}

}  // namespace Fast::Renderer3ds
