/* The qemu-arm side: "<crc32|dot|sort> <rounds>" on the command line, the checksum on stdout. */
#include <stdint.h>

#include "kernels.h"

/* Runs one kernel without a C library: qemu_main takes its arguments straight from the initial
   process stack, and output and exit go through raw Linux system calls. Each path ends in finish,
   which never returns. */
static long linux_call(long number, long a, long b, long c) {
    register long r0 __asm__("r0") = a;
    register long r1 __asm__("r1") = b;
    register long r2 __asm__("r2") = c;
    register long r7 __asm__("r7") = number;
    /* The memory clobber makes the compiler complete its stores to the text before the kernel
       reads it. */
    __asm__ volatile("svc 0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r7) : "memory");
    return r0;
}

static void finish(const char *text, unsigned length, int status) {
    linux_call(4, 1, (long)text, (long)length);
    linux_call(1, status, 0, 0);
    for (;;) {
    }
}

static int same(const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

void qemu_main(const uint32_t *stack) {
    const char *const *argv = (const char *const *)(stack + 1);
    if (stack[0] != 3) finish("usage: <crc32|dot|sort> <rounds>\n", 33, 2);
    unsigned rounds = 0;
    /* Stops at the first non-digit, so "12x" gives 12 and an empty argument gives 0 rounds. */
    for (const char *digit = argv[2]; *digit >= '0' && *digit <= '9'; ++digit) rounds = rounds * 10 + (unsigned)(*digit - '0');
    uint32_t checksum = 0;
    if (same(argv[1], "crc32")) {
        checksum = bench_crc32(rounds);
    } else if (same(argv[1], "dot")) {
        checksum = bench_dot(rounds);
    } else if (same(argv[1], "sort")) {
        checksum = bench_sort(rounds);
    } else {
        finish("unknown kernel\n", 15, 2);
    }
    static char line[] = "checksum 00000000\n";
    for (unsigned i = 0; i < 8; ++i) line[9 + i] = "0123456789abcdef"[(checksum >> (28 - 4 * i)) & 0xF];
    finish(line, sizeof line - 1, 0);
}
