// Host state document: the DSP section (component, masks and semaphore, interrupt events by type and
// channel, semaphore event, pipe output bytes). The audio-frame clock is the core's.

#include <nlohmann/json.hpp>

#include "tavro_native/host/state/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;

// Saves the DSP state with byte data as JSON binary values and events as references into the
// kernel-object table. The interrupt events become an array per type holding an array per channel,
// and reading puts them back purely by position. ReadDsp restores everything here but the pipe
// bytes, which ReadDspPipes handles on its own without the object table.
void HostStateDocument::WriteDsp(const Services& services, const CapturedKernelObjects& objects, json& document) {
    const auto& dsp = services.dsp_;
    document["dsp_component"] = json::binary(dsp.dsp_component);
    document["dsp_program_mask"] = dsp.dsp_program_mask;
    document["dsp_data_mask"] = dsp.dsp_data_mask;
    document["dsp_semaphore_mask"] = dsp.dsp_semaphore_mask;
    document["dsp_semaphore_value"] = dsp.dsp_semaphore_value;
    json types = json::array();
    for (const auto& channels : dsp.dsp_interrupt_events) {
        json references = json::array();
        for (const std::shared_ptr<HostKernelObject>& event : channels) {
            references.push_back(objects.Reference(event));
        }
        types.push_back(std::move(references));
    }
    document["dsp_interrupt_events"] = std::move(types);
    document["dsp_semaphore_event"] = objects.Reference(dsp.dsp_semaphore_event);
    json pipes = json::array();
    // Each pipe is a deque, whose bytes are not contiguous, so they are copied front to back into
    // a vector that json::binary can take.
    for (const std::deque<std::uint8_t>& pipe : dsp.dsp_pipe_output) {
        pipes.push_back(json::binary(std::vector<std::uint8_t>(pipe.begin(), pipe.end())));
    }
    document["dsp_pipe_output"] = std::move(pipes);
}

void HostStateDocument::ReadDsp(const json& document, Services& fresh, const RestoredKernelObjects& objects) {
    auto& dsp = fresh.dsp_;
    const json& component = document.at("dsp_component");
    // The type is checked first because get_binary throws on any other JSON type. A document
    // passed through JSON text would fail here, since nlohmann writes binary values there as plain
    // objects.
    if (!component.is_binary()) {
        RejectHostState("DSP component state is invalid");
    }
    dsp.dsp_component.assign(component.get_binary().begin(), component.get_binary().end());
    dsp.dsp_program_mask = HostUnsigned<std::uint16_t>(document, "dsp_program_mask");
    dsp.dsp_data_mask = HostUnsigned<std::uint16_t>(document, "dsp_data_mask");
    dsp.dsp_semaphore_mask = HostUnsigned<std::uint16_t>(document, "dsp_semaphore_mask");
    dsp.dsp_semaphore_value = HostUnsigned<std::uint16_t>(document, "dsp_semaphore_value");
    ReadDspFrameClock(document, fresh);
    const json& types =
        HostArrayOfSize(document, "dsp_interrupt_events", kDspInterruptTypes, "DSP interrupt type count is invalid");
    for (std::size_t type = 0; type < kDspInterruptTypes; ++type) {
        // The outer size check says nothing about the inner arrays, so each one is checked before
        // it is indexed.
        if (!types[type].is_array() || types[type].size() != kDspPipeChannels) {
            RejectHostState("DSP interrupt channel count is invalid");
        }
        for (std::size_t channel = 0; channel < kDspPipeChannels; ++channel) {
            dsp.dsp_interrupt_events[type][channel] = objects.Resolve(types[type][channel]);
        }
    }
    dsp.dsp_semaphore_event = objects.Resolve(document.at("dsp_semaphore_event"));
}

void HostStateDocument::ReadDspPipes(const json& document, Services& fresh) {
    const json& pipes = HostArrayOfSize(document, "dsp_pipe_output", kDspPipeChannels, "DSP pipe count is invalid");
    for (std::size_t i = 0; i < kDspPipeChannels; ++i) {
        if (!pipes[i].is_binary()) {
            RejectHostState("DSP pipe state is invalid");
        }
        // The first byte stored becomes the front of the deque again, which keeps the order of
        // output not yet consumed. An empty binary value gives an empty pipe.
        const auto& bytes = pipes[i].get_binary();
        fresh.dsp_.dsp_pipe_output[i].assign(bytes.begin(), bytes.end());
    }
}

}  // namespace TavroNativeGame
