// The host state document "tavro_native_a32_ctr_host_state_v1": capture in collection order, and the
// all-or-nothing restore into a fresh services object that is moved into the live one at the end.

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "tavro_native/host/state/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;

// Turns the services' whole state into one JSON document and back. Capture first gathers the
// kernel objects into a numbered table, then lets the sections write their members, naming objects
// by number. Restore rebuilds that table first and resolves the numbers against it, so an object
// held in several places is one shared object again. The move assignment then replaces the live
// state in a single step.
NativeA32CtrHostServices& NativeA32CtrHostServices::operator=(NativeA32CtrHostServices&& other) = default;

// The visiting order sets the ids, so reordering the holders renumbers the objects in new
// documents. If handles and waiters supplied 12 objects, the first new one met here becomes 13;
// one already collected keeps its earlier id.
void HostStateDocument::CollectServiceObjects(const Services& services, CapturedKernelObjects& objects) {
    for (const auto* holder : {&services.apt_.apt_lock, &services.apt_.apt_notification_event,
                               &services.apt_.apt_parameter_event, &services.gsp_.gpu_right_owner, &services.gsp_.gsp_interrupt_event,
                               &services.gsp_.gsp_shared_memory, &services.dsp_.dsp_semaphore_event,
                               &services.hid_.hid_shared_memory, &services.y2r_completion_event_}) {
        objects.Collect(*holder);
    }
    for (const auto& channels : services.dsp_.dsp_interrupt_events) {
        for (const std::shared_ptr<HostKernelObject>& event : channels) {
            objects.Collect(event);
        }
    }
    for (const std::shared_ptr<HostKernelObject>& event : services.hid_.hid_events) {
        objects.Collect(event);
    }
}

json NativeA32CtrHostServices::CaptureState() const {
    using Document = HostStateDocument;
    // All three collection passes must finish before the first write: the object table is written
    // once, and the later sections only look ids up in it.
    CapturedKernelObjects objects;
    Document::CollectHandles(*this, objects);
    Document::CollectWaiters(*this, objects);
    Document::CollectServiceObjects(*this, objects);

    json document = json::object();
    document["format"] = kHostStateFormat;
    Document::WriteKernelObjects(objects, document);
    Document::WriteHandles(*this, objects, document);
    Document::WriteWaiters(*this, objects, document);
    Document::WriteCoreScalars(*this, document);
    Document::WriteFs(*this, document);
    Document::WriteApt(*this, objects, document);
    Document::WriteGsp(*this, objects, document);
    Document::WriteDsp(*this, objects, document);
    Document::WriteDspFrameClock(*this, document);
    Document::WriteY2r(*this, objects, document);
    Document::WriteHid(*this, objects, document);
    Document::WriteNdm(*this, document);
    return document;
}

bool NativeA32CtrHostServices::RestoreState(const json& state, NativeA32Process& process, std::string* error) {
    using Document = HostStateDocument;
    // Returns false so that a caller can return its result directly; a null `error` just drops the
    // message.
    const auto fail = [error](std::string message) {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return false;
    };
    if (!state.is_object()) {
        return fail("native CTR host state format is invalid");
    }
    std::string format;
    // A missing key yields the default and is refused by the comparison below, while a non-string
    // value throws and is reported as a decode failure.
    try {
        format = state.value("format", std::string());
    } catch (const std::exception& e) {
        return fail(std::string("native CTR host state decode failed: ") + e.what());
    }
    if (format != kHostStateFormat) {
        return fail("native CTR host state format is invalid");
    }
    try {
        // Copied, not moved, because the live object must keep its configuration if a later read
        // throws.
        NativeA32CtrHostConfig config = config_;
        auto fresh = std::make_unique<NativeA32CtrHostServices>(std::move(config));
        RestoredKernelObjects objects;
        // Has to run before the sections that resolve object references through `objects`.
        Document::ReadKernelObjects(state, *fresh, objects);
        Document::ReadHandles(state, *fresh, objects);
        Document::ReadWaiters(state, *fresh, objects, process);
        Document::ReadFs(state, *fresh);
        Document::ReadCoreScalars(state, *fresh);
        Document::ReadFsArchiveHandle(state, *fresh);
        Document::ReadAptObjects(state, *fresh, objects);
        Document::ReadGsp(state, *fresh, objects);
        Document::ReadAptScalars(state, *fresh);
        Document::ReadDsp(state, *fresh, objects);
        Document::ReadY2r(state, *fresh, objects);
        Document::ReadDspPipes(state, *fresh);
        Document::ReadHid(state, *fresh, objects);
        Document::ReadNdm(state, *fresh);

        // The move below would overwrite this counter, so the live count is carried over: 3
        // unserved requests before a restore are still 3 after it.
        fresh->runtime_profile_.fs_unserved_requests = runtime_profile_.fs_unserved_requests;
        *this = std::move(*fresh);
        return true;
    } catch (const std::exception& e) {
        // Reached with the live members still unassigned when a read throws; unwinding has already
        // destroyed the partly filled `fresh`.
        return fail(std::string("native CTR host state decode failed: ") + e.what());
    }
}

}  // namespace TavroNativeGame
