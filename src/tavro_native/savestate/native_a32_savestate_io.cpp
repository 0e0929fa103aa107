/*
 * Answers save and load with one fixed refusal and supplies a placeholder settings page in place
 * of the savestate widgets.
 */
#include "tavro_native/savestate/native_a32_savestate_io.h"

#include "fast/tavro/settings/unavailable_settings_tab.h"

namespace TavroNativeGame {

namespace {

// Returns false in every case so that callers can return its result directly; a null `error` just
// drops the message.
bool Unavailable(std::string* error) {
    if (error != nullptr) *error = "savestates are not available in this build";
    return false;
}

}  // namespace

// Neither the path nor the result struct is touched, so the caller's `ioResult` keeps whatever it
// held.
bool SaveNativeA32State(const std::filesystem::path&, const NativeA32SavestateCompatibility&,
                        const NativeA32SavestateRuntimeState&, NativeA32Process&, NativeA32CtrHostServices&,
                        TavroNativePicaFrontend&, TavroNativePicaSubmissionQueue&, NativeA32DspHle&,
                        NativeA32SavestateIoResult*, std::string* error) {
    return Unavailable(error);
}

bool LoadNativeA32State(const std::filesystem::path&, const NativeA32SavestateCompatibility&,
                        NativeA32SavestateRuntimeState&, NativeA32Process&, NativeA32CtrHostServices&,
                        TavroNativePicaFrontend&, TavroNativePicaSubmissionQueue&, NativeA32DspHle&,
                        NativeA32SavestateIoResult*, std::string* error) {
    return Unavailable(error);
}

// The library is not kept: the page shows fixed text, and this reference to it ends with the call.
std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateSavestatePanel(std::shared_ptr<SavestateLibrary>) {
    return Fast::Tavro::CreateUnavailableSettingsTab("Save states", "Game", "Savestates are not available in this build.");
}

}  // namespace TavroNativeGame
