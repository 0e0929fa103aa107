// The "y2r:u" request handler: parameters in, the dispatcher, the completion event, the reply out.

#include "tavro_native/host/y2r/y2r_service.h"

#include <memory>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {

namespace CtrServices {

// Gains are scaled by 256 and offsets by 32, as ConvertImage shifts them: 256 is a gain of 1.0,
// 298 about 1.16, and an offset of -5743 about -179 colour steps.
const std::array<std::array<std::int16_t, 8>, 4> Y2rCoefficients = {{
    {256, 358, 182, 88, 453, -5743, 4334, -7259},
    {256, 403, 119, 47, 475, -6451, 2684, -7505},
    {298, 408, 208, 100, 516, -7134, 4338, -8859},
    {298, 458, 136, 54, 540, -7940, 2460, -9249},
}};

// Low half first: the word 0x00020001 becomes 1, then 2. Y2rWeightsFromHalves is the exact
// inverse.
std::array<std::uint16_t, 16> Y2rWeightsToHalves(const std::array<std::uint32_t, 8>& words) {
    std::array<std::uint16_t, 16> halves{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        halves[2 * i] = static_cast<std::uint16_t>(words[i]);
        halves[2 * i + 1] = static_cast<std::uint16_t>(words[i] >> 16);
    }
    return halves;
}

std::array<std::uint32_t, 8> Y2rWeightsFromHalves(const std::array<std::uint16_t, 16>& halves) {
    std::array<std::uint32_t, 8> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The cast keeps the shift in unsigned arithmetic, since a 16-bit half would otherwise be
        // promoted to int.
        words[i] = halves[2 * i] | (static_cast<std::uint32_t>(halves[2 * i + 1]) << 16);
    }
    return words;
}

}  // namespace CtrServices

NativeA32HostResult NativeA32CtrHostServices::HandleY2rRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext&, const std::optional<std::string>&,
                                                               std::uint32_t command_buffer,
                                                               NativeA32CtrSvcEvent event) {
    const std::uint32_t header = event.detail;
    // Bits 6 to 11 of the header give the parameter count, at most 63. Word 0 is the header
    // itself, so reading starts at word 1.
    std::vector<std::uint32_t> parameters((header >> 6) & 0x3F);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (!ReadCommandWord(memory, command_buffer, static_cast<std::uint32_t>(i + 1), &parameters[i])) {
            return Unserved(std::move(event));
        }
    }
    const auto command = static_cast<std::uint16_t>(header >> 16);
    CtrServices::Y2rReply reply = CtrServices::DispatchY2r(y2r_, command, parameters, memory);
    if (!reply.handled) {
        return Unserved(std::move(event));
    }
    // Created on the first handled command, and before the two steps below, which write to it.
    if (y2r_completion_event_ == nullptr) {
        y2r_completion_event_ = std::make_shared<NativeA32CtrKernelObject>();
        y2r_completion_event_->type = "event:y2r_completion";
    }
    // Clearing comes before signalling, so a reply that asks for both leaves the event signalled.
    if (reply.clear_completion) {
        y2r_completion_event_->available_count = 0;
    }
    if (reply.signal_completion) {
        y2r_completion_event_->available_count = 1;
    }
    // Counted before the handle words are added, because the header counts those separately.
    const auto counted = static_cast<std::uint32_t>(reply.words.size());
    std::optional<std::uint32_t> handle;
    if (reply.return_event_handle) {
        handle = CreateHandle(y2r_completion_event_);
        reply.words.push_back(0);
        reply.words.push_back(*handle);
    }
    // Plain words are counted from bit 6 and the two handle words in the low bits. Command 0xF
    // with one result word and a handle gives 0x000F0042.
    const std::uint32_t reply_header =
        (static_cast<std::uint32_t>(command) << 16) | (counted << 6) | (handle.has_value() ? 2 : 0);
    reply.words.insert(reply.words.begin(), reply_header);
    if (!WriteReplyWords(memory, command_buffer, reply.words)) {
        if (handle.has_value()) {
            CloseHandle(*handle);  // the guest never learnt it
        }
        return Unserved(std::move(event));
    }
    // This reports that the request was served. A failed conversion still gives 0 here, with its
    // error code in the reply words.
    state.r[0] = 0;
    NativeA32HostResult result = Served(std::move(event));
    // Waiters are woken last, once the event count, the reply and r[0] are all in place.
    if (reply.signal_completion) {
        WakeSynchronizationWaiters();
    }
    return result;
}

}  // namespace TavroNativeGame
