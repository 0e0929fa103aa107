// The "ir:rst" service: C-stick, ZL and ZR samples in blocks the title asks for, one sample per mapped
// block handle and refresh. The blocks are reachable only through the guest's handles.

#include <array>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/guest_words.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Hands out a block and an event on request, and later writes button and stick samples into the
// mapped blocks. No member keeps a block: WriteIrstSample searches the handle table for objects of
// the block's type, so the type string links the two methods. Ring position and previous buttons
// are read back from the block itself, which lets several blocks advance independently. Initialize
// and shutdown only acknowledge the request and change no sampling state.
constexpr std::uint32_t kGetHandles = 0x00010000;
constexpr std::uint32_t kInitialize = 0x00020080;
constexpr std::uint32_t kShutdown = 0x00030000;

constexpr const char* kIrstBlockType = "shared_memory:ir:rst";
constexpr std::uint64_t kIrstBlockSize = 0x1000;

constexpr std::uint64_t kLatestTick = 0x00;
constexpr std::uint64_t kTickBefore = 0x08;
constexpr std::uint64_t kLatestSlot = 0x10;
constexpr std::uint64_t kRing = 0x18;  // 16-byte entries
constexpr std::uint32_t kRingLength = 8;

}  // namespace

NativeA32HostResult NativeA32CtrHostServices::HandleIrstRequest(GuestState& state, NativeA32Memory& memory,
                                                                NativeA32HostContext&,
                                                                const std::optional<std::string>&,
                                                                std::uint32_t command_buffer,
                                                                NativeA32CtrSvcEvent event) {
    const std::uint32_t header = event.detail;
    bool replied = false;
    if (header == kGetHandles) {
        auto block = std::make_shared<NativeA32CtrKernelObject>();
        block->type = kIrstBlockType;
        block->file_size = kIrstBlockSize;
        // The local reference is moved into the handle, so each request yields a separate block
        // that is found again only through handles_.
        const std::uint32_t block_handle = CreateHandle(std::move(block));
        const std::uint32_t event_handle = CreateHandle("event:ir:rst");
        // 0x43 announces one plain word and three translated ones; the descriptor 0x04000000
        // stands for two handles (1 << 26).
        replied = WriteReplyWords(memory, command_buffer, {0x00010043, 0, 0x04000000, block_handle, event_handle});
        if (!replied) {
            CloseHandle(block_handle);
            CloseHandle(event_handle);
        }
    } else if (header == kInitialize) {
        replied = WriteReplyWords(memory, command_buffer, {0x00020040, 0});
    } else if (header == kShutdown) {
        replied = WriteReplyWords(memory, command_buffer, {0x00030040, 0});
    }
    // Covers both an unknown header and a reply that could not be written.
    if (!replied) {
        return Unserved(std::move(event));
    }
    state.r[0] = 0;
    return Served(std::move(event));
}

bool NativeA32CtrHostServices::WriteIrstSample(NativeA32Memory& memory, std::int16_t x, std::int16_t y,
                                               std::uint32_t buttons) {
    const std::uint64_t tick = system_ticks_;
    // A block named by two records advances twice in one call: from latest slot 3 it fills 4 and
    // 5, and the second entry shows no newly pressed or released buttons.
    for (const NativeA32CtrHandleRecord& record : handles_) {
        if (record.object == nullptr || record.object->type != kIrstBlockType ||
            !record.object->mapped_address.has_value()) {
            continue;
        }
        const std::uint64_t base = *record.object->mapped_address;
        std::uint32_t latest = 0;
        std::uint32_t previous = 0;
        // The slot number comes from guest memory, so it is reduced to 0-7 before it forms an
        // address. A latest slot of 0 puts the next sample in slot 1, and 7 wraps to 0.
        if (!ReadGuestU32(memory, base + kLatestSlot, &latest) ||
            !ReadGuestU32(memory, base + kRing + 16ull * (latest % kRingLength), &previous)) {
            return false;
        }
        const std::uint32_t next = (latest % kRingLength + 1) % kRingLength;
        const std::uint32_t pressed = buttons & ~previous;
        const std::uint32_t released = previous & ~buttons;
        const std::array<std::uint8_t, 16> entry = ButtonRingEntry(buttons, pressed, released, x, y);
        // The latest slot is written last, so it moves on only once the entry is in place. The
        // earlier tick is derived from the current one; at tick 0 the value 1 is stored, because
        // subtracting would wrap.
        if (!WriteHostU64(memory, base + kLatestTick, tick) ||
            !WriteHostU64(memory, base + kTickBefore, tick == 0 ? 1 : tick - 1) ||
            !WriteHostBytesAt(memory, base + kRing + 16ull * next, entry) ||
            !WriteHostU32(memory, base + kLatestSlot, next)) {
            return false;
        }
    }
    return true;
}

}  // namespace TavroNativeGame
