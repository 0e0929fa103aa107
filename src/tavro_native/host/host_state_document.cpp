// The host state document "tavro_native_a32_ctr_host_state_v1": capture in collection order, and the
// all-or-nothing restore into a fresh services object that is moved into the live one at the end.

#include <exception>
#include <utility>

#include "tavro_native/host/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;

// Saves the services' state as a JSON document and rebuilds it from one. Capture first collects
// the kernel objects reached from handles and waiters, then writes that table and the records that
// refer to it. Restore reads in the same order into a separate services object and finishes with
// this move assignment, so a decoding exception leaves the live services object unchanged.
NativeA32CtrHostServices& NativeA32CtrHostServices::operator=(NativeA32CtrHostServices&& other) = default;

json NativeA32CtrHostServices::CaptureState() const {
    using Document = HostStateDocument;
    CapturedKernelObjects objects;
    Document::CollectHandles(*this, objects);
    Document::CollectWaiters(*this, objects);

    json document = json::object();
    document["format"] = kHostStateFormat;
    Document::WriteKernelObjects(objects, document);
    Document::WriteHandles(*this, objects, document);
    Document::WriteWaiters(*this, objects, document);
    Document::WriteCoreScalars(*this, document);
    Document::WriteDspFrameClock(*this, document);
    return document;
}

bool NativeA32CtrHostServices::RestoreState(const json& state, NativeA32Process& process, std::string* error) {
    using Document = HostStateDocument;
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
    try {
        // Throws when the field exists but is not a string, which is why this lookup has its own
        // try block.
        format = state.value("format", std::string());
    } catch (const std::exception& e) {
        return fail(std::string("native CTR host state decode failed: ") + e.what());
    }
    if (format != kHostStateFormat) {
        return fail("native CTR host state format is invalid");
    }
    try {
        // Configuration is taken from the live object, not from the document.
        NativeA32CtrHostConfig config = config_;
        auto fresh = std::make_unique<NativeA32CtrHostServices>(std::move(config));
        RestoredKernelObjects objects;
        // Objects must come first: the handle and waiter readers receive this table to resolve
        // their references.
        Document::ReadKernelObjects(state, *fresh, objects);
        Document::ReadHandles(state, *fresh, objects);
        Document::ReadWaiters(state, *fresh, objects, process);
        Document::ReadCoreScalars(state, *fresh);
        Document::ReadDspFrameClock(state, *fresh);

        // Carried over because the move below replaces the whole profile; this count therefore
        // continues across a restore.
        fresh->runtime_profile_.fs_unserved_requests = runtime_profile_.fs_unserved_requests;
        *this = std::move(*fresh);
        return true;
    } catch (const std::exception& e) {
        return fail(std::string("native CTR host state decode failed: ") + e.what());
    }
}

}  // namespace TavroNativeGame
