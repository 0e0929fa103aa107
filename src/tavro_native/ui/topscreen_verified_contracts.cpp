/*
 * Compares and replaces guest layout words, rebuilds the quad buffers derived from them, and
 * answers lookups in constant tables of guest code addresses. Layout is applied first, since the
 * rebuild takes its input from the owner records in guest memory. Both operations check everything
 * they can before writing: the layout pass compares all words, and the rebuild collects address
 * and value pairs in a staged list. The lookups and the camera scalar touch no guest memory, while
 * the logo fade hold writes four guest fields and returns the register values to continue with.
 */
#include "tavro_native/ui/topscreen_verified_contracts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_item_queries.h"
#include "tavro_native/ui/topscreen_verified_contracts_data.h"

namespace TavroNativeGame {

namespace {

// Returns false so that a caller can report and leave in one statement; a null error just drops
// the message.
bool FailContract(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Lowercase digits without prefix or padding, so callers put 0x in front themselves. Eight digits
// and the terminator fit the buffer.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The address of [base + offset, + length) when it stays inside the 32-bit guest space.
bool GuestRange(std::uint64_t base, std::uint64_t offset, std::uint64_t length, std::uint32_t* address) {
    // The sum is made in 64 bits so that a base near the top of guest space goes out of range
    // instead of wrapping to a low address. The cast below depends on the range test.
    const std::uint64_t start = base + offset;
    if (!NativeA32Memory::InAddressSpace(start, length) || start >= NativeA32Memory::kAddressSpaceEnd) return false;
    *address = static_cast<std::uint32_t>(start);
    return true;
}

bool ReadWordAt(NativeA32Memory& memory, std::uint64_t base, std::uint64_t offset, std::uint32_t* value) {
    std::uint32_t address = 0;
    return GuestRange(base, offset, 4, &address) && memory.Read32(address, value);
}

// The value is stored before the finite test, so on false it may hold an infinity or NaN and must
// not be used.
bool ReadFiniteFloat(NativeA32Memory& memory, std::uint64_t base, std::uint64_t offset, float* value) {
    std::uint32_t bits = 0;
    if (!ReadWordAt(memory, base, offset, &bits)) return false;
    *value = std::bit_cast<float>(bits);
    return std::isfinite(*value);
}

bool WriteHostWord(NativeA32Memory& memory, std::uint32_t address, std::uint32_t value) {
    const auto bytes = std::bit_cast<std::array<std::uint8_t, 4>>(value);  // guest and host are little-endian
    return memory.WriteHostBytes(address, bytes);
}

// Keeps the float's exact bits, so float corners and integer filter words can share one list and
// one write loop.
void Stage(std::vector<StagedTopScreenGeometryWord>& staged, std::uint32_t address, float value) {
    staged.push_back({address, std::bit_cast<std::uint32_t>(value)});
}

// Checks one stream and stages its recomputed quads; false with the stream's message.
bool StageQuadStream(NativeA32Memory& memory, const TopScreenRuntimeQuadStream& stream, std::uint32_t geometry,
                     std::vector<StagedTopScreenGeometryWord>& staged, std::string* error) {
    const std::string incompatible = std::string("TopScreen runtime geometry binding is incompatible: ") + stream.name;
    std::uint32_t quads = 0, widthBits = 0, heightBits = 0, positions = 0, coordinates = 0;
    // The geometry record holds the quad count at 0, texture width and height as floats at 4 and
    // 8, and the position and coordinate pointers at 12 and 20.
    if (!ReadWordAt(memory, geometry, 0, &quads) || !ReadWordAt(memory, geometry, 4, &widthBits) ||
        !ReadWordAt(memory, geometry, 8, &heightBits) || !ReadWordAt(memory, geometry, 12, &positions) ||
        !ReadWordAt(memory, geometry, 20, &coordinates)) {
        return FailContract(error, incompatible);
    }
    const float W = std::bit_cast<float>(widthBits);
    const float H = std::bit_cast<float>(heightBits);
    const std::uint64_t count = quads;
    // The buffer must have exactly the table's quad count, because the loop below writes that
    // many. A quad takes four positions of 12 bytes and four coordinate pairs of 8, giving 48 and
    // 32. Width and height must be above zero because they are divisors below. Proving both ranges
    // here also keeps the 32-bit address sums in the loop from wrapping.
    if (quads != stream.quads || !std::isfinite(W) || !(W > 0.0f) || !std::isfinite(H) || !(H > 0.0f) ||
        positions == 0 || coordinates == 0 || !NativeA32Memory::InAddressSpace(positions, count * 48) ||
        !NativeA32Memory::InAddressSpace(coordinates, count * 32) || !memory.IsMapped(positions, count * 48) ||
        !memory.IsMapped(coordinates, count * 32)) {
        return FailContract(error, incompatible);
    }
    const std::string badSource = std::string("TopScreen runtime geometry source is incompatible: ") + stream.name;
    for (std::uint32_t k = 0; k < quads; ++k) {
        // Each source array holds two floats a quad, so quad 3 reads its pairs at byte 24 of all
        // four arrays.
        const std::uint64_t pair = 8ull * k;
        float x, y, w, h, tu, tv, tw, th;
        if (!ReadFiniteFloat(memory, stream.owner, stream.positions_offset + pair, &x) ||
            !ReadFiniteFloat(memory, stream.owner, stream.positions_offset + pair + 4, &y) ||
            !ReadFiniteFloat(memory, stream.owner, stream.sizes_offset + pair, &w) ||
            !ReadFiniteFloat(memory, stream.owner, stream.sizes_offset + pair + 4, &h) ||
            !ReadFiniteFloat(memory, stream.owner, stream.texture_origins_offset + pair, &tu) ||
            !ReadFiniteFloat(memory, stream.owner, stream.texture_origins_offset + pair + 4, &tv) ||
            !ReadFiniteFloat(memory, stream.owner, stream.texture_sizes_offset + pair, &tw) ||
            !ReadFiniteFloat(memory, stream.owner, stream.texture_sizes_offset + pair + 4, &th)) {
            return FailContract(error, badSource);
        }
        // Corners (x, y), (x + w, y), (x, y + h), (x + w, y + h); the z words stay as they are.
        const std::uint32_t p = positions + 48 * k;
        const float right = x + w;
        const float bottom = y + h;
        Stage(staged, p + 0, x);
        Stage(staged, p + 4, y);
        Stage(staged, p + 12, right);
        Stage(staged, p + 16, y);
        Stage(staged, p + 24, x);
        Stage(staged, p + 28, bottom);
        Stage(staged, p + 36, right);
        Stage(staged, p + 40, bottom);
        // Texture rows count from the bottom of the texture.
        const std::uint32_t t = coordinates + 32 * k;
        // With a 512 by 256 texture, origin (128, 64) and size (64, 32), u runs from 0.25 to 0.375
        // and v from 0.75 down to 0.625.
        const float u0 = tu / W;
        const float u1 = (tu + tw) / W;
        const float v0 = (H - tv) / H;
        const float v1 = (H - (th + tv)) / H;
        Stage(staged, t + 0, u0);
        Stage(staged, t + 4, v0);
        Stage(staged, t + 8, u1);
        Stage(staged, t + 12, v0);
        Stage(staged, t + 16, u0);
        Stage(staged, t + 20, v1);
        Stage(staged, t + 24, u1);
        Stage(staged, t + 28, v1);
    }
    return true;
}

bool StageGearTextureStages(NativeA32Memory& memory, std::vector<StagedTopScreenGeometryWord>& staged,
                            std::string* error) {
    // Each table entry is the address of a pointer, not of the stage itself, so the stage is
    // looked up afresh on every call.
    for (std::uint32_t owner : kVerifiedGearTextureStageOwners) {
        std::uint32_t stage = 0;
        if (!memory.Read32(owner, &stage)) return FailContract(error, "TopScreen Gear texture-stage owner is unmapped");
        // A null pointer means there is no stage to adjust and is not an error; the remaining
        // owners are still handled.
        if (stage == 0) continue;
        std::uint32_t minification = 0, magnification = 0;
        // The filter words must hold one of the accepted values, which guards against clearing
        // fields of some unrelated object. Zero is accepted for both, so a stage that was already
        // cleared passes again.
        if (stage % 4 != 0 || !NativeA32Memory::InAddressSpace(stage, 440) || !memory.IsMapped(stage, 440) ||
            !memory.Read32(stage + 316, &minification) || !memory.Read32(stage + 320, &magnification) ||
            minification > 1 || (magnification != 0 && magnification != 3)) {
            return FailContract(error, "TopScreen Gear texture-stage filters are incompatible");
        }
        // Only staged here: a bad stage later in the table still leaves this one untouched.
        staged.push_back({stage + 316, 0});
        staged.push_back({stage + 320, 0});
    }
    return true;
}

}  // namespace

std::span<const TopScreenVerifiedLayoutPatch> TopScreenVerifiedLayoutPatches() { return kVerifiedLayoutPatches; }
std::span<const TopScreenRuntimeQuadStream> TopScreenVerifiedRuntimeQuadStreams() {
    return kVerifiedRuntimeQuadStreams;
}
std::span<const TopScreenControlFlowContract> TopScreenVerifiedControlFlowContracts() {
    return kVerifiedControlFlowContracts;
}
std::span<const TopScreenFloatLoadContract> TopScreenVerifiedFloatLoadContracts() {
    return kVerifiedFloatLoadContracts;
}
// The list is built and sorted once, on the first call, and lives in static storage, so the
// returned span stays valid for the rest of the program.
std::span<const std::uint32_t> TopScreenItemDispatchEntries() {
    // The four query routines, the slot item and the two ends of an items-page selection.
    static const std::array<std::uint32_t, 7> entries = [] {
        // Three fixed entries leave four slots for the query contracts. The query table must not
        // grow past four rows without enlarging the array, and a shorter one would leave zeros
        // that sort to the front.
        std::array<std::uint32_t, 7> list{0x2C3970, 0x2EC3E4, 0x433B6C};
        std::size_t next = 3;
        for (const TopScreenItemQueryContract& contract : TopScreenVerifiedItemQueryContracts()) {
            list[next++] = contract.guestRoutine;
        }
        std::sort(list.begin(), list.end());
        return list;
    }();
    return entries;
}

bool ApplyTopScreenVerifiedLayout(NativeA32Memory& memory, TopScreenLayoutApplyStats* stats, std::string* error) {
    std::uint32_t verified = 0, changed = 0;
    for (const TopScreenVerifiedLayoutPatch& patch : kVerifiedLayoutPatches) {
        // The pair arrays hold two words, so a row's count must not exceed 2; a longer run needs
        // several rows.
        for (std::uint32_t i = 0; i < patch.count; ++i) {
            const std::uint32_t address = patch.address + 4 * i;
            std::uint32_t found = 0;
            if (!memory.Read32(address, &found)) {
                return FailContract(error, std::string("cannot read TopScreen layout contract ") + patch.name +
                                               " at 0x" + Hex(address));
            }
            // A word may hold either its expected or its replacement value. Rows where both are
            // equal serve purely as a check on the image and never count as changed.
            if (found == patch.expected[i]) {
                if (patch.replacement[i] != patch.expected[i]) ++changed;
            } else if (found != patch.replacement[i]) {
                return FailContract(error, std::string("TopScreen layout contract mismatch for ") + patch.name +
                                               " at 0x" + Hex(address) + ": expected 0x" + Hex(patch.expected[i]) +
                                               " but found 0x" + Hex(found));
            }
            ++verified;
        }
    }
    // The code holding some of these words is not guest-writable, hence host writes.
    std::uint32_t written = 0;
    // This second pass writes every word, even those that already match. If a write is refused,
    // earlier words keep their replacements, and a later run accepts them because the first pass
    // allows either value.
    for (const TopScreenVerifiedLayoutPatch& patch : kVerifiedLayoutPatches) {
        for (std::uint32_t i = 0; i < patch.count; ++i) {
            const std::uint32_t address = patch.address + 4 * i;
            if (!WriteHostWord(memory, address, patch.replacement[i])) {
                return FailContract(error, std::string("cannot write TopScreen layout contract ") + patch.name +
                                               " at 0x" + Hex(address));
            }
            ++written;
        }
    }
    if (stats) {
        stats->contracts = static_cast<std::uint32_t>(kVerifiedLayoutPatches.size());
        stats->verified_words = verified;
        stats->changed_words = changed;
        stats->words = written;
    }
    return true;
}

bool RebindTopScreenVerifiedRuntimeGeometry(NativeA32Memory& memory, TopScreenRuntimeGeometryApplyStats* stats,
                                            std::string* error) {
    // Inputs come from the owner's layout arrays and not from the buffers being rewritten, so
    // running this again computes the same corners instead of accumulating changes.
    std::vector<StagedTopScreenGeometryWord> staged;
    TopScreenRuntimeGeometryApplyStats counted;
    counted.streams = static_cast<std::uint32_t>(kVerifiedRuntimeQuadStreams.size());
    for (const TopScreenRuntimeQuadStream& stream : kVerifiedRuntimeQuadStreams) {
        std::uint32_t geometry = 0;
        if (!ReadWordAt(memory, stream.owner, stream.geometry_offset, &geometry)) {
            return FailContract(error, std::string("TopScreen runtime geometry owner is unmapped: ") + stream.name);
        }
        // A stream without a geometry record is counted and passed over, so a later call can pick
        // it up once the pointer is set.
        if (geometry == 0) {
            ++counted.skipped_streams;
            continue;
        }
        if (!StageQuadStream(memory, stream, geometry, staged, error)) return false;
        ++counted.rebound_streams;
        counted.rebound_quads += stream.quads;
    }
    if (!StageGearTextureStages(memory, staged, error)) return false;
    // From here on memory changes; the checks on all streams and texture stages have passed.
    for (const StagedTopScreenGeometryWord& word : staged) {
        if (!WriteHostWord(memory, word.address, word.value)) {
            return FailContract(error, "TopScreen runtime geometry write failed");
        }
    }
    // Sixteen words for each rebound quad, eight of position and eight of texture coordinates,
    // plus two for each live Gear stage.
    counted.staged_words = static_cast<std::uint32_t>(staged.size());
    if (stats) *stats = counted;
    return true;
}

bool ResolveTopScreenControlFlow(std::uint32_t pc, std::uint32_t* target) {
    // The first row with a matching address wins, so addresses should be unique in the table. On a
    // miss the target is left untouched.
    for (const TopScreenControlFlowContract& contract : kVerifiedControlFlowContracts) {
        if (contract.address != pc) continue;
        if (target) *target = contract.target;
        return true;
    }
    return false;
}

bool ResolveTopScreenFloatLoad(std::uint32_t pc, std::uint8_t* register_index, std::uint32_t* value) {
    // Both outputs come from the same row, and neither is written on a miss.
    for (const TopScreenFloatLoadContract& contract : kVerifiedFloatLoadContracts) {
        if (contract.address != pc) continue;
        if (register_index) *register_index = contract.register_index;
        if (value) *value = contract.value;
        return true;
    }
    return false;
}

bool ApplyTopScreenTitleLogoFadeHold(NativeA32Memory& memory, std::uint32_t logo, std::uint32_t fade_state,
                                     std::uint32_t fade_value, TopScreenTitleLogoFadeHoldResult* result,
                                     std::string* error) {
    if (!result) return FailContract(error, "missing title-logo fade-hold output");
    constexpr std::uint32_t kLogoFadeHolder = 0x1DAD08;
    std::uint32_t holder = 0, held = 0;
    std::uint32_t logoFirst = 0, logoSecond = 0, stateFirst = 0, stateSecond = 0;
    // The fixed address holds a pointer, and the word that pointer leads to is what goes back in
    // r0. It is fetched before any write, and all four destinations are proven writable up front,
    // so that a bad pointer is refused before the logo is half changed.
    if (!memory.Read32(kLogoFadeHolder, &holder) || holder == 0 || !memory.Read32(holder, &held) ||
        !GuestRange(logo, 464, 4, &logoFirst) || !GuestRange(logo, 476, 4, &logoSecond) ||
        !GuestRange(fade_state, 196, 2, &stateFirst) || !GuestRange(fade_state, 198, 2, &stateSecond) ||
        !memory.IsWritable(logoFirst, 4) || !memory.IsWritable(logoSecond, 4) || !memory.IsWritable(stateFirst, 2) ||
        !memory.IsWritable(stateSecond, 2)) {
        return FailContract(error, "cannot preflight title-logo fade-hold state");
    }
    // These are ordinary guest writes, unlike the host writes used for layout words, which is why
    // writability was tested above. The two state fields are adjacent 16-bit values, so a 32-bit
    // write to either would spill over its neighbour.
    if (!memory.Write32(logoFirst, fade_value) || !memory.Write32(logoSecond, fade_value) ||
        !memory.Write16(stateFirst, 3) || !memory.Write16(stateSecond, 1)) {
        return FailContract(error, "cannot apply title-logo fade-hold state");
    }
    *result = {held, 1, 0x1DAFF8};
    return true;
}

std::uint64_t ResolveTopScreenCameraNormal1Scalar(std::uint32_t value_bits, std::uint8_t percent) {
    std::uint32_t scaled = value_bits;
    // At 100 the bits are passed through without float arithmetic, so even a NaN pattern comes
    // back unchanged. Percentages above 100 enlarge the value, up to a factor of 2.55 at 255.
    if (percent != 100) {
        const float factor = static_cast<float>(percent) * 0.01f;
        scaled = std::bit_cast<std::uint32_t>(factor * std::bit_cast<float>(value_bits));
    }
    // For 2.0 (0x40000000) at 50 percent the scaled value is 1.0 (0x3F800000), and the result is
    // 0x3F80000040000000.
    return (static_cast<std::uint64_t>(scaled) << 32) | value_bits;
}

}  // namespace TavroNativeGame
