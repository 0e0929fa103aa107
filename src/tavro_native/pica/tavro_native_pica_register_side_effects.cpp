/*
 * Carries out the extra work of writes to PICA data ports: filling lookup tables, default
 * attributes, shader code and uniforms. ApplyShaderRegisterSideEffects picks the target by
 * register id and passes lighting data and the two shader stages to their own methods. The index
 * registers in pica_registers act as cursors that data writes read and advance, so an index has to
 * be set before its data, and the order of data writes decides where each word lands. Values wider
 * than one word gather in a queue until complete.
 */
#include <algorithm>
#include <bit>

#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint16_t kRegProcTexIndex = 0x0AF;
constexpr std::uint16_t kRegFogIndex = 0x0E6;
constexpr std::uint16_t kRegLightingIndex = 0x1C5;
constexpr std::uint16_t kRegGeometryMode = 0x229;
constexpr std::uint16_t kRegGeometryEnable = 0x244;
constexpr std::uint16_t kRegDefaultAttributeIndex = 0x232;
constexpr std::uint16_t kGeometryStageBase = 0x280;
constexpr std::uint16_t kVertexStageBase = 0x2B0;

// Offsets from a stage base, so one routine serves both stages: 0x1B is register 0x29B for the
// geometry stage and 0x2CB for the vertex stage.
constexpr std::uint16_t kStageBooleans = 0x00;
constexpr std::uint16_t kStageFloatConfig = 0x10;
constexpr std::uint16_t kStageProgramAddress = 0x1B;
constexpr std::uint16_t kStageSwizzleAddress = 0x25;

// Keeps bits above the low `bits` and increments the low ones with wrap-around.
std::uint32_t IncrementLow(std::uint32_t value, std::uint32_t bits) {
    // With 8 bits, 0x4FF becomes 0x400: the entry wraps while the table number above it stays.
    // bits must be below 32 for the shift to be defined.
    const std::uint32_t mask = (1u << bits) - 1u;
    return (value & ~mask) | ((value + 1u) & mask);
}

// Appends one word; a queue that already holds what the upload needs (only after restoring such a
// count) is emptied first, so nothing lands outside its four words.
void AppendToQueue(TavroNativePicaFrontend::PackedAttributeQueue& queue, std::uint32_t value,
                   std::uint64_t needed) {
    if (queue.count >= needed || queue.count >= queue.words.size()) {
        queue.count = 0;
    }
    queue.words[queue.count] = value;
    ++queue.count;
}

// The count is a high-water mark: storing at address 9 and then at 2 leaves it at 10. The address
// is not checked here, so callers must bound it first.
void StoreWord(TavroPicaSharedArray<unsigned int, kTavroPicaShaderWordCount>& words, std::uint64_t& count,
               std::uint32_t address, std::uint32_t value) {
    words[address] = value;
    count = std::max<std::uint64_t>(count, static_cast<std::uint64_t>(address) + 1);
}

}  // namespace

void TavroNativePicaFrontend::ApplyShaderRegisterSideEffects(std::uint16_t id, std::uint32_t value) {
    // The eight ports behave alike; the index register, not the port number, chooses the entry.
    if (id >= 0x0B0 && id <= 0x0B7) {
        const std::uint32_t index = pica_registers[kRegProcTexIndex];
        const std::uint32_t entry = index & 0xFFu;
        // Bits 8 to 11 select the table. The first three tables hold 128 entries, so entry 0x85
        // lands at 5. An unlisted selector stores nothing, yet the index still advances.
        switch ((index >> 8) & 0xFu) {
        case 0:
            noise[entry & 0x7Fu] = value;
            break;
        case 2:
            color_map[entry & 0x7Fu] = value;
            break;
        case 3:
            alpha_map[entry & 0x7Fu] = value;
            break;
        case 4:
            color[entry] = value;
            break;
        case 5:
            color_difference[entry] = value;
            break;
        default:
            break;
        }
        pica_registers[kRegProcTexIndex] = IncrementLow(index, 8);
    } else if (id >= 0x0E8 && id <= 0x0EF) {
        const std::uint32_t index = pica_registers[kRegFogIndex];
        fog_lut[index & 0x7Fu] = value;
        // The index counts through 16 bits although only the low 7 address the table, so after
        // 0x7F it reads 0x80 and the next word goes to entry 0.
        pica_registers[kRegFogIndex] = IncrementLow(index, 16);
    } else if (id >= 0x1C8 && id <= 0x1CF) {
        WriteLightingLut(value);
    } else if (id == kRegDefaultAttributeIndex) {
        // Choosing an attribute discards words left from an unfinished one, so the next data word
        // counts as the first of three.
        default_attribute_queue.count = 0;
    } else if (id >= 0x233 && id <= 0x235) {
        AppendToQueue(default_attribute_queue, value, 3);
        if (default_attribute_queue.count == 3) {
            const std::uint32_t index = pica_registers[kRegDefaultAttributeIndex];
            // An index above 14 stores nothing and stays put, while the three words are still
            // consumed. After attribute 14 the index is 15, so later vectors are dropped until it
            // is set again.
            if (index <= 14) {
                default_attributes[index] = DecodePackedFloat24(default_attribute_queue.words);
                pica_registers[kRegDefaultAttributeIndex] = index + 1;
            }
            default_attribute_queue.count = 0;
        }
    } else if (id >= kGeometryStageBase && id < kVertexStageBase) {
        ApplyShaderStageRegisterSideEffects(id, value, kGeometryStageBase, geometry_shader, geometry_uniform_queue,
                                            false);
    } else if (id >= kVertexStageBase && id <= 0x2DF) {
        // While both fields are zero, vertex uploads also go to the geometry stage. This is
        // decided at each write, so changing the mode later does not copy what was uploaded
        // before.
        const bool mirror =
            (pica_registers[kRegGeometryMode] & 3u) == 0 && (pica_registers[kRegGeometryEnable] & 1u) == 0;
        ApplyShaderStageRegisterSideEffects(id, value, kVertexStageBase, vertex_shader, vertex_uniform_queue,
                                            mirror);
    }
}

void TavroNativePicaFrontend::WriteLightingLut(std::uint32_t value) {
    const std::uint32_t index = pica_registers[kRegLightingIndex];
    const std::uint32_t table = (index >> 8) & 0x1Fu;
    if (table <= 23) {
        // Copies the tables before writing when someone else holds them, so that holder keeps the
        // contents it was given.
        if (lighting_luts.use_count() > 1) {
            lighting_luts = std::make_shared<TavroPicaLightingLutState>(*lighting_luts);
        }
        // Index 0x310 selects table 3, entry 16, which is word 784. Tables 24 to 31 skip the store
        // but still advance the entry.
        lighting_luts->words[table * 256 + (index & 0xFFu)] = value;
        lighting_luts->content_hash = 0;
        lighting_luts->content_hash_valid = false;
    }
    pica_registers[kRegLightingIndex] = IncrementLow(index, 8);
}

void TavroNativePicaFrontend::ApplyShaderStageRegisterSideEffects(std::uint16_t id, std::uint32_t value,
                                                                  std::uint16_t base, TavroPicaShaderState& stage,
                                                                  PackedAttributeQueue& queue,
                                                                  bool mirror_to_geometry) {
    const std::uint16_t offset = static_cast<std::uint16_t>(id - base);
    // Only finished results are mirrored; the geometry stage's own queue and cursor registers are
    // left alone.
    TavroPicaShaderState* mirror = mirror_to_geometry ? &geometry_shader : nullptr;
    if (offset == kStageBooleans) {
        for (std::size_t i = 0; i < 16; ++i) {
            stage.boolean_uniforms[i] = ((value >> i) & 1u) != 0;
        }
        if (mirror) {
            mirror->boolean_uniforms = stage.boolean_uniforms;
        }
    } else if (offset >= 0x01 && offset <= 0x04) {
        // The lowest byte comes first: 0x04030201 gives 1, 2, 3, 4.
        const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                                static_cast<std::uint8_t>(value >> 16),
                                                static_cast<std::uint8_t>(value >> 24)};
        stage.integer_uniforms[offset - 1] = bytes;
        if (mirror) {
            mirror->integer_uniforms[offset - 1] = bytes;
        }
    } else if (offset >= 0x11 && offset <= 0x18) {
        // A reference, because the advanced index is written back below. Bit 31 picks the format:
        // four words of 32-bit floats, or three words holding four 24-bit values.
        std::uint32_t& config = pica_registers[base + kStageFloatConfig];
        const bool full_floats = (config >> 31) != 0;
        const std::uint64_t needed = full_floats ? 4 : 3;
        AppendToQueue(queue, value, needed);
        if (queue.count == needed) {
            const std::uint32_t index = config & 0x7Fu;
            // Indices 96 to 127 have no uniform; their vector is dropped but the index moves on.
            if (index <= 95) {
                TavroPicaVec4 vector;
                if (full_floats) {
                    // The first word written is w, the last x.
                    for (std::size_t c = 0; c < 4; ++c) {
                        vector[c] = std::bit_cast<float>(queue.words[3 - c]);
                    }
                } else {
                    vector = DecodePackedFloat24(queue.words);
                }
                stage.float_uniforms[index] = vector;
                if (mirror) {
                    mirror->float_uniforms[index] = vector;
                }
            }
            queue.count = 0;
            // Keeps the format bit and wraps the index within 7 bits, clearing the bits between:
            // 0x8000007F becomes 0x80000000.
            config = (config & 0x80000000u) | ((config + 1u) & 0x7Fu);
        }
    } else if (offset >= 0x1C && offset <= 0x23) {
        std::uint32_t& address = pica_registers[base + kStageProgramAddress];
        // This cursor does not wrap. After 0xFFF it stays at 0x1000 and further words are ignored
        // until the address register is written again.
        if (address <= 0xFFFu) {
            StoreWord(stage.program, stage.program_word_count, address, value);
            if (mirror) {
                StoreWord(mirror->program, mirror->program_word_count, address, value);
            }
            address += 1;
        }
    } else if (offset >= 0x26 && offset <= 0x2D) {
        // Swizzle words follow the same rule with their own cursor, so program and swizzle uploads
        // can be interleaved.
        std::uint32_t& address = pica_registers[base + kStageSwizzleAddress];
        if (address <= 0xFFFu) {
            StoreWord(stage.swizzles, stage.swizzle_word_count, address, value);
            if (mirror) {
                StoreWord(mirror->swizzles, mirror->swizzle_word_count, address, value);
            }
            address += 1;
        }
    }
}

}  // namespace TavroNativeGame
