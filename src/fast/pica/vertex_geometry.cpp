/*
 * Does column-major matrix arithmetic on the CPU and reads vertex attributes with bounds checks.
 * ResolveAttribute turns an input register into a byte range that is already clipped, so that Read
 * only has to test each vertex against that range. Transform and Multiply keep their sums in
 * double and pass each finished element once through RoundToFloat.
 */
#include "fast/pica/vertex_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Fast::Renderer3ds::VertexGeometry {

float RoundToFloat(double value) {
    // A plain conversion of an out-of-range double is undefined behaviour in C++.
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (value > kLargest) return std::numeric_limits<float>::infinity();
    if (value < -kLargest) return -std::numeric_limits<float>::infinity();
    // NaN fails both comparisons above and arrives here, where it stays NaN.
    return static_cast<float>(value);
}

std::array<float, 3> Transform(const std::array<float, 16>& matrix, const std::array<float, 4>& vector) {
    std::array<float, 3> out{};
    for (int row = 0; row < 3; ++row) {
        double sum = 0.0;
        for (int column = 0; column < 4; ++column) {
            sum += static_cast<double>(matrix[4 * column + row]) * static_cast<double>(vector[column]);
        }
        out[row] = RoundToFloat(sum);
    }
    return out;
}

std::array<float, 16> Multiply(const std::array<float, 16>& a, const std::array<float, 16>& b) {
    std::array<float, 16> out{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += static_cast<double>(a[4 * k + row]) * static_cast<double>(b[4 * column + k]);
            }
            out[4 * column + row] = RoundToFloat(sum);
        }
    }
    return out;
}

bool AttributeStream::Read(std::uint32_t vertex, std::array<float, 4>& out) const {
    if (stride == 0) return false;
    const std::uint64_t at = perInstance ? 0 : static_cast<std::uint64_t>(vertex) * stride;
    // The first test keeps the unsigned subtraction from wrapping. With stride 12 and size 40,
    // vertex 2 starts at 24 and has its 16 bytes, while vertex 3 starts at 36 with 4 left and is
    // refused.
    if (at > size || size - at < sizeof(out)) return false;
    // Copying avoids any alignment requirement on the source bytes.
    std::memcpy(out.data(), data + at, sizeof(out));
    return std::ranges::all_of(out, [](float v) { return std::isfinite(v); });
}

AttributeStream ResolveAttribute(const PicaShadowGeometryView& view, std::uint8_t inputRegister) {
    const auto attribute = std::ranges::find(view.attributes, std::uint32_t{inputRegister},
                                             &PicaShadowVertexAttribute::input_register);
    if (attribute == view.attributes.end()) return {};
    const auto stream = std::ranges::find(view.streams, attribute->binding, &PicaShadowVertexStream::binding);
    if (stream == view.streams.end()) return {};
    // Both differences taken below, address minus base and size minus offset, are unsigned and
    // rely on this check.
    if (stream->address < view.baseAddress || stream->stride == 0 || stream->size < attribute->byte_offset) return {};
    const auto binding = std::ranges::find(view.bindings, attribute->binding, &PicaShadowVertexBinding::binding);
    if (binding == view.bindings.end()) return {};

    const std::uint64_t start = stream->address - view.baseAddress;
    const std::uint64_t offset = attribute->byte_offset;
    if (start > view.bytes.size() || view.bytes.size() - start < offset) return {};
    AttributeStream out;
    out.data = view.bytes.data() + start + offset;
    // The tighter limit wins: with 1000 view bytes, a 200-byte buffer starting at 900 and offset
    // 12, min(88, 188) leaves 88 readable bytes.
    out.size = std::min<std::uint64_t>(view.bytes.size() - start - offset, stream->size - offset);
    out.stride = stream->stride;
    out.perInstance = binding->rate != 0;
    return out;
}

}  // namespace Fast::Renderer3ds::VertexGeometry
