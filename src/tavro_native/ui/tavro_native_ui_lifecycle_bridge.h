#pragma once

// The bridge between the title's UI code and the native interface. This build presents nothing: no
// presentation is active, no contract matches, the entry-point list is empty, and setters keep their
// value and nothing else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tavro_native/ui/tavro_ui_renderer.h"
#include "tavro_native/ui/topscreen_pause_projection_state.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/topscreen_velluna_state.h"

namespace TavroNativeGame {

class NativeA32Memory;
class TopScreenWideItemsRuntime;

class TavroNativeUiLifecycleBridge {
public:
    explicit TavroNativeUiLifecycleBridge(NativeA32Memory& memory) : memory_(&memory) {}
    TavroNativeUiLifecycleBridge(const TavroNativeUiLifecycleBridge&) = delete;
    TavroNativeUiLifecycleBridge& operator=(const TavroNativeUiLifecycleBridge&) = delete;

    static std::span<const std::uint32_t> GuestEntryPoints() { return {}; }

    void BeginHostFrame(std::uint32_t hostFrame) { hostFrame_ = hostFrame; }
    bool NativeGameplayPresentationActive() const { return false; }
    bool NativeFrontendPresentationActive() const { return false; }
    // The guest addresses of the frontend backdrop textures: none while no frontend is presented.
    std::optional<std::uint32_t> NativePauseSharedTextureGuestAddress(std::size_t /*slot*/) const { return std::nullopt; }
    std::optional<std::uint32_t> NativeVersionChoiceBackdropGuestAddress() const { return std::nullopt; }
    bool NativeTouchPresentationActive() const { return false; }
    bool NativeVersionChoiceAwaitingReveal() const { return false; }
    bool NativeVersionChoicePrompting() const { return false; }
    void RevealNativeVersionChoice() {}
    void ObserveGameplayComposition() {}
    void ApplyTopScreenGuestHook(std::uint32_t, std::uint32_t) {}
    void ResetAfterStateLoad(std::uint64_t) {}
    // The primitives of one UI subsystem: none in this build.
    std::vector<tavro::ui::UiPrimitive> BuildTopScreenPresentation(std::size_t /*subsystem*/) const { return {}; }
    std::vector<tavro::ui::UiPrimitive> BuildShadowPresentation(std::size_t /*subsystem*/) const { return {}; }
    const tavro::ui::VarmoIntegratedUiRuntime& Runtime() const { return runtime_; }

    void SetTopScreenActive(bool active) { topScreenActive_ = active; }
    bool TopScreenActive() const { return topScreenActive_; }
    void SetTopScreenConfig(const TopScreenUiConfig& config) { config_ = config; }
    const TopScreenUiConfig& TopScreenConfig() const { return config_; }
    TopScreenPauseProjectionState& TopScreenPauseProjection() { return pauseProjection_; }
    const TopScreenPauseProjectionState& TopScreenPauseProjection() const { return pauseProjection_; }
    void SetWideItems(TopScreenWideItemsRuntime* wideItems) { wideItems_ = wideItems; }
    TopScreenWideItemsRuntime* WideItems() const { return wideItems_; }
    // The session takes its pending guide sound each refresh and each frame.
    TopScreenVellunaBrowser& VellunaBrowser() { return vellunaBrowser_; }

private:
    NativeA32Memory* memory_;
    std::uint32_t hostFrame_ = 0;
    bool topScreenActive_ = false;
    TopScreenUiConfig config_;
    TopScreenPauseProjectionState pauseProjection_;
    TopScreenWideItemsRuntime* wideItems_ = nullptr;
    TopScreenVellunaBrowser vellunaBrowser_;
    tavro::ui::VarmoIntegratedUiRuntime runtime_;
};

}  // namespace TavroNativeGame
