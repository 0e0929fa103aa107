"""A32 instruction word -> packed-operation metadata word (class in bits 0-7, condition in 8-11).

Common integer operations get the executor's inline classes. The other data-processing, multiply
and extend words go straight to the core arithmetic, the other loads and stores straight to the core
memory operations (for these words both give what the whole core chain gives, without trying the
decoders before them); the remaining integer words go to the whole core chain, VFP words to the VFP
transport or arithmetic, and words known to be data (literal pools) to the no-implementation class,
so that executing data is reported instead of run.
"""

MOVE, ADD, SUBTRACT, COMPARE = 0, 2, 3, 4
LOAD_WORD, STORE_WORD = 5, 6
BRANCH, BRANCH_REGISTER, SUPERVISOR_CALL = 7, 8, 9
CORE, CORE_ALU, CORE_MEMORY = 10, 12, 13
VFP_TRANSPORT, VFP_SCALAR, NO_IMPLEMENTATION = 14, 15, 16

ALWAYS = 14


def _meta(op_class, condition):
    return op_class | (condition << 8)


def _bit(word, index):
    return (word >> index) & 1


def _is_data_processing(word):
    group = (word >> 25) & 7
    opcode = (word >> 21) & 0xF
    sets_flags = _bit(word, 20)
    if group == 0:
        if _bit(word, 4) and _bit(word, 7):
            return False  # multiplies and the halfword, doubleword and exclusive transfers
    elif group != 1:
        return False
    # Tests without S are the miscellaneous space (MRS, MSR, BX, CLZ, MOVW, MOVT, hints).
    return not (8 <= opcode <= 11 and not sets_flags)


def _data_processing_class(word):
    opcode = (word >> 21) & 0xF
    sets_flags = _bit(word, 20)
    writes_pc = ((word >> 12) & 0xF) == 15
    if opcode == 10:
        return COMPARE
    if writes_pc and sets_flags:
        return CORE_ALU  # the inline classes refuse flag-setting writes to r15
    return {13: MOVE, 4: ADD, 2: SUBTRACT}.get(opcode, CORE_ALU)


def _is_multiply_or_extend(word):
    return ((word & 0x0FC000F0) == 0x00000090  # MUL, MLA
            or (word & 0x0F8000F0) == 0x00800090  # the long multiplies
            or (word & 0x0FF000F0) in (0x06A00070, 0x06B00070, 0x06E00070, 0x06F00070))  # SXTB ... UXTAH


def _is_other_transfer(word):
    group = (word >> 25) & 7
    if group == 4:
        return True  # load and store multiple
    return group == 0 and _bit(word, 7) and _bit(word, 4) and ((word >> 5) & 3) != 0  # halfword, doubleword


def _single_word_class(word):
    group = (word >> 25) & 7
    if group not in (2, 3) or (group == 3 and _bit(word, 4)):
        return None
    if _bit(word, 22):
        return CORE_MEMORY  # byte transfers
    pre_indexed, write_back = _bit(word, 24), _bit(word, 21)
    if not pre_indexed and write_back:
        return CORE_MEMORY  # the unprivileged forms
    if ((word >> 16) & 0xF) == 15 and (write_back or not pre_indexed):
        return CORE_MEMORY
    return LOAD_WORD if _bit(word, 20) else STORE_WORD


def classify(word):
    """Metadata word of one instruction word."""
    condition = word >> 28
    if condition == 15:
        return _meta(CORE, ALWAYS)  # the unconditional space: barriers, CLREX, preloads
    group = (word >> 25) & 7
    coprocessor = (word >> 8) & 0xF
    if (word & 0x0F000000) == 0x0F000000:
        return _meta(SUPERVISOR_CALL, condition)
    if group == 5:
        return _meta(BRANCH, condition)
    if (word & 0x0FFFFFD0) == 0x012FFF10:
        return _meta(BRANCH_REGISTER, condition)
    if coprocessor in (10, 11) and group == 6:
        return _meta(VFP_TRANSPORT, condition)
    if coprocessor in (10, 11) and group == 7 and not _bit(word, 24):
        return _meta(VFP_TRANSPORT if _bit(word, 4) else VFP_SCALAR, condition)
    if _is_data_processing(word):
        return _meta(_data_processing_class(word), condition)
    single = _single_word_class(word)
    if single is not None:
        return _meta(single, condition)
    if _is_multiply_or_extend(word):
        return _meta(CORE_ALU, condition)
    if _is_other_transfer(word):
        return _meta(CORE_MEMORY, condition)
    return _meta(CORE, condition)


def data_meta():
    """Metadata of a word that is data, not code."""
    return _meta(NO_IMPLEMENTATION, ALWAYS)


def branch_target(address, word):
    """Target of a B or BL word at address, or None."""
    if word >> 28 == 15 or ((word >> 25) & 7) != 5:
        return None
    offset = word & 0xFFFFFF
    if offset & 0x800000:
        offset -= 0x1000000
    return (address + 8 + offset * 4) & 0xFFFFFFFF


def ends_block(word):
    """True when control may leave the straight line after this word."""
    if word >> 28 == 15:
        return ((word >> 25) & 7) == 5  # BLX immediate
    op_class = classify(word) & 0xFF
    if op_class in (BRANCH, BRANCH_REGISTER, SUPERVISOR_CALL):
        return True
    if op_class in (VFP_TRANSPORT, VFP_SCALAR):
        return False
    if ((word >> 25) & 7) == 4 and _bit(word, 20) and _bit(word, 15):
        return True  # load multiple including r15
    return ((word >> 12) & 0xF) == 15  # a write to r15 (stores of r15 only split the block)
