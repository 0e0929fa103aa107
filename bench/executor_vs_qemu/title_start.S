@ The primary thread has nothing to do of its own: the benchmark calls the loops directly.
    .syntax unified
    .arm
    .section .text.start, "ax"
    .global _start
    .type _start, %function
_start:
    svc 0x09
    b .
    .size _start, . - _start
