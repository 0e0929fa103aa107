#pragma once

#include <cstdint>
#include <vector>

namespace Fast::Renderer::DiffuseGi {

struct QuadratureOptions {
    double relativeTolerance = 1e-12;
    double absoluteTolerance = 1e-15;
    std::uint32_t maxPoints = 1024;  // largest rule size per piece; above 4096 counts as 4096
    bool splitAtLobeEdges = true;
};

struct QuadratureResult {
    double value = 0.0;
    std::uint32_t pieces = 0;
    std::uint32_t points = 0;     // largest rule size reached over the pieces
    double difference = 0.0;      // largest last difference between successive estimates
    bool converged = true;
};

// Appends the two edges of the positive lobe of a cos t + b sin t, each in (-pi, pi]; nothing for a
// zero normal.
void AppendLobeEdges(double a, double b, std::vector<double>& out);
// lo, hi and every breakpoint strictly between them, ascending, equal neighbours merged.
std::vector<double> Pieces(double lo, double hi, const std::vector<double>& breakpoints);

// The section weight W(a, b; lo, hi) by adaptive Gauss-Legendre quadrature, a check of the closed form.
QuadratureResult SectorWeightQuadrature(double a, double b, double lo, double hi, const QuadratureOptions& options);

}  // namespace Fast::Renderer::DiffuseGi
