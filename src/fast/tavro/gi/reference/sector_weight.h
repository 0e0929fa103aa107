#pragma once

namespace Fast::Renderer::DiffuseGi {

// W(a, b; lo, hi) = (1/pi) * integral over [lo, hi] within [-pi, pi] of max(0, a cos t + b sin t) |sin t| dt:
// the weight of an angular interval of a section for a receiver normal with components a (towards the
// viewer) and b (along the section).
double SectorWeightAnalytic(double a, double b, double lo, double hi);
// The kernels' computation, in float.
float SectorWeightAnalyticF32(float a, float b, float lo, float hi);
// W over the whole section.
double SectionMass(double a, double b);
// W of an interval given on the unwrapped angle line.
double IntervalWeight(double a, double b, double lo, double hi);
// Share of the section mass in [-pi, t]; 0 for a zero normal.
double Cumulative(double a, double b, double t);

}  // namespace Fast::Renderer::DiffuseGi
