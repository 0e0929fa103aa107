/* The timed loops, the same code under qemu-arm and through the title code module: each runs its
   kernel for a number of rounds over data it fills itself and returns a checksum of the results. */
#include <stdint.h>

#include "kernels.h"

uint32_t crc32_o2(uint32_t crc, const uint8_t *data, unsigned n);
float dot_o2(const float *a, const float *b, int n);
void insertion_sort(uint32_t *keys, unsigned n);

enum { kBytes = 4096, kFloats = 1024, kKeys = 256 };

static uint8_t bytes[kBytes];
static float left[kFloats];
static float right[kFloats];
static uint32_t keys[kKeys];

static uint32_t next_random(uint32_t *seed) {
    *seed = *seed * 1664525u + 1013904223u;
    return *seed;
}

uint32_t bench_crc32(unsigned rounds) {
    uint32_t seed = 1;
    for (unsigned i = 0; i < kBytes; ++i) bytes[i] = (uint8_t)(next_random(&seed) >> 24);
    uint32_t crc = 0;
    for (unsigned r = 0; r < rounds; ++r) crc = crc32_o2(crc, bytes, kBytes);
    return crc;
}

uint32_t bench_dot(unsigned rounds) {
    uint32_t seed = 2;
    for (unsigned i = 0; i < kFloats; ++i) {
        left[i] = (float)(int32_t)(next_random(&seed) >> 16) * (1.0f / 4096.0f);
        right[i] = (float)(int32_t)(next_random(&seed) >> 16) * (1.0f / 65536.0f);
    }
    uint32_t checksum = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        left[r & (kFloats - 1)] += 0.5f;  /* every round sums different values */
        union { float f; uint32_t u; } sum = {dot_o2(left, right, kFloats)};
        checksum = ((checksum << 5) | (checksum >> 27)) ^ sum.u;
    }
    return checksum;
}

uint32_t bench_sort(unsigned rounds) {
    uint32_t seed = 3;
    uint32_t checksum = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        for (unsigned i = 0; i < kKeys; ++i) keys[i] = next_random(&seed);
        insertion_sort(keys, kKeys);
        for (unsigned i = 0; i < kKeys; i += 17) checksum = checksum * 31u + keys[i];
    }
    return checksum;
}
