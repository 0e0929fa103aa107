#pragma once

// The top-screen interface runtimes that run at guest hooks: the song text, the pause transactions,
// the System page, the item description and the wide items page. This build has no top-screen
// interface: no hook is taken, nothing is pending or in flight (so no save is ever deferred),
// requests are not queued, and settings and listeners are stored and never acted on.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/input/native_a32_top_screen_page.h"
#include "tavro_native/ui/tavro_ui_renderer.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

class NativeA32Memory;
struct TopScreenPauseSystemOpenPlan;
struct TopScreenVellunaGeometry;

using HookGuestState = tavro::recomp::a32::GuestState;
using HookExecutionResult = tavro::recomp::a32::ExecutionResult;

class TopScreenVellunaTextRuntime {
public:
    TopScreenVellunaTextRuntime(NativeA32Memory& memory, const tavro::ui::UiTextureProvider& provider)
        : memory_(&memory), provider_(&provider) {}

    void Append(std::vector<tavro::ui::UiPrimitive>& /*primitives*/) const {}
    bool Execute(std::uint32_t pc, HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocksExecuted);
    bool NeedsExecution() const { return false; }
    // False with "song text is not available in this build".
    bool Prepare(const TopScreenVellunaGeometry& geometry, std::string* error);
    std::uint32_t RunningBuild() const { return 0; }
    void Reset() {}

private:
    NativeA32Memory* memory_;
    const tavro::ui::UiTextureProvider* provider_;
};

class TopScreenPauseTransactionRuntime {
public:
    explicit TopScreenPauseTransactionRuntime(NativeA32Memory& memory) : memory_(&memory) {}

    bool Execute(std::uint32_t pc, HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocksExecuted);
    void RequestStartClose() {}
    void RequestOpenLastPage(NativeA32TopScreenPage /*page*/) {}
    void RequestSelectSave() {}
    void RequestSystemOpen(const TopScreenPauseSystemOpenPlan& /*plan*/) {}
    void AgeUndelivered() {}
    std::uint8_t RequestedKind() const { return 0; }
    std::uint64_t PendingSteps() const { return 0; }
    void Reset() {}

private:
    NativeA32Memory* memory_;
};

class TopScreenSystemPageRuntime {
public:
    explicit TopScreenSystemPageRuntime(NativeA32Memory& memory) : memory_(&memory) {}

    bool Execute(std::uint32_t pc, HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocksExecuted);
    void Prepare(bool armed) { armed_ = armed; }
    void Cancel() { armed_ = false; }
    bool Armed() const { return armed_; }
    std::uint8_t Step() const { return 0; }
    void Reset() { armed_ = false; }

private:
    NativeA32Memory* memory_;
    bool armed_ = false;
};

class TopScreenItemDescriptionRuntime {
public:
    explicit TopScreenItemDescriptionRuntime(NativeA32Memory& memory) : memory_(&memory) {}

    bool Execute(std::uint32_t pc, HookGuestState& state, HookExecutionResult* result, std::uint32_t* blocksExecuted);
    std::uint8_t descriptionOpen = 0;
    std::uint8_t drawRequested = 0;
    bool visible = false;
    std::uint64_t PendingSteps() const { return 0; }
    std::uint64_t toggles = 0;
    void Reset() {}

private:
    NativeA32Memory* memory_;
};

class TopScreenWideItemsRuntime {
public:
    using ShortcutOrderListener = std::function<void(const std::array<std::uint8_t, 4>&)>;
    using DpadAssignmentListener = std::function<void(bool child, const std::array<TopScreenDpadAction, 4>&)>;

    explicit TopScreenWideItemsRuntime(NativeA32Memory& memory) : memory_(&memory) {}

    bool ExecuteItemsUpdate(HookGuestState& state);
    bool ExecuteItemsDraw(HookGuestState& state);
    bool ExecuteGearModelDraw(HookGuestState& state);
    bool ExecuteViewModelTransform(HookGuestState& state);
    bool ExecuteShortcutCursor(HookGuestState& state);
    bool ExecuteCursorDraw(std::uint32_t pc, HookGuestState& state);
    bool ExecutePageProjection(HookGuestState& state, bool forced);

    void SetShortcutOrder(const std::array<std::uint8_t, 4>& order) { shortcutOrder_ = order; }
    void SetDpadAssignments(const std::array<TopScreenDpadAction, 4>& child,
                            const std::array<TopScreenDpadAction, 4>& adult) {
        dpadChild_ = child;
        dpadAdult_ = adult;
    }
    const std::array<std::uint8_t, 4>& ShortcutOrder() const { return shortcutOrder_; }
    const std::array<TopScreenDpadAction, 4>& DpadChild() const { return dpadChild_; }
    const std::array<TopScreenDpadAction, 4>& DpadAdult() const { return dpadAdult_; }

    ShortcutOrderListener shortcutOrderListener;
    DpadAssignmentListener dpadAssignmentListener;
    bool ViewModelShown() const { return false; }
    void Reset() {}

private:
    NativeA32Memory* memory_;
    std::array<std::uint8_t, 4> shortcutOrder_{};
    std::array<TopScreenDpadAction, 4> dpadChild_{};
    std::array<TopScreenDpadAction, 4> dpadAdult_{};
};

}  // namespace TavroNativeGame
