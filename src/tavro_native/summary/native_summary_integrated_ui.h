#pragma once

// The run summary's "varmo_integrated_ui": the UI profile, how the UI lifecycle bridge matched and
// routed the guest's UI entries, what the integrated runtime saw of the file-select and name-entry
// screens, the song text, native frontend, UI renderer and texture provider counters, the top-screen
// texture override runtime and the HD font pack. One flat object of 87 keys.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/hooks/topscreen_velluna_text_runtime.h"
#include "tavro_native/ui/native_hd_font_runtime.h"
#include "tavro_native/ui/tavro_native_a32_ui_texture_provider.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"
#include "tavro_native/ui/tavro_ui_profile.h"
#include "tavro_native/ui/tavro_ui_renderer.h"
#include "tavro_native/ui/topscreen_texture_overrides.h"
#include "tavro_native/ui/varmo_integrated_ui_runtime.h"

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// The session's native frontend counters (kept with its PICA drain counters).
struct SummaryNativeFrontendCounters {
    std::uint64_t bottomFrontendPresentations = 0;  // bottom-screen transfers presented again
    std::uint64_t backdropDrawsOmitted = 0;
    std::uint64_t clearDrawsOmitted = 0;
    std::uint64_t presentationActiveFrames = 0;
    std::uint64_t bottomTransferHits = 0;
};

// Copies of what the section reports, each taken once.
struct SummaryIntegratedUiSources {
    TavroNativeGame::TavroUiProfile profile = TavroNativeGame::TavroUiProfile::Tavro;
    bool topScreenProfileActive = false;
    std::uint64_t gameplayCompositionExecutions = 0;
    std::string backendProfile;
    TavroNativeGame::TavroNativeUiLifecycleStats bridge;
    tavro::ui::VarmoIntegratedUiRuntimeStats runtime;
    std::uint64_t songTextBuilds = 0;
    std::uint64_t songTextReleases = 0;
    SummaryNativeFrontendCounters frontend;
    tavro::ui::VarmoUiFast3dRendererStats renderer;
    TavroNativeGame::TavroNativeA32UiTextureProviderStats provider;
    bool overridePackLoaded = false;
    // Absent when the session holds no override runtime.
    std::optional<TavroNativeGame::TopScreenTextureOverrideStats> overrides;
    std::vector<TavroNativeGame::TopScreenTextureOverrideTargetStats> overrideTargets;
    bool hdFontPackLoaded = false;
    TavroNativeGame::NativeHdFontStats hdFonts;
    bool hdFontStyleChoices = false;
};

// The frontend counters the session keeps in its drain and presentation records; zero for a record
// the inputs do not hold.
SummaryNativeFrontendCounters SummaryFrontendCountersOf(const NativeA32WindowSummaryInputs& inputs);

// Reads the inputs' parts; a part the inputs do not hold counts nothing. The frontend counters are
// given by the caller.
SummaryIntegratedUiSources GatherSummaryIntegratedUiSources(const NativeA32WindowSummaryInputs& inputs,
                                                            const SummaryNativeFrontendCounters& frontend);

// The override targets are written in ascending physical address order.
nlohmann::json BuildSummaryIntegratedUi(const SummaryIntegratedUiSources& sources);

}  // namespace TavroA32Window
