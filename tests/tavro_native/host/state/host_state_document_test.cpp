/*
 * Checks that the state of a CTR host survives being captured as a JSON document and restored from
 * it. The fixture's BuildScenario and TouchServices fill a live host, CaptureState turns it into a
 * document, and Restore feeds that document, whole or edited, back over the same process,
 * returning an empty string on success and the error text otherwise. Tests mostly compare whole
 * documents, so they depend on a capture leaving the host unchanged. The parameterized suite
 * applies one edit per row and expects acceptance, or an error that leaves the host as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "tavro_native/host/state/host_state_document_test_support.h"
#include "tavro_test/temp_dir.h"

namespace host_test {
namespace {

using nlohmann::json;

// A host that has served nothing fixes the baseline: empty tables are still written as arrays and
// absent objects as reference 0, so a reader finds the keys without testing for them.
TEST_F(HostStateFixture, FreshServicesWriteEmptyTablesAndRestoreToTheSameDocument) {
    const json fresh = host->CaptureState();
    EXPECT_EQ(fresh.at("format"), "tavro_native_a32_ctr_host_state_v1");
    for (const char* key : {"kernel_objects", "handles", "arbiter_waiters", "synchronization_waiters",
                            "sleep_waiters", "archives"}) {
        EXPECT_TRUE(fresh.at(key).is_array() && fresh.at(key).empty()) << key;
    }
    for (const char* key : {"apt_lock", "apt_notification_event", "apt_parameter_event", "gpu_right_owner",
                            "gsp_interrupt_event", "gsp_shared_memory", "dsp_semaphore_event",
                            "y2r_completion_event", "hid_shared_memory"}) {
        EXPECT_EQ(fresh.at(key), 0u) << key;
    }
    // The outer index is the interrupt type and the inner one the channel: 3 types of 8 channels,
    // with 0 where no event is registered. TwoInterruptTypes and SevenChannels below show that
    // shorter arrays are refused on restore.
    EXPECT_EQ(fresh.at("dsp_interrupt_events"), json::array({json::array({0, 0, 0, 0, 0, 0, 0, 0}),
                                                            json::array({0, 0, 0, 0, 0, 0, 0, 0}),
                                                            json::array({0, 0, 0, 0, 0, 0, 0, 0})}));
    EXPECT_EQ(fresh.at("hid_events"), json::array({0, 0, 0, 0, 0}));
    EXPECT_EQ(fresh.at("gsp_screens").size(), 2u);
    EXPECT_EQ(fresh.at("dsp_pipe_output").size(), 8u);
    // The exact count makes an added or dropped top-level member fail here, a cue to look at the
    // restore side too. A new member also needs a default if documents without it are to load, as
    // in OlderDocumentsTakeTheDefaultsOfLaterMembers.
    EXPECT_EQ(fresh.size(), 59u);
    EXPECT_EQ(fresh.at("next_generation"), 1u);
    EXPECT_EQ(fresh.at("linear_heap_cursor"), kLinearHeapBase);
    EXPECT_EQ(Restore(fresh), "");
    EXPECT_EQ(host->CaptureState(), fresh);
}

// BuildScenario makes the handles in the order event, copy, mutex, semaphore, arbiter, session,
// and the indexes below rely on it. An object gets its id when first met, so the copy at index 1
// adds none: the mutex at index 2 gets id 2 and the semaphore at index 3 gets id 3.
TEST_F(HostStateFixture, SharedObjectsAreWrittenOnceAndNumberedInCollectionOrder) {
    BuildScenario();
    const json document = host->CaptureState();
    EXPECT_EQ(document, host->CaptureState());  // capturing changes nothing

    const json& objects = document.at("kernel_objects");
    const json& handles = document.at("handles");
    ASSERT_EQ(handles.size(), host->Handles().size());
    // Handles first: the first handle's object is id 1; the copy shares it.
    EXPECT_EQ(handles[0].at("object"), 1u);
    EXPECT_EQ(handles[1].at("object"), 1u);
    EXPECT_NE(handles[0].at("value"), handles[1].at("value"));
    EXPECT_EQ(objects.size(), handles.size() - 1);  // every handle but the copy names a new object
    // Ids are one-based positions in the table, which keeps 0 free to mean no object.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i].at("id"), i + 1);
    }
    EXPECT_EQ(objects[0].at("type"), "event:guest");
    EXPECT_TRUE(objects[0].at("mapped_address").is_null());

    // Service holders without objects write 0; the fixed-size arrays keep their sizes.
    EXPECT_EQ(document.at("apt_lock"), 0u);
    EXPECT_EQ(document.at("hid_events"), json::array({0, 0, 0, 0, 0}));
    EXPECT_EQ(document.at("dsp_interrupt_events").size(), 3u);
    // In nlohmann json a binary value and an array are unequal even when both are empty, so this
    // checks the stored type as well as the size.
    EXPECT_EQ(document.at("dsp_pipe_output").at(7), json::binary({}));
    EXPECT_EQ(document.at("y2r").at("weights").size(), 16u);

    const json& waiter = document.at("synchronization_waiters").at(0);
    // The thread waits through the copy handle, yet id 1 is written: a waiter refers to the
    // object, not to the handle used. The order of the wait array matters, because the index of
    // the signalled object is what the thread later finds in r1.
    EXPECT_EQ(waiter.at("objects"), json::array({1u, handles[3].at("object")}));  // event, semaphore
    EXPECT_EQ(waiter.at("thread_id"), wait_thread);
    EXPECT_EQ(document.at("arbiter_waiters").at(0).at("arbiter"), handles[4].at("object"));
    EXPECT_EQ(document.at("arbiter_waiters").at(0).at("address"), kArbiterWord);
    EXPECT_EQ(document.at("sleep_waiters").at(0).at("thread_id"), sleep_thread);

    // Id n sits at index n - 1. The mutex was acquired once for thread 0, the primary thread, so
    // owner 0 is a real thread id here and not a missing owner.
    const json& mutex_record = objects[handles[2].at("object").get<std::size_t>() - 1];
    EXPECT_EQ(mutex_record.at("owner_thread_id"), 0u);
    EXPECT_EQ(mutex_record.at("recursion_count"), 1u);
    EXPECT_TRUE(mutex_record.at("available_count").is_number_integer());
}

// Equal documents show that the data came back; the supervisor calls afterwards show that the
// links between handles, waiters and process threads work too.
TEST_F(HostStateFixture, CaptureRestoreCaptureIsEqualAndSharingSurvives) {
    BuildScenario();
    TouchServices();
    const json before = host->CaptureState();
    // TouchServices registers shared_event for type 2, channel 2. Its id is still 1 because
    // handles are numbered first.
    EXPECT_EQ(before.at("dsp_interrupt_events")[2][2], 1u);  // the shared event again
    EXPECT_NE(before.at("hid_shared_memory"), 0u);
    // Two counters with opposite rules: a successful restore empties the supervisor call log,
    // while fs_unserved_requests is carried across. The log must not be empty beforehand, or the
    // zero expected later would prove nothing.
    const std::uint64_t unserved_before = host->RuntimeProfile().fs_unserved_requests;
    ASSERT_GT(host->SvcEventCount(), 0u);

    // Into a second services object over the same process, and back into the live one.
    NativeA32CtrHostServices other(DefaultConfig());
    std::string error;
    // The second host can take over the waiters because their thread ids belong to the same
    // process. The live host is restored after it and is the one the calls below go through.
    ASSERT_TRUE(other.RestoreState(before, *process, &error)) << error;
    EXPECT_EQ(other.CaptureState(), before);
    ASSERT_EQ(Restore(before), "");
    EXPECT_EQ(host->CaptureState(), before);
    EXPECT_EQ(host->SvcEventCount(), 0u);
    EXPECT_TRUE(host->SvcEvents().empty());
    EXPECT_EQ(host->RuntimeProfile().fs_unserved_requests, unserved_before);

    // One object behind both handles and the waiter: signalling through the copy wakes the waiter
    // and the signal is seen through the first handle too.
    EXPECT_EQ(host->LookupHandle(shared_event)->object, host->LookupHandle(shared_event_copy)->object);
    ASSERT_EQ(Svc(0x18, {shared_event_copy}).result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(process->ThreadStatus(wait_thread), kReady);
    EXPECT_EQ(process->ThreadState(wait_thread)->r[1], 0u);  // index of the event
    // The waiter is gone by now, so this signal has no thread to wake and stays on the object,
    // where the count of 1 is read through the other handle.
    ASSERT_EQ(Svc(0x18, {shared_event}).result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(host->LookupHandle(shared_event_copy)->object->available_count, 1);

    // The restored arbiter and sleep waiters belong to the process and wake as before.
    WriteWords(kArbiterWord, {5});
    // Arbitration type 0 is a signal, here for at most one thread. The waiter had blocked because
    // the word, then 0, was below 5.
    ASSERT_EQ(Svc(0x22, {arbiter, kArbiterWord, 0, 1}).result.action, TavroNativeGame::kHostActionContinue);
    EXPECT_EQ(process->ThreadStatus(arbiter_thread), kReady);
    // One second of ticks is far beyond the sleeper's 1 ms time-out, so the exact time left after
    // the restore does not matter.
    host->AdvanceSystemTicks(TavroNativeGame::kCtrTicksPerSecond);
    EXPECT_EQ(process->ThreadStatus(sleep_thread), kReady);
    EXPECT_EQ(RunUntilWait().status, TavroNativeGame::kRunWaiting);
}

// Reference 0 is a legal absence here: the waiter keeps a null arbiter and is captured as 0 again.
// The same 0 is refused for a handle's object and for an entry of a synchronization waiter, as the
// mutation table shows.
TEST_F(HostStateFixture, ArbiterWaiterWithoutArbiterRestoresWithoutOne) {
    BuildScenario();
    json document = host->CaptureState();
    document["arbiter_waiters"][0]["arbiter"] = 0;
    ASSERT_EQ(Restore(document), "");
    ASSERT_EQ(host->ArbiterWaiters().size(), 1u);
    EXPECT_EQ(host->ArbiterWaiters()[0].arbiter, nullptr);
    EXPECT_EQ(host->CaptureState(), document);
}

// One row of the table: an edit to a captured document and the outcome of restoring it. Besides
// the empty form, the message can be "*", for some text behind the common prefix, or the complete
// error text.
struct Mutation {
    const char* name;
    std::function<void(json&)> apply;
    std::string message;  // after the decode-failed prefix; empty: accepted
};

// The prefix marks failures met while decoding members. A format text that does not match has a
// message of its own without the prefix, so those rows do not use this helper.
std::string HostStateFailed(const std::string& message) { return "native CTR host state decode failed: " + message; }

class HostStateMutationTest : public HostStateFixture, public ::testing::WithParamInterface<Mutation> {};

TEST_P(HostStateMutationTest, FailureLeavesTheLiveServicesUnchanged) {
    BuildScenario();
    json document = host->CaptureState();
    GetParam().apply(document);
    // Taken after the edit, but the edit touches only the copy in document, so this is still the
    // state before the restore. Comparing with it later shows that a failure deep in the document
    // leaves nothing half applied.
    const json live = host->CaptureState();
    const std::uint64_t events = host->SvcEventCount();
    const std::string error = Restore(document);
    // An accepted edit does take effect in the host, so the unchanged checks below cannot apply to
    // it.
    if (GetParam().message.empty()) {
        EXPECT_EQ(error, "");
        return;
    }
    if (GetParam().message == "*") {  // the library's or the range check's own text behind the prefix
        // With position 0, rfind can match only at the start, so this is a prefix test; the length
        // check then asks for some text behind it.
        EXPECT_EQ(error.rfind(HostStateFailed(""), 0), 0u) << error;
        EXPECT_GT(error.size(), HostStateFailed("").size());
    } else {
        EXPECT_EQ(error, GetParam().message);
    }
    EXPECT_EQ(host->CaptureState(), live);
    // A successful restore sets this count to 0, so an unchanged count shows that the log was not
    // cleared on the way to the failure.
    EXPECT_EQ(host->SvcEventCount(), events);
    // The error pointer is optional: with null, a failing restore still has to return false.
    EXPECT_FALSE(host->RestoreState(document, *process, nullptr));
}

// The rows index tables that BuildScenario has filled. Limits are tried on both sides: generation
// 32767 is accepted while 0 and 32768 are refused, and fallback reason 4 is accepted while 5 is
// refused. In a table of n objects the last valid id is n, so ReferencePastTable uses n + 1.
const Mutation kMutations[] = {
    {"NotAnObject", [](json& d) { d = json::array(); }, "native CTR host state format is invalid"},
    {"NoFormat", [](json& d) { d.erase("format"); }, "native CTR host state format is invalid"},
    {"LaterVersion", [](json& d) { d["format"] = "tavro_native_a32_ctr_host_state_v2"; },
     "native CTR host state format is invalid"},
    {"MissingRequiredMember", [](json& d) { d.erase("system_ticks"); }, "*"},
    {"IdOutOfOrder", [](json& d) { std::swap(d["kernel_objects"][0], d["kernel_objects"][1]); },
     HostStateFailed("kernel object ID is invalid")},
    {"EmptyType", [](json& d) { d["kernel_objects"][0]["type"] = ""; }, HostStateFailed("kernel object type is empty")},
    {"HandleWithoutObject", [](json& d) { d["handles"][0]["object"] = 0; }, HostStateFailed("handle has no kernel object")},
    {"ReferencePastTable", [](json& d) { d["handles"][0]["object"] = d["kernel_objects"].size() + 1; },
     HostStateFailed("kernel object reference is invalid")},
    {"ArbiterWaiterThread", [](json& d) { d["arbiter_waiters"][0]["thread_id"] = 9; },
     HostStateFailed("arbiter waiter thread is invalid")},
    {"SynchronizationWaiterThread", [](json& d) { d["synchronization_waiters"][0]["thread_id"] = 9; },
     HostStateFailed("synchronization waiter thread is invalid")},
    {"SynchronizationWaiterObject", [](json& d) { d["synchronization_waiters"][0]["objects"][1] = 0; },
     HostStateFailed("synchronization waiter object is invalid")},
    {"SleepWaiterThread", [](json& d) { d["sleep_waiters"][0]["thread_id"] = 9; },
     HostStateFailed("sleep waiter thread is invalid")},
    {"GenerationZero", [](json& d) { d["next_generation"] = 0; }, HostStateFailed("handle generation is invalid")},
    {"Generation32768", [](json& d) { d["next_generation"] = 32768; }, HostStateFailed("handle generation is invalid")},
    {"Generation32767", [](json& d) { d["next_generation"] = 32767; }, ""},
    {"FallbackReason5", [](json& d) { d["fallback_reason"] = 5; }, HostStateFailed("fallback reason is invalid")},
    {"FallbackReason4", [](json& d) { d["fallback_reason"] = 4; }, ""},
    // A value wider than its field is refused rather than cut down to fit.
    {"WordTooWide", [](json& d) { d["linear_heap_cursor"] = 0x100000000ull; }, "*"},
    {"NegativeWord", [](json& d) { d["fallback_pc"] = -1; }, "*"},
    {"ThreeScreens", [](json& d) { d["gsp_screens"].push_back(d["gsp_screens"][0]); },
     HostStateFailed("GSP screen count is invalid")},
    {"OneSlot", [](json& d) { d["gsp_screens"][1]["slots"].erase(1); }, HostStateFailed("GSP framebuffer slot count is invalid")},
    {"ShownBuffer2", [](json& d) { d["gsp_screens"][0]["shown_buffer"] = 2; }, HostStateFailed("GSP shown framebuffer is invalid")},
    {"ComponentAsNumbers", [](json& d) { d["dsp_component"] = json::array({1, 2, 3}); },
     HostStateFailed("DSP component state is invalid")},
    {"EmptyComponent", [](json& d) { d["dsp_component"] = json::binary({}); }, ""},
    {"TwoInterruptTypes", [](json& d) { d["dsp_interrupt_events"].erase(2); },
     HostStateFailed("DSP interrupt type count is invalid")},
    {"SevenChannels", [](json& d) { d["dsp_interrupt_events"][1].erase(7); },
     HostStateFailed("DSP interrupt channel count is invalid")},
    {"NinePipes", [](json& d) { d["dsp_pipe_output"].push_back(json::binary({})); }, HostStateFailed("DSP pipe count is invalid")},
    {"PipeAsText", [](json& d) { d["dsp_pipe_output"][3] = "bytes"; }, HostStateFailed("DSP pipe state is invalid")},
    {"FourHidEvents", [](json& d) { d["hid_events"].erase(4); }, HostStateFailed("HID event count is invalid")},
    {"SignedWholeNumberAccepted", [](json& d) { d["fallback_pc"] = json(std::int64_t{7}); }, ""},
};

// GoogleTest builds the test names from these, so a row's name must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Restore, HostStateMutationTest, ::testing::ValuesIn(kMutations),
                         [](const auto& info) { return std::string(info.param.name); });

// The first restore plants values that differ from the defaults, such as width 320 and tick 77.
// Without it, a restore that left absent members untouched would pass as well.
TEST_F(HostStateFixture, OlderDocumentsTakeTheDefaultsOfLaterMembers) {
    BuildScenario();
    json document = host->CaptureState();
    document["y2r"]["width"] = 320;
    document["hid_runtime_profile"]["last_accelerometer"] = json::array({1, -2, 3});
    document["next_hid_gyroscope_tick"] = 77;
    ASSERT_EQ(Restore(document), "");
    ASSERT_EQ(host->Y2rState().width, 320u);
    for (const char* key : {"y2r", "y2r_completion_event", "next_hid_accelerometer_tick", "next_hid_gyroscope_tick",
                            "next_hid_accelerometer_index", "next_hid_gyroscope_index",
                            "hid_accelerometer_schedule_initialized", "hid_gyroscope_schedule_initialized"}) {
        document.erase(key);
    }
    for (const char* key : {"accelerometer_samples_written", "gyroscope_samples_written", "next_accelerometer_index",
                            "next_gyroscope_index", "last_accelerometer", "last_gyroscope"}) {
        document["hid_runtime_profile"].erase(key);
    }
    ASSERT_EQ(Restore(document), "");
    // An untouched host supplies the expected values, so these two comparisons follow a changed
    // default without an edit here.
    const NativeA32CtrHostServices fresh(DefaultConfig());
    EXPECT_EQ(host->Y2rState(), fresh.Y2rState());
    EXPECT_EQ(host->HidRuntimeProfile(), fresh.HidRuntimeProfile());
    const json restored = host->CaptureState();
    EXPECT_EQ(restored.at("next_hid_gyroscope_tick"), 0u);
    EXPECT_EQ(restored.at("y2r_completion_event"), 0u);
}

// A number in format is a type error from the JSON library and comes back behind the decode
// prefix, whereas wrong text, as in LaterVersion, gives the plain format message. Only the start
// is compared, since the rest is the library's wording.
TEST_F(HostStateFixture, NonTextFormatIsADecodeFailure) {
    json document = host->CaptureState();
    document["format"] = 1;
    EXPECT_EQ(Restore(document).rfind(HostStateFailed("[json.exception.type_error"), 0), 0u);
}

// Byte buffers have to be binary values in the document for MessagePack to write its bin type.
// Arrays of numbers would reach Python as lists and fail the bytes checks.
TEST_F(HostStateFixture, MsgpackKeepsByteBuffersAsBin) {
    BuildScenario();
    TouchServices();
    tavro_test::TempDir dir;
    const std::filesystem::path file = dir.Path() / "host_state.msgpack";
    {
        const std::vector<std::uint8_t> bytes = json::to_msgpack(host->CaptureState());
        // The stream lives only in this block, so its bytes are flushed and the file is closed
        // before Python opens it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::filesystem::path script = dir.Path() / "check.py";
    // The unnamed stream is destroyed at the end of the statement, which completes the script on
    // disk. With raw=False, text arrives as str and bin as bytes, so the script can tell them
    // apart.
    std::ofstream(script) << "import msgpack, sys\n"
                             "d = msgpack.unpackb(open(sys.argv[1], 'rb').read(), raw=False)\n"
                             "assert d['format'] == 'tavro_native_a32_ctr_host_state_v1'\n"
                             "o = d['kernel_objects'][0]\n"
                             "assert o['mapped_address'] is None and isinstance(o['available_count'], int)\n"
                             "assert isinstance(d['handles'][1]['object'], int)\n"
                             "assert isinstance(d['dsp_component'], bytes) and len(d['dsp_pipe_output']) == 8\n"
                             "for k, v in d.items():\n"
                             "    if k.startswith('dsp_pipe') or k == 'dsp_component':\n"
                             "        items = v if isinstance(v, list) else [v]\n"
                             "        assert all(isinstance(x, bytes) for x in items), k\n"
                             "print('ok')\n";
    const std::string command =
        std::string(TAVRO_PYTHON3) + " " + script.string() + " " + file.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // Reading to the end before pclose keeps the child from stalling on a full pipe. Its standard
    // error is merged in, so the traceback of a failed assert is printed with the test failure.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    EXPECT_EQ(pclose(pipe), 0) << output;
    EXPECT_EQ(output, "ok\n");
}

}  // namespace
}  // namespace host_test
