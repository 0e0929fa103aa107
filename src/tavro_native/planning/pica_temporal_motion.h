#pragma once

// Motion between two guest frames, measured and followed in the vertex float uniforms: how far the
// camera moved, the rigid motion shared by a group of matrices, and matrices interpolated along it
// (the rigid part along a screw, the rest linearly).
//
// Previous-frame values come first, current-frame values second. Nothing throws; a refusal is an
// empty optional or false and leaves every output untouched.

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>

#include "tavro_native/shader/pica_affine_uniform_group.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

// Rows of a 3x4 affine matrix [R | p] with the implicit bottom row (0, 0, 0, 1).
using PicaMotionMatrix = std::array<std::array<double, 4>, 3>;
// The previous matrix, then the current one.
using PicaMotionPair = std::array<PicaMotionMatrix, 2>;
using PicaUniformRegister = std::array<float, 4>;

struct PicaCameraTemporalDelta {
    // Largest chord between matching normalised rows of the two view rotations (2 for a half turn).
    double rotation = 0.0;
    // Eye displacement in view scale over the larger near-plane distance; 0 without a near plane.
    double translation = 0.0;
    // Largest relative change of a projection entry.
    double projection = 0.0;
};

namespace PicaCameraDetail {

// The registers of one frame the camera measurement reads.
struct Registers {
    std::array<PicaUniformRegister, 3> view{};
    std::array<PicaUniformRegister, 4> projection{};
};

std::optional<PicaCameraTemporalDelta> Measure(const Registers& previous, const Registers& current);

}  // namespace PicaCameraDetail

// Refuses unless the layout is a full transform inside the uniforms.
template <typename Uniforms>
std::optional<PicaCameraTemporalDelta> MeasurePicaCameraTemporalDelta(const PicaVertexTransformLayout& layout,
                                                                      const Uniforms& previous,
                                                                      const Uniforms& current) {
    if (!layout.Available()) return std::nullopt;
    const std::size_t projection_first = layout.bytes[1];
    const std::size_t view_first = layout.bytes[3];
    if (std::size(previous) < projection_first + 4 || std::size(current) < projection_first + 4 ||
        std::size(previous) < view_first + 3 || std::size(current) < view_first + 3) {
        return std::nullopt;
    }
    const auto registers = [&](const Uniforms& uniforms) {
        PicaCameraDetail::Registers out;
        for (std::size_t row = 0; row < 3; ++row) out.view[row] = uniforms[view_first + row];
        for (std::size_t row = 0; row < 4; ++row) out.projection[row] = uniforms[projection_first + row];
        return out;
    };
    return PicaCameraDetail::Measure(registers(previous), registers(current));
}

// The rigid motion carrying the previous rigid pose of one pair onto its current one that explains
// all pairs with the least summed residual; the earliest pair wins a tie. Nothing when no pair is
// rigid on both sides.
std::optional<PicaMotionMatrix> PicaLeastResidualMotion(std::span<const PicaMotionPair> pairs);

namespace PicaFactoredDetail {

// The rotation with per-axis scale removed and the translation kept; refuses non-finite entries, a
// degenerate axis, shear beyond a cosine of 0.001 and mirrors.
std::optional<PicaMotionMatrix> RigidPart(const PicaMotionMatrix& matrix);

// Axis times angle in radians of the rotation in the 3x3 part.
std::array<double, 3> RotationLog(const PicaMotionMatrix& matrix);

// exp(t log motion) of a rigid motion: the identity at t = 0, the motion at t = 1.
PicaMotionMatrix Screw(const PicaMotionMatrix& motion, double t);

}  // namespace PicaFactoredDetail

// The least-residual motion of the group's slots selected by the mask (bit i for slot i).
std::optional<PicaMotionMatrix> PicaFactoredReferenceMotion(std::span<const PicaUniformRegister> previous,
                                                            std::span<const PicaUniformRegister> current,
                                                            PicaAffineUniformGroup group, unsigned slot_mask);

// Writes the selected slots at fraction t in [0, 1]: the shared motion (the given one, or else the
// reference motion) followed along its screw, each slot's own change blended linearly. Exactly 0 and
// exactly 1 write the input floats unchanged; other registers of `out` are left alone.
bool InterpolatePicaFactoredUniformGroup(std::span<const PicaUniformRegister> previous,
                                         std::span<const PicaUniformRegister> current,
                                         PicaAffineUniformGroup group, unsigned slot_mask, float t,
                                         std::span<PicaUniformRegister> out,
                                         const PicaMotionMatrix* reference_motion);

// The same for one rigid 4x4 camera matrix in column order (row i, column j at 4j + i).
bool InterpolatePicaRigidCameraMatrix(const std::array<float, 16>& previous, const std::array<float, 16>& current,
                                      float t, std::array<float, 16>& out);

}  // namespace Fast::Renderer3ds
