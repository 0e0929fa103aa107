#pragma once

#include <array>
#include <cstdint>

#include "fast/interpreter/display_list.h"
#include "fast/interpreter/gfx_exec_stack.h"

namespace Fast {

class Interpreter;

// A command handler: true when it moved the slot itself (a jump), false when the walk advances it.
using GfxOpHandler = bool (*)(Interpreter& gfx, GfxCmdSlot* slot);

struct GfxOpcodeEntry {
    const char* name = nullptr;
    GfxOpHandler handler = nullptr;
};
using GfxOpcodeTable = std::array<GfxOpcodeEntry, 256>;

extern const GfxOpcodeTable rdpHandlers;
extern const GfxOpcodeTable vkaHandlers;
extern const GfxOpcodeTable f3dHandlers;
extern const GfxOpcodeTable f3dexHandlers;
extern const GfxOpcodeTable f3dex2Handlers;
extern const GfxOpcodeTable s2dexHandlers;
// The family tables in family-index order.
extern const std::array<const GfxOpcodeTable*, 6> ucode_handlers;

// The family's matrix flag bits and cull bits.
struct GfxUcodeAttributes {
    std::uint8_t mtx_projection;
    std::uint8_t mtx_load;
    std::uint8_t mtx_push;
    std::uint32_t cull_front;
    std::uint32_t cull_back;
    std::uint32_t cull_both;
};
extern const GfxUcodeAttributes f3dexAttrHandler;
extern const GfxUcodeAttributes f3dex2AttrHandler;
extern const std::array<const GfxUcodeAttributes*, 6> ucode_attr_handlers;
// The record of the current family; F3DEX2's for an index above 5.
const GfxUcodeAttributes& CurrentUcodeAttributes();

// The name of the opcode as the walk resolves it; logs as the walk does and is null when nothing
// handles it.
const char* GfxGetOpcodeName(std::int8_t opcode);

}  // namespace Fast
