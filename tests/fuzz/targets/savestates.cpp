// Savestate files (the container, then the runtime groups a loader decodes), a listed file's header,
// a killed save's temporary a start judges, and the savestate preferences file.

#include <chrono>
#include <exception>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tavro_native/savestate/savestate_container.h"
#include "tavro_native/savestate/savestate_leftovers.h"
#include "tavro_native/savestate/savestate_library.h"
#include "tavro_native/savestate/savestate_renderer_sections.h"
#include "tavro_native/savestate/savestate_topscreen_state.h"

namespace tavro_fuzz_savestates {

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

// A file in the savestate folder, whose header the listing reads.
TAVRO_FUZZ_TARGET(savestate_listing) {
    const std::filesystem::path state = tavro_fuzz::ScratchFile("listed.tavrosav", data, size);
    (void)TavroNativeGame::NativeA32StateFileProblem(state);
    TavroNativeGame::SavestateLibrary library({}, state.parent_path(), {});
    std::string error;
    (void)library.List(&error);
}

// The temporary of a save killed on the way, beside the empty file that claimed its name: a start
// reads it through to judge whether it is a whole state.
TAVRO_FUZZ_TARGET(savestate_leftover) {
    tavro_fuzz::ClearScratch();
    const std::filesystem::path temporary =
        tavro_fuzz::ScratchFile("state-2026-01-01_00-00-00.tavrosav.tmp.1", data, size);
    (void)tavro_fuzz::ScratchFile("state-2026-01-01_00-00-00.tavrosav", nullptr, 0);
    (void)TavroNativeGame::ClearKilledSaveLeftovers(temporary.parent_path(),
                                                    std::filesystem::file_time_type::clock::now() +
                                                        std::chrono::hours(1));
}

// The text of "savestates.json", read by a library as it starts and again before each update.
TAVRO_FUZZ_TARGET(savestate_preferences) {
    // An unreadable file is kept aside under the next free name: one input's files at a time.
    tavro_fuzz::ClearScratch();
    const std::filesystem::path preferences = tavro_fuzz::ScratchFile("savestates.json", data, size);
    TavroNativeGame::SavestateLibrary library(preferences, tavro_fuzz::ScratchFolder() / "states", {});
    (void)library.Directory();
    (void)library.LastState();
    (void)library.PreferencesError();
    std::string error;
    (void)library.List(&error);
    // Another copy's file as it is when this one stores its last state.
    (void)tavro_fuzz::ScratchFile("savestates.json", data, size);
    library.SetLastState(tavro_fuzz::ScratchFolder() / "states" / "state.tavrosav");
}

}  // namespace tavro_fuzz_savestates
