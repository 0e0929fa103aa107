// The mesh command-packet submit: copies a prepared packet to the title's command-buffer cursor.

#include <cstdint>
#include <vector>

#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

namespace {

// Guest address of the word that holds the write position. The submit reads it once, copies the
// packet there and then stores the position moved on by the packet size.
constexpr std::uint32_t kCommandCursor = 0x54CC4C;
// Far above any packet the title builds; keeps one piece's pending writes bounded.
constexpr std::uint32_t kMaxPacketBytes = 0x10000;

std::uint8_t ExecuteMeshCommandPacketSubmit(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                            const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    const std::uint32_t packet = r.r[0];
    std::uint32_t size = 0;
    std::uint32_t index = 0;
    std::uint32_t source = 0;
    std::uint32_t cursor = 0;
    if (packet == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    if (!piece.Read<std::uint32_t>(packet, 0x10, &size) || !piece.Read<std::uint32_t>(packet, 0x14, &index)) {
        return kBlockReadFailure;
    }
    // Sizes must be whole 8-byte units: 0x18 passes and 0x1C declines. Zero also passes and leaves
    // the cursor where it was.
    if (size % 8 != 0 || size > kMaxPacketBytes || index > 0x3FFFFFFF) {
        return kBlockDecline;
    }
    std::vector<std::uint8_t> bytes;
    if (!piece.Read<std::uint32_t>(packet, 0x08 + 4 * index, &source) ||
        !piece.Read<std::uint32_t>(kCommandCursor, 0, &cursor) || !piece.ReadBytes(source, 0, size, &bytes)) {
        return kBlockReadFailure;
    }
    // The cursor comes from guest memory, so the whole destination range is checked before a write
    // is queued.
    if (!FieldAddress(cursor, 0, size)) {
        return kBlockDecline;
    }
    piece.WriteBytes(cursor, 0, std::move(bytes));
    piece.Write32(kCommandCursor, 0, cursor + size);
    // Leaves the register results of the submit. With cursor 0x1000 and size 0x20, r0 becomes
    // 0x1020 and r2 keeps 0x1000.
    r.r[0] = cursor + size;
    r.r[1] = kCommandCursor;
    r.r[2] = cursor;
    const std::uint8_t code = FinishBlock(piece, result, pc, r.r[14]);
    // Counted after the block has finished, so declined or failed submits don't raise the
    // statistic.
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().renderer_calls;
    }
    return code;
}

}  // namespace

TypedBlockRoutine MeshPacketRoutineFor(std::uint32_t pc) {
    return pc == 0x466E2C ? ExecuteMeshCommandPacketSubmit : nullptr;
}

}  // namespace TavroNativeGame
