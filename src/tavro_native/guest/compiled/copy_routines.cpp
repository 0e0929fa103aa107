// The byte copy and the hand-over of a finished command block.

#include <span>

#include "tavro_native/guest/compiled/routine_support.h"

namespace TavroNativeGame::compiled {
namespace {

// Words of the title: the address of the destination pointer and of the running byte total.
constexpr std::uint32_t kDestinationPointerAddress = 0x2F9E60;
// Both constants are one step away from the value: each names a word that holds an address, and
// that address is read in turn to reach the destination or the total.
constexpr std::uint32_t kByteTotalAddress = 0x2F9C9C;

}  // namespace

// Takes destination, source and length in r0 to r2 and leaves r0 and r1 just past their ranges.
// The registers change only on the handled paths, so a decline leaves the arguments intact for the
// guest's own loop.
Outcome CopyBytes(GuestState& state, NativeA32Memory& memory, TavroManualCompiledFunctionCounters& counters) {
    const std::uint32_t destination = state.r[0];
    const std::uint32_t source = state.r[1];
    const std::uint32_t length = state.r[2];
    if (!Fits(destination, length) || !Fits(source, length)) return Decline();
    // This must come before the overlap test, which would turn equal non-empty ranges into a
    // decline. No byte moves, but the registers still advance.
    if (destination == source) {
        state.r[0] = state.r[1] = destination + length;
        return Handled(0);
    }
    if (length != 0) {
        if (!Disjoint(destination, length, source, length)) {
            // The guest's own loop has a defined order for overlapping copies; leave those to it.
            ++counters.memcpy_overlap_fallbacks;
            counters.memcpy_overlap_bytes += length;
            ++(source < destination ? counters.memcpy_destination_after_source_fallbacks
                                    : counters.memcpy_destination_before_source_fallbacks);
            return Decline();
        }
        if (!memory.IsWritable(destination, length)) return Decline();
        const std::uint8_t* bytes = memory.GetReadPointer(source, length);
        if (bytes == nullptr || !memory.WriteBytes(destination, std::span<const std::uint8_t>(bytes, length))) {
            return Decline();
        }
    }
    state.r[0] = destination + length;
    state.r[1] = source + length;
    return Handled(length);
}

// Appends the block named by the record in r0 and adds its count to the running total. The source
// pointer is picked by index: index 0 reads record + 8, index 1 reads record + 12.
Outcome HandOverCommandBlock(GuestState& state, NativeA32Memory& memory) {
    const std::uint32_t record = state.r[0];
    std::uint32_t count_word = 0;
    std::uint32_t index = 0;
    std::uint32_t pointer = 0;
    std::uint32_t total_address = 0;
    std::uint32_t destination = 0;
    std::uint32_t total = 0;
    std::uint32_t source = 0;
    if (!memory.Read32(record + 16, &count_word) || !memory.Read32(record + 20, &index) ||
        !memory.Read32(kDestinationPointerAddress, &pointer) || !memory.Read32(kByteTotalAddress, &total_address) ||
        !memory.Read32(pointer, &destination) || !memory.Read32(total_address, &total) ||
        !memory.Read32(record + 8 + 4 * index, &source)) {
        return Decline();
    }
    const auto count = static_cast<std::int32_t>(count_word);
    // The count is signed, so a negative one copies nothing, like 0 to 7. Otherwise it is rounded
    // down to a multiple of 8: 23 copies 16 bytes.
    const std::uint64_t copied = count < 8 ? 0 : static_cast<std::uint64_t>(count) & ~std::uint64_t{7};
    if (copied != 0) {
        // The guest's loop reads one word past the copied size.
        const std::uint64_t read = copied + 4;
        // The total was loaded before the copy and is stored after it, so its word must lie
        // outside the destination or the copy would overwrite it in between.
        if (!Fits(source, read) || !Fits(destination, copied) || !Disjoint(source, read, destination, copied) ||
            !memory.IsMapped(source, read) || !memory.IsWritable(destination, copied) ||
            !memory.IsWritable(total_address, 4) || !Disjoint(total_address, 4, destination, copied)) {
            return Decline();
        }
        const std::uint8_t* bytes = memory.GetReadPointer(source, read);
        if (bytes == nullptr || !memory.WriteBytes(destination, std::span<const std::uint8_t>(bytes, copied))) {
            return Decline();
        }
    } else if (!memory.IsWritable(total_address, 4)) {
        return Decline();
    }
    // The total grows by the full count, not by the copied size: a count of 23 copies 16 bytes and
    // adds 23.
    const std::uint32_t new_total = total + count_word;
    if (!memory.Write32(total_address, new_total)) return Decline();
    state.r[0] = new_total;
    state.r[1] = total_address;
    state.r[2] = total;
    return Handled(copied);
}

}  // namespace TavroNativeGame::compiled
