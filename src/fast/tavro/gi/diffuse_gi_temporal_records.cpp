/*
 * Implements the rigid transform as row-by-row products with a row-major matrix, and gives the
 * filter input its destructor.
 */
#include "fast/tavro/gi/diffuse_gi_temporal_records.h"

namespace Fast::Renderer::DiffuseGi {

FilterInput::~FilterInput() = default;

namespace {

double Row(const std::array<double, 9>& r, int i, const Vec3& v) {
    return (v.x * r[3 * i] + v.y * r[3 * i + 1]) + v.z * r[3 * i + 2];
}

}  // namespace

// Leaves the translation out, so it suits directions; points go through Apply.
Vec3 RigidTransform::Rotate(const Vec3& v) const {
    return {Row(rotation, 0, v), Row(rotation, 1, v), Row(rotation, 2, v)};
}

Vec3 RigidTransform::Apply(const Vec3& v) const {
    return {Row(rotation, 0, v) + translation[0], Row(rotation, 1, v) + translation[1],
            Row(rotation, 2, v) + translation[2]};
}

}  // namespace Fast::Renderer::DiffuseGi
