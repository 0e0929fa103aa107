#pragma once

// Writing and loading a savestate of the run, and its Save states page. The file format and its
// sections exist, but capturing and restoring the run's parts do not yet: saving and loading refuse,
// touching nothing, and the page says so.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "tavro_native/savestate/savestate_library.h"
#include "tavro_native/savestate/savestate_records.h"

namespace TavroNativeGame {

class NativeA32Process;
class NativeA32CtrHostServices;
class TavroNativePicaFrontend;
class TavroNativePicaSubmissionQueue;
class NativeA32DspHle;

// False with "savestates are not available in this build"; nothing is written.
bool SaveNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        const NativeA32SavestateRuntimeState& runtimeState, NativeA32Process& process,
                        NativeA32CtrHostServices& osServices, TavroNativePicaFrontend& picaFrontend,
                        TavroNativePicaSubmissionQueue& submissionQueue, NativeA32DspHle& dsp,
                        NativeA32SavestateIoResult* ioResult, std::string* error);
// False with "savestates are not available in this build"; nothing is read or restored.
bool LoadNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState& runtimeState, NativeA32Process& process,
                        NativeA32CtrHostServices& osServices, TavroNativePicaFrontend& picaFrontend,
                        TavroNativePicaSubmissionQueue& submissionQueue, NativeA32DspHle& dsp,
                        NativeA32SavestateIoResult* ioResult, std::string* error);

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateSavestatePanel(std::shared_ptr<SavestateLibrary> library);

}  // namespace TavroNativeGame
