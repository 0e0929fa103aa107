/*
 * Builds the diagnostic records for texture payloads, vertex bindings and display transfers, and
 * works out which guest memory a texture copy overwrites. For a copy, the packed sizes are first
 * turned into a physical span, which is then translated to a guest address and added to the
 * caller's list of watched ranges. That list belongs to the caller and grows from call to call,
 * and the guest memory object is handed the full list at each install.
 */
#include "tavro_native/session/native_extended_transfer_diagnostics.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"

namespace TavroA32Window {

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xCBF29CE484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;
constexpr std::size_t kBindingPrefixBytes = 256;
constexpr std::uint64_t kAddressSpaceEnd = 1ull << 32;

}  // namespace

TexturePayloadSummary SummarizeTexturePayload(std::span<const std::uint8_t> bytes) {
    TexturePayloadSummary summary;
    summary.byteCount = bytes.size();
    summary.hash = kFnvOffsetBasis;
    for (const std::uint8_t byte : bytes) {
        // The XOR comes before the multiplication, which is what makes this the 1a variant. The
        // product wraps modulo 2^64 by design.
        summary.hash = (summary.hash ^ byte) * kFnvPrime;
        if (byte != 0) ++summary.nonzeroBytes;
    }
    return summary;
}

nlohmann::json VertexBindingDocument(std::uint32_t binding, std::uint32_t byteStride, bool perInstance,
                                     std::span<const std::uint8_t> bytes) {
    nlohmann::json prefix = nlohmann::json::array();
    const std::size_t shown = std::min(bytes.size(), kBindingPrefixBytes);
    for (std::size_t i = 0; i < shown; ++i) prefix.push_back(bytes[i]);
    // The byte count is the full size, not the listed part, so a reader can tell a cut prefix: a
    // 1000-byte binding reports 1000 and lists 256.
    return nlohmann::json{{"binding", binding},
                          {"byte_stride", byteStride},
                          {"per_instance", perInstance},
                          {"byte_count", static_cast<std::uint64_t>(bytes.size())},
                          {"prefix_bytes", std::move(prefix)}};
}

nlohmann::json DisplayTransferDocument(const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer,
                                       bool selectedForTop, bool backdropSuppressionActive) {
    return nlohmann::json{{"input_address", transfer.input_address},
                          {"output_address", transfer.output_address},
                          {"input_physical_address", transfer.input_physical_address},
                          {"output_physical_address", transfer.output_physical_address},
                          {"input_size", transfer.input_size},
                          {"output_size", transfer.output_size},
                          {"flags", transfer.flags},
                          {"texture_copy_bytes", transfer.texture_copy_bytes},
                          {"after_draw_submission_id", transfer.after_draw_submission_id},
                          {"signals_guest_interrupt", transfer.signal_interrupt},
                          {"selected_for_top_at_submission", selectedForTop},
                          {"topscreen_frontend_backdrop_suppression_active", backdropSuppressionActive}};
}

std::optional<TextureCopyOutputSpan> TextureCopyOutputRange(
    const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer) {
    // Rounds the length down to whole 16-byte units: 47 becomes 32, and anything below 16 becomes
    // 0 and ends here.
    const std::uint64_t bytes = transfer.texture_copy_bytes & ~std::uint64_t{15};
    if (bytes == 0) return std::nullopt;
    // The upper half of the output size is the gap and the lower half the line width, both in
    // units of 16 bytes. For example 0x00020004 means 64-byte lines with 32 bytes between them.
    const std::uint64_t gap = std::uint64_t{transfer.output_size >> 16} * 16;
    std::uint64_t lineWidth = std::uint64_t{transfer.output_size & 0xFFFFu} * 16;
    // Without gaps the output is contiguous, so it counts as one line. This also lets a zero width
    // through when there is no gap, before the check below rejects it.
    if (gap == 0) lineWidth = bytes;
    if (lineWidth == 0) return std::nullopt;
    // Every operand is below 2^36, so the sum cannot leave 64 bits.
    const std::uint64_t start = transfer.output_physical_address;
    // Using bytes - 1 counts the gaps between lines and none after the last. With 256 bytes,
    // 64-byte lines and a 32-byte gap, 255 / 64 gives 3 gaps, so the span is 256 + 96 = 352 bytes.
    const std::uint64_t end = std::min(start + bytes + ((bytes - 1) / lineWidth) * gap, kAddressSpaceEnd);
    return TextureCopyOutputSpan{transfer.output_physical_address, end - start};
}

bool WatchTextureCopyOutput(const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer,
                            const TavroNativeGame::TavroPicaPhysicalMemoryView& physicalMemory,
                            TavroNativeGame::NativeA32Memory& memory,
                            std::vector<TavroNativeGame::NativeA32Memory::WatchRange>& ranges) {
    const std::optional<TextureCopyOutputSpan> span = TextureCopyOutputRange(transfer);
    if (!span) return false;
    const std::optional<std::uint32_t> guest = physicalMemory.Translate(span->physical, span->length);
    if (!guest) return false;
    // A range reaching the top of the address space has no 32-bit end: it is not watched.
    if (std::uint64_t{*guest} + span->length >= kAddressSpaceEnd) return false;
    // The end is exclusive, and the check above guarantees that it fits in 32 bits, so the cast
    // loses nothing.
    const TavroNativeGame::NativeA32Memory::WatchRange range{*guest,
                                                             static_cast<std::uint32_t>(*guest + span->length)};
    // Duplicates are found by exact equality, so a range that merely overlaps a listed one is
    // added as its own entry.
    if (std::find(ranges.begin(), ranges.end(), range) == ranges.end()) {
        ranges.push_back(range);
    } else if (memory.range_watch_active) {
        return false;
    }
    memory.SetRangeWatch(ranges);
    return true;
}

}  // namespace TavroA32Window
