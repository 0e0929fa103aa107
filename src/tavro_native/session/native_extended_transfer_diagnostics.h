#pragma once

// With extended diagnostics, a refresh's PICA drain keeps JSON documents of its recent draws and display
// transfers, and watches the guest memory texture copies overwrite so host writes there are seen.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/session/native_diagnostic_document_log.h"

namespace TavroNativeGame {
struct TavroPicaDisplayTransferSubmission;
class TavroPicaPhysicalMemoryView;
}  // namespace TavroNativeGame

namespace TavroA32Window {

inline constexpr std::size_t kDrawDocumentCapacity = 128;
inline constexpr std::size_t kDisplayTransferDocumentCapacity = 64;

// Length, FNV-1a 64 hash and nonzero count of a texture entry's bytes; an empty payload gives
// 0, the offset basis and 0.
struct TexturePayloadSummary {
    std::uint64_t byteCount = 0;
    std::uint64_t hash = 0;
    std::uint64_t nonzeroBytes = 0;
};
TexturePayloadSummary SummarizeTexturePayload(std::span<const std::uint8_t> bytes);

// A vertex binding's document: its first 256 bytes at most are listed.
nlohmann::json VertexBindingDocument(std::uint32_t binding, std::uint32_t byteStride, bool perInstance,
                                     std::span<const std::uint8_t> bytes);

nlohmann::json DisplayTransferDocument(const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer,
                                       bool selectedForTop, bool backdropSuppressionActive);

// The physical range a texture copy writes, gaps between its lines included. None for a display
// transfer proper, a copy under 16 bytes or a zero line width. The end is capped at 2^32.
struct TextureCopyOutputSpan {
    std::uint32_t physical = 0;
    std::uint64_t length = 0;
};
std::optional<TextureCopyOutputSpan> TextureCopyOutputRange(
    const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer);

// Adds the copy's guest range to `ranges` once and installs the list; reinstalls it when the range is
// already listed but the memory's watch went inactive. Returns whether the watch was (re)installed.
bool WatchTextureCopyOutput(const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer,
                            const TavroNativeGame::TavroPicaPhysicalMemoryView& physicalMemory,
                            TavroNativeGame::NativeA32Memory& memory,
                            std::vector<TavroNativeGame::NativeA32Memory::WatchRange>& ranges);

}  // namespace TavroA32Window
