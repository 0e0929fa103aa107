// Room models, room file images read as guest memory, and the room shadow shell cache file.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/scene/native_loaded_rooms.h"
#include "tavro_native/scene/native_room_capture.h"
#include "tavro_native/scene/native_room_shadow_cmb.h"
#include "tavro_native/scene/shells/room_shadow_shell.h"
#include "tavro_native/scene/shells/room_shadow_shell_builder.h"

namespace tavro_fuzz_room_shadow_shells {

namespace {

constexpr std::uint32_t kImageBase = 0x08000000;  // where the saved room images were relocated to

// The input as one file image at kImageBase; every other address refuses.
class FileBus : public tavro::recomp::a32::MemoryBus {
public:
    // The bus keeps a view and copies nothing, so the input bytes must outlive it.
    explicit FileBus(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Assembles a little-endian word from four Read8 calls, at any alignment: bytes 78 56 34 12
    // read as 0x12345678. If one byte lies outside the image the read fails and leaves *out
    // untouched, as for a word starting two bytes before the end.
    bool Read32(std::uint32_t address, std::uint32_t* out) override {
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < 4; ++i) {
            std::uint8_t byte = 0;
            if (!Read8(address + i, &byte)) return false;
            value |= std::uint32_t{byte} << (8 * i);
        }
        *out = value;
        return true;
    }
    bool Write32(std::uint32_t, std::uint32_t) override { return false; }
    bool Read8(std::uint32_t address, std::uint8_t* out) override {
        // Comparing the offset instead of an end address needs no sum that could overflow. An
        // empty input refuses every address.
        if (address < kImageBase || address - kImageBase >= bytes_.size()) return false;
        *out = bytes_[address - kImageBase];
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// Shared by the raw model target and the capture target. Bytes the parser refuses are a valid
// outcome; a model it accepts must meet every check below.
void CheckModel(std::span<const std::uint8_t> bytes) {
    const auto parsed = TavroNativeGame::ParseNativeRoomShadowCmb(bytes);
    if (!parsed) return;
    if (parsed->triangles.size() > TavroNativeGame::kNativeRoomShadowMaxTriangles) std::abort();
    for (const auto& triangle : parsed->triangles) {
        if (triangle.excluded || !triangle.caster) std::abort();
        for (const auto& vertex : triangle.vertices) {
            for (const float c : vertex) {
                // The finite test is needed beside the limit, because a NaN compares false with
                // 1e8 and would pass it.
                if (!std::isfinite(c) || std::fabs(c) > 1e8f) std::abort();
            }
        }
    }
    // What the reader gives always welds into an exterior shell.
    if (!Fast::Renderer3ds::BuildRoomShadowShell(1, parsed->triangles, 512, {}, false, nullptr)) std::abort();
}

}  // namespace

TAVRO_FUZZ_TARGET(room_shadow_cmb) { CheckModel({data, size}); }

// The key and interior flag are taken from the input itself, so a decodable file round-trips.
TAVRO_FUZZ_TARGET(room_shadow_shell_file) {
    const std::span<const std::uint8_t> bytes(data, size);
    std::uint64_t key = 0;
    // Copied bytewise because data may be unaligned for a 64-bit load. Input shorter than 16 bytes
    // keeps key 0.
    if (size >= 16) std::memcpy(&key, data + 8, 8);
    const bool interior = size > 32 && data[32] == 1;
    const auto shell = Fast::Renderer3ds::DecodeRoomShadowShell(bytes, key, interior);
    if (!shell) return;
    const std::vector<std::uint8_t> again = Fast::Renderer3ds::EncodeRoomShadowShell(*shell);
    // Sizes are compared first so memcmp stays inside both buffers. Equality of all bytes means
    // the decoder may accept only the exact form the encoder writes.
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    if (shell->bounds.valid != !shell->vertices.empty()) std::abort();
}

TAVRO_FUZZ_TARGET(sun_header) {
    FileBus bus({data, size});
    // Runs one past 16, the highest setup allowed to give a header, so the refusal of 17 is
    // exercised too.
    for (std::uint32_t setup = 0; setup <= 17; ++setup) {
        const auto header = TavroNativeGame::ReadNativeSunHeader(kImageBase, setup, bus);
        if (!header) continue;
        // The offset must be a multiple of 8 and at most 0x7FFFFF * 8 = 0x3FFFFF8.
        if (setup > 16 || header->alternateHeaderOffset % 8 != 0 || header->alternateHeaderOffset > 0x3FFFFF8) {
            std::abort();
        }
        if (setup == 0 && header->alternateHeaderOffset != 0) std::abort();
        (void)TavroNativeGame::NativeRoomIsInterior(header, header);
    }
}

TAVRO_FUZZ_TARGET(room_shadow_capture) {
    const std::span<const std::uint8_t> bytes(data, size);
    FileBus bus(bytes);
    TavroNativeGame::NativeLoadedRoom room;
    room.address = kImageBase;
    // span::first needs a count no larger than the span, hence the minimum for inputs under 128
    // bytes.
    room.fingerprint = TavroNativeGame::NativeRoomFingerprint(bytes.first(std::min<std::size_t>(size, 128)));
    for (const auto source : {TavroNativeGame::NativeRoomShadowSource::GuestMemory,
                              TavroNativeGame::NativeRoomShadowSource::FileImage}) {
        for (const std::uint32_t setup : {0u, 1u, 3u}) {
            // Declared afresh for each setup, so a message from an earlier refusal can't satisfy
            // or trip the checks on this one.
            std::string error;
            const auto blobs = TavroNativeGame::CaptureNativeRoomShadowCmbs(room, bus, source, &error, setup);
            if (!blobs) {
                if (error.empty()) std::abort();
                continue;
            }
            if (!error.empty() || blobs->empty() || blobs->size() > 64) std::abort();
            for (const auto& blob : *blobs) {
                // The size test comes first, so the four-byte compare never reads past a short
                // blob.
                if (blob.size() < 68 || std::memcmp(blob.data(), "cmb ", 4) != 0) std::abort();
                CheckModel(blob);
            }
        }
    }
}

}  // namespace tavro_fuzz_room_shadow_shells
