/* Entry points of the compared loops: rounds in, checksum out. */
#pragma once
#include <stdint.h>

uint32_t bench_crc32(unsigned rounds);
uint32_t bench_dot(unsigned rounds);
uint32_t bench_sort(unsigned rounds);
