/* Code at 0x100000; read-only data and writable data each in their own page-aligned segment. */
ENTRY(_start)

PHDRS
{
    text PT_LOAD FLAGS(5);
    rodata PT_LOAD FLAGS(4);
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
    .rodata : {
        *(.rodata .rodata.*)
    } :rodata
    . = ALIGN(0x1000);
    .data : {
        *(.data .data.*)
    } :data
    .bss : {
        *(.bss .bss.* COMMON)
    } :data
    /DISCARD/ : {
        *(.comment) *(.ARM.attributes) *(.ARM.exidx*) *(.note*)
    }
}
