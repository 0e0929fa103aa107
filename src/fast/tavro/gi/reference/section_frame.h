#pragma once

#include "fast/tavro/gi/reference/diffuse_gi_vector.h"

namespace Fast::Renderer::DiffuseGi {

// Orthonormal frame about a receiver's view axis; the section of angle phi runs along
// cos(phi) tangent + sin(phi) bitangent.
struct SectionFrame {
    Vec3 view;
    Vec3 tangent;
    Vec3 bitangent;

    static SectionFrame FromView(const Vec3& view);
    Vec3 Tangent(double phi) const;
    // sin(theta) Tangent(phi) + cos(theta) view.
    Vec3 Direction(double phi, double theta) const;
};

}  // namespace Fast::Renderer::DiffuseGi
