// The title's renderer queues as the run summary reads them when the document is written: arbitrary
// words in a region that may end anywhere inside the two records or the command words, or that sits
// at the top of the address space. Every key must be there and the lists within their sizes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/summary/native_summary_renderer_command_queue.h"

namespace tavro_fuzz_run_summary_renderer_queues {

TAVRO_FUZZ_TARGET(run_summary_renderer_queues) {
    std::size_t at = 0;
    const auto byte = [&] { return at < size ? data[at++] : std::uint8_t{0}; };
    TavroNativeGame::NativeA32Memory memory;
    std::string error;
    // A region from 0x5B9000 whose length ends at any word up to past the command words.
    const std::uint32_t length = 4u * (1u + ((std::uint32_t{byte()} << 8 | byte()) % 0x180));
    memory.MapRegion({"renderer", 0x5B9000, length, true, false, {}}, &error);
    const std::uint32_t top = 0xFFFFFFFF - 4u * (byte() % 16) - 3u;
    memory.MapRegion({"top", 0xFFFFF000, 0x1000, true, false, {}}, &error);
    for (std::uint32_t offset = 0x3A8; offset < length && at < size; offset += 4) {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i) word |= std::uint32_t{byte()} << (8 * i);
        memory.Write32(0x5B9000 + offset, word);
    }

    const nlohmann::json state = TavroA32Window::BuildSummaryRendererCommandQueueState(&memory);
    if (state.size() != 3 || state.at("submission").size() != 10 || state.at("completion").size() != 10) std::abort();
    if (state.at("submission").at("words").size() > 13 || state.at("command_words").size() > 9) std::abort();
    const std::uint32_t highAddress = top & ~3u;
    const nlohmann::json high = TavroA32Window::BuildSummaryRendererQueueRecord(memory, highAddress);
    // No word past the top of the space.
    if (high.at("words").size() * 4 > (std::uint64_t{1} << 32) - highAddress) std::abort();
    if (state.dump().empty() || high.dump().empty()) std::abort();
}

}  // namespace tavro_fuzz_run_summary_renderer_queues
