// The drain's extended diagnostics: the bounded document logs, the payload summaries of a draw
// document, the display-transfer document and the guest range a texture copy's output is watched over.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/session/native_extended_transfer_diagnostics.h"

namespace {

using TavroA32Window::NativeDiagnosticDocumentLog;
using TavroA32Window::TextureCopyOutputRange;
using TavroA32Window::WatchTextureCopyOutput;
using TavroNativeGame::NativeA32Memory;
using TavroNativeGame::TavroPicaDisplayTransferSubmission;
using TavroNativeGame::TavroPicaPhysicalMemoryView;

// Line and gap widths are given in units of 16 bytes, the byte count in plain bytes. A line of 16
// with a gap of 2 means 256 bytes written and 32 skipped.
TavroPicaDisplayTransferSubmission TextureCopy(std::uint32_t physical, std::uint32_t bytes, std::uint32_t lineUnits,
                                               std::uint32_t gapUnits) {
    TavroPicaDisplayTransferSubmission transfer;
    transfer.output_physical_address = physical;
    transfer.texture_copy_bytes = bytes;
    // The gap goes in the high half and the line width in the low half. Both must fit in 16 bits:
    // a wider line would spill into the gap, and a wider gap would lose its top bits.
    transfer.output_size = (gapUnits << 16) | lineUnits;
    return transfer;
}

// VRAM-like physical bytes seen at a guest alias; everything inside the region counts as mapped.
TavroPicaPhysicalMemoryView View(std::uint32_t physical, std::uint32_t guest, std::uint64_t size) {
    // One region maps physical addresses to guest addresses at a fixed distance. The first
    // callback hands out an empty span, so these tests exercise address translation and not memory
    // contents.
    return TavroPicaPhysicalMemoryView({{physical, guest, size}},
                                       [](std::uint32_t, std::uint64_t) { return std::span<const std::uint8_t>(); },
                                       {}, [](std::uint32_t, std::uint64_t) { return true; });
}

// Appending to a full log drops the oldest document. After 200 appends to a log of 128 the first
// 72 are gone, so index 0 holds draw 73 and index 127 holds draw 200.
TEST(NativeExtendedTransferDiagnostics, DocumentLogKeepsTheMostRecentDocumentsOldestFirst) {
    NativeDiagnosticDocumentLog draws(TavroA32Window::kDrawDocumentCapacity);
    for (int draw = 1; draw <= 200; ++draw) draws.Append(nlohmann::json{{"draw", draw}});
    ASSERT_EQ(draws.Size(), 128u);
    EXPECT_EQ(draws.At(0)["draw"], 73);
    EXPECT_EQ(draws.At(127)["draw"], 200);
    const nlohmann::json array = draws.ToJson();
    ASSERT_TRUE(array.is_array());
    EXPECT_EQ(array.size(), 128u);
    EXPECT_EQ(array.front()["draw"], 73);

    NativeDiagnosticDocumentLog transfers(TavroA32Window::kDisplayTransferDocumentCapacity);
    // One append more than the capacity of 64, so exactly one document is dropped and index 0
    // moves from 0 to 1.
    for (int transfer = 0; transfer < 65; ++transfer) transfers.Append(nlohmann::json{{"t", transfer}});
    ASSERT_EQ(transfers.Size(), 64u);
    EXPECT_EQ(transfers.At(0)["t"], 1);
}

TEST(NativeExtendedTransferDiagnostics, PayloadSummariesAndBindingPrefix) {
    // An empty payload is valid input: its hash is the FNV-1a starting value, with no bytes mixed
    // in.
    const auto empty = TavroA32Window::SummarizeTexturePayload({});
    EXPECT_EQ(empty.byteCount, 0u);
    EXPECT_EQ(empty.hash, 14695981039346656037ull);
    EXPECT_EQ(empty.nonzeroBytes, 0u);

    // FNV-1a 64 of "a" and of "foobar" are fixed values; the zero bytes are not counted as nonzero.
    const std::vector<std::uint8_t> a{'a'};
    EXPECT_EQ(TavroA32Window::SummarizeTexturePayload(a).hash, 0xAF63DC4C8601EC8Cull);
    const std::vector<std::uint8_t> foobar{'f', 'o', 'o', 'b', 'a', 'r', 0, 0};
    // Takes the six letters without the two trailing zeros, because the known hash is that of the
    // word alone. The full vector is used below for the byte and nonzero counts.
    const auto summary = TavroA32Window::SummarizeTexturePayload(std::span(foobar).first(6));
    EXPECT_EQ(summary.hash, 0x85944171F73967E8ull);
    EXPECT_EQ(TavroA32Window::SummarizeTexturePayload(foobar).byteCount, 8u);
    EXPECT_EQ(TavroA32Window::SummarizeTexturePayload(foobar).nonzeroBytes, 6u);

    std::vector<std::uint8_t> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    const nlohmann::json binding = TavroA32Window::VertexBindingDocument(2, 12, true, bytes);
    EXPECT_EQ(binding["binding"], 2);
    EXPECT_EQ(binding["byte_stride"], 12);
    EXPECT_EQ(binding["per_instance"], true);
    EXPECT_EQ(binding["byte_count"], 1000);
    ASSERT_EQ(binding["prefix_bytes"].size(), 256u);
    // The last byte kept: 255 * 7 is 1785, which wraps to 249 in eight bits. A prefix that started
    // late or skipped bytes would end on another value.
    EXPECT_EQ(binding["prefix_bytes"][255], static_cast<std::uint8_t>(255 * 7));

    // A payload shorter than the prefix limit is copied whole, without padding up to 256 entries.
    const std::vector<std::uint8_t> short_bytes{1, 2, 3};
    EXPECT_EQ(TavroA32Window::VertexBindingDocument(0, 4, false, short_bytes)["prefix_bytes"],
              nlohmann::json::array({1, 2, 3}));
}

TEST(NativeExtendedTransferDiagnostics, DisplayTransferDocumentCarriesTheTransferAndItsPass) {
    TavroPicaDisplayTransferSubmission transfer = TextureCopy(0x18000000, 0x400, 0x10, 2);
    transfer.input_address = 0x14000000;
    transfer.output_address = 0x1F000000;
    transfer.input_physical_address = 0x20000000;
    transfer.input_size = 0x00F00190;
    transfer.flags = 0x8;
    transfer.after_draw_submission_id = 41;
    transfer.signal_interrupt = true;
    // The two flags differ, so exchanging them on the way into the document would fail the last
    // two value checks.
    const nlohmann::json document = TavroA32Window::DisplayTransferDocument(transfer, true, false);
    EXPECT_EQ(document["input_address"], 0x14000000u);
    EXPECT_EQ(document["output_address"], 0x1F000000u);
    EXPECT_EQ(document["input_physical_address"], 0x20000000u);
    EXPECT_EQ(document["output_physical_address"], 0x18000000u);
    EXPECT_EQ(document["input_size"], 0x00F00190u);
    // Sizes are reported as raw packed words: gap 2 in the high half and line width 0x10 in the
    // low half give 0x00020010.
    EXPECT_EQ(document["output_size"], 0x00020010u);
    EXPECT_EQ(document["flags"], 8);
    EXPECT_EQ(document["texture_copy_bytes"], 0x400);
    EXPECT_EQ(document["after_draw_submission_id"], 41);
    EXPECT_EQ(document["signals_guest_interrupt"], true);
    EXPECT_EQ(document["selected_for_top_at_submission"], true);
    EXPECT_EQ(document["topscreen_frontend_backdrop_suppression_active"], false);
    // Twelve is the number of keys checked above, so a field added to the document has to be added
    // to this test as well.
    EXPECT_EQ(document.size(), 12u);
}

// The range runs from the first byte written to the last and includes the gaps in between, but no
// gap after the final line. A transfer that yields no usable range returns an empty optional.
TEST(NativeExtendedTransferDiagnostics, TextureCopyOutputRangeCountsTheGapsBetweenLines) {
    struct Case {
        const char* name;
        TavroPicaDisplayTransferSubmission transfer;
        std::optional<std::uint64_t> length;
    };
    // 1,008 bytes are three full lines of 256 and a last one of 240, so the span is 1008 + 3 * 32
    // = 1104. A line width of zero is accepted only when the gap is zero too, and the copy then
    // counts as one contiguous run. The last case needs 64-bit arithmetic: its gaps add up to far
    // more than 2^32, and the capped length of 2^32 itself does not fit in 32 bits.
    const Case cases[] = {
        // 1,008 bytes in 256-byte lines: three gaps of 32 bytes follow the first three lines.
        {"lines with gaps", TextureCopy(0x18000000, 1008, 16, 2), 1104},
        {"bytes rounded down to 16", TextureCopy(0x18000000, 1015, 16, 2), 1104},
        {"no gap: one line", TextureCopy(0x18000000, 1008, 0, 0), 1008},
        {"display transfer proper", TextureCopy(0x18000000, 0, 16, 2), std::nullopt},
        {"under 16 bytes", TextureCopy(0x18000000, 15, 16, 2), std::nullopt},
        {"gap without a line width", TextureCopy(0x18000000, 1008, 0, 2), std::nullopt},
        // The end stops at the top of the address space instead of wrapping.
        {"capped at 2^32", TextureCopy(0xFFFFFF00, 0x1000, 1, 0xFFFF), 0x100},
        {"largest fields", TextureCopy(0, 0xFFFFFFF0, 1, 0xFFFF), 0x100000000ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto span = TextureCopyOutputRange(c.transfer);
        ASSERT_EQ(span.has_value(), c.length.has_value());
        // Both sides agree that there is no range, so nothing is left to compare.
        if (!span) continue;
        EXPECT_EQ(span->physical, c.transfer.output_physical_address);
        EXPECT_EQ(span->length, *c.length);
    }
}

// The caller keeps the list of ranges between calls, while the memory holds the installed watch.
// The function returns true when it installs the watch, either for a new range or because the
// memory no longer has one active.
TEST(NativeExtendedTransferDiagnostics, TextureCopyIsWatchedOnceAndReinstalledWhenTheWatchLapsed) {
    const TavroPicaPhysicalMemoryView view = View(0x18000000, 0x1F000000, 0x600000);
    NativeA32Memory memory;
    std::vector<NativeA32Memory::WatchRange> ranges;
    const TavroPicaDisplayTransferSubmission copy = TextureCopy(0x18000100, 1008, 16, 2);

    EXPECT_TRUE(WatchTextureCopyOutput(copy, view, memory, ranges));
    ASSERT_EQ(ranges.size(), 1u);
    // The output starts 0x100 into the region, so the guest start is 0x1F000100. The end is
    // exclusive: 1,104 bytes later, at 0x1F000550.
    EXPECT_EQ(ranges[0], (NativeA32Memory::WatchRange{0x1F000100, 0x1F000100 + 1104}));
    EXPECT_TRUE(memory.range_watch_active);
    EXPECT_EQ(memory.RangeWatchRangeCount(), 1u);

    // The range is already listed and the watch is active, so the call changes nothing and reports
    // false.
    EXPECT_FALSE(WatchTextureCopyOutput(copy, view, memory, ranges));
    EXPECT_EQ(ranges.size(), 1u);

    // Clears the watch in the memory but leaves the caller's list alone. The next call has to
    // install the watch again from that list without adding the same range twice.
    memory.SetRangeWatch({});
    ASSERT_FALSE(memory.range_watch_active);
    EXPECT_TRUE(WatchTextureCopyOutput(copy, view, memory, ranges));
    EXPECT_EQ(ranges.size(), 1u);
    EXPECT_TRUE(memory.range_watch_active);
    EXPECT_EQ(memory.RangeWatchRangeCount(), 1u);

    // A display transfer proper and a copy outside every region add nothing.
    EXPECT_FALSE(WatchTextureCopyOutput(TextureCopy(0x18000100, 0, 16, 2), view, memory, ranges));
    // This physical address lies outside the view's only region, so there is no guest address to
    // watch.
    EXPECT_FALSE(WatchTextureCopyOutput(TextureCopy(0x30000000, 1008, 16, 2), view, memory, ranges));
    EXPECT_EQ(ranges.size(), 1u);
}

TEST(NativeExtendedTransferDiagnostics, RangeWhoseGuestEndWouldWrapIsNotWatched) {
    // The physical bytes end below 2^32 but their guest alias reaches its top: no 32-bit end exists.
    const TavroPicaPhysicalMemoryView view = View(0x18000000, 0xFFFFF000, 0x1000);
    NativeA32Memory memory;
    std::vector<NativeA32Memory::WatchRange> ranges;
    // The copy ends exactly at the end of the region. Its guest start is 0xFFFFFF00, and adding
    // 0x100 gives 2^32, which becomes 0 in 32 bits and would place the end before the start. The
    // list and the watch must both stay untouched.
    EXPECT_FALSE(WatchTextureCopyOutput(TextureCopy(0x18000F00, 0x100, 0, 0), view, memory, ranges));
    EXPECT_TRUE(ranges.empty());
    EXPECT_FALSE(memory.range_watch_active);
    // Starting 0x100 lower, the same length ends at 0xFFFFFF00, which still fits in 32 bits, so
    // the region itself can be watched and only the wrapping end is refused.
    EXPECT_TRUE(WatchTextureCopyOutput(TextureCopy(0x18000E00, 0x100, 0, 0), view, memory, ranges));
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], (NativeA32Memory::WatchRange{0xFFFFFE00, 0xFFFFFF00}));
}

}  // namespace
