// The wide Items page's call machinery: sequences of guest calls issued from saved registers, with
// a log of at most eight temporary guest writes per call that is undone at the next arrival.

#include <bit>
#include <stdexcept>
#include <utility>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_wide_items_internal.h"
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"

namespace TavroNativeGame {
namespace {

// Runs a queue of guest calls from a single hook address, one call for each arrival there. Begin
// checks the caller's stack and stores the registers, and the calls are queued after it. Step then
// undoes the previous call's memory writes, lets PrepareCall patch the next model, and issues the
// call with the hook itself as return address, so the guest comes back for the next one. When the
// queue is empty, Step clears the sequence and resumes the guest. The setters and Reset at the end
// change the shortcut and picker state that outlives a single sequence.
constexpr std::uint32_t kModelTableLimit = 0x5C7000;

using wide_items::Throw;

}  // namespace

TopScreenWideItemsRuntime::Sequence::Sequence(Sequence&& other) noexcept
    : calls(std::move(other.calls)),
      nextCall(other.nextCall),
      hookPc(other.hookPc),
      resumePc(other.resumePc),
      stackBytes(other.stackBytes),
      savedState(other.savedState),
      writes(other.writes),
      writeCount(other.writeCount) {
    // A moved-from vector has no guaranteed content, so it is emptied here. The source keeps its
    // hookPc and therefore still reports InFlight.
    other.calls.clear();
}

TopScreenWideItemsRuntime::Sequence& TopScreenWideItemsRuntime::Sequence::operator=(Sequence&& other) noexcept {
    // Without this test, a self-assignment would lose its calls at the clear below.
    if (this == &other) return *this;
    calls = std::move(other.calls);
    other.calls.clear();
    nextCall = other.nextCall;
    hookPc = other.hookPc;
    resumePc = other.resumePc;
    stackBytes = other.stackBytes;
    savedState = other.savedState;
    writes = other.writes;
    writeCount = other.writeCount;
    return *this;
}

std::uint32_t TopScreenWideItemsRuntime::ReadWord(std::uint32_t address) const {
    std::uint32_t value = 0;
    if (!memory_->Read32(address, &value)) Throw("Unicadre Items cannot read native draw state");
    return value;
}

float TopScreenWideItemsRuntime::ReadFloat(std::uint32_t address) const {
    return std::bit_cast<float>(ReadWord(address));
}

void TopScreenWideItemsRuntime::WriteWord(std::uint32_t address, std::uint32_t value) {
    if (!memory_->Write32(address, value)) Throw("Unicadre Items cannot write native shortcut state");
}

// Forgets logged writes without undoing them, so Restore must run first wherever the guest words
// still matter. savedState is left as it was.
void TopScreenWideItemsRuntime::Clear(Sequence& sequence) {
    sequence.calls.clear();  // keeps the capacity
    sequence.nextCall = 0;
    sequence.hookPc = 0;
    sequence.resumePc = 0;
    sequence.stackBytes = 0;
    sequence.writeCount = 0;
}

void TopScreenWideItemsRuntime::Begin(Sequence& sequence, std::uint32_t hookPc, const HookGuestState& state,
                                      std::uint32_t stackBytes) {
    // Checked before Clear, so a throw here leaves the sequence as it was.
    RequireTopScreenHookCallerStack(*memory_, state.r[kTopScreenHookSp], stackBytes,
                                    "Unicadre Items has no valid caller stack");
    // Empties the queue and zeroes resumePc, so calls and a special resume address have to be set
    // after Begin.
    Clear(sequence);
    sequence.hookPc = hookPc;
    sequence.stackBytes = stackBytes;
    sequence.savedState = state;
}

void TopScreenWideItemsRuntime::SaveWrite(Sequence& sequence, std::uint32_t address, std::uint32_t value) {
    if (sequence.writeCount >= kMaxTemporaryWrites) Throw("Unicadre Items exhausted temporary draw state");
    const std::uint32_t previous = ReadWord(address);
    // Logged before the write, so the entry is already there for Restore if the write fails.
    sequence.writes[sequence.writeCount++] = {address, previous};
    if (!memory_->Write32(address, value)) Throw("Unicadre Items cannot write temporary draw state");
}

bool TopScreenWideItemsRuntime::Restore(Sequence& sequence) {
    bool restored = true;
    while (sequence.writeCount != 0) {
        // Undone newest first, so an address logged twice ends with its oldest value: a word 5
        // overwritten by 6 and then 7 goes back to 6, then to 5.
        const TemporaryWrite& write = sequence.writes[--sequence.writeCount];
        // The write stands left of the && so that one failure does not stop the remaining words
        // from being put back.
        restored = memory_->Write32(write.address, write.previous) && restored;
    }
    return restored;
}

// Returns false when the call should be skipped and throws when guest data is unusable. A range
// draw on an indexed shape uses all eight log entries, two for the range and six for the matrix,
// so one more SaveWrite here would throw.
bool TopScreenWideItemsRuntime::PrepareCall(Sequence& sequence, Call& call) {
    if (call.model == 0) return true;
    const std::uint32_t model = call.model;
    if (call.drawRange) {
        const std::uint32_t shape = ReadWord(model + 4);
        if (shape == 0 || call.count == 0) return false;
        const std::uint32_t stream = ReadWord(shape + 0x124);
        const std::uint32_t kind = ReadWord(shape + 0x128);
        const std::uint32_t indices = ReadWord(model + 0x174);
        if (stream < 2 && kind == 2) {
            // Six 16-bit indices per quad.
            if ((std::uint64_t{call.first} + call.count) * 6 > indices) return false;
            // Narrows the draw to the wanted quads. With first 2 and count 3, the model needs at
            // least 30 indices; its count becomes 18 and the index pointer moves on by 24 bytes,
            // as a quad takes six indices of two bytes.
            const std::uint32_t indexSlot = shape + 0x1A8 + 4 * stream;
            const std::uint32_t indexData = ReadWord(indexSlot);
            SaveWrite(sequence, model + 0x174, call.count * 6);
            SaveWrite(sequence, indexSlot, indexData + call.first * 12);
        } else if (call.first != 0) {
            return false;  // only the whole model can be drawn
        }
        // The routine is the fourth word of the table that the model's first word points to. Zero,
        // a misaligned address or one at or past the limit throws instead of being called.
        call.target = ReadWord(ReadWord(model) + 12);
        call.r0 = model;
        if (call.target == 0 || call.target % 4 != 0 || call.target >= kModelTableLimit) {
            Throw("Unicadre Items model has no native draw entry");
        }
    }
    const float a = ReadFloat(model + 12), b = ReadFloat(model + 16), tx = ReadFloat(model + 24);
    const float c = ReadFloat(model + 28), d = ReadFloat(model + 32), ty = ReadFloat(model + 40);
    // The four factors are written back unchanged to get them into the log, so they are restored
    // even if the called routine alters them.
    SaveWrite(sequence, model + 12, std::bit_cast<std::uint32_t>(a));
    SaveWrite(sequence, model + 16, std::bit_cast<std::uint32_t>(b));
    // The offset goes through the model's own matrix, so dx and dy count in model units: with a =
    // 2, b = 0, tx = 10 and dx = 5, the new value is 20.
    SaveWrite(sequence, model + 24, std::bit_cast<std::uint32_t>(tx + a * call.dx + b * call.dy));
    SaveWrite(sequence, model + 28, std::bit_cast<std::uint32_t>(c));
    SaveWrite(sequence, model + 32, std::bit_cast<std::uint32_t>(d));
    SaveWrite(sequence, model + 40, std::bit_cast<std::uint32_t>(ty + c * call.dx + d * call.dy));
    return true;
}

bool TopScreenWideItemsRuntime::Step(Sequence& sequence, HookGuestState& state, HookExecutionResult* result,
                                     std::uint32_t* blocks) {
    try {
        if (!Restore(sequence)) Throw("Unicadre Items cannot restore native draw state");
        while (sequence.nextCall < sequence.calls.size()) {
            // Works on a copy, as PrepareCall fills in target and r0. nextCall moves on before the
            // call is issued, so the next arrival finds the following one.
            Call call = sequence.calls[sequence.nextCall++];
            if (!PrepareCall(sequence, call)) {
                if (!Restore(sequence)) Throw("Unicadre cannot restore skipped page draw state");
                continue;
            }
            TopScreenHookCall issue;
            issue.routine = call.target;
            issue.continuation = sequence.hookPc;
            issue.reserve = sequence.stackBytes;
            issue.argumentCount = 4;
            issue.arguments[0] = call.r0;
            issue.arguments[1] = call.r1;
            issue.arguments[2] = call.r2;
            issue.arguments[3] = call.r3;
            issue.floatArguments = call.hasFloatArgs;
            issue.s0 = std::bit_cast<std::uint32_t>(call.s0);
            issue.s1 = std::bit_cast<std::uint32_t>(call.s1);
            issue.stackArguments = call.hasStackArgs;
            issue.stack0 = call.stack0;
            issue.stack1 = call.stack1;
            return IssueTopScreenHookCall(*memory_, sequence.savedState, issue, state, result, blocks,
                                          "Unicadre Items cannot write native shortcut state");
        }
        // Both addresses are read out before Clear zeroes them. With no resumePc set, a hook at
        // 0x41EE74 resumes at 0x41EE78.
        const std::uint32_t resume = sequence.resumePc != 0 ? sequence.resumePc : sequence.hookPc + 4;
        const std::uint32_t hook = sequence.hookPc;
        const HookGuestState saved = sequence.savedState;
        Clear(sequence);
        return ResumeTopScreenHookSequence(saved, resume, hook, state, result, blocks);
    } catch (...) {
        // Puts back what it can, ignoring a further failure so that the first exception is the one
        // passed on, and hands the caller the registers from Begin.
        Restore(sequence);
        state = sequence.savedState;
        Clear(sequence);
        throw;
    }
}

bool TopScreenWideItemsRuntime::SequenceInFlight() const {
    return itemsDraw_.InFlight() || gearModelDraw_.InFlight() || itemsUpdate_.InFlight() ||
           shortcutCursor_.InFlight();
}

void TopScreenWideItemsRuntime::Reset() {
    // The load replaced the memory the logged words were taken from: writing them back would corrupt it.
    for (Sequence* sequence : {&itemsDraw_, &gearModelDraw_, &itemsUpdate_, &shortcutCursor_}) Clear(*sequence);
    pageProjected = false;
    itemsWidePage = false;
    pageChecked = false;
    assignmentKey_ = 0;
    assignmentCountdown_ = 0;
    // Of the shortcut state only the order survives a load; the d-pad assignments are not touched
    // either.
    const std::array<std::uint8_t, 4> order = shortcut_.order;
    shortcut_ = {};
    shortcut_.order = order;
    picker_ = {};
    // Read from the memory the load replaced; the page may be drawn before the next update reads them.
    shortcutDraw_ = {};
    pickerDraw_ = {};
    descriptionPending_ = false;
    gearHoldSlot_ = -1;
    gearHoldFrames_ = 0;
    gearLegendUpdates_ = 0;
    gearLegendFrames_ = 0;
    gearLegendSlot_ = -1;
    viewModelActive_ = false;
    viewExitLatch_ = false;
    previousHeld_ = 0;
    view_ = {};
}

void TopScreenWideItemsRuntime::SetShortcutOrder(const std::array<std::uint8_t, 4>& order) {
    TopScreenItemsShortcutState probe;
    probe.order = order;
    // Validated before the comparison, so 0, 0, 2, 3 counts as 0, 1, 2, 3 and leaves a running
    // grab alone if that order is already stored.
    const std::array<std::uint8_t, 4> valid = TopScreenItemsShortcutOrder(probe);
    if (valid == shortcut_.order) return;
    shortcut_.order = valid;
    shortcut_.grabbedRow = shortcut_.swapTarget = shortcut_.swapStep = shortcut_.holdFrames = -1;
    shortcut_.orderChanged = false;
    shortcut_.selected = shortcut_.previousSelected = -1;
    shortcut_.selectionFrames = 7;
    descriptionPending_ = true;
    picker_ = {};
}

void TopScreenWideItemsRuntime::SetDpadAssignments(const std::array<TopScreenDpadAction, 4>& child,
                                                   const std::array<TopScreenDpadAction, 4>& adult) {
    // Only the set being edited is compared, with the picker's working copy. A change to the other
    // age's set, or one that matches the working copy, leaves the picker open.
    if (picker_.phase != 0) {
        const std::array<TopScreenDpadAction, 4>& edited = picker_.age != 0 ? child : adult;
        for (std::size_t i = 0; i < 4; ++i) {
            if (static_cast<std::uint8_t>(edited[i]) != picker_.working[i]) {
                picker_ = {};
                break;
            }
        }
    }
    dpadChild_ = child;
    dpadAdult_ = adult;
}

}  // namespace TavroNativeGame
