#pragma once

// Writing and loading a savestate of the run, and its Save states page (savestate_panel.h).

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

// Captures the five parts and the session's records into one document and writes it atomically.
// Only reads the parts; false with the first check's message, and the target is left as it was.
bool SaveNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        const NativeA32SavestateRuntimeState& runtimeState, NativeA32Process& process,
                        NativeA32CtrHostServices& osServices, TavroNativePicaFrontend& picaFrontend,
                        TavroNativePicaSubmissionQueue& submissionQueue, NativeA32DspHle& dsp,
                        NativeA32SavestateIoResult* ioResult, std::string* error);
// Reads and checks the whole file (and asks `admit`, when given) before restoring the five parts in
// place, all or nothing; `runtimeState` is written on success only. A refused load changes nothing.
// Throws std::runtime_error("savestate rollback failed: ...") only when putting the parts back after a
// refused restore fails too, leaving them mixed.
bool LoadNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState& runtimeState, NativeA32Process& process,
                        NativeA32CtrHostServices& osServices, TavroNativePicaFrontend& picaFrontend,
                        TavroNativePicaSubmissionQueue& submissionQueue, NativeA32DspHle& dsp,
                        NativeA32SavestateIoResult* ioResult, std::string* error,
                        const NativeA32SavestateAdmission& admit = {});

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateSavestatePanel(std::shared_ptr<SavestateLibrary> library);

}  // namespace TavroNativeGame
