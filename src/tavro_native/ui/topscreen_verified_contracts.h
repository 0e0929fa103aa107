#pragma once

// The verified contracts with which the top-screen profile adapts the title's own interface to the
// wide main screen without touching compiled code: layout words of guest memory compared with their
// expected values and replaced, the runtime quad streams the title built from them recomputed, and
// the guest code addresses at which the session's top-screen handler jumps or loads a constant.
// Nothing here keeps state; the tables are constant data.

#include <cstdint>
#include <span>
#include <string>

namespace TavroNativeGame {

class NativeA32Memory;

// Consecutive little-endian words from `address`; only the first `count` of each pair are used.
struct TopScreenVerifiedLayoutPatch {
    const char* name = "";
    std::uint32_t address = 0;
    std::uint8_t count = 0;
    std::uint32_t expected[2]{};
    std::uint32_t replacement[2]{};
};

// Offsets are within the owner record; the four arrays hold one pair of floats per quad.
struct TopScreenRuntimeQuadStream {
    const char* name = "";
    std::uint32_t owner = 0;
    std::uint16_t geometry_offset = 0;
    std::uint16_t positions_offset = 0;
    std::uint16_t sizes_offset = 0;
    std::uint16_t texture_origins_offset = 0;
    std::uint16_t texture_sizes_offset = 0;
    std::uint16_t quads = 0;
};

struct TopScreenControlFlowContract {
    std::uint32_t address = 0;
    std::uint32_t target = 0;  // where the title's control flow continues
    const char* name = "";
};

struct TopScreenFloatLoadContract {
    std::uint32_t address = 0;
    std::uint8_t register_index = 0;  // VFP single register s<index>
    std::uint32_t value = 0;          // bits of the float
    const char* name = "";
};

// Filled on success only.
struct TopScreenLayoutApplyStats {
    std::uint32_t contracts = 0;
    std::uint32_t verified_words = 0;
    std::uint32_t changed_words = 0;  // held the expected value and the replacement differs
    std::uint32_t words = 0;          // written, including words that already held their replacement
};

struct StagedTopScreenGeometryWord {
    std::uint32_t address = 0;
    std::uint32_t value = 0;
};

// Filled on success only.
struct TopScreenRuntimeGeometryApplyStats {
    std::uint32_t streams = 0;
    std::uint32_t rebound_streams = 0;
    std::uint32_t skipped_streams = 0;  // the title has not built them yet
    std::uint32_t rebound_quads = 0;
    std::uint32_t staged_words = 0;
};

struct TopScreenTitleLogoFadeHoldResult {
    std::uint32_t r0 = 0;
    std::uint32_t r1 = 0;
    std::uint32_t next_pc = 0;
};

std::span<const TopScreenVerifiedLayoutPatch> TopScreenVerifiedLayoutPatches();
std::span<const TopScreenRuntimeQuadStream> TopScreenVerifiedRuntimeQuadStreams();
std::span<const TopScreenControlFlowContract> TopScreenVerifiedControlFlowContracts();
std::span<const TopScreenFloatLoadContract> TopScreenVerifiedFloatLoadContracts();
std::span<const std::uint32_t> TopScreenItemDispatchEntries();

// Every word of every row is read and compared before the first write, so a foreign image is refused
// untouched; words that already hold their replacement pass, so a second application changes nothing.
bool ApplyTopScreenVerifiedLayout(NativeA32Memory& memory, TopScreenLayoutApplyStats* stats, std::string* error);

// Recomputes the title's quad buffers from the patched layout arrays and clears the filter words of
// the Gear page's texture stages; every word is staged and checked before any is written.
bool RebindTopScreenVerifiedRuntimeGeometry(NativeA32Memory& memory, TopScreenRuntimeGeometryApplyStats* stats,
                                            std::string* error);

// True, with the target when `target` is not null, at one of the control-flow addresses.
bool ResolveTopScreenControlFlow(std::uint32_t pc, std::uint32_t* target);
// True, with the register and the value bits where their pointers are not null, at a float-load address.
bool ResolveTopScreenFloatLoad(std::uint32_t pc, std::uint8_t* register_index, std::uint32_t* value);

// Holds the title logo at its faded state: r4 is `logo`, r5 `fade_state`, the bits of s16 `fade_value`.
bool ApplyTopScreenTitleLogoFadeHold(NativeA32Memory& memory, std::uint32_t logo, std::uint32_t fade_state,
                                     std::uint32_t fade_value, TopScreenTitleLogoFadeHoldResult* result,
                                     std::string* error);

// Low 32 bits: `value_bits`; high 32 bits: the value scaled by percent (the same bits at 100).
std::uint64_t ResolveTopScreenCameraNormal1Scalar(std::uint32_t value_bits, std::uint8_t percent);

}  // namespace TavroNativeGame
