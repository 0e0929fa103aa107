#pragma once

// The wide Items page: at a few sites of the pause interface the guest's own draw and update routines
// are called in sequences rearranged for the wide layout, each call returning to its hook, then the
// guest resumes after the replaced instructions. Temporary guest writes of a call live until the next
// arrival at the hook and are undone there.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "tavro_native/hooks/topscreen_hook_continuation.h"
#include "tavro_native/ui/topscreen_dpad_picker.h"
#include "tavro_native/ui/topscreen_items_shortcut.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/topscreen_wide_items_view.h"

namespace TavroNativeGame {

class NativeA32Memory;

class TopScreenWideItemsRuntime : public TopScreenWideItemsView {
public:
    using ShortcutOrderListener = std::function<void(const std::array<std::uint8_t, 4>&)>;
    using DpadAssignmentListener = std::function<void(bool child, const std::array<TopScreenDpadAction, 4>&)>;

    static constexpr std::uint32_t kItemsUpdatePc = 0x41E9A4;
    static constexpr std::uint32_t kPageProjectionPc = 0x41EE1C;
    static constexpr std::uint32_t kItemsDrawPc = 0x41EE74;
    static constexpr std::uint32_t kGearModelDrawPc = 0x424C34;
    static constexpr std::uint32_t kViewModelTransformPc = 0x425878;
    static constexpr std::uint32_t kShortcutCursorPc = 0x434B98;
    static constexpr std::uint32_t kCursorDrawPcs[2] = {0x434CDC, 0x434D48};
    // The items update's replaced instructions call this with r0 = r4 and return after the hook.
    static constexpr std::uint32_t kItemsUpdateCallee = 0x42DF3C;
    static constexpr std::uint32_t kItemsUpdateReturn = 0x41E9AC;
    static constexpr std::uint32_t kDrawReserve = 288;
    static constexpr std::uint32_t kUpdateReserve = 32;
    static constexpr std::size_t kMaxTemporaryWrites = 8;

    struct Call {
        std::uint32_t target = 0;  // 0 for a range draw: the model's draw routine
        std::uint32_t r0 = 0;
        std::uint32_t r1 = 0;
        std::uint32_t r2 = 0;
        std::uint32_t r3 = 0;
        std::uint32_t model = 0;  // adjusted before the call; 0 none
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        float dx = 0.0f;
        float dy = 0.0f;
        bool drawRange = false;
        bool hasFloatArgs = false;
        float s0 = 0.0f;
        float s1 = 0.0f;
        bool hasStackArgs = false;
        std::uint32_t stack0 = 0;
        std::uint32_t stack1 = 0;
    };

    struct TemporaryWrite {
        std::uint32_t address = 0;
        std::uint32_t previous = 0;
    };

    struct Sequence {
        std::vector<Call> calls;  // kept between sequences so a steady page allocates nothing
        std::uint64_t nextCall = 0;
        std::uint32_t hookPc = 0;    // 0: idle
        std::uint32_t resumePc = 0;  // 0: hookPc + 4
        std::uint32_t stackBytes = 0;
        HookGuestState savedState{};
        std::array<TemporaryWrite, kMaxTemporaryWrites> writes{};
        std::uint64_t writeCount = 0;

        Sequence() = default;
        Sequence(const Sequence&) = default;
        Sequence& operator=(const Sequence&) = default;
        // Moves the calls; every other field is copied and kept by the source.
        Sequence(Sequence&& other) noexcept;
        Sequence& operator=(Sequence&& other) noexcept;

        bool InFlight() const { return hookPc != 0; }
    };

    explicit TopScreenWideItemsRuntime(NativeA32Memory& memory) : memory_(&memory) {}

    bool ExecuteItemsUpdate(HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);
    bool ExecuteItemsDraw(HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);
    bool ExecuteGearModelDraw(HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);
    bool ExecuteViewModelTransform(HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);
    bool ExecuteShortcutCursor(HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);
    bool ExecuteCursorDraw(std::uint32_t pc, HookGuestState& state);
    // Never takes the block; rewrites the projection the guest passes in r1 on a wide page.
    bool ExecutePageProjection(HookGuestState& state, bool active);

    // An order that is no permutation of 0-3 is stored as 0, 1, 2, 3. A new order drops a grab or swap
    // in progress and closes the picker.
    void SetShortcutOrder(const std::array<std::uint8_t, 4>& order);
    // Closes the picker when the set it is editing changed underneath it.
    void SetDpadAssignments(const std::array<TopScreenDpadAction, 4>& child,
                            const std::array<TopScreenDpadAction, 4>& adult);
    const std::array<std::uint8_t, 4>& ShortcutOrder() const { return shortcut_.order; }
    const std::array<TopScreenDpadAction, 4>& DpadChild() const { return dpadChild_; }
    const std::array<TopScreenDpadAction, 4>& DpadAdult() const { return dpadAdult_; }

    ShortcutOrderListener shortcutOrderListener;
    DpadAssignmentListener dpadAssignmentListener;
    bool ViewModelShown() const { return viewModelActive_; }
    struct ViewModelState {
        std::uint32_t source = 0;       // 1 from the picker, 2 from the gear page
        std::uint32_t enterButton = 0;  // the button that opened it
        std::int32_t previousItem = -1;
        std::uint16_t yaw = 0;  // 65536 units per turn
        std::int16_t pitch = 0;
        bool enterReleased = false;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        float zoom = 1.0f;
    };
    const ViewModelState& ViewModel() const { return view_; }

    // True while any sequence is between its Begin and its last arrival; a savestate then waits.
    bool SequenceInFlight() const;
    // After a savestate load: logged words belong to the replaced memory and are dropped unwritten.
    void Reset();

    // The sequence machinery; public for the hooks' tests.
    void Begin(Sequence& sequence, std::uint32_t hookPc, const HookGuestState& state, std::uint32_t stackBytes);
    void SaveWrite(Sequence& sequence, std::uint32_t address, std::uint32_t value);
    bool Restore(Sequence& sequence);
    bool Step(Sequence& sequence, HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocks);
    bool PrepareCall(Sequence& sequence, Call& call);

    std::uint32_t ReadWord(std::uint32_t address) const;
    void WriteWord(std::uint32_t address, std::uint32_t value);

    const Sequence& ItemsDrawSequence() const { return itemsDraw_; }
    const Sequence& ItemsUpdateSequence() const { return itemsUpdate_; }
    // What the presentation reads.
    bool ItemsPageOpen() const override;
    const TopScreenItemsShortcutState& ShortcutState() const override { return shortcut_; }
    const TopScreenItemsShortcutDrawState& ShortcutDrawState() const override { return shortcutDraw_; }
    const TopScreenDpadPickerState& PickerState() const override { return picker_; }
    const TopScreenDpadPickerDrawState& PickerDrawState() const override { return pickerDraw_; }
    bool PickerPageActive() const override;
    void ResetDpadPickerObservation() override;
    std::int32_t GearHoldSlot() const override { return gearHoldSlot_; }
    std::uint32_t GearHoldFrames() const override { return gearHoldFrames_; }
    // Closes the picker and drops running holds when their page went (or the age changed).
    void ObserveDpadPickerPage() override;
    // True, with the frames past the delay and the update count, while the gear legend is due.
    bool GearViewModelLegend(std::uint32_t* elapsed, std::uint32_t* updates) const override;
    // The action a gear slot stands for with the equipment the player owns; -1 none.
    std::int32_t GearSlotAction(std::int32_t slot) const;
    bool DescriptionPending() const { return descriptionPending_; }
    // Refresh the draw records from the title's equipment and inventory words.
    void ReadShortcutDrawState();
    void ReadDpadPickerDrawState();
    // The item the view model shows for the picker's action; -1 none.
    std::int32_t PickerViewItem() const;

    bool pageProjected = false;
    bool itemsWidePage = false;
    bool pageChecked = false;
    std::uint64_t pageProjections = 0;
    std::uint64_t itemsDraws = 0;
    std::uint64_t cursorDraws = 0;
    std::uint64_t gearModelDraws = 0;
    std::uint64_t insetUpdates = 0;

private:
    float ReadFloat(std::uint32_t address) const;
    void Clear(Sequence& sequence);
    void UpdateItemsInset();
    void WriteProjection(std::uint32_t address, float rowOneOffset);
    void AppendProjection(Sequence& sequence, std::uint32_t projection, std::uint32_t identity);
    void BuildItemsSequence(Sequence& sequence, std::uint32_t reserve);
    void AppendAssignments(Sequence& sequence, std::uint32_t group);
    void AppendCursor(Sequence& sequence, std::uint32_t cursor, bool selectionStream, std::uint32_t left,
                      std::uint32_t normal, std::uint32_t identity);
    bool ResolveCursorProjection(std::uint32_t cursor, bool selectionStream);
    bool AssignmentGroupVisible();
    // The position stream of the model at [base + offset]; false only on a failed read.
    bool ResolveStream(std::uint32_t base, std::uint32_t offset, std::uint32_t* address) const;
    void UpdateGearLegend();
    void UpdateViewModel(Sequence& sequence);
    void EnterViewModel(Sequence& sequence, std::uint32_t source, std::int32_t item);
    void StepViewModel(Sequence& sequence, std::uint32_t held, std::uint32_t pressed);
    void ExitViewModel(Sequence& sequence, bool restore);
    void DeactivateViewModel(Sequence& sequence);
    void ConsumePickerInput();
    void WriteViewModelTransform(std::uint32_t model, std::uint32_t matrix);
    void UpdateGearHold(Sequence& sequence);
    void OpenPicker(Sequence& sequence, std::uint8_t action, bool fromGear, std::uint32_t held);
    void UpdateShortcuts(Sequence& sequence);
    void AppendShortcutDescription(Sequence& sequence);
    void AppendSound(Sequence& sequence, std::uint32_t sound);
    void TraceItemsDraw();
    void TraceGearModelDraw(std::uint32_t model);

    NativeA32Memory* memory_;
    Sequence itemsDraw_;
    Sequence gearModelDraw_;
    Sequence itemsUpdate_;
    Sequence shortcutCursor_;
    std::int32_t assignmentKey_ = 0;
    std::int32_t assignmentCountdown_ = 0;
    TopScreenItemsShortcutState shortcut_;
    TopScreenDpadPickerState picker_;
    TopScreenItemsShortcutDrawState shortcutDraw_;
    TopScreenDpadPickerDrawState pickerDraw_;
    bool descriptionPending_ = false;
    std::int32_t gearHoldSlot_ = -1;
    bool viewModelActive_ = false;
    bool viewExitLatch_ = false;
    std::uint32_t previousHeld_ = 0;
    ViewModelState view_;
    std::uint64_t gearLegendUpdates_ = 0;
    std::uint32_t gearLegendFrames_ = 0;
    std::int32_t gearLegendSlot_ = -1;
    std::uint32_t gearHoldFrames_ = 0;
    std::array<TopScreenDpadAction, 4> dpadChild_{};
    std::array<TopScreenDpadAction, 4> dpadAdult_{};
};

}  // namespace TavroNativeGame
