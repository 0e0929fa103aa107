// The PICA submission queue's state document on its own (the "pica_submission" section of a
// savestate), read as a JSON text.

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"

namespace {

using namespace TavroNativeGame;
using nlohmann::json;

constexpr std::uint32_t kLinearHeapBase = 0x14000000;
constexpr std::uint32_t kLinearPhysical = 0x20000000;
constexpr std::uint32_t kLinearSize = 0x10000;

struct Queue {
    std::vector<std::uint8_t> linear = std::vector<std::uint8_t>(kLinearSize, 0);
    TavroNativePicaSubmissionQueue queue{
        TavroPicaPhysicalMemoryView({{kLinearPhysical, kLinearHeapBase, kLinearSize}},
                                    [this](std::uint32_t guest, std::uint64_t size) -> std::span<const std::uint8_t> {
                                        if (guest < kLinearHeapBase || guest - kLinearHeapBase + size > linear.size()) {
                                            return {};
                                        }
                                        return std::span<const std::uint8_t>(linear).subspan(guest - kLinearHeapBase, size);
                                    },
                                    nullptr, nullptr),
        false};
};

// A refused document leaves the queue's state as it was, whatever that state was.
void ExpectRefusalKeeps(TavroNativePicaSubmissionQueue& queue, const json& document) {
    const json before = queue.CaptureState();
    std::string error;
    if (queue.RestoreState(document, &error)) return;
    if (error.empty() || queue.CaptureState() != before) std::abort();
}

}  // namespace

// A refused document changes nothing and says why; an accepted one is written, read by a fresh
// queue and written again equal, and a damaged copy of it is refused without touching the state.
TAVRO_FUZZ_TARGET(submission_queue_state) {
    const json document = tavro_fuzz::DecodeJson(data, size);
    if (document.is_discarded()) return;
    Queue first;
    std::string error;
    const json fresh = first.queue.CaptureState();
    if (!first.queue.RestoreState(document, &error)) {
        if (error.empty() || first.queue.CaptureState() != fresh) std::abort();
        return;
    }
    if (!first.queue.IsQuiescent()) return;
    const json captured = first.queue.CaptureState();
    Queue second;
    if (!second.queue.RestoreState(captured, &error) || second.queue.CaptureState() != captured) std::abort();

    // Damaged copies go to the queue that holds the accepted state.
    if (!captured.is_object()) return;
    int damaged = 0;
    for (const auto& [key, value] : captured.items()) {
        if (++damaged > 8) break;
        json copy = captured;
        copy[key] = value.is_string() ? json(7) : json("damaged");
        ExpectRefusalKeeps(second.queue, copy);
        if (second.queue.CaptureState() != captured && !second.queue.RestoreState(captured, &error)) std::abort();
    }
}
