#pragma once

// The kernels hold four voices' or four samples' values a vector and need them the other way round.

#if defined(__SSE2__)
#include <emmintrin.h>

namespace AudioCore {

// The four 32-bit rows transposed: row k of the result holds element k of each input.
inline void Transpose(__m128i& r0, __m128i& r1, __m128i& r2, __m128i& r3) {
    const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
    const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
    const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
    const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
    r0 = _mm_unpacklo_epi64(t0, t1);
    r1 = _mm_unpackhi_epi64(t0, t1);
    r2 = _mm_unpacklo_epi64(t2, t3);
    r3 = _mm_unpackhi_epi64(t2, t3);
}

}  // namespace AudioCore
#endif
