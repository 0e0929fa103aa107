/* Code at 0x100000; writable data in its own page-aligned segment. */
ENTRY(_start)

PHDRS
{
    text PT_LOAD FLAGS(5);
    data PT_LOAD FLAGS(6);
}

SECTIONS
{
    . = 0x00100000;
    .text : {
        *(.text.start)
        *(.text .text.*)
    } :text
    . = ALIGN(0x1000);
    .data : {
        *(.data .data.*)
        *(.rodata .rodata.*)
    } :data
    .bss : {
        *(.bss .bss.* COMMON)
    } :data
    /DISCARD/ : {
        *(.comment) *(.ARM.attributes) *(.ARM.exidx*) *(.note*)
    }
}
