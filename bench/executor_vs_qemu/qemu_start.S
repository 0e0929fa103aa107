@ Process entry under qemu-arm: the C side reads argc and argv from the initial stack.
    .syntax unified
    .arm
    .section .text.start, "ax"
    .global _start
    .type _start, %function
_start:
    mov r0, sp
    bl qemu_main
    b .
    .size _start, . - _start
