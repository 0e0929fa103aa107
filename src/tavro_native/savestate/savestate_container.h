#pragma once

// The savestate file: a 40-byte little-endian header (magic, encoding, header size, payload size,
// payload checksum, document size) followed by one zstd frame holding the MessagePack document.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/guest/memory/region_bytes.h"
#include "tavro_native/savestate/savestate_records.h"

namespace TavroNativeGame {

inline constexpr char kStateMagic[8] = {'T', 'A', 'V', 'R', 'O', 'S', 'V', '\0'};
inline constexpr const char* kNativeA32SavestateFormat = "tavro_native_a32_savestate_v1";
inline constexpr std::uint32_t kStateHeaderSize = 40;
inline constexpr std::uint32_t kStateEncodingMessagePack = 1;
inline constexpr std::uint32_t kStateEncodingZstdMessagePack = 2;
inline constexpr std::uint64_t kStateMaxPayloadBytes = 1ull << 30;
inline constexpr std::uint64_t kStateMaxDocumentBytes = 1ull << 30;
inline constexpr int kStateCompressionLevel = 3;

// Reads and checks a savestate file into `document`. Every check of the container runs before the
// next, the payload checksum before any decompression; false with one message otherwise.
bool ReadNativeA32StateDocument(const std::filesystem::path& path, nlohmann::json& document,
                                NativeA32SavestateIoResult* io, std::string* error);

// The same for a load that restores the document at once: a guest memory region's image may stay in
// the buffer it was decoded into, the document holding `image`'s stand-in for it (as
// ParseSavestateMessagePack gives it). `image` is empty after a failure.
bool ReadNativeA32StateDocument(const std::filesystem::path& path, nlohmann::json& document,
                                NativeA32SavestateIoResult* io, std::string* error, RegionImage& image);

// The checks after the file has been read, over its bytes. Fills only file_bytes, document_bytes,
// file_seconds (from the call to the matching checksum) and decode_seconds of `io` on success.
bool DecodeNativeA32StateBytes(std::span<const std::uint8_t> file, nlohmann::json& document,
                               NativeA32SavestateIoResult* io, std::string* error);

// A binary value of a document that the writer encodes from storage outside it: the value whose
// bytes start at `stand_in` is written as the bytes of `pieces` in turn. A save reads the live guest
// memory so (its framebuffer overlays laid over it) instead of copying it into the document.
struct NativeA32StateImage {
    const std::uint8_t* stand_in = nullptr;
    std::vector<std::span<const std::uint8_t>> pieces;
};

// The writer's last stage: the fingerprint (with the guest memory's "write_generation" held at 1),
// MessagePack, zstd, header, the writer's own ".tmp.<n>" file beside the target (beside the file a
// link names) and the atomic replacement; a failure names the path and the system's reason. The
// document's write generation is put back before returning. `captureSeconds` is the writer's own
// phase time, stored in `io` with the others on success.
// `images` must stay unchanged until the call returns.
bool WriteNativeA32StateDocument(nlohmann::json& document, const std::filesystem::path& path,
                                 double captureSeconds, NativeA32SavestateIoResult* io, std::string* error,
                                 std::span<const NativeA32StateImage> images = {});

// Hands the storage of the document's large binary values (guest memory above all) to the spare
// buffers for the next save or load; those values are empty afterwards.
void KeepNativeA32StateBuffers(nlohmann::json& document) noexcept;

// Why the file at `path` does not read as a state by its header alone ("empty", "cut short", "not a
// savestate file", "damaged header"); empty when it does. Reads at most the 40 header bytes, so a
// folder listing can ask it of every file.
std::string NativeA32StateFileProblem(const std::filesystem::path& path);

// Whether the file at `path` holds a whole state: its header reads and its payload matches the stored
// checksum. Reads the file through once, decompressing nothing.
bool NativeA32StateFileWhole(const std::filesystem::path& path);

// FNV-1a-64 of the MessagePack document with "process"/"memory"/"write_generation" set to 1; two
// states that differ only in that counter share it. The document is unchanged afterwards.
std::uint64_t NativeA32StateSemanticFingerprint(nlohmann::json& document);

}  // namespace TavroNativeGame
