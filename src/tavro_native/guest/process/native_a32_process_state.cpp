// The process state document "tavro_native_a32_process_state_v1" and the process fingerprint.

#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/fnv1a64.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/guest/state_document_numbers.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::FallbackReason;
using tavro::recomp::a32::GuestState;
using nlohmann::json;

namespace {

constexpr const char* kProcessStateFormat = "tavro_native_a32_process_state_v1";
// These limits are checked on the 64-bit value before it is narrowed to a byte or cast to an enum.
// Without them a status of 256 would wrap to 0 and look valid.
constexpr std::uint64_t kMaxThreadStatus = 5;
constexpr std::uint64_t kMaxHostAction = 3;
constexpr std::uint64_t kMaxExitKind = 8;
constexpr std::uint64_t kMaxFallbackReason = 4;

// A document-level rejection with its fixed message (as opposed to a decode failure).
struct Rejected {
    // Each throw uses a string literal, so the pointer stays valid while the stack unwinds to the
    // handler in Restore.
    const char* message;
};

// at() throws for an absent key, so an absent number ends as a decode failure in Restore and is
// not replaced by a default.
template <typename T>
T Field(const json& object, const char* key) {
    return ReadDocumentNumber<T>(object.at(key), key);
}

// The keys must stay in step with DecodeRegisters, which requires every one of them.
// exclusive_valid is written as a boolean, so a nonzero flag comes back as exactly 1.
json CaptureRegisters(const GuestState& state) {
    return {{"r", state.r},
            {"cpsr", state.cpsr},
            {"fpscr", state.fpscr},
            {"thread_pointer", state.thread_pointer},
            {"vfp", state.vfp},
            {"exclusive_address", state.exclusive_address},
            {"exclusive_token", state.exclusive_token},
            {"exclusive_size", state.exclusive_size},
            {"exclusive_valid", state.exclusive_valid != 0}};
}

// N comes from the destination array, so the document must hold exactly that many words; a shorter
// or longer array throws. A bad element can leave out half filled, which is harmless to the
// process because Restore decodes into locals.
template <std::size_t N>
void ReadWords(const json& array, const char* key, std::uint32_t (&out)[N]) {
    if (!array.is_array() || array.size() != N) {
        throw std::out_of_range(std::string("value of ") + key + " is not an array of " + std::to_string(N));
    }
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = ReadDocumentNumber<std::uint32_t>(array[i], key);
    }
}

// False for a document that reads but is not a valid state; decode errors throw.
bool DecodeRegisters(const json& document, GuestState& state) {
    if (!document.is_object()) {
        return false;
    }
    // Starting from a fresh state gives default values to anything the document does not carry and
    // drops what the caller had in the object.
    state = GuestState{};
    ReadWords(document.at("r"), "r", state.r);
    state.cpsr = Field<std::uint32_t>(document, "cpsr");
    state.fpscr = Field<std::uint32_t>(document, "fpscr");
    state.thread_pointer = Field<std::uint32_t>(document, "thread_pointer");
    ReadWords(document.at("vfp"), "vfp", state.vfp);
    state.exclusive_address = Field<std::uint32_t>(document, "exclusive_address");
    state.exclusive_token = Field<std::uint64_t>(document, "exclusive_token");
    const auto exclusive_size = Field<std::uint64_t>(document, "exclusive_size");
    // get<bool> throws for a value that is not a JSON boolean, so the numbers 0 and 1 are not
    // accepted here.
    state.exclusive_valid = document.at("exclusive_valid").get<bool>() ? 1 : 0;
    // Tested before the cast to a byte: 264 would otherwise be stored as 8 and pass for a valid
    // size.
    if (exclusive_size > 8) {
        return false;
    }
    state.exclusive_size = static_cast<std::uint8_t>(exclusive_size);
    return true;
}

// Hashes the first kHashedBytes bytes of the struct as they lie in memory. The result therefore
// depends on the field order and the host byte order, and moving a field within GuestState changes
// the fingerprint of an unchanged guest.
void HashState(Fnv1a64& hash, const GuestState& state) {
    hash.Add(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&state), GuestState::kHashedBytes));
}

}  // namespace

json NativeA32Process::CaptureState() const {
    return Capture(memory_.CaptureState());
}

// Only the memory part differs from the overload above: memoryImages is passed on to the memory
// capture, and the process fields are built by the same Capture.
json NativeA32Process::CaptureState(std::vector<std::span<const std::uint8_t>>& memoryImages) const {
    return Capture(memory_.CaptureState(memoryImages));
}

// Takes the finished memory document by value and moves it into the result. Secondary threads are
// written in table order, which is the order of ids that Restore insists on. Callbacks and timing
// counters are not part of the document.
json NativeA32Process::Capture(json memory) const {
    json secondary = json::array();
    for (const SecondaryThread& thread : secondary_threads_) {
        secondary.push_back({{"id", thread.id},
                             {"priority", thread.priority},
                             {"entry_address", thread.entry_address},
                             {"argument", thread.argument},
                             {"state", CaptureRegisters(thread.state)},
                             {"status", thread.status}});
    }
    // Null stands for no resume address, which keeps it distinct from a resume at address 0.
    const json resume_pc = pending_.result.resume_pc ? json(*pending_.result.resume_pc) : json(nullptr);
    json pending = {{"active", pending_.active},
                    {"action", pending_.result.action},
                    {"resume_pc", resume_pc},
                    {"detail", pending_.result.detail},
                    {"error", pending_.result.error},
                    {"exit_kind", pending_.exit.kind},
                    {"exit_pc", pending_.exit.pc},
                    {"exit_reason", static_cast<std::uint8_t>(pending_.exit.reason)},
                    {"exit_detail", pending_.exit.detail}};
    return {{"format", kProcessStateFormat},
            {"memory", std::move(memory)},
            {"primary_thread_state", CaptureRegisters(primary_state_)},
            {"primary_thread_status", primary_status_},
            {"primary_thread_priority", primary_priority_},
            {"primary_thread_entry_address", primary_entry_address_},
            {"primary_thread_argument", primary_argument_},
            {"current_thread_id", current_thread_id_},
            {"tls_base_address", tls_base_address_},
            {"tls_size", tls_size_},
            {"next_tls_offset", next_tls_offset_},
            {"secondary_threads", std::move(secondary)},
            {"pending_fallback", std::move(pending)}};
}

// Holds the process fields that a successful Restore overwrites, so that PutBack can bring them
// back. A new field of saved state has to be added here and in Capture, Restore, PutBack and
// StateFingerprint, or it would be lost or go unnoticed on one of those paths.
struct NativeA32Process::Replaced::Held {
    NativeA32Memory memory;
    GuestState primary_state{};
    std::uint8_t primary_status = 0;
    std::uint32_t primary_priority = 0;
    std::uint32_t primary_entry_address = 0;
    std::uint32_t primary_argument = 0;
    std::uint32_t current_thread_id = 0;
    std::uint32_t tls_base_address = 0;
    std::uint64_t tls_size = 0;
    std::uint64_t next_tls_offset = 0;
    std::deque<SecondaryThread> secondary_threads;
    PendingHostResult pending;
};

// The constructor and destructor are defined after Held because deleting the held object needs its
// complete type.
NativeA32Process::Replaced::Replaced() = default;
NativeA32Process::Replaced::~Replaced() = default;

// Without a Replaced object the previous state is gone once this succeeds; a failure leaves the
// process as it was.
bool NativeA32Process::RestoreState(const json& document, std::string* error) {
    return Restore(document, error, nullptr, false, nullptr);
}

// On success replaced receives the previous state, ready for PutBack. On failure neither the
// process nor replaced changes.
bool NativeA32Process::RestoreState(const json& document, std::string* error, Replaced& replaced) {
    return Restore(document, error, &replaced, false, nullptr);
}

// Handing over the document lets the memory restore move data out of it. The memory part is read
// first, so the document may already be partly emptied when a later check fails; the caller should
// not reuse it after a false result.
bool NativeA32Process::RestoreState(json&& document, std::string* error, Replaced& replaced, RegionImage* image) {
    return Restore(document, error, &replaced, true, image);
}

// Undoes a successful Restore by moving the held state back, which discards the state that was
// restored. Held is released at the end, so a second call with the same object returns at the
// first test and does nothing.
void NativeA32Process::PutBack(Replaced& replaced) {
    if (!replaced.held_) {
        return;
    }
    Replaced::Held& held = *replaced.held_;
    memory_ = std::move(held.memory);
    primary_state_ = held.primary_state;
    primary_status_ = held.primary_status;
    primary_priority_ = held.primary_priority;
    primary_entry_address_ = held.primary_entry_address;
    primary_argument_ = held.primary_argument;
    current_thread_id_ = held.current_thread_id;
    tls_base_address_ = held.tls_base_address;
    tls_size_ = held.tls_size;
    next_tls_offset_ = held.next_tls_offset;
    secondary_threads_ = std::move(held.secondary_threads);
    pending_ = std::move(held.pending);
    // The counters were not held, so they restart from zero and do not mix calls made under two
    // different states.
    timing_ = NativeA32ProcessTimingStats{};
    replaced.held_.reset();
}

// Works in two phases. The first decodes and checks the whole document into local variables, and a
// failure there leaves the process untouched. The second moves the locals into the members. A new
// check belongs in the first phase, since a failure in the second would leave a mix of old and new
// state.
bool NativeA32Process::Restore(const json& document, std::string* error, Replaced* replaced, bool takeImages,
                               RegionImage* image) {
    const auto fail = [error](std::string message) {
        if (error != nullptr) {
            *error = std::move(message);
        }
        return false;
    };
    try {
        if (!document.is_object()) {
            throw Rejected{"native A32 process state format is invalid"};
        }
        // A missing key reads as the empty text, which never matches; a value that is not text is a
        // decode failure, as in the memory document.
        if (document.value("format", std::string()) != kProcessStateFormat) {
            throw Rejected{"native A32 process state format is invalid"};
        }
        NativeA32Memory memory;
        const json& memory_document = document.at("memory");
        // Taking is allowed only when the caller handed the whole document over.
        const bool memory_restored =
            takeImages ? memory.RestoreState(std::move(const_cast<json&>(memory_document)), error, image)
                       : memory.RestoreState(memory_document, error);
        // The memory restore was given error itself, so no second message is written over its own.
        if (!memory_restored) {
            return false;
        }
        GuestState primary_state{};
        if (!DecodeRegisters(document.at("primary_thread_state"), primary_state)) {
            throw Rejected{"native A32 primary thread state is invalid"};
        }
        const auto primary_status = Field<std::uint64_t>(document, "primary_thread_status");
        if (primary_status > kMaxThreadStatus) {
            throw Rejected{"native A32 primary thread status is invalid"};
        }
        const json& threads = document.at("secondary_threads");
        if (!threads.is_array()) {
            throw Rejected{"native A32 secondary thread state is invalid"};
        }
        std::deque<SecondaryThread> secondary;
        for (const json& element : threads) {
            SecondaryThread thread;
            thread.id = Field<std::uint32_t>(element, "id");
            thread.priority = Field<std::uint32_t>(element, "priority");
            thread.entry_address = Field<std::uint32_t>(element, "entry_address");
            thread.argument = Field<std::uint32_t>(element, "argument");
            const bool state_valid = DecodeRegisters(element.at("state"), thread.state);
            const auto status = Field<std::uint64_t>(element, "status");
            // Ids must run 1, 2, 3 in document order because lookups use secondary_threads_[id -
            // 1]. A third record with id 4 is refused, since two threads are stored by then and 3
            // is expected; this also rules out duplicates and id 0.
            if (thread.id != secondary.size() + 1 || !state_valid || status > kMaxThreadStatus) {
                throw Rejected{"native A32 secondary thread record is invalid"};
            }
            thread.status = static_cast<std::uint8_t>(status);
            secondary.push_back(thread);
        }
        const auto current_thread = Field<std::uint32_t>(document, "current_thread_id");
        // Id 0 is the primary thread, so with two secondary threads the values 0, 1 and 2 are
        // accepted and 3 is refused.
        if (current_thread > secondary.size()) {
            throw Rejected{"native A32 current thread ID is invalid"};
        }
        const auto tls_base = Field<std::uint32_t>(document, "tls_base_address");
        const auto tls_size = Field<std::uint64_t>(document, "tls_size");
        const auto next_tls = Field<std::uint64_t>(document, "next_tls_offset");
        // Comparing the size with the room left above the base avoids a sum that a huge tls_size
        // could wrap. next_tls may equal tls_size, which means that no room for another slot
        // remains.
        bool tls_valid = tls_size <= NativeA32Memory::kAddressSpaceEnd - tls_base && next_tls <= tls_size;
        // Tests the TLS range against the newly decoded memory, not the live one, in steps of one
        // slot. The last piece may be shorter: a size of two slots plus 4 bytes gives two full
        // pieces and one of 4. A size of 0 skips the loop.
        for (std::uint64_t offset = 0; tls_valid && offset < tls_size; offset += kTlsSlotSize) {
            const std::uint64_t piece = std::min(kTlsSlotSize, tls_size - offset);
            tls_valid = memory.IsWritable(static_cast<std::uint32_t>(tls_base + offset), piece);
        }
        if (!tls_valid) {
            throw Rejected{"native A32 TLS state is invalid"};
        }
        const json& fallback = document.at("pending_fallback");
        PendingHostResult pending;
        const auto action = Field<std::uint64_t>(fallback, "action");
        if (action > kMaxHostAction) {
            throw Rejected{"native A32 pending host action is invalid"};
        }
        const auto exit_kind = Field<std::uint64_t>(fallback, "exit_kind");
        const auto exit_reason = Field<std::uint64_t>(fallback, "exit_reason");
        // The reason is checked while it is still a number, so the later cast to FallbackReason
        // gets only values within the limit.
        if (exit_kind > kMaxExitKind || exit_reason > kMaxFallbackReason) {
            throw Rejected{"native A32 pending exit state is invalid"};
        }
        pending.active = fallback.at("active").get<bool>();
        pending.result.action = static_cast<std::uint8_t>(action);
        const json& resume_pc = fallback.at("resume_pc");
        // An explicit null means no resume address, while an absent key has already thrown in
        // at().
        if (resume_pc.is_null()) {
            pending.result.resume_pc.reset();
        } else {
            pending.result.resume_pc = ReadDocumentNumber<std::uint32_t>(resume_pc, "resume_pc");
        }
        pending.result.detail = Field<std::uint32_t>(fallback, "detail");
        pending.result.error = fallback.at("error").get<std::string>();
        pending.exit = ExecutionResult{static_cast<std::uint8_t>(exit_kind), Field<std::uint32_t>(fallback, "exit_pc"),
                                       static_cast<FallbackReason>(exit_reason),
                                       Field<std::uint32_t>(fallback, "exit_detail")};
        // These reads can throw too, so they are done before the replacement starts.
        const auto primary_priority = Field<std::uint32_t>(document, "primary_thread_priority");
        const auto primary_entry = Field<std::uint32_t>(document, "primary_thread_entry_address");
        const auto primary_argument = Field<std::uint32_t>(document, "primary_thread_argument");

        // The only allocation of the replacement, made before anything changes.
        std::unique_ptr<Replaced::Held> held = replaced != nullptr ? std::make_unique<Replaced::Held>() : nullptr;
        // Everything is read and checked: replace at once. Nothing below throws.
        memory.PreserveAccessObserversFrom(memory_);
        // The session's write-trace switch is a setting of the live memory, not saved state.
        memory.EnableWriteTraceFingerprint(memory_.WriteTraceFingerprintEnabled());
        // The two calls above read the live memory_, so they must come before it is moved away
        // here. The move into replaced also drops any state it held from an earlier restore.
        if (held) {
            held->memory = std::move(memory_);
            held->primary_state = primary_state_;
            held->primary_status = primary_status_;
            held->primary_priority = primary_priority_;
            held->primary_entry_address = primary_entry_address_;
            held->primary_argument = primary_argument_;
            held->current_thread_id = current_thread_id_;
            held->tls_base_address = tls_base_address_;
            held->tls_size = tls_size_;
            held->next_tls_offset = next_tls_offset_;
            held->secondary_threads = std::move(secondary_threads_);
            held->pending = std::move(pending_);
            replaced->held_ = std::move(held);
        }
        memory_ = std::move(memory);
        primary_state_ = primary_state;
        primary_status_ = static_cast<std::uint8_t>(primary_status);
        primary_priority_ = primary_priority;
        primary_entry_address_ = primary_entry;
        primary_argument_ = primary_argument;
        current_thread_id_ = current_thread;
        tls_base_address_ = tls_base;
        tls_size_ = tls_size;
        next_tls_offset_ = next_tls;
        secondary_threads_ = std::move(secondary);
        pending_ = std::move(pending);
        // Timing counters are not saved state; they restart so that they describe only work done
        // after the restore.
        timing_ = NativeA32ProcessTimingStats{};
        return true;
    } catch (const Rejected& rejected) {
        // Rejected does not derive from std::exception, so without this handler it would escape
        // from Restore. Its text goes out unchanged, without the decode prefix.
        return fail(rejected.message);
    } catch (const std::exception& exception) {
        // Absent keys, wrong JSON types and numbers that do not fit arrive here as exceptions.
        return fail(std::string("native A32 process state decode failed: ") + exception.what());
    }
}

// Chains one hash through the whole state, seeded with the memory fingerprint. The order and the
// byte widths are part of the result, so reordering or widening a field changes the value for the
// same state. Callbacks and timing are left out and do not affect it.
std::uint64_t NativeA32Process::StateFingerprint() const {
    Fnv1a64 hash(memory_.StateFingerprint());
    HashState(hash, primary_state_);
    hash.AddByte(primary_status_);
    hash.AddLe(primary_priority_, 4);
    hash.AddLe(primary_entry_address_, 4);
    hash.AddLe(primary_argument_, 4);
    hash.AddLe(current_thread_id_, 4);
    hash.AddLe(tls_base_address_, 4);
    hash.AddLe(tls_size_, 8);
    hash.AddLe(next_tls_offset_, 8);
    for (const SecondaryThread& thread : secondary_threads_) {
        hash.AddLe(thread.id, 4);
        hash.AddLe(thread.priority, 4);
        hash.AddLe(thread.entry_address, 4);
        hash.AddLe(thread.argument, 4);
        HashState(hash, thread.state);
        hash.AddByte(thread.status);
    }
    hash.AddByte(pending_.active ? 1 : 0);
    hash.AddByte(pending_.result.action);
    // The presence byte separates no address from address 0: the first adds a single 0 byte, the
    // second a 1 followed by four zero bytes.
    hash.AddByte(pending_.result.resume_pc ? 1 : 0);
    if (pending_.result.resume_pc) {
        hash.AddLe(*pending_.result.resume_pc, 4);
    }
    hash.AddLe(pending_.result.detail, 4);
    hash.Add(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(pending_.result.error.data()),
                                           pending_.result.error.size()));
    hash.AddByte(pending_.exit.kind);
    hash.AddLe(pending_.exit.pc, 4);
    hash.AddByte(static_cast<std::uint8_t>(pending_.exit.reason));
    hash.AddLe(pending_.exit.detail, 4);
    return hash.Value();
}

}  // namespace TavroNativeGame
