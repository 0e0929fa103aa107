/*
 * Builds an orthonormal frame around a view axis and turns section angles into directions within
 * it.
 */
#include "fast/tavro/gi/reference/section_frame.h"

#include <cmath>

namespace Fast::Renderer::DiffuseGi {

SectionFrame SectionFrame::FromView(const Vec3& v) {
    SectionFrame frame;
    frame.view = Normalize(v);
    // Switching axis keeps the cross product away from zero when the view lies near x. View (0, 0,
    // 1) gives tangent (0, -1, 0).
    const Vec3 auxiliary = std::fabs(frame.view.x) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
    frame.tangent = Normalize(Cross(auxiliary, frame.view));
    frame.bitangent = Cross(frame.view, frame.tangent);
    return frame;
}

Vec3 SectionFrame::Tangent(double phi) const {
    return Add(Scale(tangent, std::cos(phi)), Scale(bitangent, std::sin(phi)));
}

Vec3 SectionFrame::Direction(double phi, double theta) const {
    return Add(Scale(Tangent(phi), std::sin(theta)), Scale(view, std::cos(theta)));
}

}  // namespace Fast::Renderer::DiffuseGi
