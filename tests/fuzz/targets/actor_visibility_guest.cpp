// The title's words as the actor visibility hook, its extension walk, the grass interactor collector
// and the free camera's phases read them: guest memory filled from the input (a scene of actor
// lists built from it, then arbitrary words over it), then hook arrivals at the sixteen PCs, one
// collection, and the camera phases in and out of turn.

#include <array>
#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/native_actor_visibility.h"
#include "tavro_native/ui/topscreen_free_camera.h"

namespace tavro_fuzz_actor_visibility_guest {

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kHeap = 0x8000000;
constexpr std::uint32_t kHeapSize = 0x8000;
constexpr std::uint32_t kActors = 0x9000000;
constexpr std::uint32_t kActorsSize = 0x8000;
// Sixty actors take 60 * 0x1C0 = 0x6900 bytes, within the 0x8000 of the region.
constexpr std::uint32_t kStride = 0x1C0;
constexpr std::uint32_t kStack = 0x10000000;
constexpr std::uint32_t kStackSize = 0x1000;

using Reader = tavro_fuzz::ByteReader;

// A value with its top bit clear is bent into the actors or the heap, so pointers reach objects.
std::uint32_t Bend(std::uint32_t value) {
    // Only the top bit is dropped here, so 0x80000000 becomes null and unmapped addresses stay
    // possible. With bit 30 set, 0x40001235 becomes heap word 0x8001234.
    if ((value & 0x80000000u) != 0) return value & 0x7FFFFFFFu;
    if ((value & 0x40000000u) != 0) return kHeap + (value % kHeapSize) / 4 * 4;
    return kActors + (value % kActorsSize) / 4 * 4;
}

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG.
void Require(bool condition) {
    if (!condition) std::abort();
}

// The regions don't depend on the input, so a failed mapping is an error of the setup and ends the
// program.
void Map(NativeA32Memory& memory, const char* name, std::uint32_t base, std::uint32_t size, bool writable) {
    std::string error;
    if (!memory.MapRegion({name, base, size, writable, false, {}}, &error)) std::abort();
}

// The result is dropped because some addresses come from the input and may lie outside the mapped
// regions.
void Put32(NativeA32Memory& memory, std::uint32_t address, std::uint32_t value) {
    (void)memory.WriteHostBytes(address, std::bit_cast<std::array<std::uint8_t, 4>>(value));
}

// Up to 60 actors on the twelve lists, each beyond the title's forward limit at a depth from the input.
void BuildScene(NativeA32Memory& memory, Reader& in) {
    Put32(memory, 0x5043E0, kHeap);
    Put32(memory, kHeap, 0x4F0000);
    // The last word starts at 0x5656A0 + 0x4000 and moves down in steps of 128. A remainder of 128
    // makes it equal the second word, and 129 puts it one step below, so the empty and the
    // inverted range both occur.
    const std::array<std::uint32_t, 4> header{0x4000, 0x5656A0, 0x5656A0, 0x5696A0 - 128 * (in.Byte() % 130u)};
    for (std::uint32_t i = 0; i < 4; ++i) Put32(memory, 0x4F0000 + 4 * i, header[i]);
    // A step of 20 bytes is five floats, which puts 1.0 on the diagonal of a 4x4 matrix.
    for (std::uint32_t i = 0; i < 4; ++i) Put32(memory, kHeap + 0x5BB4 + 20 * i, std::bit_cast<std::uint32_t>(1.0f));
    const std::uint32_t actors = in.Byte() % 61u;
    std::array<std::uint32_t, 12> tails{};
    std::array<std::uint32_t, 12> counts{};
    for (std::uint32_t n = 0; n < actors; ++n) {
        const std::uint32_t list = in.Byte() % 12u;
        const std::uint32_t a = kActors + n * kStride;
        // The list number goes in the upper half: list 3 with 0x0012 gives 0x00030012.
        Put32(memory, a, in.Half() | list << 16);
        // Ranges from -400 down to -10600 as the byte goes from 0 to 255.
        Put32(memory, a + 0x30, std::bit_cast<std::uint32_t>(-400.0f - 40.0f * in.Byte()));
        Put32(memory, a + 0xF4, std::bit_cast<std::uint32_t>(400.0f + 40.0f * in.Byte()));
        Put32(memory, a + 0xF8, std::bit_cast<std::uint32_t>(1.0f));
        Put32(memory, a + 0xFC, std::bit_cast<std::uint32_t>(400.0f));
        Put32(memory, a + 0x100, std::bit_cast<std::uint32_t>(10.0f));
        Put32(memory, a + 0xB0, 10 | 40 << 16);
        Put32(memory, a + 0x13C, 0x210000);
        Put32(memory, a + 0x140, 0x200000);
        Put32(memory, a + 0x120, 2);
        // Zero can mark an empty list because actor addresses start at kActors. The first actor
        // becomes the head; later ones are linked from the previous actor's word at 0x130.
        if (tails[list] == 0) {
            Put32(memory, kHeap + 0x208C + 0x10 + 8 * list, a);
        } else {
            Put32(memory, tails[list] + 0x130, a);
        }
        tails[list] = a;
        // Rewritten with every actor, so count and chain agree until FillWords alters them. List 2
        // has its count at heap offset 0x20A8 and its head at 0x20AC.
        Put32(memory, kHeap + 0x208C + 0xC + 8 * list, ++counts[list]);
    }
}

// Must run after the scene is built, since its purpose is to overwrite parts of it. The low bit of
// the kind picks heap or actors and its range picks the sort of word: 97 writes a raw word to the
// heap, 96 a raw word to the actors, 94 a bent pointer to the actors.
void FillWords(NativeA32Memory& memory, Reader& in) {
    const std::uint8_t records = in.Byte();
    for (std::uint8_t i = 0; i < records && in.More(); ++i) {
        const std::uint8_t kind = in.Byte();
        const std::uint32_t where = in.Word();
        const std::uint32_t value = in.Word();
        const std::uint32_t base = (kind & 1) != 0 ? kHeap : kActors;
        const std::uint32_t size = (kind & 1) != 0 ? kHeapSize : kActorsSize;
        const std::uint32_t address = base + (where % size) / 4 * 4;
        if (kind < 96) {
            Put32(memory, address, Bend(value));
        } else if (kind < 192) {
            Put32(memory, address, value);
        } else {
            Put32(memory, 0x3A0000 + (where % 0x40000) / 4 * 4, value);  // the distance words' code region
        }
    }
}

}  // namespace

// The order of the reads is the input format: moving one changes what every saved input means.
TAVRO_FUZZ_TARGET(actor_visibility_guest) {
    NativeA32Memory memory;
    Map(memory, "title_code", 0x3A0000, 0x40000, false);
    Map(memory, "title_data", 0x4C0000, 0x110000, true);
    Map(memory, "heap", kHeap, kHeapSize, true);
    Map(memory, "actors", kActors, kActorsSize, true);
    Reader in(data, size);
    NativeActorVisibilityState vis;
    const std::uint8_t setup = in.Byte();
    vis.extendedDrawDistance = (setup & 1) != 0;
    // Without the memory pointer the hooks still have to meet every check below.
    vis.memory = (setup & 2) != 0 ? &memory : nullptr;
    // Gives 1.0 to about 4.98; the field-of-view multiplier below runs from 0 to 2.55.
    vis.horizontalExpansion = 1.0f + static_cast<float>(in.Byte()) / 64.0f;
    vis.verticalExpansion = 1.0f + static_cast<float>(in.Byte()) / 64.0f;
    vis.fovMultiplier = static_cast<float>(in.Byte()) / 100.0f;
    BuildScene(memory, in);
    FillWords(memory, in);

    const auto pcs = NativeActorVisibilityHookPcs();
    for (int arrival = 0; arrival < 96 && in.More(); ++arrival) {
        // Registers start afresh at each arrival, but `vis` and the memory carry over, so a hook
        // meets what earlier ones left behind.
        tavro::recomp::a32::GuestState state{};
        const std::uint8_t pick = in.Byte();
        const std::uint32_t pc = pcs[pick % pcs.size()];
        if ((pick & 0x80) != 0) {
            // The registers of the title's own calls.
            state.r[0] = kHeap;
            // The first PC gets the table of lists and the second the header, both filled by
            // BuildScene. Only the other PCs use up an input word here.
            state.r[1] = pc == 0x461904 ? kHeap + 0x208C : pc == 0x35BFB4 ? 0x4F0000 : Bend(in.Word());
            // Slot 60 is never filled by BuildScene but still lies inside the region.
            state.r[4] = kActors + (in.Byte() % 61u) * kStride;
            state.r[5] = in.Byte() & 1;
            state.r[7] = kHeap + 0x2000;
            state.r[11] = kHeap + 0x2000;
            state.r[14] = pc == 0x461904 ? 0x2E2CE0 : 0x461D2C;
            // Replaces the heap pointer set above, as this PC is given a 0 or 1 in r0.
            if (pc == 0x461AC4) state.r[0] = in.Byte() & 1;
        } else {
            for (int r = 0; r < 16; ++r) state.r[r] = (in.Byte() & 1) != 0 ? Bend(in.Word()) : in.Word();
        }
        state.vfp[0] = in.Word();
        // The hook must accept every PC from its own list, whatever the registers and memory hold.
        Require(ApplyNativeActorVisibilityHook(pc, state, memory, vis));
        // No restore may still be pending once this PC has been handled.
        if (pc == 0x461EC8) Require(!NativeActorVisibilityHasPendingRestore(vis));
        Require(vis.reservations.size() <= kMaxActorReservations);
    }
    std::vector<Fast::Tavro::GrassInteractor> interactors;
    CollectNativeActorInteractions(memory, (setup & 4) != 0 ? Bend(in.Word()) : kHeap, in.Word(), interactors);
    // FillWords can link a list back into itself, so this bound also shows that the walk stops:
    // 255 actors for each of twelve lists, 3060 in all.
    Require(interactors.size() <= 12 * 255);
    // Written as "greater than", so NaN fails as well.
    for (const auto& interactor : interactors) Require(interactor.radius > 0.0f && interactor.height > 0.0f);
}

TAVRO_FUZZ_TARGET(topscreen_free_camera_guest) {
    NativeA32Memory memory;
    Map(memory, "title_data", 0x4C0000, 0x110000, true);
    Map(memory, "heap", kHeap, kHeapSize, true);
    Map(memory, "actors", kActors, kActorsSize, true);
    Map(memory, "stack", kStack, kStackSize, true);
    Reader in(data, size);
    TopScreenFreeCameraGuestRuntime runtime;
    TopScreenUiConfig config;
    const std::uint8_t setup = in.Byte();
    config.free_camera_enabled = (setup & 1) != 0;
    config.free_camera_invert_x = (setup & 2) != 0;
    config.free_camera_invert_y = (setup & 4) != 0;
    config.free_camera_speed_level = in.Byte();
    config.camera_zoom_percent = in.Byte();
    config.camera_fov_percent = in.Byte();
    // The level and the percentages are raw bytes, so values up to 255 arrive here.
    ApplyTopScreenFreeCameraConfig(runtime.state, config);
    FillWords(memory, in);
    // The camera is the play object's main camera unless the input says otherwise.
    const std::uint32_t play = kHeap + 0x100;
    const std::uint32_t camera = (setup & 8) != 0 ? Bend(in.Word()) : play + 0x364;
    // Written after FillWords, so the random words can't break these links; only the setup bits
    // do.
    Put32(memory, camera + 0xD4, (setup & 16) != 0 ? Bend(in.Word()) : play);
    Put32(memory, camera + 0xD8, (setup & 32) != 0 ? 0 : kActors + 0x1000);
    Put32(memory, camera + 0x188, 7);

    std::string error;
    for (int frame = 0; frame < 16 && in.More(); ++frame) {
        const std::uint8_t order = in.Byte();
        bool active = false;
        // The usual pointer is word-aligned and within 252 bytes of the stack's top: byte 0x13
        // gives 0x10000FF0. Bit 0 allows any address instead.
        const std::uint32_t sp = (order & 1) != 0 ? in.Word() : kStack + kStackSize - (in.Byte() & 0xFC);
        const auto x = static_cast<std::int16_t>(in.Half());
        const auto y = static_cast<std::int16_t>(in.Half());
        // A refused start skips only this frame; `runtime` carries over to the next one.
        if (!BeginTopScreenFreeCameraGuestUpdate(memory, kHeap + 0x40, camera, sp, x, y, (order & 2) != 0, &runtime,
                                                 &active, &error)) {
            continue;
        }
        // Phases are numbered 1 to 5 like the cases below, so six steps leave room for a full
        // pass.
        for (int step = 0; step < 6; ++step) {
            // Mostly in turn; now and then a phase out of turn, which must fail without a change.
            const std::uint8_t choice = (order & 4) != 0 ? in.Byte() % 5u + 1 : runtime.phase;
            // Taken before the call because a phase that succeeds may change it.
            const std::uint8_t before = runtime.phase;
            bool ok = false;
            switch (choice) {
                case 1: ok = ApplyTopScreenFreeCameraEnvironment(memory, &runtime, &error); break;
                case 2: ok = PrepareTopScreenFreeCameraCollision(memory, &runtime, &error); break;
                case 3: ok = CommitTopScreenFreeCameraCollision(memory, &runtime, &error); break;
                case 4: ok = ApplyTopScreenFreeCameraQuake(memory, &runtime, (in.Byte() & 1) != 0, &error); break;
                case 5:
                    ok = ApplyTopScreenFreeCameraData(memory, &runtime, static_cast<std::int16_t>(in.Half()), &error);
                    break;
                default: break;
            }
            // A phase called in turn may fail too, for instance on a bad pointer; only calls out
            // of turn are required to fail.
            if (choice != before) Require(!ok && runtime.phase == before);
            if (!ok || runtime.phase == 0) break;
        }
    }
}

}  // namespace tavro_fuzz_actor_visibility_guest
