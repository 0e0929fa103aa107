/*
 * Drives the trace writer through whole sessions and reads back the JSON lines it leaves on disk.
 * A session opens with BeginSession, takes any mix of Record calls, and closes through Finish or
 * the destructor; each line carries the format name and an event_id counting from 1. Several tests
 * put the writer in an inner scope, because its destructor may write the last line and the file
 * can be judged only after that. The remaining tests cover a writer with no path, moved writers,
 * and failures to open, write or flush.
 */
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"
#include "tavro_test/temp_dir.h"
#include "trace_test_support.h"

namespace {

using TavroNativeGame::TavroPicaDisplayTransferSubmission;
using TavroNativeGame::TavroPicaMemoryFillSubmission;
using TavroNativeGame::TavroPicaSemanticTraceWriter;
using tavro_trace_test::Kinds;
using tavro_trace_test::ReadBytes;
using tavro_trace_test::ReadEvents;

TEST(TavroPicaSemanticTraceWriter, WithoutPathEveryCallReturnsWithoutEffect) {
    tavro_test::TempDir dir;
    const auto previous = std::filesystem::current_path();
    // The working directory becomes the empty temp folder, so a file created under a relative or
    // default name would land where the last check looks.
    std::filesystem::current_path(dir.Path());
    {
        // An empty path gives a disabled writer. The scope makes its destructor run before the
        // folder is checked, so a session_end written at destruction would be caught too.
        TavroPicaSemanticTraceWriter writer{std::filesystem::path{}};
        EXPECT_FALSE(writer.Enabled());
        writer.BeginSession("nri", "enhanced60", "tavro");
        writer.RecordMemoryFill(0, 0, TavroPicaMemoryFillSubmission{});
        writer.RecordDisplayTransfer(0, 0, TavroPicaDisplayTransferSubmission{}, true, false);
        const auto plan = tavro_trace_test::MakePlan("v", "f");
        writer.RecordDraw(0, 0, TavroNativeGame::TavroPicaDrawSubmission{}, plan, false, false, false);
        writer.RecordPresentationSelection(0, 0, false, 1u, 2u, nullptr);
        writer.RecordFrameBoundary(0, 0, true);
        writer.WriteEvent(nlohmann::json{{"event", "session_end"}});
        writer.Finish();
    }
    // The old directory comes back before dir is destroyed, so the process does not stand in a
    // folder that is being removed.
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(TavroPicaSemanticTraceWriter, CreatesMissingParentFoldersAndTruncatesAnExistingFile) {
    tavro_test::TempDir dir;
    // None of a, b and c exists yet; opening the writer has to create all three.
    const auto path = dir.Path() / "a" / "b" / "c" / "trace.jsonl";
    {
        TavroPicaSemanticTraceWriter writer(path);
        EXPECT_TRUE(writer.Enabled());
        EXPECT_EQ(writer.OutputPath(), path);
        writer.BeginSession("nri", "enhanced60", "tavro");
        writer.RecordFrameBoundary(0, 0, true);
        writer.RecordFrameBoundary(1, 1, true);
    }
    // Four lines are session_begin, two frame boundaries, and the session_end that the destructor
    // adds.
    ASSERT_EQ(ReadEvents(path).size(), 4u);
    { TavroPicaSemanticTraceWriter writer(path); }
    // The reopened writer starts again at 1 and writes its own session_end only.
    const auto events = ReadEvents(path);
    // One event proves the truncation: had the file been appended to, the four older lines would
    // still be here.
    ASSERT_EQ(events.size(), 1u);
    // Exact text can be compared because nlohmann::json keeps object keys sorted, so the order in
    // which the writer sets fields does not show.
    EXPECT_EQ(events[0].dump(),
              R"({"event":"session_end","event_id":1,"format":"tavro_pica_semantic_trace_v1"})");
}

TEST(TavroPicaSemanticTraceWriter, OpeningAFolderFailsWithThePath) {
    tavro_test::TempDir dir;
    try {
        TavroPicaSemanticTraceWriter writer(dir.Path());
        FAIL() << "a folder opened as the trace";
    } catch (const std::runtime_error& error) {
        // The message joins a fixed prefix, the path and the system's error text, so the last part
        // follows the platform's wording for opening a directory.
        EXPECT_EQ(std::string(error.what()), "could not open PICA semantic trace: " + dir.Path().string() + ": Is a directory");
    }
}

TEST(TavroPicaSemanticTraceWriter, WritesEachKindOnceNumberedWithoutGaps) {
    tavro_test::TempDir dir;
    const auto path = dir.Path() / "trace.jsonl";
    TavroPicaSemanticTraceWriter writer(path);
    writer.BeginSession("nri", "native30_interpolated", "topscreen");
    // A second BeginSession on the same writer is ignored: the checks below find a single
    // session_begin, and it holds the values of the first call.
    writer.BeginSession("other", "enhanced60", "tavro");

    TavroPicaMemoryFillSubmission fill;
    // Zero is a real completion id and must come out as the number 0, not as null.
    fill.completion_id = 0;
    fill.before_draw_submission_id = 12;
    fill.start_physical_address = 0x18000000;
    fill.end_physical_address = 0x18046000;
    fill.value = 0x11223344;
    fill.control = 0x201;
    writer.RecordMemoryFill(3, 2, fill);
    // Reuses the fill with a new id and an interrupt set; the first fill left interrupt unset, so
    // the pair covers both the null and the numeric form.
    fill.completion_id = 9;
    fill.interrupt = TavroNativeGame::TavroPicaInterruptId::PSC0;
    writer.RecordMemoryFill(3, 2, fill);

    TavroPicaDisplayTransferSubmission transfer;
    // Input and output addresses, virtual and physical, all differ, so a field filled from the
    // wrong member fails the checks on them.
    transfer.completion_id = 5;
    transfer.after_draw_submission_id = 4;
    transfer.input_address = 0x1F000000;
    transfer.output_address = 0x14000000;
    transfer.input_physical_address = 0x18000000;
    transfer.output_physical_address = 0x20000000;
    transfer.input_size = 0x019000F0;
    transfer.output_size = 0x019000F0;
    transfer.flags = 0x1000;
    transfer.signal_interrupt = true;
    writer.RecordDisplayTransfer(3, 2, transfer, true, false);
    // With no addresses and no transfer chosen, the event must still list each key with a null
    // value, so a reader of the trace finds the same keys in each selection event.
    writer.RecordPresentationSelection(3, 2, false, std::nullopt, std::nullopt, nullptr);
    writer.RecordPresentationSelection(3, 2, true, 0x14000000u, 0x14000000u, &transfer);
    writer.RecordFrameBoundary(3, 3, true);
    writer.Finish();
    // The second Finish must add nothing; otherwise the list of kinds below would end in two
    // session_end lines.
    writer.Finish();
    const std::string finished = ReadBytes(path);
    // After Finish, further calls are dropped without an error. Enabled still returns true, so it
    // tells whether the writer was given a path, not whether it still accepts events.
    writer.RecordFrameBoundary(4, 4, true);
    writer.BeginSession("nri", "enhanced60", "tavro");
    writer.WriteEvent(nlohmann::json{{"event", "draw"}});
    EXPECT_TRUE(writer.Enabled());
    EXPECT_EQ(ReadBytes(path), finished);

    const auto events = ReadEvents(path);
    EXPECT_EQ(Kinds(events),
              (std::vector<std::string>{"session_begin", "memory_fill", "memory_fill", "display_transfer",
                                        "presentation_selection", "presentation_selection", "frame_boundary",
                                        "session_end"}));
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Numbering has no gaps, so neither the ignored BeginSession nor the dropped calls may use
        // up an id: the eight events carry 1 to 8.
        EXPECT_EQ(events[i].at("event_id"), i + 1);
        EXPECT_EQ(events[i].at("format"), "tavro_pica_semantic_trace_v1");
    }
    EXPECT_EQ(events[0].dump(),
              R"({"descriptor_schema_version":3,"event":"session_begin","event_id":1,)"
              R"("format":"tavro_pica_semantic_trace_v1","gameplay_timing":"native30_interpolated",)"
              R"("renderer":"nri","ui_profile":"topscreen"})");
    // The size check pins the whole key set: five keys shared with the other frame events (event,
    // event_id, format and the two frame numbers) plus seven of the fill's own.
    EXPECT_EQ(events[1].size(), 12u);
    EXPECT_TRUE(events[1].at("interrupt").is_null());
    EXPECT_EQ(events[1].at("completion_id"), 0);
    EXPECT_EQ(events[1].at("before_draw_submission_id"), 12);
    EXPECT_EQ(events[1].at("control"), 0x201);
    EXPECT_EQ(events[1].at("end_physical_address"), 0x18046000u);
    EXPECT_EQ(events[1].at("value"), 0x11223344u);
    EXPECT_EQ(events[2].at("interrupt"), static_cast<int>(TavroNativeGame::TavroPicaInterruptId::PSC0));

    const auto& t = events[3];
    EXPECT_EQ(t.size(), 18u);
    EXPECT_EQ(t.at("output_address"), 0x14000000u);
    EXPECT_EQ(t.at("output_physical_address"), 0x20000000u);
    EXPECT_EQ(t.at("input_size"), 0x019000F0u);
    EXPECT_EQ(t.at("flags"), 0x1000);
    EXPECT_EQ(t.at("signal_interrupt"), true);
    // texture_copy_bytes was not set above, so this checks that the default is written as 0 and
    // not left out.
    EXPECT_EQ(t.at("texture_copy_bytes"), 0);
    EXPECT_EQ(t.at("selected_for_top_at_submission"), true);
    EXPECT_EQ(t.at("topscreen_backdrop_suppression_active"), false);
    EXPECT_EQ(t.at("presentation_frame"), 3);
    EXPECT_EQ(t.at("guest_frame"), 2);

    const auto& none = events[4];
    EXPECT_EQ(none.size(), 12u);
    for (const char* key : {"top_address_left", "top_address_right", "selected_transfer_completion_id",
                            "selected_transfer_flags", "selected_transfer_input_address",
                            "selected_transfer_output_address"}) {
        EXPECT_TRUE(none.at(key).is_null()) << key;
    }
    const auto& chosen = events[5];
    EXPECT_EQ(chosen.at("lcd_force_black"), true);
    EXPECT_EQ(chosen.at("top_address_left"), 0x14000000u);
    // The selected_transfer fields come from the transfer passed by pointer, here the one with
    // completion_id 5.
    EXPECT_EQ(chosen.at("selected_transfer_completion_id"), 5);
    EXPECT_EQ(chosen.at("selected_transfer_flags"), 0x1000);
    EXPECT_EQ(chosen.at("selected_transfer_input_address"), 0x1F000000u);
    EXPECT_EQ(chosen.at("selected_transfer_output_address"), 0x14000000u);
}

TEST(TavroPicaSemanticTraceWriter, FrameBoundaryLineIsExactAndReachesTheFileAtOnce) {
    tavro_test::TempDir dir;
    const auto path = dir.Path() / "trace.jsonl";
    TavroPicaSemanticTraceWriter writer(path);
    writer.BeginSession("nri", "enhanced60", "tavro");
    writer.RecordFrameBoundary(3, 7, false);
    // Flushed per host frame, so a run that dies keeps its completed frames.
    const std::string bytes = ReadBytes(path);
    const std::string boundary =
        R"({"event":"frame_boundary","event_id":2,"format":"tavro_pica_semantic_trace_v1",)"
        R"("guest_advanced":false,"guest_frame":7,"presentation_frame":3})"
        "\n";
    // Must hold before the subtraction below, which is unsigned and would wrap on a shorter file.
    ASSERT_GE(bytes.size(), boundary.size());
    EXPECT_EQ(bytes.substr(bytes.size() - boundary.size()), boundary);
}

TEST(TavroPicaSemanticTraceWriter, DestroyedUnfinishedWriterEndsWithSessionEnd) {
    tavro_test::TempDir dir;
    const auto path = dir.Path() / "trace.jsonl";
    {
        TavroPicaSemanticTraceWriter writer(path);
        writer.BeginSession("nri", "enhanced60", "tavro");
        writer.RecordFrameBoundary(0, 1, true);
    }
    const auto events = ReadEvents(path);
    EXPECT_EQ(Kinds(events), (std::vector<std::string>{"session_begin", "frame_boundary", "session_end"}));
    EXPECT_EQ(events.back().at("event_id"), 3);
}

TEST(TavroPicaSemanticTraceWriter, SessionReplacingItsWriterKeepsOneTrace) {
    tavro_test::TempDir dir;
    const auto path = dir.Path() / "trace.jsonl";
    {
        TavroPicaSemanticTraceWriter writer;
        // Move assignment hands over the open file. The temporary dies at the end of this
        // statement and must not close the trace with a session_end of its own.
        writer = TavroPicaSemanticTraceWriter(path);
        writer.BeginSession("nri", "enhanced60", "tavro");
        TavroPicaSemanticTraceWriter moved(std::move(writer));
        EXPECT_FALSE(writer.Enabled());
        // A moved-from writer acts like one without a path, so this boundary is dropped and only
        // the one sent through moved is written.
        writer.RecordFrameBoundary(0, 0, true);
        moved.RecordFrameBoundary(0, 1, true);
    }
    EXPECT_EQ(Kinds(ReadEvents(path)), (std::vector<std::string>{"session_begin", "frame_boundary", "session_end"}));
}

TEST(TavroPicaSemanticTraceWriter, WriteAndFlushFailuresThrowWithThePath) {
    // On Linux each write to /dev/full fails with "no space left", which gives a repeatable
    // disk-full error without filling a disk.
    const std::filesystem::path full = "/dev/full";
    if (!std::filesystem::exists(full)) GTEST_SKIP() << "no /dev/full here";
    {
        TavroPicaSemanticTraceWriter writer(full);
        // Stands outside the try because it must not throw: the line stays buffered, and the error
        // shows only when the frame boundary flushes.
        writer.BeginSession("nri", "enhanced60", "tavro");
        try {
            writer.RecordFrameBoundary(0, 0, true);
            FAIL() << "a failed flush went unreported";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "failed to write PICA semantic trace: /dev/full: No space left on device");
        }
        // The destructor's own attempt fails silently.
    }
    TavroPicaSemanticTraceWriter writer(full);
    writer.BeginSession("nri", "enhanced60", "tavro");
    try {
        writer.Finish();
        FAIL() << "a failed final flush went unreported";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "failed to finish PICA semantic trace: /dev/full: No space left on device");
    }
    // After a failed Finish the writer counts as finished, so calling it again must not throw a
    // second time.
    writer.Finish();
}

}  // namespace
