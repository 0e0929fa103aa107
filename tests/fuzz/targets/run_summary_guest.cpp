// The run summary's guest snapshot as the guest leaves it: SVC events whose names are guest bytes
// (not always UTF-8), and threads whose stack pointers, thread pointers and arguments are arbitrary
// words, some near the top of the address space. The document must build and dump.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_config.h"
#include "tavro_native/summary/native_summary_guest_snapshot.h"

namespace tavro_fuzz_run_summary_guest {

namespace {

using namespace TavroNativeGame;

using Reader = tavro_fuzz::ByteReader;

// Stands in for the host that the process constructor takes. The target only builds and inspects
// state, so a default result is enough.
class NoServices : public NativeA32HostServices {
public:
    NativeA32HostResult HandleSvc(std::uint32_t, tavro::recomp::a32::GuestState&, NativeA32Memory&,
                                  NativeA32HostContext&) override {
        return {};
    }
};

// Near a region's edges, at the top of the space, or anywhere.
std::uint32_t Bend(std::uint32_t word) {
    // The low two bits pick the range and the upper bits the distance. Case 0 lands at most 255
    // bytes below 0x08010000, the end of the primary stack: 0x10000000 gives 0x0800FFF0.
    switch (word & 3) {
        case 0: return 0x08010000 - (word >> 24);
        // Covers the last 64 bytes of the address space, where adding to the address can wrap.
        case 1: return 0xFFFFFFFF - (word >> 26);
        // Lands inside the data region: 0x00123402 gives 0x00201234.
        case 2: return 0x00200000 + ((word >> 8) & 0x1FFF);
        default: return word;
    }
}

}  // namespace

TAVRO_FUZZ_TARGET(run_summary_guest) {
    Reader in(data, size);
    std::vector<NativeA32CtrSvcEvent> events;
    const std::uint32_t eventCount = in.Byte();
    for (std::uint32_t i = 0; i < eventCount && in.More(); ++i) {
        NativeA32CtrSvcEvent event;
        const std::uint8_t pick = in.Byte();
        // When bit 0 of pick is set, no input byte is consumed for the immediate, so the following
        // fields shift by one byte.
        event.immediate = (pick & 1) != 0 ? 50 : in.Byte();
        event.thread_id = in.Byte() & 7;
        event.handled = (pick & 2) != 0;
        event.pc = in.Word();
        const std::uint32_t length = in.Byte() & 31;
        for (std::uint32_t k = 0; k < length; ++k) event.name.push_back(static_cast<char>(in.Byte()));
        // The two suffixes are independent: a pick of 12 appends both, after whatever raw bytes
        // came before.
        if ((pick & 4) != 0) event.name += "fs:USER";
        if ((pick & 8) != 0) event.name += "file:romfs:Read";
        events.push_back(std::move(event));
    }

    tavro::recomp::a32::Registry registry{};
    NoServices services;
    NativeA32Process process(registry, services);
    std::string error;
    process.MapRegion({"code", 0x00100000, 0x1000, false, true, {}}, &error);
    process.MapRegion({"data", 0x00200000, 0x2000, true, false, {}}, &error);
    // An even byte leaves the process without threads, so the thread list is also built for that
    // case.
    if ((in.Byte() & 1) != 0) {
        NativeA32PrimaryThreadConfig primary;
        primary.entrypoint = 0x00100000;
        primary.stack_base_address = 0x08000000;
        primary.stack_size = 0x10000;
        primary.tls_base_address = 0x1FF82000;
        primary.tls_size = 0x1000;
        primary.priority = 0x30;
        if (process.CreatePrimaryThread(primary, &error)) {
            const std::uint32_t threads = in.Byte() & 3;
            for (std::uint32_t i = 0; i < threads; ++i) {
                NativeA32ThreadConfig thread;
                thread.entrypoint = 0x00100000;
                thread.argument = Bend(in.Word());
                thread.stack_top = 0x08008000;
                thread.priority = 0x20;
                process.CreateThread(thread, &error);
            }
            // Loops over the threads that exist, not the number requested, so the primary is
            // included and a failed CreateThread is not counted. The registers are overwritten
            // after creation, which itself gets ordinary stack values.
            for (std::uint32_t i = 0; i < process.ThreadCount(); ++i) {
                tavro::recomp::a32::GuestState* state = process.ThreadState(i);
                state->r[13] = Bend(in.Word());
                state->thread_pointer = Bend(in.Word());
            }
        }
    }
    // The rest of the input fills the data region from its start, up to 2048 words, so pointers
    // bent into that region can meet words chosen by the input. Words not reached keep their
    // mapped contents.
    for (std::uint32_t offset = 0; offset < 0x2000 && in.More(); offset += 4) {
        process.Memory().Write32(0x00200000 + offset, in.Word());
    }

    nlohmann::json document = TavroA32Window::BuildSummarySvcEventLists(events);
    document["threads"] = TavroA32Window::BuildSummaryThreadList(process);
    // The replace handler is required because the default strict one throws on a string that is
    // not valid UTF-8, and event names are raw bytes.
    const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.empty()) std::abort();
}

}  // namespace tavro_fuzz_run_summary_guest
