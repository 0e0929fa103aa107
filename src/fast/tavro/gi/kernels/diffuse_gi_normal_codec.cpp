/*
 * Packs a direction into 32 bits by folding the sphere onto a square and storing two 16-bit
 * coordinates, once as GLSL text and once as C++. Both sides need the same steps and constants, or
 * a code would decode differently on the two.
 */
#include "fast/tavro/gi/kernels/diffuse_gi_normal_codec.h"

#include <algorithm>
#include <cmath>

namespace Fast::Renderer::DiffuseGi {

namespace {

// The low half of the code holds u and the high half v. Zero, infinite and NaN vectors encode to
// 0, which decodes to the zero vector.
constexpr const char* kCodecGlsl = R"(
float dgi_sign_not_negative(float v) { return v >= 0.0 ? 1.0 : -1.0; }

uint dgi_quantise_normal(float c) {
    return uint(floor(clamp(c * 0.5 + 0.5, 0.0, 1.0) * 65534.0 + 0.5)) + 1u;
}

uint dgi_encode_normal(vec3 n) {
    float s = abs(n.x) + abs(n.y) + abs(n.z);
    if (!(s > 0.0) || isinf(s) || isnan(s)) {
        return 0u;
    }
    float u = n.x / s;
    float v = n.y / s;
    if (n.z < 0.0) {
        float fu = (1.0 - abs(v)) * dgi_sign_not_negative(u);
        float fv = (1.0 - abs(u)) * dgi_sign_not_negative(v);
        u = fu;
        v = fv;
    }
    return dgi_quantise_normal(u) | (dgi_quantise_normal(v) << 16);
}

vec3 dgi_decode_normal(uint code) {
    if (code == 0u) {
        return vec3(0.0);
    }
    float u = (float(code & 0xFFFFu) - 1.0) / 65534.0 * 2.0 - 1.0;
    float v = (float(code >> 16) - 1.0) / 65534.0 * 2.0 - 1.0;
    float z = 1.0 - abs(u) - abs(v);
    float x = u;
    float y = v;
    if (z < 0.0) {
        x = (1.0 - abs(v)) * dgi_sign_not_negative(u);
        y = (1.0 - abs(u)) * dgi_sign_not_negative(v);
    }
    float len = sqrt(x * x + y * y + z * z);
    if (len == 0.0) {
        return vec3(0.0);
    }
    return vec3(x / len, y / len, z / len);
}
)";

// Zero counts as positive. With a sign of 0, the direction (0, 0, -1) would fold to u = v = 0 and
// decode as (0, 0, 1).
float SignNotNegative(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

// Maps -1, 0 and 1 to 1, 32768 and 65535. The added 1 keeps 0 out of both halves, so code 0 stays
// free, and the even step count lets a coordinate of 0 come back exactly.
std::uint32_t Quantise(float c) {
    return static_cast<std::uint32_t>(std::floor(std::clamp(c * 0.5f + 0.5f, 0.0f, 1.0f) * 65534.0f + 0.5f)) + 1u;
}

}  // namespace

std::string DiffuseGiNormalCodecGlsl() { return kCodecGlsl; }

std::uint32_t EncodeDiffuseGiNormal(float x, float y, float z) {
    const float s = std::fabs(x) + std::fabs(y) + std::fabs(z);
    if (!(s > 0.0f) || !std::isfinite(s)) return 0;
    float u = x / s;
    float v = y / s;
    // Folds the lower hemisphere over the square's edges: (0, 0, -1) goes to u = v = 1, code
    // 0xFFFFFFFF. Both new values are computed before either is stored, because each needs the
    // other's old one.
    if (z < 0.0f) {
        const float fu = (1.0f - std::fabs(v)) * SignNotNegative(u);
        const float fv = (1.0f - std::fabs(u)) * SignNotNegative(v);
        u = fu;
        v = fv;
    }
    return Quantise(u) | (Quantise(v) << 16);
}

std::array<float, 3> DecodeDiffuseGiNormal(std::uint32_t code) {
    if (code == 0) return {0.0f, 0.0f, 0.0f};
    const float u = (static_cast<float>(code & 0xFFFFu) - 1.0f) / 65534.0f * 2.0f - 1.0f;
    const float v = (static_cast<float>(code >> 16) - 1.0f) / 65534.0f * 2.0f - 1.0f;
    const float z = 1.0f - std::fabs(u) - std::fabs(v);
    float x = u;
    float y = v;
    // A negative z marks a folded code, and the same fold undoes itself: u = v = 1 gives back x =
    // y = 0 with z = -1.
    if (z < 0.0f) {
        x = (1.0f - std::fabs(v)) * SignNotNegative(u);
        y = (1.0f - std::fabs(u)) * SignNotNegative(v);
    }
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {x / length, y / length, z / length};
}

}  // namespace Fast::Renderer::DiffuseGi
