@ Entries of the primary thread and of the two sleepers. The process sets the stack pointer and the
@ thread pointer; neither entry may return, so each ends with ExitThread.
    .syntax unified
    .arm
    .section .text.start, "ax"
    .global _start
    .type _start, %function
_start:
    bl refresh_title_main
    svc 0x09
    b .
    .size _start, . - _start

    .text
    .global refresh_title_sleeper_entry
    .type refresh_title_sleeper_entry, %function
refresh_title_sleeper_entry:
    bl refresh_title_sleeper
    svc 0x09
    b .
    .size refresh_title_sleeper_entry, . - refresh_title_sleeper_entry
