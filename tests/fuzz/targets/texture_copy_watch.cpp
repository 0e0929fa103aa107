// The display-transfer fields a guest submits, as the drain's extended diagnostics read them: the
// transfer's document and the guest range its texture copy output is watched over, twice, through a
// view whose one region comes from the input too.

#include <cstdlib>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/session/native_extended_transfer_diagnostics.h"

namespace tavro_fuzz_texture_copy_watch {

namespace {

std::uint32_t Word(const std::uint8_t* data, std::size_t size, std::size_t index) {
    std::uint32_t word = 0;
    if ((index + 1) * 4 <= size) std::memcpy(&word, data + index * 4, 4);
    return word;
}

}  // namespace

TAVRO_FUZZ_TARGET(texture_copy_watch) {
    TavroNativeGame::TavroPicaDisplayTransferSubmission transfer;
    transfer.output_physical_address = Word(data, size, 0);
    transfer.output_address = Word(data, size, 1);
    transfer.output_size = Word(data, size, 2);
    transfer.texture_copy_bytes = Word(data, size, 3);
    transfer.flags = Word(data, size, 4);
    transfer.signal_interrupt = (Word(data, size, 4) & 1) != 0;
    const std::uint32_t regionPhysical = Word(data, size, 5);
    const std::uint32_t regionGuest = Word(data, size, 6);
    const std::uint64_t regionSize = Word(data, size, 7);

    const nlohmann::json document = TavroA32Window::DisplayTransferDocument(transfer, false, true);
    if (document.dump().empty()) std::abort();

    const TavroNativeGame::TavroPicaPhysicalMemoryView view(
        {{regionPhysical, regionGuest, regionSize}},
        [](std::uint32_t, std::uint64_t) { return std::span<const std::uint8_t>(); }, {},
        [](std::uint32_t, std::uint64_t) { return true; });
    TavroNativeGame::NativeA32Memory memory;
    std::vector<TavroNativeGame::NativeA32Memory::WatchRange> ranges;
    TavroA32Window::WatchTextureCopyOutput(transfer, view, memory, ranges);
    TavroA32Window::WatchTextureCopyOutput(transfer, view, memory, ranges);
    if (ranges.size() > 1) std::abort();
    for (const auto& range : ranges) {
        if (range.end <= range.begin) std::abort();
    }
}

}  // namespace tavro_fuzz_texture_copy_watch
