#pragma once

// Pre-decoded guest code: packed operations, blocks of them and the sorted tables of a registry.
// PackedOp crosses the title code module interface (arrays of it reach the block runner).

#include <cstdint>

namespace tavro::recomp::a32 {

struct PackedOp {
    std::uint32_t raw = 0;   // the A32 instruction word as in guest memory
    std::uint32_t meta = 0;  // class, condition and option bits, see below
};

static_assert(sizeof(PackedOp) == 8);

// Fields of PackedOp::meta.
inline constexpr std::uint32_t kMetaClassMask = 0xFF;        // bits 0-7
inline constexpr unsigned kMetaConditionShift = 8;           // bits 8-11; 15 never executes
inline constexpr std::uint32_t kMetaSetFlags = 1u << 12;
inline constexpr std::uint32_t kMetaCall = 1u << 14;
inline constexpr std::uint32_t kMetaWriteBack = 1u << 15;
inline constexpr std::uint32_t kMetaPostIndex = 1u << 16;
inline constexpr std::uint32_t kMetaSubtract = 1u << 17;

// Operation classes (bits 0-7 of meta); 17-255 are skipped.
enum PackedOpClass : std::uint8_t {
    kOpMove = 0,
    kOpMoveAlt = 1,
    kOpAdd = 2,
    kOpSubtract = 3,
    kOpCompare = 4,
    kOpLoadWord = 5,
    kOpStoreWord = 6,
    kOpBranchImmediate = 7,
    kOpBranchRegister = 8,
    kOpSupervisorCall = 9,
    kOpCore = 10,
    kOpCoreSystem = 11,
    kOpCoreAlu = 12,
    kOpCoreMemory = 13,
    kOpVfpTransport = 14,
    kOpVfpScalar = 15,
    kOpFallback = 16,
};

struct Block {
    std::uint32_t address = 0;        // operation i lies at address + 4 * i
    const PackedOp* ops = nullptr;    // not owned
    std::uint32_t opCount = 0;
    std::uint8_t blockKind = 0;       // 1: Dispatch offers the native hook first
};

struct RegistryRegion {
    std::uint32_t first = 0;
    std::uint32_t last = 0;           // inclusive
    const Block* blocks = nullptr;    // sorted by address, one block per address
    std::uint32_t blockCount = 0;
};

struct RegistryFunction {
    std::uint32_t start = 0;
    std::uint32_t end = 0;            // exclusive; ranges may nest
};

// A process-wide identity never handed out before (never 0); see Registry::identity.
std::uint64_t NextRegistryIdentity();

// Read-only while in use; not owned by the executor.
struct Registry {
    const RegistryRegion* regions = nullptr;  // sorted by first, non-overlapping
    std::uint32_t regionCount = 0;
    const RegistryFunction* functions = nullptr;  // sorted by start
    std::uint32_t functionCount = 0;
    // Keys the per-thread block lookup cache together with the region array, so that a registry
    // rebuilt at the same address never meets the blocks cached for its predecessor. Every new
    // registry gets a fresh one; a registry whose region contents are rewritten in place must take
    // a new one (identity = NextRegistryIdentity()).
    std::uint64_t identity = NextRegistryIdentity();
};

}  // namespace tavro::recomp::a32
