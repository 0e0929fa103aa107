// The title's words as the native block callback and the block-entry observer read them: guest memory
// and registers filled from the input, then every source-port block, the game-over sequence and the
// observer's top-screen hooks in turn. A hook that takes a block must report one branch to where the
// registers go on; the fixed failure messages are the only exceptions allowed out.

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/session/native_candidate_dispatch_state.h"
#include "tavro_native/session/native_widescreen_projection_state.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"

namespace tavro_fuzz_native_block_dispatch_guest {

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kHeap = 0x8000000;
constexpr std::uint32_t kHeapSize = 0x10000;
constexpr std::uint32_t kStack = 0x10000000;
constexpr std::uint32_t kStackSize = 0x1000;

// Words the blocks read; a value written to a pointer slot is bent into the heap (or left dangling
// when its top bit is set), so objects behind pointers are reached too.
struct Slot {
    std::uint32_t address;
    bool pointer;
};
constexpr Slot kSlots[] = {
    {0x5043E0, true},  {0x588E3C, false}, {0x587960, false}, {0x5C4344, false}, {0x5C3F61, false},
    {0x5C3F65, false}, {0x504484, false}, {0x50672C, false}, {0x506CE8, false}, {0x50A530, false},
    {0x5043F4, false}, {0x50AF68, false}, {0x58799C, false}, {0x4FDABC, false}, {0x4FDA84, true},
    {0x5C3F71, false}, {0x5C588C, true},  {0x5093F8, false}, {0x50941C, false},
};

// Every source-port PC the blocks answer for, and the observer's top-screen hooks.
constexpr std::uint32_t kPcs[] = {
    0x1DADCC, 0x23A930, 0x2D84C4, 0x2D84C8, 0x2E278C, 0x300520, 0x30052C, 0x300538, 0x300544, 0x300550,
    0x41952C, 0x419830, 0x419838, 0x419850, 0x419874, 0x41988C, 0x4198B0, 0x41DDC8, 0x41E984, 0x41E988,
    0x41EAE0, 0x41EB28, 0x41EB40, 0x42B9F4, 0x42E644, 0x42EC2C, 0x42F5CC, 0x427A3C, 0x442F38, 0x478EB8,
    0x2FBC50, 0x2E6CD4, 0x300588, 0x311364, 0x2FEABC, 0x41EC50,
};

using Reader = tavro_fuzz::ByteReader;

std::uint32_t Bend(std::uint32_t value) {
    if ((value & 0x80000000u) != 0) return value & 0x7FFFFFFFu;
    return kHeap + (value % kHeapSize);
}

void Require(bool condition) {
    if (!condition) std::abort();
}

// The hooks' failures all name the top-screen feature.
bool KnownFailure(const std::string& message) { return message.rfind("TopScreen ", 0) == 0; }

}  // namespace

TAVRO_FUZZ_TARGET(native_block_dispatch_guest) {
    NativeA32Memory memory;
    std::string error;
    if (!memory.MapRegion({"title_code", 0x100000, 0x3C0000, false, true, {}}, &error) ||
        !memory.MapRegion({"title_data", 0x4C0000, 0x110000, true, false, {}}, &error) ||
        !memory.MapRegion({"heap", kHeap, kHeapSize, true, false, {}}, &error) ||
        !memory.MapRegion({"stack", kStack, kStackSize, true, false, {}}, &error)) {
        std::abort();
    }
    Reader in(data, size);
    const std::uint8_t records = in.Byte();
    for (std::uint8_t i = 0; i < records && in.More(); ++i) {
        const std::uint8_t index = in.Byte();
        const std::uint32_t value = in.Word();
        if (index < std::size(kSlots)) {
            const Slot& slot = kSlots[index];
            (void)memory.Write32(slot.address, slot.pointer ? Bend(value) : value);
        } else {
            (void)memory.Write32(kHeap + (value % kHeapSize) / 4 * 4, in.Word());
        }
    }

    TavroNativeUiLifecycleBridge bridge(memory);
    TavroA32Window::TopScreenInputLatch latch;
    latch.pressedButtons = in.Word();
    TavroA32Window::NativeWidescreenProjectionState observer;
    TavroA32Window::NativeCandidateDispatchState dispatch;
    observer.memory = &memory;
    observer.uiBridge = &bridge;
    observer.topScreenActive = true;
    observer.extendedDiagnostics = (in.Byte() & 1) != 0;
    observer.topScreenConfig.camera_zoom_percent = in.Byte();
    observer.extendedInputFrame = &dispatch.extendedInput;
    observer.topScreenInputLatch = &latch;
    observer.itemDispatch = &dispatch.itemDispatch;
    observer.pauseRoute = &dispatch.pauseRoute;
    observer.sceneGateFlag = &dispatch.touchCoordinateRoute.runtime_scene_latch;
    observer.observerSkipPc = &dispatch.observerSkipPc;
    observer.observerSkipArmed = &dispatch.observerSkipArmed;
    dispatch.observer = &TavroA32Window::ApplyNativeWidescreenProjectionPolicy;
    dispatch.observerContext = &observer;
    dispatch.memory = &memory;
    dispatch.topScreenUiEnabled = true;
    dispatch.sourcePortPcs.assign(std::begin(kPcs), std::end(kPcs));
    std::sort(dispatch.sourcePortPcs.begin(), dispatch.sourcePortPcs.end());
    dispatch.uiBridge = &bridge;
    dispatch.itemsPageForced = &observer.pageRedrawActive;
    dispatch.pauseProjection = &bridge.TopScreenPauseProjection();
    dispatch.topScreenConfig = &observer.topScreenConfig;
    dispatch.touchCoordinateRoute.runtime_scene_latch = in.Byte() & 1;
    dispatch.freeCamera.state.zoom_active = observer.topScreenConfig.camera_zoom_percent != 100;
    dispatch.freeCamera.state.zoom_percent = observer.topScreenConfig.camera_zoom_percent;

    tavro::recomp::a32::GuestState state;
    for (int i = 0; i < 16; ++i) state.r[i] = in.Word();
    for (int i = 0; i < 32; ++i) state.vfp[i] = in.Word();
    state.cpsr = in.Word();
    // Each pass offers every PC; later passes meet the step members the earlier ones left.
    for (int pass = 0; pass < 3; ++pass) {
        for (std::uint32_t pc : kPcs) {
            state.r[13] = kStack + kStackSize - 0x200 - (in.Byte() & 0xFC);
            state.r[15] = pc;
            tavro::recomp::a32::ExecutionResult result{};
            std::uint32_t blocks = 0;
            try {
                TavroA32Window::ApplyNativeWidescreenProjectionPolicy(pc, state, memory, &observer);
                if (TavroA32Window::ExecuteProductTopScreenHook(pc, state, memory, &result, 100, &blocks, &dispatch)) {
                    if (result.kind == tavro::recomp::a32::kExitBranch) {
                        Require(blocks == 1 && result.pc == state.r[15] && result.detail == pc);
                    }
                }
            } catch (const std::runtime_error& failure) {
                Require(KnownFailure(failure.what()));
            }
        }
    }
    Require(observer.pauseProjectionEvents.Size() <= 64);
}

}  // namespace tavro_fuzz_native_block_dispatch_guest
