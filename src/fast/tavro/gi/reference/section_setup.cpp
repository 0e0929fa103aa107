#include "fast/tavro/gi/reference/section_setup.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Fast::Renderer::DiffuseGi {

namespace {

double Length(Vec3 v) { return std::sqrt(Dot(v, v)); }

}  // namespace

SectionSetup SetupSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x,
                          std::uint32_t y, double angle, const GatherSettings& settings) {
    SectionSetup s;
    const std::uint32_t w = geometry.extent[0], h = geometry.extent[1];
    if (x >= w || y >= h) return s;
    const std::size_t i = static_cast<std::size_t>(y) * w + x;
    if (geometry.classes[i] != 1 && geometry.classes[i] != 2) return s;
    const Vec3 g = geometry.normals[i];
    if (!(Dot(g, g) > 0.0)) return s;

    const double z = geometry.depth[i];
    const Vec3 p = geometry.Position(input.camera, x, y);
    const double distance = Length(p);
    const Vec3 v = distance > 0.0 ? Scale(p, -1.0 / distance) : Vec3{};
    const Vec3 h_axis = std::abs(v.x) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
    const Vec3 e1 = Normalize(Cross(h_axis, v));
    const Vec3 e2 = Cross(v, e1);
    const Vec3 t = Add(Scale(e1, std::cos(angle)), Scale(e2, std::sin(angle)));

    Vec3 lobe = g;
    if (settings.shadingNormals != 0 && !geometry.shadingNormals.empty()) {
        const Vec3 shading = geometry.shadingNormals[i];
        if (Dot(shading, shading) > 0.0) lobe = shading;
    }
    s.position = p;
    s.view = v;
    s.tangent = t;
    s.normal = lobe;
    s.geometricNormal = g;
    s.normalDotView = Dot(lobe, v);
    s.normalDotTangent = Dot(lobe, t);

    const auto& m = input.camera.uvToRay;  // xFromU, xFromV, xOffset, yFromU, yFromV, yOffset
    const double det = m[0] * m[4] - m[1] * m[3];
    // Screen offset (pixels) of a view-space displacement on the receiver's depth plane.
    const auto toScreen = [&](double gx, double gy) {
        const double du = (m[4] * gx - m[1] * gy) / det;
        const double dv = (m[0] * gy - m[3] * gx) / det;
        return std::array<double, 2>{du * w, dv * h};
    };
    const std::array<double, 2> screen = toScreen(t.x * z + p.x * t.z, t.y * z + p.y * t.z);
    const double screenLength = std::hypot(screen[0], screen[1]);
    // Zero, subnormal, infinite and NaN lengths all fail.
    if (!std::isnormal(screenLength)) return s;
    s.direction = {screen[0] / screenLength, screen[1] / screenLength};

    const double cap = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
    if (distance <= settings.radius) {
        s.extents = {cap, cap};
    } else {
        const double sa = settings.radius / distance;
        const double ca = std::sqrt(std::max(1.0 - sa * sa, 0.0));
        for (int side = 0; side < 2; ++side) {
            const double sign = side == 0 ? 1.0 : -1.0;
            const Vec3 r = Add(Scale(v, -ca), Scale(t, sign * sa));
            double extent = cap;
            if (r.z < 0.0) {
                const std::array<double, 2> d = toScreen(r.x / -r.z - p.x / z, r.y / -r.z - p.y / z);
                const double length = std::hypot(d[0], d[1]);
                if (length <= cap) extent = length;
            }
            s.extents[side] = extent;
        }
    }
    s.valid = 1;
    return s;
}

}  // namespace Fast::Renderer::DiffuseGi
