/*
 * Walks the command list of a room or scene file in guest memory and copies out the room models it
 * leads to. A capture first checks that the room still matches its fingerprint, takes the mesh
 * header offset from the command reader, then follows the mesh entries to each distinct model.
 * Failures inside the capture are thrown, and its public entry point turns them into an empty
 * result. The hash functions keep no state and build keys from values passed in.
 */
#include "tavro_native/scene/native_room_capture.h"

#include <array>
#include <cstring>
#include <new>
#include <set>
#include <stdexcept>

#include "tavro_native/guest/memory_bus.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kMaxRoomSetup = 16;
constexpr std::uint32_t kMaxCommands = 256;
constexpr std::uint64_t kMaxRelative = 0x3FFFFF8;
constexpr std::uint64_t kMaxModelBytes = 0x4000000;
constexpr std::uint32_t kFirstLimit = 0xFC000000u;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr const char* kMalformed = "unreadable or malformed room data";
constexpr const char* kRelativeRange = "YQK relative pointer out of range";

// Ends a capture without a text of its own, so the general message stays; Fault carries a specific
// one.
struct Refused {};

[[noreturn]] void Fault(const char* text) { throw std::runtime_error(text); }

bool ReadGuest(tavro::recomp::a32::MemoryBus& bus, std::uint32_t address, std::span<std::uint8_t> out) {
    // An end of exactly 2^32 is accepted, so the last guest byte can be read.
    if (std::uint64_t{address} + out.size() > (std::uint64_t{1} << 32)) return false;
    std::size_t at = 0;
    for (; at + 4 <= out.size(); at += 4) {
        std::uint32_t word = 0;
        if (!bus.Read32(static_cast<std::uint32_t>(address + at), &word)) return false;
        // Unpacks the low byte first, restoring guest byte order: word 0x20626D63 gives the bytes
        // of "cmb ".
        for (std::size_t k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    for (; at < out.size(); ++at) {
        if (!bus.Read8(static_cast<std::uint32_t>(address + at), &out[at])) return false;
    }
    return true;
}

std::uint64_t Fold(std::uint64_t hash, std::uint8_t byte) { return (hash ^ byte) * kFnvPrime; }

// Folds the low byte first whatever the host order: 0x1234 over 2 bytes folds 0x34, then 0x12.
std::uint64_t FoldLittleEndian(std::uint64_t hash, std::uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) hash = Fold(hash, static_cast<std::uint8_t>(value >> (8 * k)));
    return hash;
}

std::vector<std::vector<std::uint8_t>> Capture(const NativeLoadedRoom& room, tavro::recomp::a32::MemoryBus& bus,
                                               NativeRoomShadowSource source, std::uint32_t setup) {
    const std::uint32_t base = room.address;
    // With base below 0xFC000000, adding an offset of up to 0x4000000 cannot wrap the 32-bit
    // address sums below.
    if (base < 16 || base >= kFirstLimit) throw Refused{};
    std::array<std::uint8_t, kNativeRoomFingerprintBytes> head{};
    // The guest may have put other data at this address since the room was listed, so the head is
    // hashed again.
    if (!ReadGuest(bus, base, head) || NativeRoomFingerprint(head) != room.fingerprint) throw Refused{};

    const std::optional<NativeSunHeader> header = ReadNativeSunHeader(base, setup, bus);
    if (!header || !header->meshHeaderOffset) throw Refused{};
    if (*header->meshHeaderOffset > kMaxRelative) Fault(kRelativeRange);
    const std::uint32_t meshHeader = base + *header->meshHeaderOffset;
    std::uint8_t type = 0;
    std::uint8_t count = 0;
    std::uint32_t entries = 0;
    if (!bus.Read8(meshHeader, &type) || !bus.Read8(meshHeader + 1, &count) || !bus.Read32(meshHeader + 4, &entries)) {
        throw Refused{};
    }
    if (count < 1 || count > 64 || (type != 0 && type != 2)) throw Refused{};
    // A type 0 entry is just the pair of model offsets; type 2 has 8 bytes before it, so its entry
    // 1 has the pair at 16 + 8 = 24.
    const std::uint64_t entryBytes = type == 2 ? 16 : 8;
    std::uint64_t offset = entries;
    // Only the entry pointer differs by source; the model values in the pairs are added to base in
    // both cases.
    if (source == NativeRoomShadowSource::GuestMemory) {
        if (entries < base) Fault("relocated mesh entries precede the room");
        offset = entries - base;
    }
    if (offset > kMaxModelBytes || kMaxModelBytes - offset < count * entryBytes) Fault(kRelativeRange);

    // The set drops models shared by several entries and sorts by address, which fixes the blob
    // order that the content hash depends on.
    std::set<std::uint32_t> models;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto entry = static_cast<std::uint32_t>(base + offset + i * entryBytes + (type == 2 ? 8 : 0));
        std::array<std::uint32_t, 2> pair{};
        if (!bus.Read32(entry, &pair[0]) || !bus.Read32(entry + 4, &pair[1])) throw Refused{};
        for (const std::uint32_t model : pair) {
            if (model == 0) continue;
            // 0x3FFFFF4 plus the 12 bytes read first ends exactly at 0x4000000.
            if (model > 0x3FFFFF4) Fault(kRelativeRange);
            models.insert(base + model);
        }
    }
    if (models.empty() || models.size() > 64) throw Refused{};

    std::vector<std::vector<std::uint8_t>> blobs;
    std::uint64_t total = 0;
    for (const std::uint32_t model : models) {
        std::array<std::uint8_t, 12> start{};
        if (!ReadGuest(bus, model, start)) throw Refused{};
        if (std::memcmp(start.data(), "cmb ", 4) != 0) Fault("CMB chunk missing");
        const std::uint32_t size = std::uint32_t{start[4]} | std::uint32_t{start[5]} << 8 |
                                   std::uint32_t{start[6]} << 16 | std::uint32_t{start[7]} << 24;
        const std::uint32_t version = std::uint32_t{start[8]} | std::uint32_t{start[9]} << 8 |
                                      std::uint32_t{start[10]} << 16 | std::uint32_t{start[11]} << 24;
        // The size comes from guest data, so it is bounded before the buffer is allocated. The
        // total stays within kMaxModelBytes, so the subtraction cannot wrap.
        if (size < 68 || size > kMaxModelBytes - total || version != 6) throw Refused{};
        const std::uint64_t modelOffset = model - base;
        if (modelOffset > kMaxModelBytes || kMaxModelBytes - modelOffset < size) Fault(kRelativeRange);
        std::vector<std::uint8_t> blob(size);
        if (!ReadGuest(bus, model, blob)) throw Refused{};
        total += size;
        blobs.push_back(std::move(blob));
    }
    return blobs;
}

}  // namespace

// Each command is 8 bytes: code in the low byte, parameter in the next, data in the second word.
// Success needs command 0x14; a failed read, a bad offset or too many commands gives nothing. A
// repeated command overwrites the earlier value.
std::optional<NativeSunHeader> ReadNativeSunHeader(std::uint32_t first, std::uint32_t setup,
                                                   tavro::recomp::a32::MemoryBus& bus) {
    if (first == 0 || first >= kFirstLimit || setup > kMaxRoomSetup) return std::nullopt;
    NativeSunHeader header;
    std::set<std::uint64_t> visited;
    std::uint64_t offset = first;
    // The count runs on across a jump to an alternate header, so both lists share the 256
    // commands.
    for (std::uint32_t read = 0;; ++read) {
        if (read == kMaxCommands) return std::nullopt;
        if (offset < first || offset - first > kMaxRelative || offset > 0xFFFFFFF8u) return std::nullopt;
        // An alternate header can lead back to a command already read; meeting an address twice
        // ends the walk.
        if (!visited.insert(offset).second) return std::nullopt;
        std::uint32_t word0 = 0;
        std::uint32_t data = 0;
        const auto address = static_cast<std::uint32_t>(offset);
        if (!bus.Read32(address, &word0) || !bus.Read32(address + 4, &data)) return std::nullopt;
        const std::uint8_t code = word0 & 0xFF;
        const std::uint8_t param = (word0 >> 8) & 0xFF;
        switch (code) {
            case 0x0A: header.meshHeaderOffset = data; break;
            case 0x10:
                header.hour = data & 0xFF;
                header.minute = (data >> 8) & 0xFF;
                header.timeSpeed = (data >> 16) & 0xFF;
                break;
            case 0x11:
                header.skySelector = data & 0xFF;
                header.lightingMode = (data >> 16) & 0xFF;
                break;
            case 0x12: header.sunSwitch = (data >> 8) & 0xFF; break;
            case 0x14: return header;
            case 0x18: {
                if (setup == 0) break;
                // The parameter must cover the chosen setup, as setup 1 uses the first list entry.
                // At the data limit, 16 entries of 4 bytes end at 0x4000000.
                if (param < setup || data > 0x3FFFFC0 || param > 16) return std::nullopt;
                const std::uint32_t list = first + data;
                std::uint32_t entry = 0;
                if (!bus.Read32(list + (setup - 1) * 4, &entry)) return std::nullopt;
                // Setup 3 with an empty entry at list + 8 falls back to the entry of setup 2 at
                // list + 4. If the entry is still zero, the walk goes on in the current header.
                if (setup == 3 && entry == 0 && !bus.Read32(list + 4, &entry)) return std::nullopt;
                if (entry == 0) break;
                if (entry > kMaxRelative || entry % 8 != 0) return std::nullopt;
                // Values read before the jump stay unless the alternate header sets them again.
                // The continue skips the step of 8, so its first command is not missed.
                header.alternateHeaderOffset = entry;
                offset = std::uint64_t{first} + entry;
                continue;
            }
            default: break;
        }
        offset += 8;
    }
}

// A nonzero switch decides alone. With a zero switch, the scene must have lighting mode 1 and sky
// selector 0; a value that was never read compares unequal, so it does not count as 0.
bool NativeRoomIsInterior(const std::optional<NativeSunHeader>& room, const std::optional<NativeSunHeader>& scene) {
    if (!room || !room->sunSwitch) return false;
    if (*room->sunSwitch != 0) return true;
    return scene && scene->lightingMode == std::optional<std::uint8_t>{1} &&
           scene->skySelector == std::optional<std::uint8_t>{0};
}

// Without an alternate header the room key stays unchanged. Otherwise 13 bytes are folded, so two
// setups with different headers in one room get separate input.
std::uint64_t NativeRoomSunFingerprint(std::uint64_t roomFingerprint, std::uint32_t alternateHeaderOffset) {
    if (alternateHeaderOffset == 0) return roomFingerprint;
    std::uint64_t hash = FoldLittleEndian(kNativeRoomFingerprintBasis, roomFingerprint, 8);
    hash = FoldLittleEndian(hash, alternateHeaderOffset, 4);
    return Fold(hash, 3);
}

// Folding each length first keeps blob borders in the key: {1,2},{3} and {1},{2,3} feed different
// bytes. No blobs returns the hash as given.
std::uint64_t NativeRoomSunContentFingerprint(std::uint64_t hash, std::span<const std::vector<std::uint8_t>> blobs) {
    for (const std::vector<std::uint8_t>& blob : blobs) {
        hash = FoldLittleEndian(hash, blob.size(), 8);
        for (const std::uint8_t byte : blob) hash = Fold(hash, byte);
    }
    return hash;
}

std::optional<std::vector<std::vector<std::uint8_t>>> CaptureNativeRoomShadowCmbs(
    const NativeLoadedRoom& room, tavro::recomp::a32::MemoryBus& bus, NativeRoomShadowSource source,
    std::string* error, std::uint32_t setup) {
    if (error != nullptr) *error = kMalformed;
    try {
        std::vector<std::vector<std::uint8_t>> blobs = Capture(room, bus, source, setup);
        if (error != nullptr) error->clear();
        return blobs;
    } catch (const Refused&) {
    } catch (const std::exception& fault) {
        // Running out of memory keeps the general text, as Refused does; other exceptions replace
        // it with their own.
        if (error != nullptr && dynamic_cast<const std::bad_alloc*>(&fault) == nullptr) *error = fault.what();
    }
    return std::nullopt;
}

}  // namespace TavroNativeGame
