/*
 * Numerically integrates the GGX specular lobe on the CPU by importance sampling, splitting the
 * Fresnel term into a scale and a bias. Each sample index becomes a low-discrepancy pair, then a
 * half vector about +z, then a reflected direction whose visibility weight is accumulated. The
 * arithmetic parallels the GLSL table shader and its sampling library, so a change to one has to
 * be repeated in the other for the results to agree.
 */
#include "fast/tavro/effects/reflections/reflection_brdf.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Fast::Tavro {

namespace {

// Mirrors the 32 bits around the binary point by swapping ever smaller groups, then scales by
// 2^-32: 1 gives 0.5, 2 gives 0.25, 3 gives 0.75.
float RadicalInverse(std::uint32_t bits) {
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return static_cast<float>(bits) * 2.3283064365386963e-10f;
}

float SchlickGgx(float nDotX, float k) { return nDotX / std::max(nDotX * (1.0f - k) + k, 0.000001f); }

}  // namespace

std::array<float, 2> IntegrateReflectionBrdf(float nDotV, float roughness, std::uint32_t sampleCount) {
    // NaN needs its own test because std::clamp would hand it back. The floor keeps the later
    // division by n.v finite.
    const float nv = std::isnan(nDotV) ? 0.0001f : std::clamp(nDotV, 0.0001f, 1.0f);
    const float rough = std::isnan(roughness) ? 0.0f : std::clamp(roughness, 0.0f, 1.0f);
    const std::uint32_t n = std::max(sampleCount, 1u);
    const float alpha = rough * rough;
    const float k = rough * rough / 2.0f;
    const float vx = std::sqrt(1.0f - nv * nv);
    const float vz = nv;
    double scale = 0.0;
    double bias = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const float xi0 = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        const float xi1 = RadicalInverse(i);
        const float phi = 2.0f * std::numbers::pi_v<float> * xi0;
        // Inverts the GGX distribution. With alpha 0 this is 1, so every half vector is the normal
        // itself.
        const float cosTheta = std::sqrt((1.0f - xi1) / (1.0f + (alpha * alpha - 1.0f) * xi1));
        const float sinTheta = std::sqrt(std::max(1.0f - cosTheta * cosTheta, 0.0f));
        const float hx = sinTheta * std::cos(phi);
        const float hz = cosTheta;
        const float vDotH = vx * hx + vz * hz;
        // Only z of the reflected vector is needed, and the view lies in the xz plane, so no y
        // component is computed.
        const float lz = 2.0f * vDotH * hz - vz;
        // Directions below the surface add nothing but still count in the divisor n.
        if (lz <= 0.0f) {
            continue;
        }
        const float nl = lz;
        const float nh = std::max(hz, 0.0f);
        const float vh = std::max(vDotH, 0.0f);
        const float g = SchlickGgx(nv, k) * SchlickGgx(nl, k);
        // The distribution term has cancelled against the sampling density. At n.v 1 and roughness
        // 0 this is 1 and fc is 0, giving (1, 0).
        const float visibility = g * vh / std::max(nh * nv, 0.000001f);
        const float fc = std::pow(1.0f - vh, 5.0f);
        scale += (1.0f - fc) * visibility;
        bias += fc * visibility;
    }
    return {static_cast<float>(scale / n), static_cast<float>(bias / n)};
}

}  // namespace Fast::Tavro
