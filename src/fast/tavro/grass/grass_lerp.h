#pragma once

namespace Fast::Tavro {

// Linear interpolation in its exact, monotonic form: exact at t = 0 and t = 1, and for t in 0..1
// the result never leaves the interval between a and b. Written out so grass results do not depend
// on one library's choice.
inline float GrassLerp(float a, float b, float t) {
    if ((a <= 0.0f && b >= 0.0f) || (a >= 0.0f && b <= 0.0f)) return t * b + (1.0f - t) * a;
    if (t == 1.0f) return b;
    const float x = a + t * (b - a);
    return (t > 1.0f) == (b > a) ? (b < x ? x : b) : (b > x ? x : b);
}

}  // namespace Fast::Tavro
