/*
 * Checks that a guest process can be written to a JSON document and read back without loss. The
 * fixture builds a process with a parked thread, a pending fallback answer and marked registers
 * and memory. The tests capture it, change the live process or the document, restore, and compare
 * by full capture and by fingerprint. An accepted document must reproduce the state in the same or
 * a fresh process, and a refused one must leave the live process as it was. The later tests cover
 * what a restore leaves in place, such as write observers, and the overload that keeps the
 * replaced state for putting back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process_test_support.h"

namespace process_test {
namespace {

using nlohmann::json;
using tavro::recomp::a32::FallbackReason;
using TavroNativeGame::kHostActionWait;

// Answers a fallback with a wait and fills in a resume address and an error text, so the pending
// answer in the captured document holds values other than the defaults. Supervisor calls still go
// through ScriptedHost.
class FallbackWaitHost : public ScriptedHost {
public:
    NativeA32HostResult HandleFallback(FallbackReason, std::uint32_t, const tavro::recomp::a32::PackedOp&, GuestState&,
                                       NativeA32Memory&) override {
        // The resume address is kCodeBase + 0x80 while the thread itself starts at kCodeBase +
        // 0x100, so a test can tell that the parked thread took its pc from this answer.
        return NativeA32HostResult{kHostActionWait, kCodeBase + 0x80, 0x77, "parked by fallback"};
    }
};

// A process with two secondary threads, registers touched everywhere and a pending fallback answer.
class ProcessState : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: regions can no longer be mapped through the process once a thread
        // exists, and a secondary thread is refused until the primary one is there.
        ASSERT_TRUE(process.MapRegion(Config("code", kCodeBase, kCodeSize, false, true), nullptr));
        ASSERT_TRUE(process.CreatePrimaryThread(PrimaryConfig(), nullptr));
        // A smaller priority number is more urgent, so thread 1 at 0x20 runs before the primary at
        // 0x30 and before thread 2 at 0x40.
        ASSERT_TRUE(process.CreateThread(ThreadConfig(kCodeBase + 0x100, 0x20), nullptr));
        ASSERT_TRUE(process.CreateThread(ThreadConfig(kCodeBase + 0x200, 0x40), nullptr));
        GuestState& primary = process.PrimaryThreadState();
        primary.vfp[31] = 0x3F800000;
        primary.exclusive_address = kStackBase;
        // This token needs 37 bits, so the document has to carry it as a 64-bit value, unlike the
        // 32-bit registers around it.
        primary.exclusive_token = 0x1234567890ull;
        primary.exclusive_size = 4;
        primary.exclusive_valid = 1;
        ASSERT_TRUE(process.Memory().Write32(kStackBase + 0x10, 0xCAFEBABE));
        // The first thread's step files a pending answer through the fallback route.
        script.steps[kCodeBase + 0x100] = Step{tavro::recomp::a32::kExitWait, 0, 0, 1, [this](GuestState& state) {
                                                   // The script plays an effect before it fills in the
                                                   // step's result, so the answer is already filed in
                                                   // the process when the wait exit is reported and the
                                                   // thread gets parked.
                                                   NativeA32Process::DispatchFallback(FallbackReason::kVfpUnsupported,
                                                                                      kCodeBase + 0x100, {}, state,
                                                                                      process.Memory(), &process);
                                               }};
        script.steps[kCodeBase] = Wait();
        process.SetNativeBlockCallback(&Script::Callback, &script);
        process.Run(1000, 1);  // thread 1 is parked, the round ends on the primary, now ready
    }

    // Members are constructed in the order they are declared, and the process is built from the
    // registry and the host, so these two have to come first.
    tavro::recomp::a32::Registry registry{};
    FallbackWaitHost host;
    NativeA32Process process{registry, host};
    Script script;
};

TEST_F(ProcessState, CaptureRestoreCaptureIsEqual) {
    const json document = process.CaptureState();
    const std::uint64_t fingerprint = process.StateFingerprint();
    EXPECT_EQ(document["format"], "tavro_native_a32_process_state_v1");
    EXPECT_EQ(document["pending_fallback"]["active"], true);
    EXPECT_EQ(document["pending_fallback"]["resume_pc"], kCodeBase + 0x80);
    // The detail expected here is not the 0x77 that the host put into its answer.
    EXPECT_EQ(document["pending_fallback"]["exit_detail"], 0x41333248u);
    EXPECT_EQ(document["secondary_threads"].size(), 2u);

    // Into the same process after it moved on, and into a fresh one.
    process.PrimaryThreadState().r[5] = 0x55;
    ASSERT_TRUE(process.Memory().Write32(kStackBase + 0x10, 0));
    std::string error;
    ASSERT_TRUE(process.RestoreState(document, &error)) << error;
    // A second capture equal to the document also proves that r[5] and the word at kStackBase +
    // 0x10, both changed above, are back at their captured values.
    EXPECT_EQ(process.CaptureState(), document);
    EXPECT_EQ(process.StateFingerprint(), fingerprint);

    ScriptedHost other_host;
    // This process has no region mapped and no thread created, so whatever the checks below find
    // in it came from the document.
    NativeA32Process fresh{registry, other_host};
    // The round trip through CBOR shows that the document survives a binary encoding, with its
    // numbers still of a type and width that the restore accepts.
    ASSERT_TRUE(fresh.RestoreState(json::from_cbor(json::to_cbor(document)), &error)) << error;
    EXPECT_EQ(fresh.StateFingerprint(), fingerprint);
    EXPECT_EQ(fresh.ThreadStatus(1), Status(TavroNativeGame::NativeA32ThreadStatus::kWaiting));
    EXPECT_EQ(fresh.ThreadState(1)->r[15], kCodeBase + 0x80);
}

TEST_F(ProcessState, FingerprintFollowsEveryPart) {
    const std::uint64_t base = process.StateFingerprint();
    // Each change looks its target up through the process when it is called and keeps no pointer
    // to it, because a restore happens between any two of them.
    const std::vector<std::function<void()>> changes = {
        [&] { process.PrimaryThreadState().vfp[3] ^= 1; },
        [&] { process.ThreadState(2)->r[7] ^= 1; },
        [&] { process.PrimaryThreadState().exclusive_valid ^= 1; },
        [&] { process.PrimaryThreadState().padding[0] ^= 1; },  // not state: no change expected
        [&] { ASSERT_TRUE(process.Memory().Write8(kStackBase + 0x40, 1)); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const json before = process.CaptureState();
        changes[i]();
        // Index 3 is the padding entry in the list above. Adding or moving a change before it
        // means adapting this number.
        if (i == 3) {
            EXPECT_EQ(process.StateFingerprint(), base) << i;
        } else {
            EXPECT_NE(process.StateFingerprint(), base) << i;
        }
        ASSERT_TRUE(process.RestoreState(before, nullptr));
        // The fingerprint ignores padding, so the comparison with base could not reveal a leftover
        // bit there. It is cleared by hand to start the next change from the same bytes.
        process.PrimaryThreadState().padding[0] = 0;
        EXPECT_EQ(process.StateFingerprint(), base) << i;
    }
}

// One way to spoil a good document. The change is applied to a fresh capture, so a case names just
// the field it breaks and the rest stays acceptable.
struct Mutation {
    const char* name;
    std::function<void(json&)> mutate;
    const char* error;  // exact, or a prefix when it ends with ": "
};

class InvalidDocument : public ProcessState, public ::testing::WithParamInterface<Mutation> {};

TEST_P(InvalidDocument, LeavesTheProcessUnchanged) {
    json document = process.CaptureState();
    // Move the process away from the document so a partial restore would show.
    process.PrimaryThreadState().r[9] = 0x99;
    ASSERT_TRUE(process.Memory().Write32(kStackBase + 0x10, 0x11111111));
    // Taken after the two changes above, because a refused restore must keep the live values, not
    // those of the document. If r[9] came back as captured, a part of the document had been
    // applied before the refusal.
    const json live = process.CaptureState();
    const std::uint64_t fingerprint = process.StateFingerprint();

    GetParam().mutate(document);
    std::string error;
    EXPECT_FALSE(process.RestoreState(document, &error));
    // Messages that end with ": " go on with details of the decoding error. Those are not
    // compared, so the cases do not depend on their wording.
    const std::string expected = GetParam().error;
    if (expected.ends_with(": ")) {
        EXPECT_TRUE(error.starts_with(expected)) << error;
    } else {
        EXPECT_EQ(error, expected);
    }
    EXPECT_EQ(process.StateFingerprint(), fingerprint);
    // The fingerprint already tells that something changed. Comparing the captures as well makes a
    // failure print the documents, which shows where.
    EXPECT_EQ(process.CaptureState(), live);
}

// Index 0 is thread 1 and index 1 is thread 2, since the primary thread has its own fields in the
// document.
json& Secondary(json& document, std::size_t index) { return document["secondary_threads"][index]; }

// The cases fall into two groups. A field that is missing, has the wrong JSON type or does not fit
// its integer ends in a decode error, for example 0x100000000 for a 32-bit register. A value that
// decodes but breaks a rule gets the message of its section. Limits are probed from just outside
// where possible: an exclusive size of 9 is refused here, while 8 is accepted in
// BoundaryValuesAreAccepted. Thread ids must follow the record order, so 1 and 3 are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidDocument,
    ::testing::Values(
        Mutation{"other_version", [](json& d) { d["format"] = "tavro_native_a32_process_state_v2"; },
                 "native A32 process state format is invalid"},
        Mutation{"no_format", [](json& d) { d.erase("format"); }, "native A32 process state format is invalid"},
        Mutation{"format_a_number", [](json& d) { d["format"] = 1; }, "native A32 process state decode failed: "},
        Mutation{"not_an_object", [](json& d) { d = json::array(); }, "native A32 process state format is invalid"},
        Mutation{"memory_format", [](json& d) { d["memory"]["format"] = "x"; },
                 "native A32 memory state format is invalid"},
        Mutation{"primary_exclusive_size", [](json& d) { d["primary_thread_state"]["exclusive_size"] = 9; },
                 "native A32 primary thread state is invalid"},
        Mutation{"primary_state_not_object", [](json& d) { d["primary_thread_state"] = 1; },
                 "native A32 primary thread state is invalid"},
        Mutation{"primary_status", [](json& d) { d["primary_thread_status"] = 6; },
                 "native A32 primary thread status is invalid"},
        Mutation{"secondary_not_array", [](json& d) { d["secondary_threads"] = json::object(); },
                 "native A32 secondary thread state is invalid"},
        Mutation{"secondary_ids_1_3", [](json& d) { Secondary(d, 1)["id"] = 3; },
                 "native A32 secondary thread record is invalid"},
        Mutation{"secondary_exclusive_size", [](json& d) { Secondary(d, 0)["state"]["exclusive_size"] = 9; },
                 "native A32 secondary thread record is invalid"},
        Mutation{"secondary_status", [](json& d) { Secondary(d, 1)["status"] = 6; },
                 "native A32 secondary thread record is invalid"},
        Mutation{"current_thread",
                 [](json& d) {
                     // With the record of thread 2 gone, the primary and thread 1 remain, so a
                     // current thread ID of 2 names no thread.
                     d["secondary_threads"].erase(1);
                     d["current_thread_id"] = 2;
                 },
                 "native A32 current thread ID is invalid"},
        Mutation{"next_tls_past_size",
                 [](json& d) {
                     // The next free offset may not lie beyond the area: 1024 is past a size of
                     // 512.
                     d["tls_size"] = 512;
                     d["next_tls_offset"] = 1024;
                 },
                 "native A32 TLS state is invalid"},
        Mutation{"tls_not_writable", [](json& d) { d["tls_base_address"] = kCodeBase; },
                 "native A32 TLS state is invalid"},
        Mutation{"tls_past_address_space",
                 [](json& d) {
                     // 0xFFFFF000 + 0x2000 is 0x100001000, past the 32-bit address space. A sum
                     // kept in 32 bits would wrap to 0x1000 and look harmless.
                     d["tls_base_address"] = 0xFFFFF000u;
                     d["tls_size"] = 0x2000;
                 },
                 "native A32 TLS state is invalid"},
        Mutation{"pending_action", [](json& d) { d["pending_fallback"]["action"] = 4; },
                 "native A32 pending host action is invalid"},
        Mutation{"pending_exit_kind", [](json& d) { d["pending_fallback"]["exit_kind"] = 9; },
                 "native A32 pending exit state is invalid"},
        Mutation{"pending_exit_reason", [](json& d) { d["pending_fallback"]["exit_reason"] = 5; },
                 "native A32 pending exit state is invalid"},
        Mutation{"missing_argument", [](json& d) { d.erase("primary_thread_argument"); },
                 "native A32 process state decode failed: "},
        Mutation{"short_register_array", [](json& d) { d["primary_thread_state"]["r"].erase(15); },
                 "native A32 process state decode failed: "},
        Mutation{"register_too_wide", [](json& d) { d["primary_thread_state"]["cpsr"] = 0x100000000ull; },
                 "native A32 process state decode failed: "},
        Mutation{"negative_priority", [](json& d) { d["primary_thread_priority"] = -1; },
                 "native A32 process state decode failed: "},
        Mutation{"error_not_text", [](json& d) { d["pending_fallback"]["error"] = 5; },
                 "native A32 process state decode failed: "}),
    [](const ::testing::TestParamInfo<Mutation>& info) { return info.param.name; });

TEST_F(ProcessState, BoundaryValuesAreAccepted) {
    json document = process.CaptureState();
    // Dropping thread 2 leaves the primary and thread 1, so 1 is the highest ID that can still be
    // current.
    document["secondary_threads"].erase(1);
    document["current_thread_id"] = 1;
    document["tls_size"] = 0;
    // The offset may equal the size, which here means an area of zero bytes with nothing left to
    // hand out.
    document["next_tls_offset"] = 0;
    document["tls_base_address"] = 0xFFFFFFFFu;  // nothing to check with an empty area
    document["primary_thread_state"]["exclusive_size"] = 8;
    // A null stands for an answer without a resume address. The final comparison requires it to
    // come back as null and not as 0.
    document["pending_fallback"]["resume_pc"] = nullptr;
    std::string error;
    ASSERT_TRUE(process.RestoreState(document, &error)) << error;
    EXPECT_EQ(process.ThreadCount(), 2u);
    EXPECT_EQ(process.CaptureState(), document);
}

TEST_F(ProcessState, RestoreKeepsObserversAndTheTraceSwitchAndClearsTiming) {
    const json document = process.CaptureState();
    std::vector<std::uint32_t> observed;
    process.Memory().SetWriteObserver([&](std::uint32_t address, std::uint64_t) { observed.push_back(address); });
    ASSERT_TRUE(process.Memory().ObserveWrites(kStackBase, 0x100));
    process.Memory().EnableWriteTraceFingerprint(true);
    process.SetTimingEnabled(true);
    // The run is there to make the timing counters nonzero; otherwise the check for 0 after the
    // restore would prove nothing.
    process.Run(1000, 1);
    ASSERT_NE(process.TimingStats().process_run_calls, 0u);

    ASSERT_TRUE(process.RestoreState(document, nullptr));
    EXPECT_EQ(process.TimingStats().process_run_calls, 0u);
    EXPECT_TRUE(process.TimingEnabled());
    EXPECT_TRUE(process.Memory().WriteTraceFingerprintEnabled());
    ASSERT_TRUE(process.Memory().Write32(kStackBase + 0x20, 1));
    // The exact list also shows that the restore itself did not report writes to the watched
    // range, which spans 0x100 bytes from kStackBase.
    EXPECT_EQ(observed, (std::vector<std::uint32_t>{kStackBase + 0x20}));
}

// A restore that keeps what it replaced puts the process back exactly, memory, threads, pending
// answer and observers included; a refused one keeps nothing, so putting back changes nothing.
TEST_F(ProcessState, ARestoreKeepingWhatItReplacedPutsItBackExactly) {
    const json saved = process.CaptureState();
    std::vector<std::uint32_t> observed;
    process.Memory().SetWriteObserver([&](std::uint32_t address, std::uint64_t) { observed.push_back(address); });
    ASSERT_TRUE(process.Memory().ObserveWrites(kStackBase, 0x100));
    process.PrimaryThreadState().r[9] = 0x99;
    process.ThreadState(2)->r[3] = 0x33;
    ASSERT_TRUE(process.Memory().Write32(kStackBase + 0x10, 0x11111111));
    const json live = process.CaptureState();
    const std::uint64_t fingerprint = process.StateFingerprint();
    ASSERT_NE(live, saved);

    NativeA32Process::Replaced replaced;
    json refused = saved;
    // The first secondary record must have ID 1, so 7 gets the document refused.
    refused["secondary_threads"][0]["id"] = 7;
    EXPECT_FALSE(process.RestoreState(refused, nullptr, replaced));
    EXPECT_FALSE(replaced.Holds());
    // Putting back from an object that holds nothing has to be harmless, so a caller may do it
    // without looking at the result of the restore.
    process.PutBack(replaced);
    EXPECT_EQ(process.CaptureState(), live);

    std::string error;
    ASSERT_TRUE(process.RestoreState(saved, &error, replaced)) << error;
    EXPECT_TRUE(replaced.Holds());
    EXPECT_EQ(process.CaptureState(), saved);
    // Putting back empties the object, so the replaced state can be returned one time per
    // successful restore.
    process.PutBack(replaced);
    EXPECT_FALSE(replaced.Holds());
    EXPECT_EQ(process.CaptureState(), live);
    EXPECT_EQ(process.StateFingerprint(), fingerprint);
    // The write of 0x11111111 further up was inside the watched range and has been recorded, so
    // the list is emptied before the observer is tried again.
    observed.clear();
    ASSERT_TRUE(process.Memory().Write32(kStackBase + 0x20, 1));
    EXPECT_EQ(observed, (std::vector<std::uint32_t>{kStackBase + 0x20}));
}

}  // namespace
}  // namespace process_test
