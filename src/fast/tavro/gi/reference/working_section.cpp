/*
 * Turns one receiver pixel and a slice angle into the geometry of a section: a plane through the
 * camera and the receiver, its tangent, its direction on screen and how far it reaches either way
 * in pixels. SetupWorkingSection rebuilds the view-space point from depth, then passes the partly
 * filled section to ProjectedDistance, which relies on position, depth and diagonal being set by
 * then. ToSectionSetup copies the result out in double. Nothing is shared between calls, and a
 * rejected receiver comes back with valid false.
 */
#include "fast/tavro/gi/reference/working_section.h"

#include <algorithm>
#include <cmath>

namespace Fast::Renderer::DiffuseGi {

namespace {

// Screen offset (pixels) of a view-space displacement on the receiver's depth plane.
template <typename Real>
std::array<Real, 2> ToScreen(const GatherInput& input, const PreparedGeometry& geometry, Real gx, Real gy) {
    // Inverts the 2x2 linear part of uvToRay; the offsets c[2] and c[5] cancel because the input
    // is a difference of two rays. With m0 = 2, m4 = -2, m1 = m3 = 0 and g = (0.5, 0), det is -4
    // and du is 0.25, which is 100 pixels at width 400.
    const auto& c = input.camera.uvToRay;  // xFromU, xFromV, xOffset, yFromU, yFromV, yOffset
    const Real m0 = static_cast<Real>(c[0]), m1 = static_cast<Real>(c[1]);
    const Real m3 = static_cast<Real>(c[3]), m4 = static_cast<Real>(c[4]);
    const Real det = m0 * m4 - m1 * m3;
    const Real du = (m4 * gx - m1 * gy) / det;
    const Real dv = (m0 * gy - m3 * gx) / det;
    return {du * static_cast<Real>(geometry.extent[0]), dv * static_cast<Real>(geometry.extent[1])};
}

}  // namespace

template <typename Real>
Real ProjectedDistance(const GatherInput& input, const PreparedGeometry& geometry, const WorkingSection<Real>& s,
                       RealVec3<Real> r) {
    // Dividing by -r.z brings r to the z = -1 plane, where p / depth is the receiver's own ray, so
    // the difference is a ray offset ToScreen can take.
    const RealVec3<Real> p = s.position;
    const std::array<Real, 2> d = ToScreen(input, geometry, r.x / -r.z - p.x / s.depth, r.y / -r.z - p.y / s.depth);
    const Real length = std::hypot(d[0], d[1]);
    // Written so that a NaN length fails the comparison and yields the diagonal.
    return length <= s.diagonal ? length : s.diagonal;
}

template <typename Real>
WorkingSection<Real> SetupWorkingSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                                         std::uint32_t y, Real angle, const GatherSettings& settings) {
    WorkingSection<Real> s;
    const std::uint32_t w = geometry.extent[0], h = geometry.extent[1];
    // Every early return hands back a section whose valid is still false, so callers must test it
    // first.
    if (x >= w || y >= h) return s;
    const std::size_t i = static_cast<std::size_t>(y) * w + x;
    if (geometry.classes[i] != 1 && geometry.classes[i] != 2) return s;
    const RealVec3<Real> g = NarrowR<Real>(geometry.normals[i]);
    // The negated test rejects a NaN normal as well as a zero one.
    if (!(DotR(g, g) > Real(0))) return s;
    s.x = x;
    s.y = y;

    const auto& c = input.camera.uvToRay;
    const Real z = static_cast<Real>(geometry.depth[i]);
    // Rays go through the texel centre, hence the half.
    const Real u = (static_cast<Real>(x) + Real(0.5)) / static_cast<Real>(w);
    const Real v = (static_cast<Real>(y) + Real(0.5)) / static_cast<Real>(h);
    const RealVec3<Real> ray{static_cast<Real>(c[0]) * u + static_cast<Real>(c[1]) * v + static_cast<Real>(c[2]),
                             static_cast<Real>(c[3]) * u + static_cast<Real>(c[4]) * v + static_cast<Real>(c[5]),
                             Real(-1)};
    // The ray has z = -1, so scaling by the depth gives p.z = -z: the camera looks down negative
    // z.
    const RealVec3<Real> p = ray * z;
    const Real distance = LengthR(p);
    const RealVec3<Real> view = distance > Real(0) ? p * (Real(-1) / distance) : RealVec3<Real>{};
    // Crossing with an axis nearly parallel to view would give a vanishing e1, so y replaces x
    // once |view.x| reaches 0.9.
    const RealVec3<Real> axis = std::abs(view.x) < static_cast<Real>(0.9) ? RealVec3<Real>{Real(1), Real(0), Real(0)}
                                                                           : RealVec3<Real>{Real(0), Real(1), Real(0)};
    const RealVec3<Real> e1 = NormalizeR(CrossR(axis, view));
    const RealVec3<Real> e2 = CrossR(view, e1);
    // e1 and e2 span the plane perpendicular to view, so angle turns the tangent around the line
    // of sight.
    const RealVec3<Real> t = e1 * std::cos(angle) + e2 * std::sin(angle);

    // The shading normal only replaces the lobe; s.normal stays geometric. A zero shading normal
    // falls back to g.
    RealVec3<Real> lobe = g;
    if (settings.shadingNormals != 0 && !geometry.shadingNormals.empty()) {
        const RealVec3<Real> shading = NarrowR<Real>(geometry.shadingNormals[i]);
        if (DotR(shading, shading) > Real(0)) lobe = shading;
    }
    s.position = p;
    s.view = view;
    s.tangent = t;
    s.lobe = lobe;
    s.normal = g;
    s.a = DotR(lobe, view);
    s.b = DotR(lobe, t);
    s.depth = z;
    s.distance = distance;

    // This is the derivative of p / depth along t, without its 1 / z² factor, since only the
    // direction is kept. The p * t.z term accounts for depth changing along the tangent.
    const std::array<Real, 2> screen = ToScreen(input, geometry, t.x * z + p.x * t.z, t.y * z + p.y * t.z);
    const Real screenLength = std::hypot(screen[0], screen[1]);
    // Zero, subnormal, infinite and NaN lengths all fail.
    if (!std::isnormal(screenLength)) return s;
    s.direction = {screen[0] / screenLength, screen[1] / screenLength};

    s.diagonal = std::sqrt(static_cast<Real>(w) * static_cast<Real>(w) + static_cast<Real>(h) * static_cast<Real>(h));
    const Real radius = static_cast<Real>(settings.radius);
    // With the camera inside the radius sphere no tangent cone exists, so both sides get the full
    // diagonal.
    if (distance <= radius) {
        s.extents = {s.diagonal, s.diagonal};
    } else {
        // Outside the sphere, r is the camera ray that grazes it. Radius 3 at distance 5 gives sa
        // = 0.6 and ca = 0.8, so on the view axis the slope is 0.75 to either side.
        const Real sa = radius / distance;
        const Real ca = std::sqrt(std::max(Real(1) - sa * sa, Real(0)));
        for (int side = 0; side < 2; ++side) {
            const Real sign = side == 0 ? Real(1) : Real(-1);
            const RealVec3<Real> r = view * -ca + t * (sign * sa);
            // Side 0 lies along +tangent, side 1 along -tangent. A ray that does not point forward
            // has no projection and takes the diagonal.
            s.extents[side] = r.z < Real(0) ? ProjectedDistance(input, geometry, s, r) : s.diagonal;
        }
    }
    s.valid = true;
    return s;
}

template <typename Real>
SectionSetup ToSectionSetup(const WorkingSection<Real>& s) {
    SectionSetup out;
    out.valid = s.valid ? 1 : 0;
    out.position = WidenR(s.position);
    out.view = WidenR(s.view);
    out.tangent = WidenR(s.tangent);
    // The names cross here: the public normal is the lobe, and geometricNormal is the section's
    // normal.
    out.normal = WidenR(s.lobe);
    out.geometricNormal = WidenR(s.normal);
    out.normalDotView = static_cast<double>(s.a);
    out.normalDotTangent = static_cast<double>(s.b);
    out.direction = {static_cast<double>(s.direction[0]), static_cast<double>(s.direction[1])};
    out.extents = {static_cast<double>(s.extents[0]), static_cast<double>(s.extents[1])};
    return out;
}

// The template bodies live in this source file, so other files can link only against the
// precisions instantiated here.
template WorkingSection<double> SetupWorkingSection<double>(const GatherInput&, const PreparedGeometry&, std::uint32_t,
                                                            std::uint32_t, double, const GatherSettings&);
template WorkingSection<float> SetupWorkingSection<float>(const GatherInput&, const PreparedGeometry&, std::uint32_t,
                                                          std::uint32_t, float, const GatherSettings&);
template SectionSetup ToSectionSetup<double>(const WorkingSection<double>&);
template SectionSetup ToSectionSetup<float>(const WorkingSection<float>&);
template double ProjectedDistance<double>(const GatherInput&, const PreparedGeometry&, const WorkingSection<double>&,
                                          RealVec3<double>);
template float ProjectedDistance<float>(const GatherInput&, const PreparedGeometry&, const WorkingSection<float>&,
                                        RealVec3<float>);

}  // namespace Fast::Renderer::DiffuseGi
