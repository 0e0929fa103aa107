/*
 * Gathers the observer's call counters and recorded event logs into one object of five keys.
 * Counters are copied, while the event logs are drained through TakeJson, so the call is meant to
 * happen once, after recording has ended: a second call would repeat the counts with empty event
 * arrays.
 */
#include "tavro_native/summary/native_summary_guest_traces.h"

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/session/records/native_widescreen_projection_state.h"

namespace TavroA32Window {

namespace {

using Json = nlohmann::json;

// Starts from an explicit object so that an empty map is written as {} and not as null.
Json CallCounts(const std::map<std::string, std::uint64_t>& counts) {
    Json object = Json::object();
    for (const auto& [name, calls] : counts) object[name] = calls;
    return object;
}

}  // namespace

Json TakeSummaryGuestTraces(NativeWidescreenProjectionState* observer) {
    Json traces = Json::object();
    // Without an observer the same keys are written with zero counts and empty containers, so
    // readers need no special case. A key added to one branch has to be added to the other as
    // well.
    if (observer == nullptr) {
        traces["tulvo_trace"] = {{"init_calls", 0u}, {"update_calls", 0u}, {"draw_calls", 0u}, {"events", Json::array()}};
        traces["ui_lifecycle_trace"] = {{"call_counts", Json::object()}, {"events", Json::array()}};
        traces["game_state_trace"] = {{"update_calls", 0u}, {"events", Json::array()}};
        traces["renderer_queue_events"] = Json::array();
        traces["renderer_queue_call_counts"] = Json::object();
        return traces;
    }
    traces["tulvo_trace"] = {{"init_calls", observer->tulvoInitCalls},
                             {"update_calls", observer->tulvoUpdateCalls},
                             {"draw_calls", observer->tulvoDrawCalls},
                             {"events", observer->tulvoEvents.TakeJson()}};
    traces["ui_lifecycle_trace"] = {{"call_counts", CallCounts(observer->uiLifecycleCallCounts)},
                                    {"events", observer->uiLifecycleEvents.TakeJson()}};
    traces["game_state_trace"] = {{"update_calls", observer->gameStateUpdateCalls},
                                  {"events", observer->gameStateEvents.TakeJson()}};
    traces["renderer_queue_events"] = observer->rendererQueueEvents.TakeJson();
    traces["renderer_queue_call_counts"] = CallCounts(observer->rendererQueueCallCounts);
    return traces;
}

}  // namespace TavroA32Window
