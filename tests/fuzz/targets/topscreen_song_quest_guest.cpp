// The title's song screen, quest page, map and System menu words as the top-screen readers see
// them: guest memory filled from the input, then the song browser and its text runtime, the pause
// projection and the quest page transforms.

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_velluna_text_runtime.h"
#include "tavro_native/ui/topscreen_pause_projection.h"
#include "tavro_native/ui/topscreen_quest_b_copies.h"
#include "tavro_native/ui/topscreen_quest_geometry.h"
#include "tavro_native/ui/topscreen_quest_models.h"
#include "tavro_native/ui/topscreen_velluna_geometry.h"
#include "tavro_native/ui/topscreen_velluna_text.h"

namespace tavro_fuzz_topscreen_song_quest_guest {

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kData = 0x4C0000;
constexpr std::uint32_t kDataSize = 0x120000;
// A separate small region that covers slot 0x3448C8, which lies below kData. Without it, filling
// the slots would abort.
constexpr std::uint32_t kMessageData = 0x344000;
constexpr std::uint32_t kHeap = 0x8000000;
constexpr std::uint32_t kHeapSize = 0x10000;

struct Slot {
    std::uint32_t address;
    bool pointer;
};
// Each row takes one input word in this order, so moving a row changes the meaning of existing
// inputs. Every address must be mapped, since Put aborts on a failed write.
constexpr Slot kSlots[] = {
    {0x5043E0, true},  {0x4FDA84, true},  {0x4FDA8C, true},  {0x4FDA90, true},  {0x4FDA94, true},
    {0x4FDA98, true},  {0x4FC688, true},  {0x50A510, true},  {0x4FC660, true},  {0x3448C8, true},
    {0x4D541C, true},  {0x504484, false}, {0x50672C, false}, {0x506CE8, false}, {0x50A530, false},
    {0x50AF68, false}, {0x4FC690, false}, {0x5093F8, false}, {0x5093FC, false}, {0x509400, false},
    {0x50941C, false}, {0x587A14, false}, {0x4FDABC, false}, {0x587964, false}, {0x5043F0, false},
    {0x588E3C, false}, {0x4FC6A0, false}, {0x50A3B0, false}, {0x53C9D4, false}, {0x4D53C8, false},
    {0x4D5480, false},
};

using Reader = tavro_fuzz::ByteReader;

// A pointer lands in the heap, or is left dangling when its top bit is set.
std::uint32_t Bend(std::uint32_t value) {
    // A value with the top bit set names an exact address: 0x80344000 becomes 0x00344000, the
    // message region. Others wrap into the heap, with no alignment applied.
    if ((value & 0x80000000u) != 0) return value & 0x7FFFFFFFu;
    return kHeap + (value % kHeapSize);
}

void Require(bool condition) {
    if (!condition) std::abort();
}

// Aborts on failure, since a base or size that cannot be mapped is a mistake in the target rather
// than a property of the input.
void Map(NativeA32Memory& memory, const char* name, std::uint32_t base, std::uint32_t size) {
    NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base = base;
    config.size = size;
    config.writable = true;
    std::string error;
    Require(memory.MapRegion(config, &error));
}

void Put(NativeA32Memory& memory, std::uint32_t address, std::uint32_t value) {
    // Explicit little-endian order: 0x12345678 is stored as 78 56 34 12 on any host.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Require(memory.WriteHostBytes(address, bytes));
}

class FixedProvider : public tavro::ui::UiTextureProvider {
public:
    bool Resolve(const tavro::ui::UiTextureIdentity& identity, tavro::ui::UiTexturePixels& pixels,
                 std::string* error) const override {
        // Runs before the failure check, so a refused texture does not leave earlier pixels
        // behind.
        pixels.Reset();
        // An odd source address stands for a texture that cannot be loaded, which lets the input
        // choose between failure and success.
        if ((identity.sourceGuestAddress & 1) != 0) {
            if (error != nullptr) *error = "odd texture";
            return false;
        }
        pixels.width = 2;
        pixels.height = 1;
        // Eight bytes are 2 x 1 pixels of four channels, all filled with the low byte of the
        // surface address: 0x1234 gives 0x34.
        pixels.rgba.assign(8, static_cast<std::uint8_t>(identity.surfaceGuestAddress));
        return true;
    }
};

// Drives the text build as the dispatcher would: each call into the title returns to the hook with
// a scripted r0.
void BuildSongText(NativeA32Memory& memory, const TopScreenVellunaGeometry& geometry, std::uint32_t owner,
                   std::uint32_t constructed) {
    // Declared before the runtime built on it, so it is destroyed after it.
    FixedProvider fallback;
    TopScreenVellunaTextRuntime runtime(memory, fallback);
    std::string message;
    if (!runtime.Prepare(geometry, &message)) {
        Require(!message.empty());
        return;
    }
    tavro::recomp::a32::GuestState state{};
    // The stack pointer is 0x0800FFC0, leaving 64 bytes of heap above it. The stack shares memory
    // with the input's heap words.
    state.r[13] = kHeap + kHeapSize - 0x40;
    state.r[15] = kTopScreenVellunaTextHookPc;
    // Taken after r13 and r15 are set, so the comparison at the end expects the stack pointer and
    // the hook address back too.
    const auto saved = state;
    try {
        for (int arrival = 0; arrival < 8; ++arrival) {
            tavro::recomp::a32::ExecutionResult result{};
            std::uint32_t blocks = 0;
            if (!runtime.Execute(state, &result, &blocks)) break;
            // Each arrival must run one block and leave the hook as the return address; otherwise
            // the scripted return below would go astray.
            Require(blocks == 1 && state.r[14] == kTopScreenVellunaTextHookPc);
            // The routine at 0x313CE0 answers with owner and any other one with constructed.
            state.r[0] = state.r[15] == 0x313CE0 ? owner : constructed;
            state.r[15] = state.r[14];
        }
        // Also reached when all eight arrivals are used up, so a build that needs more than that
        // aborts here.
        Require(!runtime.Busy());
    } catch (const std::runtime_error&) {
        Require(!runtime.Busy());
    }
    // Declined, finished or failed: the registers are the interrupted ones.
    for (int i = 0; i < 16; ++i) Require(state.r[i] == saved.r[i]);
    std::vector<tavro::ui::UiPrimitive> list;
    runtime.Append(list);
    for (const auto& p : list) {
        tavro::ui::UiTexturePixels pixels;
        // Every listed primitive must have a texture that resolves, with the eight bytes
        // FixedProvider produces. One whose texture was refused must not be in the list.
        Require(runtime.Resolve(p.texture, pixels, nullptr) && pixels.rgba.size() == 8);
    }
}

}  // namespace

TAVRO_FUZZ_TARGET(topscreen_song_quest_guest) {
    Reader in(data, size);
    NativeA32Memory memory;
    Map(memory, "data", kData, kDataSize);
    Map(memory, "message", kMessageData, 0x1000);
    Map(memory, "heap", kHeap, kHeapSize);
    for (const Slot& slot : kSlots) {
        const std::uint32_t word = in.Word();
        Put(memory, slot.address, slot.pointer ? Bend(word) : word);
    }
    // Then (offset, tag, word): tag bit 1 aims at the title's data words, bit 0 bends the word.
    while (in.More()) {
        const std::uint32_t where = in.Word();
        const std::uint8_t tag = in.Byte();
        const std::uint32_t word = in.Word();
        // With tag 3 and where 0x110F8 the address is 0x4C0000 + 0x443E0 = 0x5043E0, so a pair can
        // replace a slot filled above. Both forms give aligned addresses inside their region.
        const std::uint32_t address =
            (tag & 2) != 0 ? kData + (where % (kDataSize / 4)) * 4 : kHeap + (where % (kHeapSize / 4)) * 4;
        Put(memory, address, (tag & 1) != 0 ? Bend(word) : word);
    }

    std::string message;
    TopScreenVellunaState state;
    TopScreenVellunaBrowser browser;
    if (ReadTopScreenVellunaState(memory, &state)) {
        Require(state.song <= 11);
        // The same state is fed 14 times, with two flags set on the first frame and one on the
        // fourth if bit 1 of the input length is set. If the state cannot be read, the browser
        // stays at its defaults.
        for (int frame = 0; frame < 14; ++frame) browser.Advance(state, false, true, frame == 0, frame == 0, frame == 3 && (size & 2) != 0);
        // -1 is not an accepted selection: it is either -2 or a song from 0 to 11.
        Require(browser.selection == -2 || (browser.selection >= 0 && browser.selection <= 11));
    }
    TopScreenVellunaGeometry geometry;
    std::vector<tavro::ui::UiPrimitive> list;
    if (ReadTopScreenVellunaGeometry(memory, browser, &geometry, &message)) {
        Require(geometry.song <= 11);
        AppendTopScreenVellunaPresentation(geometry, {0, 0, "fuzz/sheet"}, list, {0, 0, "fuzz/label"});
        std::uint32_t songMessage = 0;
        // A failed lookup must not leave a message number behind.
        if (!ReadTopScreenVellunaSongMessage(memory, geometry, &songMessage, &message)) Require(songMessage == 0);
    } else {
        Require(!geometry.valid && !message.empty());
    }
    AppendTopScreenVellunaNavigationPresentation(BuildTopScreenVellunaNavigationGeometry(-1), {0, 0, "fuzz/atlas"},
                                                 list);
    std::uint32_t owner = 0, constructed = 0;
    memory.Read32(kHeap, &owner);
    memory.Read32(kHeap + 4, &constructed);
    // owner comes from the first heap word, and bending it keeps most values within mapped memory.
    owner = Bend(owner);
    const std::size_t before = list.size();
    // A failure must be all or nothing: primitives appended before the error have to be taken out
    // again.
    if (!ReadTopScreenVellunaTextPrimitives(memory, owner, geometry, list, &message)) Require(list.size() == before);
    // The subtraction is unsigned, so a list that had shrunk would wrap to a huge number and fail
    // as well.
    Require(list.size() - before <= 2048);
    TopScreenVellunaGeometry learned = geometry;
    // The flags are forced on a copy, so the text build is tried even when the geometry read
    // failed.
    learned.valid = learned.full = learned.learned = true;
    // An odd constructed word makes the second routine return owner itself; an even one gives a
    // separate bent address.
    BuildSongText(memory, learned, owner, (constructed & 1) != 0 ? owner : Bend(constructed));

    TopScreenUiConfig config;
    TopScreenPauseProjectionState projection;
    projection.visible = (size & 1) != 0;
    // The second pass runs on memory the first has already changed, and without a config, so
    // applying the projection twice is covered.
    for (int pass = 0; pass < 2; ++pass) {
        message.clear();
        if (!ApplyTopScreenPauseProjection(memory, projection, &message, pass == 0 ? &config : nullptr)) {
            Require(!message.empty());
        }
    }
    TopScreenQuestGeometryContext context;
    if (ReadTopScreenQuestGeometryContext(memory, &context, &projection, &message)) {
        std::uint32_t buffer = 0;
        // Read after the projection passes, so it picks up the buffer pointer as they left it.
        memory.Read32(0x4FC660, &buffer);
        TopScreenQuestRenderBufferStats stats;
        message.clear();
        if (TransformTopScreenQuestRenderBuffer(memory, buffer, context, &stats, &message)) {
            // A successful transform must report eight headers and at most eight quads, and hidden
            // quads count as moved ones too.
            Require(stats.header_count == 8 && stats.result.quads <= 8 && stats.result.hidden <= stats.result.moved);
        } else {
            Require(!message.empty());
        }
    }
    TopScreenQuestModelTransformStats modelStats;
    ApplyTopScreenQuestSubmitModelTransforms(memory, config, &modelStats, &message);
    // Bounds the walk over child models, whose links come from the input and may form a loop.
    Require(modelStats.children <= 64);
    std::uint32_t context_address = 0;
    memory.Read32(0x5043E0, &context_address);
    ApplyTopScreenQuestDrawModelTransform(memory, context_address, config, projection, &modelStats, &message);
    std::vector<TopScreenQuestCopiedQuad> copies;
    // The limit applies to a successful capture; after a failure the content of copies is not
    // checked.
    if (CaptureTopScreenQuestBButtonCopies(memory, config, &copies, &message)) Require(copies.size() <= 16);
}

}  // namespace tavro_fuzz_topscreen_song_quest_guest
