#include "tavro_native/planning/pica_rigid_view_delta.h"

#include <cstddef>

namespace Fast::Renderer3ds {

namespace {

using FloatUniforms = std::array<std::array<float, 4>, 96>;

// The view rows replaced by view x model; the view's own translation column is kept.
FloatUniforms WithModelView(const FloatUniforms& uniforms, std::size_t view_first, std::size_t model_first) {
    FloatUniforms out = uniforms;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::array<float, 4>& view = uniforms[view_first + i];
        for (std::size_t column = 0; column < 4; ++column) {
            double value = column == 3 ? static_cast<double>(view[3]) : 0.0;
            for (std::size_t k = 0; k < 3; ++k) {
                value += static_cast<double>(view[k]) * static_cast<double>(uniforms[model_first + k][column]);
            }
            out[view_first + i][column] = static_cast<float>(value);
        }
    }
    return out;
}

}  // namespace

std::optional<PicaCameraTemporalDelta> MeasurePicaRigidViewTemporalDelta(const PicaVertexTransformLayout& layout,
                                                                         const FloatUniforms& previous,
                                                                         const FloatUniforms& current) {
    if (!layout.Available()) return std::nullopt;
    const std::size_t view_first = layout.bytes[3];
    const std::size_t model_first = layout.bytes[5];
    return MeasurePicaCameraTemporalDelta(layout, WithModelView(previous, view_first, model_first),
                                          WithModelView(current, view_first, model_first));
}

}  // namespace Fast::Renderer3ds
