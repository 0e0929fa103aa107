/*
 * Renders the guest's final state as JSON: framebuffers, filtered tails of the supervisor call
 * log, and the threads with the memory their registers point at. The event lists share one
 * backward-scanning helper that differs only by predicate and limit. The thread list combines the
 * process's per-thread records with guest memory read through a bounded word reader. Data that
 * can't be had becomes null, zero or a shorter array, so one bad thread or pointer does not stop
 * the rest.
 */
#include "tavro_native/summary/native_summary_guest_snapshot.h"

#include <map>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/gsp/gsp_service.h"
#include "tavro_native/host/native_a32_ctr_host_config.h"

namespace TavroA32Window {

using TavroNativeGame::NativeA32CtrSvcEvent;
using Json = nlohmann::json;

namespace {

// The supervisor call number, 0x32 in hexadecimal, that marks an event as an IPC request.
constexpr std::uint32_t kIpcRequestCall = 50;

bool Contains(const std::string& name, std::string_view part) { return name.find(part) != std::string::npos; }

// The match is on parts of the event name and ignores the call number, so one event can appear
// both here and in the IPC list.
bool IsFilesystemEvent(const NativeA32CtrSvcEvent& event) {
    return Contains(event.name, "fs:USER") || Contains(event.name, "file:romfs") ||
           Contains(event.name, "file:savedata");
}

// The two exclusions keep frequent calls from filling the limited list. A "file:romfs:Read"
// request is dropped here but still passes IsFilesystemEvent, because its name contains
// "file:romfs".
bool IsListedIpcEvent(const NativeA32CtrSvcEvent& event) {
    return event.immediate == kIpcRequestCall && !Contains(event.name, "file:romfs:Read") &&
           !Contains(event.name, "gsp::Gpu:FlushDataCache");
}

Json EventJson(const NativeA32CtrSvcEvent& event, bool withImmediate) {
    Json value = {{"pc", event.pc},
                  {"thread_id", event.thread_id},
                  {"handled", event.handled},
                  {"name", event.name},
                  {"detail", event.detail}};
    if (withImmediate) value["immediate"] = event.immediate;
    return value;
}

// The last `limit` events that pass, oldest first.
template <typename Predicate>
Json LastMatching(const std::vector<NativeA32CtrSvcEvent>& events, std::size_t limit, bool withImmediate,
                  Predicate matches) {
    // Starting at the end means that without a match the second loop has nothing to visit and the
    // list is an empty array.
    std::size_t start = events.size();
    std::size_t found = 0;
    // Walks backwards to find where the last matches begin, then forwards to emit them in order.
    // With nine events, matches at 1, 4 and 7 and a limit of 2, the scan finds 7, then 4, and
    // stops with start at 4; the second loop writes 4 and 7. Counting i down to 1 and indexing i -
    // 1 avoids wrapping the unsigned index below zero.
    for (std::size_t i = events.size(); i > 0 && found < limit; --i) {
        if (matches(events[i - 1])) {
            start = i - 1;
            ++found;
        }
    }
    Json list = Json::array();
    for (std::size_t i = start; i < events.size(); ++i) {
        if (matches(events[i])) list.push_back(EventJson(events[i], withImmediate));
    }
    return list;
}

// Up to `count` words at base, base + 4, ...; stops at the first unreadable word or at one whose
// address would pass the top of the 32-bit space.
Json ReadWords(TavroNativeGame::NativeA32Memory& memory, std::uint64_t base, std::uint32_t count) {
    Json words = Json::array();
    for (std::uint32_t k = 0; k < count; ++k) {
        // The sum is made in 64 bits so that it can't wrap round to low memory. From base
        // 0xFFFFFFF8 at most two words are read, at 0xFFFFFFF8 and 0xFFFFFFFC; the third address
        // is 0x100000000 and ends the loop.
        const std::uint64_t address = base + 4ull * k;
        if (address > 0xFFFFFFFFull) break;
        std::uint32_t word = 0;
        // Stopping instead of skipping keeps element k of the array equal to the word at base + 4
        // * k.
        if (!memory.Read32(static_cast<std::uint32_t>(address), &word)) break;
        words.push_back(word);
    }
    return words;
}

}  // namespace

Json SummaryFramebufferJson(
    const std::optional<std::pair<TavroNativeGame::NativeA32CtrFramebuffer, std::uint32_t>>& framebuffer) {
    if (!framebuffer) return nullptr;
    const TavroNativeGame::NativeA32CtrFramebuffer& buffer = framebuffer->first;
    return {{"address_left", buffer.address_left},
            {"address_right", buffer.address_right},
            {"stride", buffer.stride},
            {"format", buffer.format},
            {"buffer_index", framebuffer->second}};
}

Json BuildSummarySvcEventLists(const std::vector<NativeA32CtrSvcEvent>& events) {
    std::map<std::uint32_t, const NativeA32CtrSvcEvent*> lastEvents;
    // Later events overwrite earlier ones, which leaves each thread's last call, and the map's
    // ordering gives the ascending ids. The stored pointers refer into `events`, which must not
    // change until they have been rendered.
    for (const NativeA32CtrSvcEvent& event : events) lastEvents[event.thread_id] = &event;
    Json lastByThread = Json::array();
    for (const auto& [id, event] : lastEvents) lastByThread.push_back(EventJson(*event, true));
    // The IPC list leaves out "immediate" because its filter has already fixed that value at 50.
    return {{"recent_svc_events", LastMatching(events, 32, true, [](const NativeA32CtrSvcEvent&) { return true; })},
            {"filesystem_svc_events", LastMatching(events, 64, true, IsFilesystemEvent)},
            {"ipc_svc_events", LastMatching(events, 128, false, IsListedIpcEvent)},
            {"last_svc_by_thread", std::move(lastByThread)}};
}

Json BuildSummaryThreadList(TavroNativeGame::NativeA32Process& process) {
    TavroNativeGame::NativeA32Memory& memory = process.Memory();
    Json threads = Json::array();
    for (std::uint64_t index = 0; index < process.ThreadCount(); ++index) {
        const auto i = static_cast<std::uint32_t>(index);
        const tavro::recomp::a32::GuestState* state = process.ThreadState(i);
        const std::optional<std::uint32_t> argument = process.ThreadArgument(i);
        Json registers = Json::array();
        Json stack = Json::array();
        Json commandBuffer = Json::array();
        Json argumentWords = Json::array();
        // Without a register state the thread is still listed, with pc 0 and empty register, stack
        // and command buffer arrays. Register 13 is the ARM stack pointer, so the 16 words cover
        // the 64 bytes from the top of the stack upwards.
        if (state != nullptr) {
            for (std::uint32_t r : state->r) registers.push_back(r);
            stack = ReadWords(memory, state->r[13], 16);
            // The command buffer lies 0x80 bytes into the thread's local storage: a thread pointer
            // of 0x1FF82000 gives reads from 0x1FF82080. The pointer is widened before the
            // addition so that ReadWords sees an overflow instead of a wrapped address.
            commandBuffer = ReadWords(memory, std::uint64_t{state->thread_pointer} + 0x80u, 12);
        }
        // A missing argument and a zero one are treated alike: both are reported as 0 and neither
        // is followed as a pointer. Any other value is tried as an address, and a plain number
        // that is not readable memory just gives an empty array.
        if (argument.value_or(0) != 0) argumentWords = ReadWords(memory, *argument, 8);
        threads.push_back({{"id", i},
                           {"entry_address", process.ThreadEntryAddress(i).value_or(0)},
                           {"argument", argument.value_or(0)},
                           {"priority", process.ThreadPriority(i).value_or(0)},
                           {"status", process.ThreadStatus(i)},
                           {"pc", state != nullptr ? state->r[15] : 0u},
                           {"registers", std::move(registers)},
                           {"stack", std::move(stack)},
                           {"command_buffer", std::move(commandBuffer)},
                           {"argument_words", std::move(argumentWords)}});
    }
    return threads;
}

}  // namespace TavroA32Window
