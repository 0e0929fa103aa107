// The PICA submission queue's state document on its own (the "pica_submission" section of a
// savestate), read as a JSON text.

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_linear_queue.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_submission_queue_state {

namespace {

using namespace TavroNativeGame;
using nlohmann::json;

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
    tavro_fuzz::LinearQueue first;
    std::string error;
    const json fresh = first.queue.CaptureState();
    if (!first.queue.RestoreState(document, &error)) {
        if (error.empty() || first.queue.CaptureState() != fresh) std::abort();
        return;
    }
    if (!first.queue.IsQuiescent()) return;
    const json captured = first.queue.CaptureState();
    tavro_fuzz::LinearQueue second;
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

}  // namespace tavro_fuzz_submission_queue_state
