/*
 * Implements scenes given as radiance over direction: CapField answers a direction with the first
 * cap that holds it, or with the background, and reports where a section circle crosses the cap
 * edges.
 */
#include "fast/tavro/gi/reference/angular_field.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace Fast::Renderer::DiffuseGi {

namespace {

double FoldAngle(double t) {
    // std::remainder yields [-pi, pi], so shifting the low end makes the range (-pi, pi]; 1.5 pi
    // becomes -0.5 pi.
    constexpr double twoPi = 2.0 * std::numbers::pi;
    const double r = std::remainder(t, twoPi);
    return r <= -std::numbers::pi ? r + twoPi : r;
}

Rgb Times(const Rgb& c, double s) { return {c.r * s, c.g * s, c.b * s}; }

}  // namespace

void AngularField::SectionBreakpoints(const Vec3&, const Vec3&, std::vector<double>&) const {}

CapField::CapField(FieldSample background, std::vector<Cap> caps)
    : background_(std::move(background)), caps_(std::move(caps)) {
    for (Cap& cap : caps_) cap.axis = Normalize(cap.axis);
}

FieldSample CapField::Sample(const Vec3& direction) const {
    // List order is priority: where caps overlap the earlier one wins, and a direction exactly on
    // an edge belongs to the cap.
    for (const Cap& cap : caps_)
        if (Dot(cap.axis, direction) >= std::cos(cap.halfAngle)) return cap.sample;
    return background_;
}

void CapField::SectionBreakpoints(const Vec3& axis, const Vec3& direction, std::vector<double>& out) const {
    for (const Cap& cap : caps_) {
        // Along the circle the dot product with the cap axis is x cos t + y sin t = c cos(t -
        // theta), which equals d at theta - alpha and theta + alpha.
        const double x = Dot(axis, cap.axis);
        const double y = Dot(direction, cap.axis);
        const double c = std::hypot(x, y);
        const double d = std::cos(cap.halfAngle);
        // The section circle lies wholly inside or outside the cap.
        if (!(c > 0.0) || c < std::fabs(d)) continue;
        const double theta = std::atan2(y, x);
        const double alpha = std::acos(std::clamp(d / c, -1.0, 1.0));
        out.push_back(FoldAngle(theta - alpha));
        out.push_back(FoldAngle(theta + alpha));
    }
}

CapField CapField::Scaled(double factor) const {
    FieldSample background = background_;
    background.radiance = Times(background.radiance, factor);
    std::vector<Cap> caps = caps_;
    for (Cap& cap : caps) cap.sample.radiance = Times(cap.sample.radiance, factor);
    return CapField(std::move(background), std::move(caps));
}

}  // namespace Fast::Renderer::DiffuseGi
