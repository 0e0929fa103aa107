/*
 * Builds Gauss-Legendre rules by Newton iteration on the Legendre polynomial and keeps them in a
 * process-wide map. GaussLegendre holds the lock for both lookup and Build, so threads asking for
 * a new rule wait for each other.
 */
#include "fast/tavro/gi/reference/gauss_legendre.h"

#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace Fast::Renderer::DiffuseGi {

namespace {

struct LegendreValues {
    double p = 0.0;     // P_n(x)
    double dp = 0.0;    // P_n'(x)
};

LegendreValues Legendre(std::uint32_t n, double x) {
    double previous = 1.0;  // P_0
    double current = x;     // P_1
    for (std::uint32_t k = 2; k <= n; ++k) {
        const double next = ((2.0 * k - 1.0) * x * current - (k - 1.0) * previous) / k;
        previous = current;
        current = next;
    }
    // The derivative follows from P_n and P_(n-1), and x must not be 1 or -1. For n = 2, x = 0.5:
    // 2 * (0.5 * -0.125 - 0.5) / -0.75 = 1.5.
    return {current, n * (x * current - previous) / (x * x - 1.0)};
}

GaussLegendreRule Build(std::uint32_t n) {
    GaussLegendreRule rule;
    rule.nodes.assign(n, 0.0);
    rule.weights.assign(n, 0.0);
    // Roots are symmetric about 0, so half are solved and mirrored; for n = 5 the third pass
    // writes the middle slot twice.
    for (std::uint32_t i = 0; i < (n + 1) / 2; ++i) {
        // The starting guesses run from the largest root down, which is why -x goes to the front.
        double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
        for (int iteration = 0; iteration < 100; ++iteration) {
            const LegendreValues v = Legendre(n, x);
            const double h = v.p / v.dp;
            x -= h;
            if (std::fabs(h) <= 1e-16) break;
        }
        if (2 * i + 1 == n) x = 0.0;  // the middle node of an odd rule
        const double dp = Legendre(n, x).dp;
        const double w = 2.0 / ((1.0 - x * x) * dp * dp);
        rule.nodes[i] = -x;
        rule.nodes[n - 1 - i] = x;
        rule.weights[i] = w;
        rule.weights[n - 1 - i] = w;
    }
    return rule;
}

}  // namespace

const GaussLegendreRule& GaussLegendre(std::uint32_t points) {
    static std::mutex mutex;
    static std::map<std::uint32_t, GaussLegendreRule> rules;
    const std::uint32_t n = points == 0 ? 1 : points;
    if (n > kMaxGaussLegendrePoints) throw std::length_error("Gauss-Legendre rule of more than 4096 points");
    std::lock_guard<std::mutex> lock(mutex);
    auto found = rules.find(n);
    if (found != rules.end()) return found->second;
    // Map insertion moves no existing element, so references handed out earlier stay valid.
    return rules.emplace(n, Build(n)).first->second;
}

}  // namespace Fast::Renderer::DiffuseGi
