// Savestate files (the container, then the runtime groups a loader decodes) and the savestate
// preferences file.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "fuzz_targets.h"
#include "tavro_native/savestate/savestate_container.h"
#include "tavro_native/savestate/savestate_library.h"
#include "tavro_native/savestate/savestate_renderer_sections.h"
#include "tavro_native/savestate/savestate_topscreen_state.h"

// The bytes of a whole state file.
TAVRO_FUZZ_TARGET(savestate_file) {
    nlohmann::json document;
    std::string error;
    if (!TavroNativeGame::DecodeNativeA32StateBytes({data, size}, document, nullptr, &error)) return;
    const auto runtime = document.find("runtime");
    if (runtime == document.end()) return;
    TavroNativeGame::NativeA32SavestateRuntimeState state;
    // Missing members and values of the wrong kind throw; the loader reports them as failures.
    try {
        (void)TavroNativeGame::DecodeSavestateRendererSections(*runtime, state, &error);
    } catch (const std::exception&) {
    }
    try {
        const auto group = runtime->find("topscreen_temporal_state");
        if (group != runtime->end()) (void)TavroNativeGame::DecodeTopScreenTemporalState(*group);
    } catch (const std::exception&) {
    }
}

// The text of "savestates.json", read by a library as it starts.
TAVRO_FUZZ_TARGET(savestate_preferences) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tavro_fuzz_savestates_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path preferences = folder / "savestates.json";
    {
        std::ofstream out(preferences, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        TavroNativeGame::SavestateLibrary library(preferences, folder / "states", {});
        (void)library.Directory();
        (void)library.LastState();
        (void)library.PreferencesError();
        std::string error;
        (void)library.List(&error);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
